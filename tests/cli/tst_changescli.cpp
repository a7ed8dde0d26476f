// zorlin-cli sync --dry-run and zorlin-cli changes against the private MariaDB: the summary line,
// a dry run that leaves the file's bytes alone, and the log printed newest run first.
#include "support/MariaDbServer.h"
#include "support/SyncTestKit.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

namespace {
// The password reaches the child through this environment variable, named by --password-env, and
// never appears on the command line.
const QString kPasswordVar = QStringLiteral("ZORLIN_CHANGES_TEST_PW");
const QString kDb = QStringLiteral("cli_changes");

QStringList ConnectionArgs(const TDBConnectConfig& c)
{
    return {QStringLiteral("--host"), c.Server, QStringLiteral("--port"), QString::number(c.Port), QStringLiteral("--database"),
            c.DBName, QStringLiteral("--user"), c.UserName, QStringLiteral("--password-env"), kPasswordVar};
}

CliRun Sync(const QString& file, const QStringList& extra = {})
{
    const TDBConnectConfig c = TestMariaDbConfig(kDb);
    // The third argument of RunCli adds the variable, as NAME=value, to the child's environment.
    return RunCli(QStringList{QStringLiteral("sync"), file} + ConnectionArgs(c) + extra, {}, {kPasswordVar + u'=' + c.Pass});
}

// An unreadable file gives an empty array, which then fails the byte comparison.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sorted so the comparison ignores the order of changes within one run.
QStringList SortedLines(const QString& out)
{
    QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}
} // namespace

class ChangesCliTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void dryRunThenSyncThenHistory();
    void millionChangesStream();
};

void ChangesCliTest::dryRunThenSyncThenHistory()
{
    MakeSyncSchema(kDb, {QStringLiteral("CREATE TABLE a (id INT PRIMARY KEY, name VARCHAR(20) COMMENT '名称')"),
                         QStringLiteral("CREATE TABLE b (x INT)")});
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("changes.zlnx"));
    // A file that has never been synchronised has an empty change log.
    QCOMPARE(RunCli({QStringLiteral("changes"), file}).out, QString());

    CliRun r = Sync(file);
    QCOMPARE(r.exitCode, 0);
    // The first sync of an empty file counts both server tables as added.
    QCOMPARE(r.out, QStringLiteral("恭喜,数据表结构同步成功!\n新增表 2, 删除表 0, 新增列 0, 删除列 0, 修改列 0\n"));

    // A tab in the server's comment is escaped like every other value of the line-based output.
    TestMariaDbExec({QStringLiteral("ALTER TABLE a ADD note INT, MODIFY name VARCHAR(20) COMMENT 'x\\ty'"),
                     QStringLiteral("DROP TABLE b")},
                    kDb);
    // Each line holds kind, table, column, old value and new value separated by tabs; the
    // comment's real tab is written as the two characters \t.
    const QStringList expected = {QStringLiteral("column-added\ta\tnote\t\tint(11)"),
                                  QStringLiteral("comment\ta\tname\t名称\tx\\ty"), QStringLiteral("table-gone\tb\t\t\t")};
    const QByteArray before = Bytes(file);
    r = Sync(file, {QStringLiteral("--dry-run")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(SortedLines(r.out), expected);
    // With --dry-run the summary goes to the error stream, and the standard output holds only the
    // change lines.
    QVERIFY(r.err.contains(QStringLiteral("新增表 0, 删除表 1, 新增列 1, 删除列 0, 修改列 1")));
    // Byte equality proves the dry run wrote nothing, not even metadata.
    QCOMPARE(Bytes(file), before);

    r = Sync(file);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("恭喜,数据表结构同步成功!\n新增表 0, 删除表 1, 新增列 1, 删除列 0, 修改列 1\n"));

    // Each line of the changes command starts with an ISO-style timestamp and a tab.
    static const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\t"));
    const CliRun all = RunCli({QStringLiteral("changes"), file});
    QCOMPARE(all.exitCode, 0);
    const QStringList lines = all.out.split(u'\n', Qt::SkipEmptyParts);
    // 3 changes from the second run and 2 from the first run give 5 lines.
    QCOMPARE(lines.size(), 5);
    QStringList newest, oldest;
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(time.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
        (i < 3 ? newest : oldest) << lines.at(i).section(u'\t', 1);
    }
    newest.sort();
    oldest.sort();
    QCOMPARE(newest, expected);
    QCOMPARE(oldest, QStringList({QStringLiteral("table-added\ta\t\t\t"), QStringLiteral("table-added\tb\t\t\t")}));

    // --last prints only the latest run's three changes.
    const CliRun last = RunCli({QStringLiteral("changes"), file, QStringLiteral("--last")});
    QCOMPARE(last.exitCode, 0);
    QStringList lastLines;
    for (const QString& l : last.out.split(u'\n', Qt::SkipEmptyParts))
        lastLines << l.section(u'\t', 1);
    lastLines.sort();
    QCOMPARE(lastLines, expected);
}

// A log of a million changes in a hundred runs is printed as it is read: the program's memory stays
// that of a small file, and the order is still newest run first, each run in its own order.
void ChangesCliTest::millionChangesStream()
{
    MakeSyncSchema(kDb, {QStringLiteral("CREATE TABLE a (id INT PRIMARY KEY)")});
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("million.zlnx"));
    QCOMPARE(Sync(file).exitCode, 0);
    // 100 runs with RunTime minute i % 60, and 1,000,000 changes where change i belongs to run 1 +
    // i / 10000 and table_(i / 100), so each run holds 10,000 changes.
    ExecSql(file, {QStringLiteral("delete from SyncChange"), QStringLiteral("delete from SyncRun"),
                   QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) "
                                  "insert into SyncRun (RunID, RunTime, Server, Port, DbName) "
                                  "select i, printf('2026-01-01T10:%02d:00', i % 60), 'h', 3306, 'd' from n"),
                   QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i < 999999) "
                                  "insert into SyncChange (RunID, Kind, TableName, FieldName, OldValue, NewValue) "
                                  "select 1 + i / 10000, 'type', 'table_' || (i / 100), 'column_' || i, 'int', 'bigint' from n")});

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("changes.txt"));
    QProcess p;
    p.setStandardOutputFile(out);
    p.start(QStringLiteral(ZORLIN_CLI_PATH), {QStringLiteral("changes"), file});
    QVERIFY(p.waitForFinished(300000));
    QCOMPARE(p.exitCode(), 0);
    // RUSAGE_CHILDREN reports the peak resident size of waited-for child processes, in kilobytes
    // on Linux, so 100 * 1024 is 100 MiB.
    rusage usage {};
    QCOMPARE(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    qInfo("peak memory of zorlin-cli changes: %ld MiB", usage.ru_maxrss / 1024);
    QVERIFY2(usage.ru_maxrss < 100 * 1024, qPrintable(QString::number(usage.ru_maxrss)));

    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    qsizetype lines = 0;
    QByteArray first, last;
    // The whole output is counted line by line, keeping only the first and the last line.
    while (!f.atEnd()) {
        last = f.readLine();
        if (lines++ == 0)
            first = last;
    }
    QCOMPARE(lines, qsizetype(1000000));
    // Run 100 (minute 100 % 60 = 40) comes first, even though run 59's 10:59 is a later time, so
    // the runs are ordered by RunID. Its first change is i = 990000, which gives table_9900.
    QCOMPARE(first, QByteArray("2026-01-01T10:40:00\ttype\ttable_9900\tcolumn_990000\tint\tbigint\n"));
    // Run 1 (minute 01) comes last rather than run 60 at 10:00, and its final change is i = 9999,
    // in table_99.
    QCOMPARE(last, QByteArray("2026-01-01T10:01:00\ttype\ttable_99\tcolumn_9999\tint\tbigint\n"));
}

QTEST_GUILESS_MAIN(ChangesCliTest)
#include "tst_changescli.moc"
