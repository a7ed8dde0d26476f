// Writing remarks back to the private MariaDB: after the script ran, every table is what it was
// but for its comments, the comments are the remarks to the character, a table of 1,000 rows was
// changed in place, and the synchronisation that followed logged comment changes only. Remarks
// the server cannot take whole, columns the file does not know or that changed since the last
// synchronisation, and blank remarks are reported instead of written; a table changed after the
// script was made, or a statement the server refuses, stops the run.
#include "support/MariaDbServer.h"
#include "support/SyncTestKit.h"
#include "support/TestSupport.h"
#include "sync/ChangeLog.h"
#include "sync/SchemaSync.h"
#include "writeback/WriteBack.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {
// Database that initTestCase builds from kFormsDdl and that syncedFile uses by default;
// otherDatabaseRefused relies on the file synced from it recording this name.
const QString kDb = QStringLiteral("wb_forms");

// Run by MakeSyncSchema in order. forms gathers column definitions that are easy to damage when a
// column is restated: quoted and backslashed defaults, a latin1 binary collation, ON UPDATE,
// virtual and invisible columns, an expression default, ENUM values with commas and quotes, CHECK,
// JSON and ZEROFILL. big is filled with 1,000 rows from the seq_1_to_1000 sequence table, and
// plain is a MyISAM table, so an engine other than InnoDB is covered as well.
const QStringList kFormsDdl = {
    QStringLiteral("CREATE TABLE forms ("
                   " id BIGINT UNSIGNED NOT NULL AUTO_INCREMENT COMMENT '编号',"
                   " code VARCHAR(20) CHARACTER SET latin1 COLLATE latin1_bin NOT NULL DEFAULT 'x''y\\\\z' COMMENT '代码',"
                   " qty INT NULL,"
                   " price DECIMAL(10,2) NOT NULL DEFAULT 0.00,"
                   " created TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,"
                   " doubled INT AS (qty * 2) VIRTUAL,"
                   " secret INT INVISIBLE DEFAULT 3,"
                   " due DATETIME DEFAULT (NOW() + INTERVAL 1 DAY),"
                   " kind ENUM('a,b','c''d') DEFAULT 'c''d',"
                   " positive INT CHECK (positive > 0),"
                   " doc JSON,"
                   " zf DOUBLE(10,2) ZEROFILL,"
                   " body TEXT DEFAULT ('abc'),"
                   " PRIMARY KEY (id)) COMMENT '各种列'"),
    QStringLiteral("CREATE TABLE big (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, v VARCHAR(30) NOT NULL DEFAULT '' "
                   "COMMENT 'v', KEY ix_v (v))"),
    QStringLiteral("INSERT INTO big (v) SELECT CONCAT('row ', seq) FROM seq_1_to_1000"),
    QStringLiteral("CREATE TABLE plain (a INT COMMENT 'a') ENGINE=MyISAM COMMENT '旧表注释'"),
};

// Remarks that must arrive as they are, one per column of `forms` in order.
const QStringList kRemarks = {
    QStringLiteral("订单编号 (主键)"),
    QStringLiteral("it's a 'quoted' code"),
    QStringLiteral("C:\\path\\file.txt"),
    QStringLiteral("100% 折扣_价"),
    QStringLiteral("创建时间\r\n自动更新"),
    QStringLiteral("两倍\t数量"),
    QStringLiteral("隐藏列"),
    QStringLiteral("LIKE 'a%_b' \\% \\_"),
    QStringLiteral("种类: a,b 或 c'd"),
    QStringLiteral("正数 CHECK"),
    QStringLiteral("JSON 文档"),
    QStringLiteral("零填充"),
    QStringLiteral("正文 COMMENT 'x'"),
};

// Builds a TDbInfo that carries only the file path, which is all that RunSchemaSync and
// ApplyWriteBack are given here.
TDbInfo FileInfo(const QString& file)
{
    TDbInfo info;
    info.FilePath = file;
    return info;
}

// Syncs the file from the test server. At the end of scriptChangesNothingButComments a dry run is
// used to show that nothing is left to change.
TSyncResult Sync(const QString& file, const QString& db = kDb, bool dryRun = false)
{
    return RunSchemaSync(TestMariaDbConfig(db), FileInfo(file), {}, {}, nullptr, dryRun);
}

// Quotes a string as an SQL literal by doubling each single quote and wrapping the result in
// quotes, so it's becomes 'it''s'. Backslashes pass through unchanged. The copy is needed because
// replace works in place and s is const.
QString sqlite(const QString& s) { return u'\'' + QString(s).replace(u'\'', QLatin1String("''")) + u'\''; }

// Writes a remark straight into the comment file, as an edit of the file would. An empty column
// name selects the table's row in TableInfo. Any other name selects the column's row in FieldInfo,
// matched by table and field name.
void SetRemark(const QString& file, const QString& table, const QString& column, const QString& remark)
{
    if (column.isEmpty())
        ExecSql(file, {QStringLiteral("update TableInfo set TableComment=%1 where TableName=%2").arg(sqlite(remark), sqlite(table))});
    else
        ExecSql(file, {QStringLiteral("update FieldInfo set FieldComment=%1 where TableName=%2 and FieldName=%3")
                           .arg(sqlite(remark), sqlite(table), sqlite(column))});
}

// Column 1 of the SHOW CREATE TABLE result is the CREATE TABLE text; column 0 is the table name.
QString ShowCreate(const QString& table, const QString& db = kDb)
{
    return TestMariaDbValue(QStringLiteral("SHOW CREATE TABLE `%1`").arg(table), db, 1);
}

// The CREATE TABLE text without any comment, and without the counter that inserts move on.
QString WithoutComments(QString create)
{
    static const QRegularExpression comment(QStringLiteral("\\s*COMMENT\\s*=?\\s*'(?:[^'\\\\]|''|\\\\.)*'"));
    // The leading space and the = match only the table option, whose counter moves when rows are
    // inserted. The column attribute AUTO_INCREMENT is not followed by = and is kept.
    static const QRegularExpression counter(QStringLiteral(" AUTO_INCREMENT=\\d+"));
    return create.remove(comment).remove(counter);
}

// An empty column name reads the table's comment. Otherwise it reads that column's comment from
// information_schema.
QString ServerComment(const QString& table, const QString& column, const QString& db = kDb)
{
    if (column.isEmpty())
        return TestMariaDbValue(QStringLiteral("SELECT TABLE_COMMENT FROM information_schema.tables WHERE table_schema='%1' "
                                               "AND table_name='%2'").arg(db, table));
    return TestMariaDbValue(QStringLiteral("SELECT COLUMN_COMMENT FROM information_schema.columns WHERE table_schema='%1' "
                                           "AND table_name='%2' AND column_name='%3'").arg(db, table, column));
}

// GROUP_CONCAT joins the names in ordinal order and the split undoes that join. The names used
// here contain no commas. For forms the list has 13 names, virtual and invisible columns included,
// which is what the size check against kRemarks needs.
QStringList ColumnsOf(const QString& table, const QString& db = kDb)
{
    QStringList out;
    const QString list = TestMariaDbValue(QStringLiteral("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM "
                                                         "information_schema.columns WHERE table_schema='%1' AND table_name='%2'")
                                              .arg(db, table));
    return list.split(u',');
}

// InnoDB lists its tables as db/table. The id changes when a table is rebuilt, so comparing it
// before and after the write-back shows whether the ALTER ran in place.
QString InnoDbTableId(const QString& table, const QString& db = kDb)
{
    return TestMariaDbValue(QStringLiteral("SELECT TABLE_ID FROM information_schema.INNODB_SYS_TABLES WHERE NAME='%1/%2'").arg(db, table));
}

// Reduces a change list to its set of kinds, so a check can name which kinds occurred regardless
// of how many changes or in what order.
QSet<QString> Kinds(const QList<TSchemaChange>& changes)
{
    QSet<QString> kinds;
    for (const TSchemaChange& c : changes)
        kinds.insert(c.kind);
    return kinds;
}

// Renders each note as table.column:reason-number. A note about a table remark has an empty column
// and gives c.:n, as blankRemarksEraseOnlyWhenAsked expects.
QStringList NoteLines(const TWriteBackPlan& plan)
{
    QStringList out;
    for (const TWriteBackNote& n : plan.notes)
        out << QStringLiteral("%1.%2:%3").arg(n.table, n.column).arg(int(n.reason));
    return out;
}
} // namespace

// m_dir holds every comment file the slots make. scriptChangesNothingButComments and
// otherDatabaseRefused share kDb, and each other slot builds a database of its own.
class WriteBackTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Numbers the files wb1.zlnx, wb2.zlnx and so on, so each call of syncedFile, including one
    // per data row, gets a new file.
    int m_files = 0;

    // Makes a fresh comment file and syncs it from db, so its remarks start equal to the server's
    // comments. A failed sync ends the whole run, because every later check would compare against
    // a file that does not match the server.
    QString syncedFile(const QString& db = kDb)
    {
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("wb%1.zlnx").arg(++m_files));
        const TSyncResult r = Sync(file, db);
        if (r.outcome != TSyncOutcome::Succeeded)
            qFatal("sync failed: %s %s", qPrintable(r.message), qPrintable(r.detail));
        return file;
    }

private slots:
    void initTestCase();
    void scriptChangesNothingButComments();
    void remarksNotWrittenBack_data();
    void remarksNotWrittenBack();
    void blankRemarksEraseOnlyWhenAsked();
    void tableChangedAfterTheScriptStops();
    void refusedStatementStopsAndIsLogged();
    void otherDatabaseRefused();
};

// Only kDb is built here. The other slots build their databases themselves.
void WriteBackTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    MakeSyncSchema(kDb, kFormsDdl);
}

void WriteBackTest::scriptChangesNothingButComments()
{
    // The file is synced before any remark is set, so every remark below is a change from the
    // server's comments.
    const QString file = syncedFile();
    const QStringList columns = ColumnsOf(QStringLiteral("forms"));
    QCOMPARE(columns.size(), kRemarks.size());
    for (qsizetype i = 0; i < columns.size(); ++i)
        SetRemark(file, QStringLiteral("forms"), columns.at(i), kRemarks.at(i));
    // The table remark holds a quote, a backslash, % and _, so quoting in both SQLite and MariaDB
    // is exercised on a table comment as well as on column comments.
    SetRemark(file, QStringLiteral("forms"), {}, QStringLiteral("表单 '各种列' \\ 100%_"));
    SetRemark(file, QStringLiteral("big"), QStringLiteral("v"), QStringLiteral("值"));
    SetRemark(file, QStringLiteral("big"), {}, QStringLiteral("一千行"));
    SetRemark(file, QStringLiteral("plain"), {}, QStringLiteral("新表注释"));

    // Kept in this order, so before.at(1) is the CREATE TABLE text of forms.
    const QStringList tables{QStringLiteral("big"), QStringLiteral("forms"), QStringLiteral("plain")};
    QStringList before;
    for (const QString& t : tables)
        before << ShowCreate(t);
    const QString bigId = InnoDbTableId(QStringLiteral("big"));
    QVERIFY(!bigId.isEmpty());

    // One statement per changed table gives 3. ColumnCount is 13 for forms plus big.v, which makes
    // 14, and each of the three tables has a new table remark.
    const TWriteBackPlan plan = MakeWriteBackPlan(TestMariaDbConfig(kDb), file, {});
    QCOMPARE(plan.notes.size(), 0);
    QCOMPARE(plan.statements.size(), 3);
    QCOMPARE(plan.ColumnCount(), int(kRemarks.size()) + 1);
    QCOMPARE(plan.TableCommentCount(), 3);
    // The script is the same whenever it is made from the same server and file.
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    QCOMPARE(MakeWriteBackPlan(TestMariaDbConfig(kDb), file, {}).Script(when, QStringLiteral("x")),
             plan.Script(when, QStringLiteral("x")));
    // The script asks for an instant ALTER without locks and ends its lines with CRLF.
    QVERIFY(plan.Script(when, QStringLiteral("x")).contains(QStringLiteral("ALGORITHM=INSTANT, LOCK=NONE;\r\n")));
    // Nothing is changed by making the script.
    QCOMPARE(ShowCreate(QStringLiteral("forms")), before.at(1));

    QStringList reports;
    // The progress callback keeps only the text; the int argument is ignored.
    const TWriteBackResult r = ApplyWriteBack(TestMariaDbConfig(kDb), FileInfo(file), plan,
                                              [&](const QString& text, int) { reports << text; }, {});
    // The message repeats the plan's counts: 3 tables, 14 column remarks and 3 table remarks.
    QCOMPARE(r.message, QStringLiteral("回写完成: 已修改 3 张表, 14 列备注, 3 个表备注。"));
    QCOMPARE(r.outcome, TSyncOutcome::Succeeded);
    QCOMPARE(r.done, 3);
    // forms is reported as the second of the three tables.
    QVERIFY(reports.contains(QStringLiteral("正在回写表 [forms], 2/3")));

    // With comments and the counter removed, each table's definition must be identical, so no
    // default, collation, generated expression or CHECK was altered by restating the columns.
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const QString after = ShowCreate(tables.at(i));
        QCOMPARE(WithoutComments(after), WithoutComments(before.at(i)));
    }
    for (qsizetype i = 0; i < columns.size(); ++i)
        QCOMPARE(ServerComment(QStringLiteral("forms"), columns.at(i)), kRemarks.at(i));
    QCOMPARE(ColumnsOf(QStringLiteral("forms")), columns);
    QCOMPARE(ServerComment(QStringLiteral("forms"), {}), QStringLiteral("表单 '各种列' \\ 100%_"));
    QCOMPARE(ServerComment(QStringLiteral("big"), QStringLiteral("v")), QStringLiteral("值"));
    QCOMPARE(ServerComment(QStringLiteral("plain"), {}), QStringLiteral("新表注释"));
    // In place: the table of 1,000 rows is the same InnoDB table, not a rebuilt copy.
    QCOMPARE(InnoDbTableId(QStringLiteral("big")), bigId);
    // The row count shows that big's data was left alone.
    QCOMPARE(TestMariaDbValue(QStringLiteral("SELECT COUNT(*) FROM big"), kDb), QStringLiteral("1000"));

    // The synchronisation that followed logged the comments and nothing else.
    QVERIFY(r.resynced);
    QCOMPARE(r.resync.outcome, TSyncOutcome::Succeeded);
    QCOMPARE(Kinds(r.resync.changes), (QSet<QString>{QString::fromLatin1(SyncChangeKind::Comment),
                                                     QString::fromLatin1(SyncChangeKind::TableComment)}));
    // 13 column comments of forms, plus big.v, plus the three table comments, gives 17 changes.
    QCOMPARE(r.resync.changes.size(), kRemarks.size() + 1 + 3);
    QCOMPARE(Sync(file, kDb, true).changes.size(), 0);
    // Written back, the remarks are the server's comments: nothing is left to do.
    QCOMPARE(MakeWriteBackPlan(TestMariaDbConfig(kDb), file, {}).statements.size(), 0);
}

// serverAfterSync runs on the server after the file was synced, so the file does not know those
// changes. column and remark give the remark set in the file; a null remark leaves the file
// untouched. reason is the one note expected, and copyStatements is the count of statements the
// plan sets aside.
void WriteBackTest::remarksNotWrittenBack_data()
{
    QTest::addColumn<QStringList>("serverAfterSync");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("copyStatements");
    // copies defaults to 0; only the stored column sets it.
    const auto row = [](const char* tag, const QStringList& server, const char* column, const QString& remark,
                        TWriteBackSkip reason, int copies = 0) {
        QTest::addRow("%s", tag) << server << QString::fromUtf8(column) << remark << int(reason) << copies;
    };
    // The emoji needs four bytes in UTF-8.
    row("emoji", {}, "a", QStringLiteral("笑脸 😀"), TWriteBackSkip::FourByteCharacters);
    // 1,025 characters, one more than MariaDB keeps in a column comment.
    row("longer than the server keeps", {}, "a", QString(1025, u'长'), TWriteBackSkip::TooLong);
    // Column n exists only on the server, so the file has no row for it. No remark is set, yet the
    // plan still notes n.
    row("column added after the sync", {QStringLiteral("ALTER TABLE c ADD n INT")}, "n", QString(),
        TWriteBackSkip::UnknownColumn);
    row("type changed after the sync", {QStringLiteral("ALTER TABLE c MODIFY a BIGINT COMMENT 'a'")}, "a",
        QStringLiteral("新备注"), TWriteBackSkip::ChangedSinceSync);
    row("default changed after the sync", {QStringLiteral("ALTER TABLE c MODIFY a INT DEFAULT 7 COMMENT 'a'")}, "a",
        QStringLiteral("新备注"), TWriteBackSkip::ChangedSinceSync);
    row("comment changed by someone after the sync", {QStringLiteral("ALTER TABLE c MODIFY a INT COMMENT '别人写的'")}, "a",
        QStringLiteral("新备注"), TWriteBackSkip::CommentChangedSinceSync);
    // Changing the comment of a stored generated column would need a table copy, so the statement
    // goes to copyStatements rather than statements.
    row("stored generated column", {}, "s", QStringLiteral("存储列"), TWriteBackSkip::NeedsTableCopy, 1);
}

void WriteBackTest::remarksNotWrittenBack()
{
    QFETCH(QStringList, serverAfterSync);
    QFETCH(QString, column);
    QFETCH(QString, remark);
    QFETCH(int, reason);
    QFETCH(int, copyStatements);
    // Every row uses the same database name and the same CREATE TABLE, given to MakeSyncSchema.
    const QString db = QStringLiteral("wb_cases");
    MakeSyncSchema(db, {QStringLiteral("CREATE TABLE c (a INT COMMENT 'a', b VARCHAR(5) COMMENT 'b', "
                                       "s INT AS (a + 1) STORED COMMENT 's')")});
    const QString file = syncedFile(db);
    TestMariaDbExec(serverAfterSync, db);
    if (!remark.isNull())
        SetRemark(file, QStringLiteral("c"), column, remark);
    // Another remark of the table is written as usual.
    SetRemark(file, QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("乙"));

    const TWriteBackPlan plan = MakeWriteBackPlan(TestMariaDbConfig(db), file, {});
    // Exactly one note is expected, for the column of this row. The remark on b is the only
    // statement, and the note's text is listed in the script after the comment prefix.
    QCOMPARE(NoteLines(plan), QStringList{QStringLiteral("c.%1:%2").arg(column).arg(reason)});
    QCOMPARE(plan.statements.size(), 1);
    QCOMPARE(plan.statements.at(0).columns, QStringList{QStringLiteral("b")});
    QCOMPARE(plan.copyStatements.size(), copyStatements);
    const QString script = plan.Script(QDateTime::currentDateTime(), {});
    QVERIFY(script.contains(QStringLiteral("--   ") + plan.notes.at(0).Text()));

    // Read after serverAfterSync has run, so a comment another session changed, such as '别人写的',
    // must also survive the apply.
    const QString before = ServerComment(QStringLiteral("c"), column, db);
    const TWriteBackResult r = ApplyWriteBack(TestMariaDbConfig(db), FileInfo(file), plan, {}, {});
    QCOMPARE(r.outcome, TSyncOutcome::Succeeded);
    QCOMPARE(ServerComment(QStringLiteral("c"), column, db), before);
    QCOMPARE(ServerComment(QStringLiteral("c"), QStringLiteral("b"), db), QStringLiteral("乙"));
}

void WriteBackTest::blankRemarksEraseOnlyWhenAsked()
{
    const QString db = QStringLiteral("wb_blank");
    MakeSyncSchema(db, {QStringLiteral("CREATE TABLE c (a INT COMMENT '服务器上的注释') COMMENT '表注释'")});
    const QString file = syncedFile(db);
    // The column remark is two spaces and the table remark is empty. Both count as blank, and by
    // default neither is written; each is noted instead.
    SetRemark(file, QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("  "));
    SetRemark(file, QStringLiteral("c"), {}, QString::fromLatin1(""));

    const TWriteBackPlan kept = MakeWriteBackPlan(TestMariaDbConfig(db), file, {});
    QCOMPARE(kept.statements.size(), 0);
    QCOMPARE(NoteLines(kept), (QStringList{QStringLiteral("c.a:%1").arg(int(TWriteBackSkip::BlankRemark)),
                                            QStringLiteral("c.:%1").arg(int(TWriteBackSkip::BlankRemark))}));

    // With clearBlank set, the blank column remark becomes a statement that empties the comment,
    // and the table comment is emptied as well.
    TWriteBackOptions clear;
    clear.clearBlank = true;
    const TWriteBackPlan cleared = MakeWriteBackPlan(TestMariaDbConfig(db), file, clear);
    QCOMPARE(cleared.ColumnCount(), 1);
    QCOMPARE(ApplyWriteBack(TestMariaDbConfig(db), FileInfo(file), cleared, {}, {}).outcome, TSyncOutcome::Succeeded);
    QCOMPARE(ServerComment(QStringLiteral("c"), QStringLiteral("a"), db), QString());
    QCOMPARE(ServerComment(QStringLiteral("c"), {}, db), QString());
}

void WriteBackTest::tableChangedAfterTheScriptStops()
{
    const QString db = QStringLiteral("wb_race");
    // The plan is made against DEFAULT 1. The ALTER below moves it to 2, so the column no longer
    // matches the plan.
    MakeSyncSchema(db, {QStringLiteral("CREATE TABLE c (a INT NOT NULL DEFAULT 1 COMMENT 'a')")});
    const QString file = syncedFile(db);
    SetRemark(file, QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("新"));
    const TWriteBackPlan plan = MakeWriteBackPlan(TestMariaDbConfig(db), file, {});
    QCOMPARE(plan.statements.size(), 1);
    // While the script was being read, someone changed the column's default.
    TestMariaDbExec({QStringLiteral("ALTER TABLE c MODIFY a INT NOT NULL DEFAULT 2 COMMENT 'a'")}, db);

    // The check happens before any statement runs, so done is 0, no resync follows, and the server
    // keeps DEFAULT 2.
    const TWriteBackResult r = ApplyWriteBack(TestMariaDbConfig(db), FileInfo(file), plan, {}, {});
    QCOMPARE(r.outcome, TSyncOutcome::Failed);
    QCOMPARE(r.done, 0);
    QVERIFY2(r.message.contains(QStringLiteral("已在服务器上改变")), qPrintable(r.message));
    QVERIFY(!r.resynced);
    QVERIFY(ShowCreate(QStringLiteral("c"), db).contains(QStringLiteral("DEFAULT 2 COMMENT 'a'")));
}

void WriteBackTest::refusedStatementStopsAndIsLogged()
{
    const QString db = QStringLiteral("wb_refused");
    MakeSyncSchema(db, {QStringLiteral("CREATE TABLE t1 (a INT COMMENT 'a')"), QStringLiteral("CREATE TABLE t2 (a INT COMMENT 'a')"),
                        QStringLiteral("CREATE TABLE t3 (a INT COMMENT 'a')")});
    // The user is dropped first so that a repeated run does not fail on an existing user. It may
    // read the whole database but may alter only t1.
    TestMariaDbExec({QStringLiteral("DROP USER IF EXISTS 'wb_limited'@'127.0.0.1'"),
                     QStringLiteral("CREATE USER 'wb_limited'@'127.0.0.1' IDENTIFIED BY 'pw'"),
                     QStringLiteral("GRANT SELECT ON wb_refused.* TO 'wb_limited'@'127.0.0.1'"),
                     QStringLiteral("GRANT ALTER ON wb_refused.t1 TO 'wb_limited'@'127.0.0.1'")});
    // Synced with the full account, before the limited user is used for the plan and the apply.
    const QString file = syncedFile(db);
    for (const char* t : {"t1", "t2", "t3"})
        SetRemark(file, QString::fromLatin1(t), QStringLiteral("a"), QStringLiteral("新"));
    TDBConnectConfig limited = TestMariaDbConfig(db);
    limited.UserName = QStringLiteral("wb_limited");
    limited.Pass = QStringLiteral("pw");
    const TWriteBackPlan plan = MakeWriteBackPlan(limited, file, {});
    QCOMPARE(plan.statements.size(), 3);

    // Statements run in the order t1, t2, t3. The t1 statement succeeds, the t2 statement is
    // denied, and the t3 statement never runs. The message names the second of three statements
    // and the one already executed.
    const TWriteBackResult r = ApplyWriteBack(limited, FileInfo(file), plan, {}, {});
    QCOMPARE(r.outcome, TSyncOutcome::Failed);
    QCOMPARE(r.done, 1);
    QCOMPARE(r.message, QStringLiteral("回写出错！表 [t2] 的语句 (第 2/3 条) 执行失败, 此前的 1 条已执行。"));
    QVERIFY2(r.detail.contains(QStringLiteral("ALTER command denied")), qPrintable(r.detail));
    QCOMPARE(r.failedStatement, plan.statements.at(1).sql);
    QCOMPARE(ServerComment(QStringLiteral("t1"), QStringLiteral("a"), db), QStringLiteral("新"));
    QCOMPARE(ServerComment(QStringLiteral("t3"), QStringLiteral("a"), db), QStringLiteral("a"));
    // The statement that ran is in the change log all the same.
    QVERIFY(r.resynced);
    // The resync logs only the t1 change, going from old comment a to new comment 新.
    QCOMPARE(r.resync.changes, (QList<TSchemaChange>{{QString::fromLatin1(SyncChangeKind::Comment), QStringLiteral("t1"),
                                                      QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("新")}}));
}

void WriteBackTest::otherDatabaseRefused()
{
    // The file records kDb. wb_other is then given a table of the same name, so matching table
    // names alone would let the plan through.
    const QString file = syncedFile();
    SetRemark(file, QStringLiteral("big"), QStringLiteral("v"), QStringLiteral("值2"));
    MakeSyncSchema(QStringLiteral("wb_other"), {QStringLiteral("CREATE TABLE big (v INT COMMENT 'v')")});
    try {
        MakeWriteBackPlan(TestMariaDbConfig(QStringLiteral("wb_other")), file, {});
        // Reached only if MakeWriteBackPlan returned without throwing.
        QFAIL("a file of another database was accepted");
    } catch (const ZorlinError& e) {
        QCOMPARE(e.text(), QStringLiteral("注释文件记录的是数据库 [wb_forms]，当前连接的是数据库 [wb_other]。未回写。"));
    }
    // wb_other's comment is unchanged, so the refusal came before any write.
    QCOMPARE(ServerComment(QStringLiteral("big"), QStringLiteral("v"), QStringLiteral("wb_other")), QStringLiteral("v"));
}

QTEST_GUILESS_MAIN(WriteBackTest)
#include "tst_writeback.moc"
