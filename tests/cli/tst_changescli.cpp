// zorlin-cli sync --dry-run and zorlin-cli changes against the private MariaDB: the summary line,
// a dry run that leaves the file's bytes alone, and the log printed newest run first.
#include "support/MariaDbServer.h"
#include "support/SyncTestKit.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {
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
    return RunCli(QStringList{QStringLiteral("sync"), file} + ConnectionArgs(c) + extra, {}, {kPasswordVar + u'=' + c.Pass});
}

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
};

void ChangesCliTest::dryRunThenSyncThenHistory()
{
    MakeSyncSchema(kDb, {QStringLiteral("CREATE TABLE a (id INT PRIMARY KEY, name VARCHAR(20) COMMENT '名称')"),
                         QStringLiteral("CREATE TABLE b (x INT)")});
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("changes.zlnx"));
    QCOMPARE(RunCli({QStringLiteral("changes"), file}).out, QString());

    CliRun r = Sync(file);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("恭喜,数据表结构同步成功!\n新增表 2, 删除表 0, 新增列 0, 删除列 0, 修改列 0\n"));

    // A tab in the server's comment is escaped like every other value of the line-based output.
    TestMariaDbExec({QStringLiteral("ALTER TABLE a ADD note INT, MODIFY name VARCHAR(20) COMMENT 'x\\ty'"),
                     QStringLiteral("DROP TABLE b")},
                    kDb);
    const QStringList expected = {QStringLiteral("column-added\ta\tnote\t\tint(11)"),
                                  QStringLiteral("comment\ta\tname\t名称\tx\\ty"), QStringLiteral("table-gone\tb\t\t\t")};
    const QByteArray before = Bytes(file);
    r = Sync(file, {QStringLiteral("--dry-run")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(SortedLines(r.out), expected);
    QVERIFY(r.err.contains(QStringLiteral("新增表 0, 删除表 1, 新增列 1, 删除列 0, 修改列 1")));
    QCOMPARE(Bytes(file), before);

    r = Sync(file);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("恭喜,数据表结构同步成功!\n新增表 0, 删除表 1, 新增列 1, 删除列 0, 修改列 1\n"));

    static const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\t"));
    const CliRun all = RunCli({QStringLiteral("changes"), file});
    QCOMPARE(all.exitCode, 0);
    const QStringList lines = all.out.split(u'\n', Qt::SkipEmptyParts);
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

    const CliRun last = RunCli({QStringLiteral("changes"), file, QStringLiteral("--last")});
    QCOMPARE(last.exitCode, 0);
    QStringList lastLines;
    for (const QString& l : last.out.split(u'\n', Qt::SkipEmptyParts))
        lastLines << l.section(u'\t', 1);
    lastLines.sort();
    QCOMPARE(lastLines, expected);
}

QTEST_GUILESS_MAIN(ChangesCliTest)
#include "tst_changescli.moc"
