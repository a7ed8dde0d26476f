// The change log of a synchronisation against the private MariaDB: what a second run finds after
// the server's schema changed, gone objects marked with their remarks kept, a dry run that writes
// nothing, a cancelled run, and a file that has no log yet.
#include "store/CommentFileDb.h"
#include "support/MariaDbServer.h"
#include "support/SyncTestKit.h"
#include "support/TestSupport.h"
#include "sync/ChangeLog.h"
#include "sync/SchemaSync.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QTest>

namespace {
const QString kDb = QStringLiteral("sync_log");

const QStringList kBaseDdl = {
    QStringLiteral("CREATE TABLE a (id INT NOT NULL AUTO_INCREMENT COMMENT '编号', name VARCHAR(20) NULL COMMENT '名称',"
                   " qty INT NOT NULL DEFAULT 0, PRIMARY KEY (id)) COMMENT '甲表'"),
    QStringLiteral("CREATE TABLE b (x INT) COMMENT '乙表'"),
};

TSyncResult Sync(const QString& file, bool dryRun = false, const TSyncCancelled& cancelled = {},
                 const TSyncReport& report = {})
{
    TDbInfo info;
    info.FilePath = file;
    return RunSchemaSync(TestMariaDbConfig(kDb), info, report, cancelled, nullptr, dryRun);
}

QStringList Lines(const QList<TSchemaChange>& changes)
{
    QStringList out;
    for (const TSchemaChange& c : changes)
        out << QStringList{c.kind, c.table, c.column, c.oldValue, c.newValue}.join(u'|');
    out.sort();
    return out;
}

QList<TLoggedChange> Logged(const QString& file, bool lastOnly)
{
    const QString conn = QStringLiteral("synclog_read");
    QList<TLoggedChange> out;
    {
        OpenCommentFileConnection(conn, file);
        QSqlDatabase db = QSqlDatabase::database(conn);
        out = ReadChangeLog(db, lastOnly);
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return out;
}

QList<TSchemaChange> LoggedChanges(const QString& file, bool lastOnly)
{
    QList<TSchemaChange> out;
    for (const TLoggedChange& l : Logged(file, lastOnly))
        out << l.change;
    return out;
}

QByteArray FileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QStringList LogTables(const QString& file)
{
    return QuerySql(file, QStringLiteral("select name from sqlite_master where type='table' and name like 'Sync%' order by name"));
}
} // namespace

class SyncLogTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_files = 0;

    QString freshFile() { return MakeCommentFile(m_dir.path(), QStringLiteral("log%1.zlnx").arg(++m_files)); }

private slots:
    void changesBetweenTwoRuns_data();
    void changesBetweenTwoRuns();
    void goneObjectsComeBack();
    void dryRunWritesNothing();
    void firstSyncOfANewFile();
    void fileSynchronisedBeforeTheLogExisted();
    void cancelledRunLogsOnlyFinishedTables();
    void tableRemarksOfTheUserSurvive();
};

void SyncLogTest::changesBetweenTwoRuns_data()
{
    QTest::addColumn<QStringList>("alter");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("gone");  // marks left in the file
    QTest::addColumn<QString>("summary");
    const auto row = [](const char* name, const QStringList& alter, const QStringList& expected,
                        const QStringList& gone, const char* summary) {
        QTest::addRow("%s", name) << alter << expected << gone << QString::fromUtf8(summary);
    };
    row("nothing", {}, {}, {}, "新增表 0, 删除表 0, 新增列 0, 删除列 0, 修改列 0");
    row("add table", {QStringLiteral("CREATE TABLE c (y INT)")}, {QStringLiteral("table-added|c|||")}, {},
        "新增表 1, 删除表 0, 新增列 0, 删除列 0, 修改列 0");
    row("drop table", {QStringLiteral("DROP TABLE b")}, {QStringLiteral("table-gone|b|||")}, {QStringLiteral("b|")},
        "新增表 0, 删除表 1, 新增列 0, 删除列 0, 修改列 0");
    row("table comment", {QStringLiteral("ALTER TABLE b COMMENT '丙表'")}, {QStringLiteral("table-comment|b||乙表|丙表")}, {},
        "新增表 0, 删除表 0, 新增列 0, 删除列 0, 修改列 0");
    row("add column", {QStringLiteral("ALTER TABLE a ADD note VARCHAR(5) COMMENT '注'")},
        {QStringLiteral("column-added|a|note||varchar(5)")}, {}, "新增表 0, 删除表 0, 新增列 1, 删除列 0, 修改列 0");
    row("drop column", {QStringLiteral("ALTER TABLE a DROP qty")}, {QStringLiteral("column-gone|a|qty|int(11)|")},
        {QStringLiteral("a|qty")}, "新增表 0, 删除表 0, 新增列 0, 删除列 1, 修改列 0");
    row("type", {QStringLiteral("ALTER TABLE a MODIFY name VARCHAR(40) NULL COMMENT '名称'")},
        {QStringLiteral("type|a|name|varchar(20)|varchar(40)")}, {}, "新增表 0, 删除表 0, 新增列 0, 删除列 0, 修改列 1");
    row("not null", {QStringLiteral("ALTER TABLE a MODIFY name VARCHAR(20) NOT NULL COMMENT '名称'")},
        {QStringLiteral("nullable|a|name|null|not null")}, {}, "新增表 0, 删除表 0, 新增列 0, 删除列 0, 修改列 1");
    row("default", {QStringLiteral("ALTER TABLE a ALTER qty SET DEFAULT 5")}, {QStringLiteral("default|a|qty|0|5")}, {},
        "新增表 0, 删除表 0, 新增列 0, 删除列 0, 修改列 1");
    // A primary key makes its column NOT NULL too: one column changed in two ways counts once.
    row("key", {QStringLiteral("ALTER TABLE b ADD PRIMARY KEY (x)")},
        {QStringLiteral("index-added|b|PRIMARY||PRIMARY KEY BTREE (x)"), QStringLiteral("key|b|x||√"),
         QStringLiteral("nullable|b|x|null|not null")},
        {}, "新增表 0, 删除表 0, 新增列 0, 删除列 0, 修改列 1, 其他对象变更 1");
    row("identity", {QStringLiteral("ALTER TABLE a MODIFY id INT NOT NULL COMMENT '编号'")},
        {QStringLiteral("identity|a|id|√|")}, {}, "新增表 0, 删除表 0, 新增列 0, 删除列 0, 修改列 1");
    row("comment", {QStringLiteral("ALTER TABLE a MODIFY name VARCHAR(20) NULL COMMENT '姓名'")},
        {QStringLiteral("comment|a|name|名称|姓名")}, {}, "新增表 0, 删除表 0, 新增列 0, 删除列 0, 修改列 1");
    row("rename column", {QStringLiteral("ALTER TABLE a CHANGE name title VARCHAR(20) NULL COMMENT '名称'")},
        {QStringLiteral("column-added|a|title||varchar(20)"), QStringLiteral("column-gone|a|name|varchar(20)|")},
        {QStringLiteral("a|name")}, "新增表 0, 删除表 0, 新增列 1, 删除列 1, 修改列 0");
}

void SyncLogTest::changesBetweenTwoRuns()
{
    QFETCH(QStringList, alter);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, gone);
    QFETCH(QString, summary);
    MakeSyncSchema(kDb, kBaseDdl);
    const QString file = freshFile();
    QCOMPARE(int(Sync(file).outcome), int(TSyncOutcome::Succeeded));
    // The user's remark on a column, which must survive whatever the server does to it.
    ExecSql(file, {QStringLiteral("update FieldInfo set FieldComment='用户备注' where TableName='a' and FieldName='name'")});
    const QStringList tablesBefore = QuerySql(file, QStringLiteral("select TableName from TableInfo order by TableName"));
    if (!alter.isEmpty())
        TestMariaDbExec(alter, kDb);

    const TSyncResult second = Sync(file);
    QVERIFY2(second.outcome == TSyncOutcome::Succeeded, qPrintable(second.detail));
    QCOMPARE(Lines(second.changes), expected);
    QCOMPARE(ChangeSummary(CountChanges(second.changes)), summary);
    // The log holds the same, as its newest run; a run that changed nothing adds no run.
    if (!expected.isEmpty())
        QCOMPARE(Lines(LoggedChanges(file, true)), expected);
    else
        QCOMPARE(Lines(LoggedChanges(file, true)), QStringList({QStringLiteral("table-added|a|||"),
                                                                  QStringLiteral("table-added|b|||")}));
    QStringList marks = QuerySql(file, QStringLiteral("select TableName, FieldName from SyncSeen where GoneSince is not null "
                                                      "order by 1, 2"));
    QCOMPARE(marks, gone);
    // Nothing is deleted: every table stays listed, and the renamed column keeps its remark.
    for (const QString& t : tablesBefore)
        QVERIFY(QuerySql(file, QStringLiteral("select TableName from TableInfo")).contains(t));
    QCOMPARE(QuerySql(file, QStringLiteral("select FieldComment from FieldInfo where TableName='a' and FieldName='name'")),
             QStringList{QStringLiteral("用户备注")});
    // The next run with no change on the server has nothing to say and does not log gone objects twice.
    const TSyncResult third = Sync(file);
    QCOMPARE(third.changes, QList<TSchemaChange>());
}

void SyncLogTest::goneObjectsComeBack()
{
    MakeSyncSchema(kDb, kBaseDdl);
    const QString file = freshFile();
    Sync(file);
    TestMariaDbExec({QStringLiteral("RENAME TABLE b TO b_old"), QStringLiteral("ALTER TABLE a DROP qty")}, kDb);
    Sync(file);
    QCOMPARE(QuerySql(file, QStringLiteral("select TableName || '.' || FieldName from SyncSeen where GoneSince is not null "
                                           "order by 1")),
             QStringList({QStringLiteral("a.qty"), QStringLiteral("b.")}));
    TestMariaDbExec({QStringLiteral("RENAME TABLE b_old TO b"), QStringLiteral("ALTER TABLE a ADD qty INT NOT NULL DEFAULT 0")},
                    kDb);
    const TSyncResult back = Sync(file);
    QCOMPARE(Lines(back.changes), QStringList{QStringLiteral("table-gone|b_old|||")});
    QCOMPARE(QuerySql(file, QStringLiteral("select TableName || '.' || FieldName from SyncSeen where GoneSince is not null")),
             QStringList{QStringLiteral("b_old.")});
}

void SyncLogTest::dryRunWritesNothing()
{
    MakeSyncSchema(kDb, kBaseDdl);
    const QString file = freshFile();
    const QByteArray fresh = FileHash(file);
    const TSyncResult firstDry = Sync(file, true);
    QCOMPARE(int(firstDry.outcome), int(TSyncOutcome::Succeeded));
    QCOMPARE(Lines(firstDry.changes), QStringList({QStringLiteral("table-added|a|||"), QStringLiteral("table-added|b|||")}));
    QCOMPARE(FileHash(file), fresh);

    Sync(file);
    TestMariaDbExec({QStringLiteral("ALTER TABLE a ADD note INT"), QStringLiteral("DROP TABLE b")}, kDb);
    const QByteArray before = FileHash(file);
    const TSyncResult dry = Sync(file, true);
    QCOMPARE(int(dry.outcome), int(TSyncOutcome::Succeeded));
    const QStringList expected = {QStringLiteral("column-added|a|note||int(11)"), QStringLiteral("table-gone|b|||")};
    QCOMPARE(Lines(dry.changes), expected);
    QCOMPARE(FileHash(file), before);
    // The run itself then makes exactly the changes the dry run announced.
    QCOMPARE(Lines(Sync(file).changes), expected);
}

void SyncLogTest::firstSyncOfANewFile()
{
    MakeSyncSchema(kDb, kBaseDdl);
    const QString file = freshFile();
    QCOMPARE(LogTables(file), QStringList());
    const TSyncResult r = Sync(file);
    QCOMPARE(Lines(r.changes), QStringList({QStringLiteral("table-added|a|||"), QStringLiteral("table-added|b|||")}));
    QCOMPARE(LogTables(file), QStringList({QStringLiteral("SyncChange"), QStringLiteral("SyncRun"), QStringLiteral("SyncSeen")}));
    const QList<TLoggedChange> logged = Logged(file, false);
    QCOMPARE(logged.size(), 2);
    QVERIFY(logged.constFirst().time.isValid());
    QCOMPARE(QuerySql(file, QStringLiteral("select Server || ':' || Port || '/' || DbName from SyncRun")),
             QStringList{QStringLiteral("%1:%2/%3").arg(TestMariaDbConfig().Server).arg(TestMariaDbConfig().Port).arg(kDb)});
}

void SyncLogTest::fileSynchronisedBeforeTheLogExisted()
{
    MakeSyncSchema(kDb, kBaseDdl);
    const QString file = freshFile();
    Sync(file);
    // What a file synchronised by an earlier version looks like: the three tables only.
    ExecSql(file, {QStringLiteral("drop table SyncRun"), QStringLiteral("drop table SyncChange"),
                   QStringLiteral("drop table SyncSeen")});
    TestMariaDbExec({QStringLiteral("ALTER TABLE a DROP qty"), QStringLiteral("ALTER TABLE a MODIFY name VARCHAR(20) NULL "
                                                                              "COMMENT '姓名'")},
                    kDb);
    const TSyncResult r = Sync(file);
    QCOMPARE(int(r.outcome), int(TSyncOutcome::Succeeded));
    // The server's earlier column comments are unknown, so no comment change can be claimed yet.
    QCOMPARE(Lines(r.changes), QStringList{QStringLiteral("column-gone|a|qty|int(11)|")});
    QCOMPARE(Lines(LoggedChanges(file, false)), QStringList{QStringLiteral("column-gone|a|qty|int(11)|")});
    TestMariaDbExec({QStringLiteral("ALTER TABLE a MODIFY name VARCHAR(20) NULL COMMENT '名字'")}, kDb);
    QCOMPARE(Lines(Sync(file).changes), QStringList{QStringLiteral("comment|a|name|姓名|名字")});
    QCOMPARE(Logged(file, false).size(), 2);
    QCOMPARE(Logged(file, true).size(), 1);
}

void SyncLogTest::cancelledRunLogsOnlyFinishedTables()
{
    MakeSyncSchema(kDb, NumberedTables(3, 2));
    const QString file = freshFile();
    // Polled before connecting, opening, checking, after the table count, then before each table
    // and after its row: the eighth poll comes before the second table.
    int polls = 0;
    const TSyncResult r = Sync(file, false, [&] { return ++polls >= 8; });
    QCOMPARE(int(r.outcome), int(TSyncOutcome::Cancelled));
    // The server lists tables in an order of its own: whichever table was finished is the one logged.
    const QStringList kept = QuerySql(file, QStringLiteral("select TableName from TableInfo"));
    QCOMPARE(kept.size(), 1);
    QCOMPARE(Lines(LoggedChanges(file, false)), QStringList{QStringLiteral("table-added|%1|||").arg(kept.constFirst())});
    // The next run adds the rest, and nothing is gone.
    QStringList rest;
    for (const QString& t : {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")})
        if (t != kept.constFirst())
            rest << QStringLiteral("table-added|%1|||").arg(t);
    QCOMPARE(Lines(Sync(file).changes), rest);
}

// A table's remark is the user's once it differs from what the server said last time: the server's
// later comments are logged as its changes, and never written over the user's words.
void SyncLogTest::tableRemarksOfTheUserSurvive()
{
    MakeSyncSchema(kDb, kBaseDdl);
    const QString file = freshFile();
    Sync(file);
    const auto remarks = [&] { return QuerySql(file, QStringLiteral("select TableName, TableComment from TableInfo order by 1")); };
    QCOMPARE(remarks(), (QStringList{QStringLiteral("a|甲表"), QStringLiteral("b|乙表")}));

    // A remark written as the remark dialog and `zorlin-cli remark --table` write it.
    QCOMPARE(RunCli({QStringLiteral("remark"), file, QStringLiteral("--table"), QStringLiteral("a"), QStringLiteral("用户写的")})
                 .exitCode,
             0);
    QCOMPARE(Sync(file).changes, QList<TSchemaChange>());
    QCOMPARE(remarks(), (QStringList{QStringLiteral("a|用户写的"), QStringLiteral("b|乙表")}));

    TestMariaDbExec({QStringLiteral("ALTER TABLE a COMMENT '甲表二'"), QStringLiteral("ALTER TABLE b COMMENT ''")}, kDb);
    QCOMPARE(Lines(Sync(file).changes),
             (QStringList{QStringLiteral("table-comment|a||甲表|甲表二"), QStringLiteral("table-comment|b||乙表|")}));
    QCOMPARE(remarks(), (QStringList{QStringLiteral("a|用户写的"), QStringLiteral("b|")}));
    // A remark that the user emptied on purpose stays empty too.
    ExecSql(file, {QStringLiteral("update TableInfo set TableComment='' where TableName='a'")});
    TestMariaDbExec({QStringLiteral("ALTER TABLE a COMMENT '甲表三'"), QStringLiteral("ALTER TABLE b COMMENT '乙表三'")}, kDb);
    Sync(file);
    QCOMPARE(remarks(), (QStringList{QStringLiteral("a|"), QStringLiteral("b|乙表三")}));

    // A file from before the log: a remark is kept unless it is empty, and no server change can
    // be claimed while the server's earlier comment is unknown.
    ExecSql(file, {QStringLiteral("drop table SyncRun"), QStringLiteral("drop table SyncChange"),
                   QStringLiteral("drop table SyncSeen"), QStringLiteral("update TableInfo set TableComment='旧备注' where TableName='b'")});
    TestMariaDbExec({QStringLiteral("ALTER TABLE a COMMENT '甲表四'"), QStringLiteral("ALTER TABLE b COMMENT '乙表四'")}, kDb);
    QCOMPARE(Sync(file).changes, QList<TSchemaChange>());
    QCOMPARE(remarks(), (QStringList{QStringLiteral("a|甲表四"), QStringLiteral("b|旧备注")}));
    // From then on the log knows: the server's next comment follows the empty-then-filled remark of a.
    TestMariaDbExec({QStringLiteral("ALTER TABLE a COMMENT '甲表五'")}, kDb);
    QCOMPARE(Lines(Sync(file).changes), QStringList{QStringLiteral("table-comment|a||甲表四|甲表五")});
    QCOMPARE(remarks(), (QStringList{QStringLiteral("a|甲表五"), QStringLiteral("b|旧备注")}));
}

QTEST_GUILESS_MAIN(SyncLogTest)
#include "tst_synclog.moc"
