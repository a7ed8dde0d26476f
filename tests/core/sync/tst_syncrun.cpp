// A whole synchronisation run against the private MariaDB: what lands in the comment file, what a
// re-run keeps and refreshes, the reports, the failures, cancellation and the worker thread.
#include "store/CommentFileDb.h"
#include "support/MariaDbServer.h"
#include "support/StallingProxy.h"
#include "support/TestSupport.h"
#include "sync/SchemaSync.h"
#include "sync/GetDbStructThread.h"
#include "store/Records.h"
#include "support/PerTableSync.h"
#include "support/SyncTestKit.h"
#include "text/Text.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

namespace {
using Report = std::pair<QString, int>;
using Reports = QList<Report>;

// Runs RunSchemaSync end to end against a private MariaDB server and checks the comment file it
// writes. Each test builds its own schema with MakeSyncSchema and its own file in the shared
// temporary directory. It runs a sync through Sync, which records every progress report both as
// text with position and whole. It then reads the file back with QuerySql as rows of fields joined
// by '|', with <NULL> for NULL. Between runs, tests change the file as a user would, or change the
// server with TestMariaDbExec, to check how remarks, failures, cancellation, threads, stalls and
// concurrent writers are handled.
const QString kLongName = QStringLiteral("a_column_name_of_sixty_bytes_for_the_fifty_byte_cut_xxxxxxxx");

// One run's result together with every progress report: once as (text, position) pairs for compact
// comparison, and once whole for the done, total and table fields.
struct Outcome {
    TSyncResult result;
    Reports reports;
    QList<TSyncProgress> progress;
};

// Runs one sync into file, with remark as the DbInfo remark handed to the run. When config is
// given it replaces TestMariaDbConfig(db) and db is not used. cancelled is passed on unchanged.
Outcome Sync(const QString& file, const QString& db, const TSyncCancelled& cancelled = {}, const QString& remark = {},
             const TDBConnectConfig* config = nullptr)
{
    Outcome o;
    TDbInfo info;
    info.FilePath = file;
    info.DBComment = remark;
    o.result = RunSchemaSync(config ? *config : TestMariaDbConfig(db), info,
                             [&](const TSyncProgress& p) {
                                 o.reports << Report(p.text, p.position);
                                 o.progress << p;
                             },
                             cancelled);
    return o;
}

// One value as the test server reports it (texts it cannot hold, e.g. emoji in comments on
// MariaDB, come back replaced, and the file must hold exactly the server's text).
QString ServerValue(const QString& db, const QString& sql) { return TestMariaDbValue(sql, db); }

// A missing or unreadable file hashes to an empty array. Before and after therefore compare equal
// for a file that is never created.
QByteArray FileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Single quotes in the table name are doubled for the SQL literal, as needed for it's %2. Rows are
// ordered by FieldOrderNum and then FieldID because a dropped column's row keeps its old number
// and can share it with a live column.
QStringList Fields(const QString& file, const QString& table)
{
    return QuerySql(file, QStringLiteral("select FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, IsIdent, WriteNull, "
                                         "DefValue, FieldComment, DATA_TYPE from FieldInfo where TableName='%1' "
                                         "order by FieldOrderNum, FieldID")
                              .arg(QString(table).replace(u'\'', QLatin1String("''"))));
}

QStringList Tables(const QString& file)
{
    return QuerySql(file, QStringLiteral("select TableName, TableOrderNum, TableComment from TableInfo order by TableName"));
}

// Holds what a sync must carry over. It has an auto-increment key, unique and plain indexes, and a
// comment with an emoji. Its defaults are NULL, empty, quoted with a doubled quote, and an
// expression. It also has a column name with a quote, the 60-character kLongName and a view, which
// is not a table.
const QStringList kShopDdl = {
    QStringLiteral("CREATE TABLE customers ("
                   " id INT NOT NULL AUTO_INCREMENT COMMENT '客户编号',"
                   " code VARCHAR(20) NOT NULL COMMENT '编码 😀',"
                   " name VARCHAR(50) NULL DEFAULT NULL COMMENT '名称',"
                   " nick VARCHAR(20) NOT NULL DEFAULT '',"
                   " motto VARCHAR(40) DEFAULT 'it''s',"
                   " city VARCHAR(20),"
                   " updated TIMESTAMP NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(),"
                   " `o'brien` INT,"
                   " %1 INT COMMENT '长名字',"
                   " PRIMARY KEY (id), UNIQUE KEY uk_code (code), KEY ix_name (name)"
                   ") COMMENT '客户表'")
        .arg(kLongName),
    QStringLiteral("CREATE TABLE orders (id BIGINT UNSIGNED NOT NULL, line SMALLINT NOT NULL DEFAULT 1,"
                   " amount DECIMAL(10,2) DEFAULT 0.00, PRIMARY KEY (id)) COMMENT '订单表 😀'"),
    // "%2" in a name must reach the reports as written, not as a placeholder.
    QStringLiteral("CREATE TABLE `it's %2` (x INT)"),
    QStringLiteral("CREATE VIEW v_customers AS SELECT id, name FROM customers"),
};

// The code column's comment holds an emoji, so the expected text is whatever the server returns
// for it, not the DDL's text.
QString ServerColumnComment(const QString& db, const QString& column)
{
    return ServerValue(db, QStringLiteral("select column_comment from information_schema.columns where table_schema='%1' "
                                          "and table_name='customers' and column_name='%2'").arg(db, column));
}

// Expected FieldInfo rows of customers, in the column order Fields selects. Defaults are stored
// unquoted and unescaped (it's), NULL and '' defaults as empty text, and the expression
// current_timestamp() as written.
QStringList CustomerFieldsAfterFirstSync(const QString& db)
{
    return {
        QStringLiteral("1|id|int(11)||√|√|not null||客户编号|int"),
        QStringLiteral("2|code|varchar(20)||||not null||%1|varchar").arg(ServerColumnComment(db, QStringLiteral("code"))),
        QStringLiteral("3|name|varchar(50)||||null||名称|varchar"),
        QStringLiteral("4|nick|varchar(20)||||not null|||varchar"),
        QStringLiteral("5|motto|varchar(40)||||null|it's||varchar"),
        QStringLiteral("6|city|varchar(20)||||null|||varchar"),
        QStringLiteral("7|updated|timestamp||||not null|current_timestamp()||timestamp"),
        QStringLiteral("8|o'brien|int(11)||||null|||int"),
        QStringLiteral("9|%1|int(11)||||null||长名字|int").arg(kLongName),
    };
}
} // namespace

// All tests share m_dir, and each uses its own file name and schema so runs never see one
// another's data.
class SyncRunTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void firstSyncFillsTheFile();
    void resyncKeepsRemarksAndRefreshesStructure();
    void failuresLeaveTheFileAlone_data();
    void failuresLeaveTheFileAlone();
    void emptyDatabaseAndEmptyDbInfo();
    void positionsOfThreeTables();
    void errorRollsBackTheTableInProgress();
    void cancellation_data();
    void cancellation();
    void workerThreadReportsThroughBlockingCalls();
    void longTypesAreStoredWhole();
    void cancellingAWorkerOnAStalledServer();
    void rowsMatchThePerTablePath();
    void anotherWriterBetweenGroupsIsNotOverlooked();
    void longNamesAndCommentsAreStoredWhole();
    void lostConnectionIsToldInTheProgramsWords();
};

// A first run into a new file must give six reports: start, table count, one per table and
// success. It must fill DbInfo, TableInfo and FieldInfo from the server.
void SyncRunTest::firstSyncFillsTheFile()
{
    MakeSyncSchema(QStringLiteral("sync_shop"), kShopDdl);
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("first.zlnx"), QStringLiteral("我的备注"));
    const Outcome o = Sync(file, QStringLiteral("sync_shop"));
    QCOMPARE(int(o.result.outcome), int(TSyncOutcome::Succeeded));
    QCOMPARE(o.reports.constFirst(), Report(QStringLiteral("准备开始同步..."), 0));
    QCOMPARE(o.reports.at(1), Report(QStringLiteral("找到数据表 3 个！"), 0));
    QCOMPARE(o.reports.constLast(), Report(QStringLiteral("恭喜,数据表结构同步成功!"), 100));
    QCOMPARE(o.reports.size(), 6);
    // The reports name the table finished and the count as the texts do, for the dialog to show.
    QStringList reported;
    // Reports 2 to 4 are the per-table ones: the bracketed name in the text matches p.table, and
    // done counts 1 to 3 of a total of 3. The tables may come in any order, so the names are
    // sorted before the check.
    for (int i = 2; i < 5; ++i) {
        const TSyncProgress& p = o.progress.at(i);
        QCOMPARE(p.text.section(u'[', 1).section(u']', 0, 0), p.table);
        QCOMPARE(p.done, i - 1);
        QCOMPARE(p.total, 3);
        reported << p.table;
    }
    reported.sort();
    QCOMPARE(reported, (QStringList{QStringLiteral("customers"), QStringLiteral("it's %2"), QStringLiteral("orders")}));
    // The count report already carries the total but names no table.
    QCOMPARE(o.progress.at(1).total, 3);
    QVERIFY(o.progress.at(1).table.isEmpty());

    // FormDB becomes the schema's name, while DBComment keeps the remark the file was made with,
    // since Sync passed an empty remark.
    QCOMPARE(QuerySql(file, QStringLiteral("select FormDB, DBComment from DbInfo")), QStringList(QStringLiteral("sync_shop|我的备注")));
    // The view is no table of the file; TableOrderNum is never written.
    const QString ordersComment = ServerValue(QStringLiteral("sync_shop"), QStringLiteral(
        "select table_comment from information_schema.tables where table_schema='sync_shop' and table_name='orders'"));
    // The server's comment is read back because its emoji may not survive, so only its start is
    // certain.
    QVERIFY(ordersComment.startsWith(QStringLiteral("订单表 ")));
    QCOMPARE(Tables(file), (QStringList{QStringLiteral("customers|<NULL>|客户表"), QStringLiteral("it's %2|<NULL>|"),
                                        QStringLiteral("orders|<NULL>|") + ordersComment}));
    QCOMPARE(Fields(file, QStringLiteral("customers")), CustomerFieldsAfterFirstSync(QStringLiteral("sync_shop")));
    // The unsigned key gets the key mark but not the identity mark, and the decimal default keeps
    // its two places.
    QCOMPARE(Fields(file, QStringLiteral("orders")),
             (QStringList{QStringLiteral("1|id|bigint(20) unsigned||√||not null|||bigint"),
                          QStringLiteral("2|line|smallint(6)||||not null|1||smallint"),
                          QStringLiteral("3|amount|decimal(10,2)||||null|0.00||decimal")}));
    QCOMPARE(Fields(file, QStringLiteral("it's %2")), QStringList(QStringLiteral("1|x|int(11)||||null|||int")));
    // None of FieldSize, FieldComment or DefValue is NULL in any row; missing values are stored as
    // empty text.
    QCOMPARE(QuerySql(file, QStringLiteral("select count(*) from FieldInfo where FieldSize is null or FieldComment is null "
                                           "or DefValue is null")),
             QStringList(QStringLiteral("0")));
}

// A second run, after the user edits the file and the server's structure changes, must keep the
// user's remarks and follow the server's structure.
void SyncRunTest::resyncKeepsRemarksAndRefreshesStructure()
{
    MakeSyncSchema(QStringLiteral("sync_again"), kShopDdl);
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("again.zlnx"), QStringLiteral("库备注"));
    QCOMPARE(int(Sync(file, QStringLiteral("sync_again")).result.outcome), int(TSyncOutcome::Succeeded));

    // The user writes remarks in the file; the server's structure changes.
    ExecSql(file, {QStringLiteral("update FieldInfo set FieldComment='用户写的' where TableName='customers' and FieldName='name'"),
                   QStringLiteral("update FieldInfo set FieldComment='长名的备注' where FieldName='%1'").arg(kLongName),
                   QStringLiteral("update TableInfo set TableComment='用户的表备注' where TableName='customers'"),
                   QStringLiteral("update TableInfo set TableComment='订单备注' where TableName='orders'"),
                   QStringLiteral("update DbInfo set DBComment='用户的库备注'")});
    // On customers, name moves first with a new type, default and comment, city is dropped and the
    // table comment is cleared. On orders, the key moves to line and id becomes nullable. The
    // third table gets a new comment.
    TestMariaDbExec({QStringLiteral("ALTER TABLE customers MODIFY name CHAR(80) NOT NULL DEFAULT '无名' COMMENT '服务器的新注释' FIRST,"
                                    " DROP COLUMN city, COMMENT ''"),
                     QStringLiteral("ALTER TABLE orders DROP PRIMARY KEY, ADD PRIMARY KEY (line), MODIFY id BIGINT NULL,"
                                    " COMMENT '服务器的订单表'"),
                     QStringLiteral("ALTER TABLE `it's %2` COMMENT '服务器的新表注释'")},
                    QStringLiteral("sync_again"));

    QCOMPARE(int(Sync(file, QStringLiteral("sync_again")).result.outcome), int(TSyncOutcome::Succeeded));
    // The user's database remark survives the run; FormDB is written again from the server.
    QCOMPARE(QuerySql(file, QStringLiteral("select FormDB, DBComment from DbInfo")),
             QStringList(QStringLiteral("sync_again|用户的库备注")));
    // Table remarks the user wrote stay, whatever the server's comment became; a remark that still
    // is the server's follows the server.
    QCOMPARE(Tables(file), (QStringList{QStringLiteral("customers|<NULL>|用户的表备注"),
                                        QStringLiteral("it's %2|<NULL>|服务器的新表注释"), QStringLiteral("orders|<NULL>|订单备注")}));
    // Column remarks stay the user's; structure, default and position follow the server; the
    // dropped column keeps its row and last values; the long name is found again, not added.
    QCOMPARE(Fields(file, QStringLiteral("customers")),
             (QStringList{QStringLiteral("1|name|char(80)||||not null|无名|用户写的|char"),
                          QStringLiteral("2|id|int(11)||√|√|not null||客户编号|int"),
                          QStringLiteral("3|code|varchar(20)||||not null||%1|varchar")
                              .arg(ServerColumnComment(QStringLiteral("sync_again"), QStringLiteral("code"))),
                          QStringLiteral("4|nick|varchar(20)||||not null|||varchar"),
                          QStringLiteral("5|motto|varchar(40)||||null|it's||varchar"),
                          QStringLiteral("6|city|varchar(20)||||null|||varchar"),
                          QStringLiteral("6|updated|timestamp||||not null|current_timestamp()||timestamp"),
                          QStringLiteral("7|o'brien|int(11)||||null|||int"),
                          QStringLiteral("8|%1|int(11)||||null||长名的备注|int").arg(kLongName)}));
    // MODIFY id BIGINT drops UNSIGNED, and the key mark moves to the new key on line.
    QCOMPARE(Fields(file, QStringLiteral("orders")),
             (QStringList{QStringLiteral("1|id|bigint(20)||||null|||bigint"),
                          QStringLiteral("2|line|smallint(6)||√||not null|1||smallint"),
                          QStringLiteral("3|amount|decimal(10,2)||||null|0.00||decimal")}));
}

// Each kind breaks one thing, and the run must end with that kind's message both as the last
// report and as result.message. An empty or blank database name fails as a general error, not as a
// connection failure.
void SyncRunTest::failuresLeaveTheFileAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("lastReport");
    QTest::addColumn<int>("outcome");
    QTest::addRow("file without FieldInfo") << "nofieldinfo" << "注释文件格式错误！" << int(TSyncOutcome::BadFileFormat);
    QTest::addRow("wrong password") << "password" << "连接MySql数据库失败！" << int(TSyncOutcome::ConnectFailed);
    QTest::addRow("unknown database") << "database" << "连接MySql数据库失败！" << int(TSyncOutcome::ConnectFailed);
    QTest::addRow("file gone") << "gone" << "打开注释文件失败！" << int(TSyncOutcome::OpenFileFailed);
    QTest::addRow("file is no database") << "garbage" << "同步出错！" << int(TSyncOutcome::Failed);
    QTest::addRow("empty database name") << "nodb" << "同步出错！" << int(TSyncOutcome::Failed);
    QTest::addRow("blank database name") << "blankdb" << "同步出错！" << int(TSyncOutcome::Failed);
}

// Builds the broken case for each kind. nofieldinfo makes a file with DbInfo and TableInfo only;
// garbage writes 4096 bytes that are no SQLite database; gone leaves no file. The other kinds
// start from a proper comment file and spoil the connection settings.
void SyncRunTest::failuresLeaveTheFileAlone()
{
    QFETCH(QString, kind);
    QFETCH(QString, lastReport);
    QFETCH(int, outcome);
    MakeSyncSchema(QStringLiteral("sync_fail"), {QStringLiteral("CREATE TABLE t (id INT)")});
    const QString file = m_dir.filePath(kind + QStringLiteral(".zlnx"));
    TDBConnectConfig config = TestMariaDbConfig(QStringLiteral("sync_fail"));
    if (kind == u"nofieldinfo") {
        ExecSql(file, {QString::fromLatin1(kDbInfoCreateSql), QString::fromLatin1(kTableInfoCreateSql),
                       QStringLiteral("insert into DbInfo values ('old', 'remark')")});
    } else if (kind == u"garbage") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'z'));
    } else if (kind != u"gone") {
        MakeCommentFile(m_dir.path(), kind + QStringLiteral(".zlnx"));
        if (kind == u"password")
            config.Pass += u'x';
        else if (kind == u"nodb")
            config.DBName.clear();
        else if (kind == u"blankdb")
            config.DBName = QStringLiteral("  ");
        else
            config.DBName = QStringLiteral("no_such_schema");
    }
    // The hash is taken after the setup, so any write by the failing run changes it, even one that
    // leaves the same rows.
    const QByteArray before = FileHash(file);

    // config is passed, so the empty database argument plays no part.
    const Outcome o = Sync(file, {}, {}, {}, &config);
    QCOMPARE(int(o.result.outcome), outcome);
    // Exactly two reports are expected, both at position 0: the start and the failure.
    QCOMPARE(o.reports, (Reports{{QStringLiteral("准备开始同步..."), 0}, {lastReport, 0}}));
    QCOMPARE(o.result.message, lastReport);
    QVERIFY(!o.result.detail.isEmpty());
    // detail must say something, but never the Qt driver names QMYSQL or QSQLITE.
    QVERIFY2(!o.result.detail.contains(QStringLiteral("QMYSQL")) && !o.result.detail.contains(QStringLiteral("QSQLITE")),
             qPrintable(o.result.detail));
    QCOMPARE(FileHash(file), before);
    // The failed run must not create the missing file.
    QCOMPARE(QFile::exists(file), kind != u"gone");
}

// DbInfo has no row here, so the run adds one with the schema's name and the remark given by the
// caller. With no tables, the count report is followed directly by success at 100.
void SyncRunTest::emptyDatabaseAndEmptyDbInfo()
{
    MakeSyncSchema(QStringLiteral("sync_empty"), {});
    const QString file = m_dir.filePath(QStringLiteral("nodbinfo.zlnx"));
    ExecSql(file, {QString::fromLatin1(kDbInfoCreateSql), QString::fromLatin1(kTableInfoCreateSql),
                   QString::fromLatin1(kFieldInfoCreateSql)});
    const Outcome o = Sync(file, QStringLiteral("sync_empty"), {}, QStringLiteral("窗口里的备注"));
    QCOMPARE(o.reports, (Reports{{QStringLiteral("准备开始同步..."), 0},
                                 {QStringLiteral("找到数据表 0 个！"), 0},
                                 {QStringLiteral("恭喜,数据表结构同步成功!"), 100}}));
    QCOMPARE(QuerySql(file, QStringLiteral("select FormDB, DBComment from DbInfo")),
             QStringList(QStringLiteral("sync_empty|窗口里的备注")));
    QVERIFY(Tables(file).isEmpty());
}

// With three tables, each table report sets the position to done*100/3 rounded down (33, 66, 100),
// and success repeats 100. Each table report ends with ", done/total".
void SyncRunTest::positionsOfThreeTables()
{
    MakeSyncSchema(QStringLiteral("sync_three"), NumberedTables(3, 2));
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("three.zlnx"));
    const Outcome o = Sync(file, QStringLiteral("sync_three"));
    QList<int> positions;
    for (const Report& r : o.reports.mid(2))
        positions << r.second;
    QCOMPARE(positions, (QList<int>{33, 66, 100, 100}));
    QVERIFY(o.reports.at(2).first.contains(QRegularExpression(QStringLiteral("^正在同步表 \\[t\\d\\], 1/3$"))));
    QCOMPARE(o.reports.at(4).first.right(5), QStringLiteral(", 3/3"));
}

// t2's row and first columns are written before the CHECK refuses its third column. The run must
// fail with the constraint's name in detail, roll t2 back entirely, and keep the tables it
// finished earlier.
void SyncRunTest::errorRollsBackTheTableInProgress()
{
    MakeSyncSchema(QStringLiteral("sync_error"), NumberedTables(3, 4));
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("error.zlnx"));
    // The file refuses t2's third column, after t2's row and first columns were written: a named
    // CHECK of plain comparisons (the store runs no triggers of a file).
    ExecSql(file, {QStringLiteral("drop table FieldInfo"),
                   QString::fromLatin1(kFieldInfoCreateSql).chopped(3)
                       + QStringLiteral(", CONSTRAINT [refused by the file] CHECK (NOT (TableName='t2' AND FieldName='c3')))")});
    const Outcome o = Sync(file, QStringLiteral("sync_error"));
    QCOMPARE(int(o.result.outcome), int(TSyncOutcome::Failed));
    QVERIFY2(o.result.detail.contains(QStringLiteral("refused by the file")), qPrintable(o.result.detail));
    QCOMPARE(o.reports.constLast(), Report(QStringLiteral("同步出错！"), 0));

    // The tables reported before the error are complete; t2 left nothing behind.
    QStringList reported;
    // Only the tables reported before the error are expected. Each has its TableInfo comment 表
    // plus its number, and all four of its columns.
    for (const Report& r : o.reports)
        if (r.first.startsWith(QStringLiteral("正在同步表 [")))
            reported << r.first.section(u'[', 1).section(u']', 0, 0);
    QVERIFY(!reported.contains(QStringLiteral("t2")));
    QStringList expected;
    for (const QString& t : std::as_const(reported))
        expected << t + QStringLiteral("|<NULL>|表") + t.mid(1);
    expected.sort();
    QCOMPARE(Tables(file), expected);
    for (const QString& t : std::as_const(reported))
        QCOMPARE(Fields(file, t).size(), 4);
    // Nothing of t2 is left in FieldInfo.
    QVERIFY(Fields(file, QStringLiteral("t2")).isEmpty());
}

// With 0, the first poll, before connecting, cancels and only the start is reported. With 5, the
// sixth poll cancels before the first table, leaving start and count. With 6, the first table's
// row is written and then dropped. With 7, the first table is reported and kept with all 30 of its
// columns.
void SyncRunTest::cancellation_data()
{
    QTest::addColumn<int>("pollsBeforeRequest");
    QTest::addColumn<int>("tablesKept");
    QTest::addColumn<int>("reportCount");
    // The run polls before connecting, opening, checking and listing the tables, after the count
    // report, before each table and after each table's row, before its columns.
    QTest::addRow("before anything") << 0 << 0 << 1;
    QTest::addRow("after the table count") << 5 << 0 << 2;
    QTest::addRow("after the first table's row") << 6 << 0 << 2;
    QTest::addRow("while the first table's columns are written") << 7 << 1 << 3;
}

void SyncRunTest::cancellation()
{
    QFETCH(int, pollsBeforeRequest);
    QFETCH(int, tablesKept);
    QFETCH(int, reportCount);
    MakeSyncSchema(QStringLiteral("sync_cancel"), NumberedTables(3, 30));
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("cancel%1.zlnx").arg(pollsBeforeRequest));
    int polls = 0;
    // polls counts every call, so cancellation is asked for from call pollsBeforeRequest+1 on and
    // stays asked for after that.
    const Outcome o = Sync(file, QStringLiteral("sync_cancel"), [&] { return ++polls > pollsBeforeRequest; });
    QCOMPARE(int(o.result.outcome), int(TSyncOutcome::Cancelled));
    QCOMPARE(o.reports.size(), reportCount);
    for (const Report& r : o.reports)
        QVERIFY(r.first != QStringLiteral("恭喜,数据表结构同步成功!"));
    // Each kept table brings all 30 of its FieldInfo rows; a cancelled table leaves none. Before
    // any table is stored, FormDB is still the name the file was made with.
    QCOMPARE(Tables(file).size(), tablesKept);
    QCOMPARE(QuerySql(file, QStringLiteral("select count(*) from FieldInfo")), QStringList(QString::number(tablesKept * 30)));
    // The database name is the server's once a table is stored, and not before.
    QCOMPARE(QuerySql(file, QStringLiteral("select FormDB from DbInfo")),
             QStringList(tablesKept ? QStringLiteral("sync_cancel") : QStringLiteral("cancel%1").arg(pollsBeforeRequest)));
}

// The worker's Progress signal reaches a receiver on the main thread through a blocking queued
// connection, so each report waits until the main thread runs the lambda. QTRY_VERIFY_WITH_TIMEOUT
// keeps processing events meanwhile; otherwise the worker would stay blocked on its first report.
void SyncRunTest::workerThreadReportsThroughBlockingCalls()
{
    MakeSyncSchema(QStringLiteral("sync_thread"), NumberedTables(5, 3));
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("thread.zlnx"));
    TDbInfo info;
    info.FilePath = file;
    TGetDbStructThread worker(TestMariaDbConfig(QStringLiteral("sync_thread")), info);
    QObject receiver;
    Reports seen;
    bool onMainThread = true;
    connect(&worker, &TGetDbStructThread::Progress, &receiver,
            [&](const TSyncProgress& p) {
                onMainThread = onMainThread && QThread::currentThread() == receiver.thread();
                seen << Report(p.text, p.position);
            },
            Qt::BlockingQueuedConnection);
    // finished is emitted on the worker's thread and delivered to receiver's thread, and by then
    // Running() must already be false.
    bool runningAtEnd = true;
    connect(&worker, &QThread::finished, &receiver, [&] { runningAtEnd = worker.Running(); });
    // Running() is true even before start() is called.
    QVERIFY(worker.Running());
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished() && !seen.isEmpty() && !runningAtEnd, 60000);
    QVERIFY(onMainThread);
    QCOMPARE(int(worker.Result().outcome), int(TSyncOutcome::Succeeded));
    // Five tables give eight reports: start, count, one per table and success.
    QCOMPARE(seen.size(), 8);
    QCOMPARE(seen.constLast(), Report(QStringLiteral("恭喜,数据表结构同步成功!"), 100));
}

// SET and ENUM types longer than 60 characters must be stored whole. The expected rows come from
// the server's column_type and data_type, so they match its spelling.
void SyncRunTest::longTypesAreStoredWhole()
{
    const QString db = QStringLiteral("sync_types");
    MakeSyncSchema(db, {QStringLiteral(
        "CREATE TABLE film (id INT,"
        " features SET('Trailers','Commentaries','Deleted Scenes','Behind the Scenes') COMMENT '特色',"
        " rating ENUM('G','PG','PG-13','R','NC-17','未分级的影片','Not Rated Yet') NOT NULL DEFAULT 'G',"
        " price DECIMAL(20,6) UNSIGNED ZEROFILL,"
        " state ENUM('a','b'))")});
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("types.zlnx"));
    const auto serverTypes = [&] {
        QStringList rows;
        for (const char* column : {"id", "features", "rating", "price", "state"})
            rows << QLatin1String(column) + u'|' + ServerValue(db, QStringLiteral("select concat(column_type, '|', data_type) from "
                                                                 "information_schema.columns where table_schema='%1' and "
                                                                 "table_name='film' and column_name='%2'").arg(db, column));
        return rows;
    };
    const auto fileTypes = [&] {
        return QuerySql(file, QStringLiteral("select FieldName, FieldType, DATA_TYPE from FieldInfo order by FieldOrderNum"));
    };
    QCOMPARE(int(Sync(file, db).result.outcome), int(TSyncOutcome::Succeeded));
    const QStringList expected = serverTypes();
    // features and rating must be longer than 60 characters, or the check would not reach past the
    // old 50-byte cut.
    QVERIFY(expected.at(1).size() > 60 && expected.at(2).size() > 60);
    QCOMPARE(fileTypes(), expected);

    // A file written when types were cut to 50 bytes is mended by the next run, remarks kept.
    ExecSql(file, {QStringLiteral("update FieldInfo set FieldType=substr(FieldType, 1, 50), FieldComment='用户的'")});
    // The cut makes the file differ. The next run restores the full types while every remark stays
    // the user's.
    QVERIFY(fileTypes() != expected);
    QCOMPARE(int(Sync(file, db).result.outcome), int(TSyncOutcome::Succeeded));
    QCOMPARE(fileTypes(), expected);
    QCOMPARE(QuerySql(file, QStringLiteral("select distinct FieldComment from FieldInfo")), QStringList(QStringLiteral("用户的")));

    // The report shows the whole type too.
    const CliRun md = RunCli({QStringLiteral("export"), file, QStringLiteral("--format"), QStringLiteral("md"),
                              QStringLiteral("--output"), QStringLiteral("-")});
    // The markdown export written to standard output must contain the end of the SET type, which
    // lies past the 50-byte mark.
    QCOMPARE(md.exitCode, 0);
    QVERIFY2(md.out.contains(QStringLiteral("'Deleted Scenes','Behind the Scenes')")), qPrintable(md.out));
}

void SyncRunTest::cancellingAWorkerOnAStalledServer()
{
    // The progress dialog's 取消 waits in TerminateAndWait; a worker stuck on a server that
    // stopped answering must not keep it there.
    MakeSyncSchema(QStringLiteral("sync_stall"), NumberedTables(3, 3));
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("stall.zlnx"));
    TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("sync_stall"));
    // The proxy forwards to the real server and stops answering once information_schema.tables
    // passes through it. The worker connects through the proxy on 127.0.0.1.
    StallingProxy proxy(c.Server, c.Port, "information_schema.tables");
    c.Server = QStringLiteral("127.0.0.1");
    c.Port = proxy.port();
    TDbInfo info;
    info.FilePath = file;
    TGetDbStructThread worker(c, info);
    worker.start();
    // Waits for the stall. A run that had already finished would not exercise cancellation, so in
    // that case its outcome and detail are reported.
    QTRY_VERIFY_WITH_TIMEOUT(proxy.stalled() || worker.isFinished(), 30000);
    QVERIFY2(!worker.isFinished(), qPrintable(QStringLiteral("the run ended before the stall: %1 %2")
                                                  .arg(int(worker.Result().outcome)).arg(worker.Result().detail)));
    QElapsedTimer clock;
    clock.start();
    // TerminateAndWait must return within 5 seconds although the worker is blocked on the server.
    // The result must be Cancelled, and the file must pass integrity_check and hold no tables.
    worker.TerminateAndWait();
    qInfo("the worker ended %lld ms after the cancellation", clock.elapsed());
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(int(worker.Result().outcome), int(TSyncOutcome::Cancelled));
    QCOMPARE(QuerySql(file, QStringLiteral("pragma integrity_check")), QStringList(QStringLiteral("ok")));
    QVERIFY(Tables(file).isEmpty());
}

namespace {
// Every row of the three tables, in rowid order and tagged T or F. Two files compare equal only if
// they hold the same rows, in the same order, with the same IDs.
QStringList Dump(const QString& file)
{
    return QuerySql(file, QStringLiteral("select * from DbInfo"))
         + QuerySql(file, QStringLiteral("select 'T', * from TableInfo order by rowid"))
         + QuerySql(file, QStringLiteral("select 'F', * from FieldInfo order by rowid"));
}
} // namespace

// The batched run and PerTableSync, started from equal files, must write identical files. This
// holds on a first run and again after user remarks and server changes.
void SyncRunTest::rowsMatchThePerTablePath()
{
    const QString db = QStringLiteral("sync_oracle");
    const QString longTable = QStringLiteral("a_table_name_well_over_fifty_bytes_long_for_the_cut_%1");
    const QString longColumn = QStringLiteral("a_column_name_well_over_fifty_bytes_long_for_the_cut_%1");
    QStringList ddl = NumberedTables(30, 4, QStringLiteral("VARCHAR(20) NOT NULL DEFAULT 'x'"));
    ddl << kShopDdl;
    // Two tables whose names and two column names are over 50 bytes check that neither path cuts
    // names.
    for (int i = 1; i <= 2; ++i)
        ddl << QStringLiteral("CREATE TABLE %1 (%2 INT, %3 ENUM('a','b') COMMENT '长', id INT PRIMARY KEY AUTO_INCREMENT)")
                   .arg(longTable.arg(i), longColumn.arg(1), longColumn.arg(2));
    MakeSyncSchema(db, ddl);
    const TDBConnectConfig config = TestMariaDbConfig(db);
    const QString run = MakeCommentFile(m_dir.path(), QStringLiteral("oracle_run.zlnx"), QStringLiteral("备注"));
    const QString reference = MakeCommentFile(m_dir.path(), QStringLiteral("oracle_ref.zlnx"), QStringLiteral("备注"));
    // Rows a user or an older version left: a duplicate column row and a table without columns.
    for (const QString& file : {run, reference})
        ExecSql(file, {QStringLiteral("insert into TableInfo (TableName, TableComment) values ('t7', '旧')"),
                       QStringLiteral("insert into FieldInfo (TableName, FieldName, FieldComment) values ('t3', 'c2', '第一'), "
                                      "('t3', 'c2', '第二'), ('gone', 'x', '')")});

    // Compares row by row, so a failure names the first differing row instead of two whole lists.
    const auto both = [&] {
        QCOMPARE(int(Sync(run, db).result.outcome), int(TSyncOutcome::Succeeded));
        PerTableSync(config, reference);
        const QStringList a = Dump(run), b = Dump(reference);
        QCOMPARE(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i)
            QCOMPARE(a.at(i), b.at(i));
    };
    both();
    // The user's remarks, then a changed server: columns added, dropped and moved, a table renamed
    // and one added; the second run must again write what the per-table path writes.
    for (const QString& file : {run, reference})
        ExecSql(file, {QStringLiteral("update FieldInfo set FieldComment='用户' || FieldID where FieldID % 3 = 0")});
    // t1 gains a first column and loses c2, t2 is renamed, t_added is new, and an ENUM on a
    // long-named table gains a value.
    TestMariaDbExec({QStringLiteral("ALTER TABLE t1 ADD COLUMN z INT FIRST, DROP COLUMN c2"),
                     QStringLiteral("RENAME TABLE t2 TO t2_new"), QStringLiteral("CREATE TABLE t_added (a INT, b TEXT)"),
                     QStringLiteral("ALTER TABLE %1 MODIFY %2 ENUM('a','b','c')").arg(longTable.arg(1), longColumn.arg(2))},
                    db);
    both();
}

// A re-run leaves rows alone that already hold what it would write. Another program may change
// the file between two of the run's commits; the rows it removed or changed must be written as if
// the run had read them just then.
void SyncRunTest::anotherWriterBetweenGroupsIsNotOverlooked()
{
    // The first run fills the file, and the rows it writes are the expected state after the second
    // run, whatever the other writer does meanwhile.
    const QString db = QStringLiteral("sync_other_writer");
    MakeSyncSchema(db, NumberedTables(6, 3));
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("other_writer.zlnx"), QStringLiteral("备注"));
    QCOMPARE(int(Sync(file, db).result.outcome), int(TSyncOutcome::Succeeded));
    QStringList names;
    for (int t = 1; t <= 6; ++t)
        names << QStringLiteral("t%1").arg(t);
    QHash<QString, QStringList> before;
    for (const QString& t : std::as_const(names))
        before.insert(t, Fields(file, t));
    const QStringList tablesBefore = Tables(file);

    // The first table is held between its row and its columns past the group's commit interval,
    // so its end commits it; the other program writes right after that commit, when the first
    // table is reported. The run polls once after the table count, before the first table and
    // after its row.
    bool counted = false;
    int pollsAfterCount = 0;
    // Never asks for cancellation; it only slows the run at one chosen point.
    const auto cancelled = [&] {
        if (counted && ++pollsAfterCount == 3)
            QThread::msleep(400);
        return false;
    };
    QStringList done;
    QStringList touched;
    // counted turns true at the first report with a non-negative total, and reports whose done is
    // 0 return early. When the first table is reported, every table not yet done is changed behind
    // the run's back.
    const auto report = [&](const TSyncProgress& r) {
        counted = counted || r.total >= 0;
        if (r.done == 0)
            return;
        done << r.table;
        if (r.done != 1)
            return;
        for (const QString& t : std::as_const(names)) {
            if (done.contains(t))
                continue;
            touched << t;
            // The first, third and fifth touched tables lose all their FieldInfo rows. The second
            // and fourth get a wrong type, a NULL default and order numbers shifted by 10. Every
            // touched table also gets a new table remark.
            ExecSql(file, {touched.size() % 2 ? QStringLiteral("delete from FieldInfo where TableName='%1'").arg(t)
                                              : QStringLiteral("update FieldInfo set FieldType='x', DefValue=null, "
                                                               "FieldOrderNum=FieldOrderNum+10 where TableName='%1'").arg(t),
                           QStringLiteral("update TableInfo set TableComment='别人改的' where TableName='%1'").arg(t)});
        }
    };
    TDbInfo info;
    info.FilePath = file;
    QCOMPARE(int(RunSchemaSync(TestMariaDbConfig(db), info, report, cancelled).outcome), int(TSyncOutcome::Succeeded));
    // Five tables are touched: all but the first one reported.
    QCOMPARE(touched.size(), 5);
    // Every table's columns must be back to what the first run wrote. The message lists the file's
    // state so the table that was missed can be found.
    for (const QString& t : std::as_const(names))
        QVERIFY2(Fields(file, t) == before.value(t), qPrintable(t + u' ' + Fields(file, t).join(u',') + u' ' + done.join(u',') + u' ' + QuerySql(file, QStringLiteral("select TableName, count(*) from FieldInfo group by 1")).join(u',') + touched.join(u',')));
    // The other program's table remarks are remarks: they stay.
    QStringList tables = tablesBefore;
    // The expected remark of each touched table is the other program's text.
    for (QString& row : tables)
        if (touched.contains(row.section(u'|', 0, 0)))
            row = row.section(u'|', 0, 1) + QStringLiteral("|别人改的");
    QCOMPARE(Tables(file), tables);
}

// MySQL allows names of 64 characters and comments of 1,024 (column) and 2,048 (table)
// characters. Two names that share their first 50 bytes are two tables, and a file that an older
// version wrote with names cut to 50 bytes in FieldInfo is healed with its remarks.
void SyncRunTest::longNamesAndCommentsAreStoredWhole()
{
    // Three tables: twins with 64-character names that share their first 50 bytes, and a table
    // with a 60-byte Chinese column name. They also carry the longest column and table comments
    // allowed.
    const QString db = QStringLiteral("sync_long_names");
    const QString twin = QStringLiteral("report_monthly_settlement_summary_by_merchant_and_channel_xx%1");  // 64 with the year
    const QString single = QStringLiteral("a_single_table_whose_name_runs_well_past_the_fifty_byte_cut_ab");
    const QString chinese = QString(30, QChar(0x5217));  // 60 bytes in GBK
    const QString wide = QStringLiteral("a_column_whose_name_runs_well_past_the_fifty_byte_cut_abcdefghi");
    const QString columnComment = QString(1024, QChar(0x6CE8));
    const QString tableComment = QString(2048, QChar(0x8868));
    QCOMPARE(twin.arg(2023).size(), 64);
    MakeSyncSchema(db, {QStringLiteral("CREATE TABLE %1 (a INT COMMENT '%2', %3 INT) COMMENT '%4'")
                            .arg(twin.arg(2023), columnComment, wide, tableComment),
                        QStringLiteral("CREATE TABLE %1 (b INT, c INT)").arg(twin.arg(2024)),
                        QStringLiteral("CREATE TABLE %1 (%2 INT COMMENT '长', %3 INT, short_one INT)").arg(single, chinese, wide)});
    const auto names = [&](const QString& file, const QString& table) {
        return QuerySql(file, QStringLiteral("select FieldName from FieldInfo where TableName='%1' order by FieldOrderNum").arg(table));
    };
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("long_names.zlnx"));
    QCOMPARE(int(Sync(file, db).result.outcome), int(TSyncOutcome::Succeeded));
    // Full names, column order and the 1,024- and 2,048-character comments are stored unchanged.
    QCOMPARE(names(file, twin.arg(2023)), (QStringList{QStringLiteral("a"), wide}));
    QCOMPARE(names(file, twin.arg(2024)), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(names(file, single), (QStringList{chinese, wide, QStringLiteral("short_one")}));
    QCOMPARE(QuerySql(file, QStringLiteral("select FieldComment from FieldInfo where FieldName='a'")), QStringList(columnComment));
    QCOMPARE(QuerySql(file, QStringLiteral("select TableComment from TableInfo where TableName='%1'").arg(twin.arg(2023))),
             QStringList(tableComment));
    // An unchanged server: nothing to log.
    QCOMPARE(Sync(file, db).result.changes, QList<TSchemaChange>());

    // The generated SQL names the real columns.
    const CliRun gen = RunCli({QStringLiteral("gen"), QStringLiteral("select"), file, single});
    // The select that the gen command writes for the single table must use the full column names.
    QCOMPARE(gen.exitCode, 0);
    QVERIFY2(gen.out.contains(wide) && gen.out.contains(chinese), qPrintable(gen.out));

    // What an older version left: FieldInfo names and the log's marks cut to 50 bytes, remarks of
    // the user on those rows. The twins' rows had been mixed under their one cut name.
    const QString singleCut = TruncateToBytes(single, 50), wideCut = TruncateToBytes(wide, 50);
    const QString chineseCut = TruncateToBytes(chinese, 50), twinCut = TruncateToBytes(twin.arg(2023), 50);
    // The cut keeps 25 of the 30 characters, so TruncateToBytes counts this character as two
    // bytes.
    QCOMPARE(chineseCut.size(), 25);
    // A current file is made first and then rewritten into the older shape, so the cut names are
    // its only difference.
    const QString old = MakeCommentFile(m_dir.path(), QStringLiteral("long_names_old.zlnx"));
    QCOMPARE(int(Sync(old, db).result.outcome), int(TSyncOutcome::Succeeded));
    QStringList cuts;
    for (const QString& table : {QStringLiteral("FieldInfo"), QStringLiteral("SyncSeen")}) {
        // SQLite's OR REPLACE deletes rows that would collide, so both twins' rows can take the
        // one cut name. Rows with an empty FieldName keep the single table's full name.
        cuts << QStringLiteral("update or replace %1 set TableName='%2' where TableName in ('%3', '%4')")
                    .arg(table, twinCut, twin.arg(2023), twin.arg(2024))
             << QStringLiteral("update %1 set TableName='%2' where TableName='%3' and FieldName<>''").arg(table, singleCut, single)
             << QStringLiteral("update %1 set FieldName='%2' where FieldName='%3'").arg(table, wideCut, wide)
             << QStringLiteral("update %1 set FieldName='%2' where FieldName='%3'").arg(table, chineseCut, chinese);
    }
    // Each remark names its column, so remarks that were reordered or lost would show.
    cuts << QStringLiteral("update FieldInfo set FieldComment='用户的' || FieldName");
    ExecSql(old, cuts);
    const QStringList remarksBefore = QuerySql(old, QStringLiteral("select FieldComment from FieldInfo where TableName='%1' "
                                                                   "order by FieldOrderNum").arg(singleCut));
    // The single table's three columns sit under its cut name before healing.
    QCOMPARE(remarksBefore.size(), 3);
    const TSyncResult healed = Sync(old, db).result;
    QCOMPARE(int(healed.outcome), int(TSyncOutcome::Succeeded));
    // The healed file has the full names again with the remarks in the same order, and no change
    // is logged for the single table.
    QCOMPARE(names(old, single), (QStringList{chinese, wide, QStringLiteral("short_one")}));
    QCOMPARE(QuerySql(old, QStringLiteral("select FieldComment from FieldInfo where TableName='%1' order by FieldOrderNum").arg(single)),
             remarksBefore);
    // The twins' mixed rows stand for neither: each twin gets rows of its own, the old ones stay.
    QCOMPARE(names(old, twin.arg(2023)), (QStringList{QStringLiteral("a"), wide}));
    QCOMPARE(names(old, twin.arg(2024)), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    // The four mixed rows under the twins' cut name remain.
    QCOMPARE(names(old, twinCut).size(), 4);
    for (const TSchemaChange& c : healed.changes)
        QVERIFY2(c.table != single, qPrintable(c.kind + u' ' + c.column));
    // SyncSeen keeps no cut marks for the single table, nor cut column names outside the twins'
    // cut name.
    QCOMPARE(QuerySql(old, QStringLiteral("select count(*) from SyncSeen where TableName='%1' or (TableName<>'%2' and "
                                          "FieldName in ('%3', '%4'))")
                               .arg(singleCut, twinCut, wideCut, chineseCut)),
             QStringList(QStringLiteral("0")));
    // A further run finds nothing to log.
    QCOMPARE(Sync(old, db).result.changes, QList<TSchemaChange>());
}

// A server that goes away in the middle of a run: the program says what failed, the server's own
// words follow, the driver's tag does not reach the user; nothing was stored, so the file keeps
// its database name.
void SyncRunTest::lostConnectionIsToldInTheProgramsWords()
{
    // Kills the run's connections right after the count report, so the failure happens while the
    // columns are being read.
    const QString db = QStringLiteral("sync_lost");
    MakeSyncSchema(db, NumberedTables(3, 2));
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("lost.zlnx"));
    const auto report = [&](const TSyncProgress& p) {
        // Reports with a negative total or with a table name return early; the count report is the
        // one left.
        if (p.total < 0 || !p.table.isEmpty())
            return;
        // After the table list: the run's connection is killed before it reads the columns.
        const QString ids = TestMariaDbValue(QStringLiteral("select group_concat(id) from information_schema.processlist "
                                                            "where db='%1' and id <> connection_id()").arg(db));
        // Every other connection on the schema is killed, the run's included. connection_id()
        // keeps the query's own connection off the list.
        QStringList kills;
        for (const QString& id : ids.split(u',', Qt::SkipEmptyParts))
            kills << QStringLiteral("kill ") + id;
        TestMariaDbExec(kills);
    };
    TDbInfo info;
    info.FilePath = file;
    const TSyncResult r = RunSchemaSync(TestMariaDbConfig(db), info, report, {});
    QCOMPARE(int(r.outcome), int(TSyncOutcome::Failed));
    // The message is the program's ReadServerFailed text. The server's words go to detail, without
    // the driver's tag.
    QCOMPARE(r.message, QString::fromUtf8(SyncText::ReadServerFailed));
    QVERIFY2(!r.detail.isEmpty() && !r.detail.contains(QStringLiteral("QMYSQL")), qPrintable(r.detail));
    // FormDB keeps "lost", the name the file was made with, since no table was stored.
    QCOMPARE(QuerySql(file, QStringLiteral("select FormDB from DbInfo")), QStringList(QStringLiteral("lost")));
    QVERIFY(Tables(file).isEmpty());
}

QTEST_GUILESS_MAIN(SyncRunTest)
#include "tst_syncrun.moc"
