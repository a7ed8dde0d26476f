// zorlin-cli sync against the private MariaDB: reports and exit codes, profiles, Ctrl-C, and a
// process killed in the middle of a run.
#include "store/CommentFileDb.h"
#include "support/MariaDbServer.h"
#include "support/StallingProxy.h"
#include "support/TestSupport.h"
#include "sync/Profiles.h"
#include "support/SyncTestKit.h"
#include "support/ProfilesGolden.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

namespace {
const QString kPasswordVar = QStringLiteral("ZORLIN_SYNC_TEST_PW");
// cli_big: long enough to be interrupted in its middle once its column writes are slow. Its cost is
// in the column rows; every table more is one more CREATE TABLE for the server to set up.
constexpr int kBigTables = 40;
constexpr int kBigColumns = 75;

QStringList ConnectionArgs(const TDBConnectConfig& c)
{
    return {QStringLiteral("--host"), c.Server, QStringLiteral("--port"), QString::number(c.Port), QStringLiteral("--database"),
            c.DBName, QStringLiteral("--user"), c.UserName, QStringLiteral("--password-env"), kPasswordVar};
}

QStringList PasswordEnv(const TDBConnectConfig& c) { return {kPasswordVar + u'=' + c.Pass}; }

// `pattern` with * for any text and ? for one character; everything else literal.
bool Matches(const QString& pattern, const QString& text)
{
    QString re = QRegularExpression::escape(pattern);
    re.replace(QLatin1String("\\*"), QLatin1String(".*")).replace(QLatin1String("\\?"), QLatin1String("."));
    return QRegularExpression(QRegularExpression::anchoredPattern(re)).match(text).hasMatch();
}

// Table names of the "正在同步表 [name], i/N" lines of a progress log.
QStringList ReportedTables(const QString& log)
{
    static const QRegularExpression re(QStringLiteral("正在同步表 \\[([^\\]]*)\\], \\d+/\\d+"));
    QStringList names;
    for (auto it = re.globalMatch(log); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

// Every table of the file holds all its columns, and the file holds exactly `tables`.
void VerifyWholeTables(const QString& file, QStringList tables, int columns)
{
    tables.sort();
    QCOMPARE(QuerySql(file, QStringLiteral("select TableName from TableInfo order by TableName")), tables);
    QStringList counts;
    for (const QString& t : std::as_const(tables))
        counts << t + u'|' + QString::number(columns);
    QCOMPARE(QuerySql(file, QStringLiteral("select TableName, count(*) from FieldInfo group by TableName order by TableName")),
             counts);
}

// Makes every new column row cost the file about a millisecond, so that a run of cli_big lasts a
// few seconds and can be interrupted in its middle; on its own it is over in a fraction of one.
void SlowColumnWrites(const QString& file)
{
    // A CHECK of plain functions that takes its time on every column row (the store runs no
    // triggers of a file).
    ExecSql(file, {QStringLiteral("drop table FieldInfo"),
                   QString::fromLatin1(kFieldInfoCreateSql).chopped(3)
                       + QStringLiteral(", CHECK (length(replace(hex(zeroblob(100000)), '0', 'ab')) > 0))")});
}

// Takes the cost of SlowColumnWrites off again, rows and ids kept: a run that is not to be
// interrupted need not be slow.
void PlainColumnWrites(const QString& file)
{
    ExecSql(file, {QStringLiteral("alter table FieldInfo rename to SlowFieldInfo"), QString::fromLatin1(kFieldInfoCreateSql),
                   QStringLiteral("insert into FieldInfo select * from SlowFieldInfo order by rowid"),
                   QStringLiteral("drop table SlowFieldInfo")});
}

// zorlin-cli running in the background, its stderr collected as it comes.
class BackgroundCli {
public:
    BackgroundCli(const QStringList& args, const QStringList& env)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString& kv : env)
            e.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
        m_process.setProcessEnvironment(e);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                         [this] { m_err += QString::fromUtf8(m_process.readAllStandardError()); });
        m_process.start(QStringLiteral(ZORLIN_CLI_PATH), args);
        m_process.waitForStarted();
    }
    ~BackgroundCli()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    BackgroundCli(const BackgroundCli&) = delete;
    BackgroundCli& operator=(const BackgroundCli&) = delete;

    const QString& err() const { return m_err; }
    // After the end: what came after the last readyRead.
    void drain() { m_err += QString::fromUtf8(m_process.readAllStandardError()); }
    bool running() const { return m_process.state() == QProcess::Running; }
    void signal(int sig) { ::kill(pid_t(m_process.processId()), sig); }
    bool waitForFinished() { return m_process.waitForFinished(120000); }
    QProcess& process() { return m_process; }
    QString out() { return QString::fromUtf8(m_process.readAllStandardOutput()); }

private:
    QProcess m_process;
    QString m_err;
};
} // namespace

class SyncCliTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase();
    void reportsAndExitCodes_data();
    void reportsAndExitCodes();
    void profileFromTheProgramFolder();
    void otherDatabaseNeedsForce();
    void terminalShowsOneRewritingLine();
    void ctrlCStopsAtTheNextCheckPoint();
    void killedMidRunLeavesASoundFile_data();
    void killedMidRunLeavesASoundFile();
    void remarksWrittenDuringARun();
    void ctrlCEndsARunOnAStalledServer_data();
    void ctrlCEndsARunOnAStalledServer();
};

void SyncCliTest::initTestCase()
{
    MakeSyncSchema(QStringLiteral("cli_two"), NumberedTables(2, 3, QStringLiteral("VARCHAR(20)")));
    MakeSyncSchema(QStringLiteral("cli_big"), NumberedTables(kBigTables, kBigColumns, QStringLiteral("VARCHAR(20)")));
    MakeSyncSchema(QStringLiteral("cli_other"), NumberedTables(1, 2));
}

void SyncCliTest::reportsAndExitCodes_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutText");
    QTest::addColumn<QStringList>("progress");
    // After the success text, what the run changed: the file was new, so both tables were added.
    QTest::addRow("success") << QString() << 0 << "恭喜,数据表结构同步成功!\n新增表 2, 删除表 0, 新增列 0, 删除列 0, 修改列 0"
                             << QStringList{"[  0%] 准备开始同步...", "[  0%] 找到数据表 2 个！", "[ 50%] 正在同步表 [t?], 1/2",
                                            "[100%] 正在同步表 [t?], 2/2", "[100%] 恭喜,数据表结构同步成功!"};
    QTest::addRow("wrong password") << "password" << 1 << "连接MySql数据库失败！"
                                    << QStringList{"[  0%] 准备开始同步...", "[  0%] 连接MySql数据库失败！",
                                                   "zorlin-cli sync: *Access denied*"};
    QTest::addRow("not a comment file") << "file" << 1 << "注释文件格式错误！"
                                        << QStringList{"[  0%] 准备开始同步...", "[  0%] 注释文件格式错误！",
                                                       "zorlin-cli sync: *missing*"};
    QTest::addRow("no database") << "database" << 1 << "同步出错！"
                                 << QStringList{"[  0%] 准备开始同步...", "[  0%] 同步出错！",
                                                "zorlin-cli sync: 同步出错！ 原因: 未指定数据库*"};
}

void SyncCliTest::reportsAndExitCodes()
{
    QFETCH(QString, change);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutText);
    QFETCH(QStringList, progress);
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("cli_%1.zlnx").arg(QTest::currentDataTag()).replace(u' ', u'_'));
    TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("cli_two"));
    if (change == u"password")
        c.Pass += u'x';
    if (change == u"file")
        ExecSql(file, {QStringLiteral("drop table TableInfo")});
    if (change == u"database")
        c.DBName.clear();
    const QByteArray before = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    const CliRun r = RunCli(QStringList{QStringLiteral("sync"), file} + ConnectionArgs(c), {}, PasswordEnv(c));
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, stdoutText + u'\n');
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), progress.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(Matches(progress.at(i), lines.at(i)), qPrintable(lines.at(i)));
    if (exitCode == 0) {
        VerifyWholeTables(file, {QStringLiteral("t1"), QStringLiteral("t2")}, 3);
    } else {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
}

void SyncCliTest::profileFromTheProgramFolder()
{
    const QString appDir = m_dir.filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkpath(appDir));
    TDBConfigForXML p;
    const TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("cli_two"));
    p.Alias = QStringLiteral("测试库");
    p.Server = c.Server;
    p.Port = c.Port;
    p.DBName = c.DBName;
    p.UserName = c.UserName;
    p.Pass = c.Pass;
    SaveProfiles(QDir(appDir).filePath(QStringLiteral("DbSources.xml")), {NewDefaultProfile(QStringLiteral("缺省")), p});

    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("profile.zlnx"));
    const CliRun r = RunCli({QStringLiteral("sync"), file, QStringLiteral("--profile"), QStringLiteral("测试库")}, {},
                            {QStringLiteral("ZORLIN_APP_DIR=") + appDir});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QuerySql(file, QStringLiteral("select FormDB from DbInfo")), QStringList(QStringLiteral("cli_two")));
    VerifyWholeTables(file, {QStringLiteral("t1"), QStringLiteral("t2")}, 3);
}

void SyncCliTest::otherDatabaseNeedsForce()
{
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("other.zlnx"));
    const TDBConnectConfig two = TestMariaDbConfig(QStringLiteral("cli_two"));
    const TDBConnectConfig other = TestMariaDbConfig(QStringLiteral("cli_other"));
    QCOMPARE(RunCli(QStringList{QStringLiteral("sync"), file} + ConnectionArgs(two), {}, PasswordEnv(two)).exitCode, 0);
    const QByteArray synced = FileBytes(file);

    // A file documenting cli_two is not filled from cli_other, not even for a look.
    for (const QStringList& extra : {QStringList(), QStringList(QStringLiteral("--dry-run"))}) {
        const CliRun r = RunCli(QStringList{QStringLiteral("sync"), file} + ConnectionArgs(other) + extra, {}, PasswordEnv(other));
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith(QStringLiteral("zorlin-cli sync: 注释文件记录的是数据库 [cli_two]，当前连接的是数据库 [cli_other]。")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("--force")), qPrintable(r.err));
        QCOMPARE(FileBytes(file), synced);
    }

    const CliRun forced = RunCli(QStringList{QStringLiteral("sync"), file} + ConnectionArgs(other) + QStringList(QStringLiteral("--force")),
                                 {}, PasswordEnv(other));
    QCOMPARE(forced.exitCode, 0);
    QCOMPARE(QuerySql(file, QStringLiteral("select FormDB from DbInfo")), QStringList(QStringLiteral("cli_other")));
}

void SyncCliTest::terminalShowsOneRewritingLine()
{
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        QSKIP("script(1) is needed to give zorlin-cli a terminal");
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("terminal.zlnx"));
    const TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("cli_two"));
    QStringList quoted;
    for (const QString& a : QStringList{QStringLiteral(ZORLIN_CLI_PATH), QStringLiteral("sync"), file} + ConnectionArgs(c))
        quoted << u'\'' + QString(a).replace(u'\'', QLatin1String("'\\''")) + u'\'';
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kPasswordVar, c.Pass);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("script"), {QStringLiteral("-qfec"), quoted.join(u' '), QStringLiteral("/dev/null")});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    const QString screen = QString::fromUtf8(p.readAllStandardOutput());
    // Every report overwrites the one before on the same row; the row is cleared before the last
    // report comes on stdout, so nothing shows twice.
    QVERIFY2(screen.startsWith(QStringLiteral("\r[  0%] 准备开始同步...\x1b[K\r[  0%] 找到数据表 2 个！\x1b[K\r[ 50%] 正在同步表 [")),
             qPrintable(screen));
    QVERIFY2(screen.endsWith(QStringLiteral("\r[100%] 恭喜,数据表结构同步成功!\x1b[K\r\x1b[K恭喜,数据表结构同步成功!\r\n"
                                             "新增表 2, 删除表 0, 新增列 0, 删除列 0, 修改列 0\r\n")),
             qPrintable(screen));
    QCOMPARE(screen.count(u'\n'), 2);
}

void SyncCliTest::ctrlCStopsAtTheNextCheckPoint()
{
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("ctrlc.zlnx"));
    SlowColumnWrites(file);
    const TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("cli_big"));
    BackgroundCli cli(QStringList{QStringLiteral("sync"), file} + ConnectionArgs(c), PasswordEnv(c));
    QTRY_VERIFY_WITH_TIMEOUT(!ReportedTables(cli.err()).isEmpty() || !cli.running(), 60000);
    QVERIFY2(cli.running(), "the run ended before it could be interrupted");
    cli.signal(SIGINT);
    QVERIFY(cli.waitForFinished());
    cli.drain();
    const QString err = cli.err();
    QCOMPARE(cli.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.process().exitCode(), 130);
    QVERIFY(!err.contains(QStringLiteral("恭喜")));
    QVERIFY(err.contains(QStringLiteral("cancelled")));
    const QStringList reported = ReportedTables(err);
    QVERIFY(!reported.isEmpty() && reported.size() < kBigTables);
    // The last report is the last table finished, and every table reported is whole in the file.
    QVERIFY(cli.out().startsWith(
        QStringLiteral("正在同步表 [%1], %2/%3").arg(reported.constLast()).arg(reported.size()).arg(kBigTables)));
    VerifyWholeTables(file, reported, kBigColumns);
}

void SyncCliTest::killedMidRunLeavesASoundFile_data()
{
    QTest::addColumn<int>("reportedBeforeKill");
    // Right after the table count, the first group's transaction is open; later, groups have
    // been committed and reported while the next one is open (a group is about 200 ms of writes:
    // some three tables here).
    QTest::addRow("right after the table count") << 0;
    QTest::addRow("after 8 tables") << 8;
}

void SyncCliTest::killedMidRunLeavesASoundFile()
{
    QFETCH(int, reportedBeforeKill);
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("killed%1.zlnx").arg(reportedBeforeKill));
    SlowColumnWrites(file);
    const TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("cli_big"));
    BackgroundCli cli(QStringList{QStringLiteral("sync"), file} + ConnectionArgs(c), PasswordEnv(c));
    if (reportedBeforeKill == 0)
        QTRY_VERIFY_WITH_TIMEOUT(cli.err().contains(QStringLiteral("找到数据表")) || !cli.running(), 60000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(ReportedTables(cli.err()).size() >= reportedBeforeKill || !cli.running(), 60000);
    QVERIFY2(cli.running(), "the run ended before it could be killed");
    cli.signal(SIGKILL);
    QVERIFY(cli.waitForFinished());
    cli.drain();
    QCOMPARE(cli.process().exitStatus(), QProcess::CrashExit);
    const QStringList reported = ReportedTables(cli.err());

    QCOMPARE(QuerySql(file, QStringLiteral("pragma integrity_check")), QStringList(QStringLiteral("ok")));
    // Tables are committed in groups and reported once committed: the file holds whole tables,
    // every table reported among them; only the group in progress is lost.
    const QStringList inFile = QuerySql(file, QStringLiteral("select TableName from TableInfo"));
    VerifyWholeTables(file, inFile, kBigColumns);
    QVERIFY(inFile.size() < kBigTables);
    for (const QString& t : reported)
        QVERIFY2(inFile.contains(t), qPrintable(t));
    // The file's database name changes with the first table stored, not before.
    QCOMPARE(QuerySql(file, QStringLiteral("select FormDB from DbInfo")),
             QStringList(inFile.isEmpty() ? QStringLiteral("killed%1").arg(reportedBeforeKill) : QStringLiteral("cli_big")));
    qInfo("%lld tables reported, %lld in the file", qlonglong(reported.size()), qlonglong(inFile.size()));

    // The next run writes the lost group again. What it says on stderr is kept for a failure.
    PlainColumnWrites(file);
    const CliRun again = RunCli(QStringList{QStringLiteral("sync"), file} + ConnectionArgs(c), {}, PasswordEnv(c));
    QVERIFY2(again.exitCode == 0, qPrintable(QStringLiteral("exit %1, stderr:\n%2").arg(again.exitCode).arg(again.err)));
    VerifyWholeTables(file, QuerySql(file, QStringLiteral("select TableName from TableInfo")), kBigColumns);
    QCOMPARE(QuerySql(file, QStringLiteral("select count(*) from TableInfo")), QStringList(QString::number(kBigTables)));
}

void SyncCliTest::remarksWrittenDuringARun()
{
    // Another writer of the same file, here zorlin-cli remark in a loop, waits for the run's
    // table transactions instead of failing, and the run waits for it: nobody aborts and nothing
    // written is lost. ZORLIN_REMARK_ROUNDS sets the number of runs (for measuring by hand).
    const int asked = qEnvironmentVariableIntValue("ZORLIN_REMARK_ROUNDS");
    const int rounds = asked > 0 ? asked : 2;
    const TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("cli_big"));
    int syncFailures = 0, remarkFailures = 0, lost = 0, remarks = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("concurrent%1.zlnx").arg(round));
        BackgroundCli cli(QStringList{QStringLiteral("sync"), file} + ConnectionArgs(c), PasswordEnv(c));
        QString last;
        while (cli.running() || last.isEmpty()) {
            last = QStringLiteral("第%1轮的第%2条备注").arg(round).arg(++remarks);
            const CliRun r = RunCli({QStringLiteral("remark"), file, last});
            if (r.exitCode != 0 && ++remarkFailures < 5)
                qWarning("remark failed (%d): %s", r.exitCode, qPrintable(r.err));
            QCoreApplication::processEvents();
        }
        QVERIFY(!cli.running() || cli.waitForFinished());
        cli.drain();
        if (cli.process().exitCode() != 0) {
            ++syncFailures;
            qWarning("sync failed: %s", qPrintable(cli.err().right(300)));
        }
        if (QuerySql(file, QStringLiteral("select DBComment from DbInfo")) != QStringList(last))
            ++lost;
        else if (syncFailures == 0)
            VerifyWholeTables(file, QuerySql(file, QStringLiteral("select TableName from TableInfo")), kBigColumns);
    }
    qInfo("%d rounds, %d remarks: %d sync aborts, %d remark failures, %d lost remarks", rounds, remarks, syncFailures,
          remarkFailures, lost);
    QCOMPARE(syncFailures, 0);
    QCOMPARE(remarkFailures, 0);
    QCOMPARE(lost, 0);
}

void SyncCliTest::ctrlCEndsARunOnAStalledServer_data()
{
    QTest::addColumn<QByteArray>("stallAt");
    QTest::addRow("right after the login") << QByteArray();
    QTest::addRow("at the column query") << QByteArray("information_schema.columns");
}

void SyncCliTest::ctrlCEndsARunOnAStalledServer()
{
    QFETCH(QByteArray, stallAt);
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("stalled_%1.zlnx").arg(QString::fromLatin1(stallAt.toHex())));
    TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("cli_two"));
    StallingProxy proxy(c.Server, c.Port, stallAt);
    const QStringList env = PasswordEnv(c);
    c.Server = QStringLiteral("127.0.0.1");
    c.Port = proxy.port();
    BackgroundCli cli(QStringList{QStringLiteral("sync"), file} + ConnectionArgs(c), env);
    QTRY_VERIFY_WITH_TIMEOUT(proxy.stalled() || !cli.running(), 30000);
    QVERIFY2(cli.running(), qPrintable(cli.err()));
    QTest::qWait(300);
    QVERIFY(cli.running());
    QElapsedTimer clock;
    clock.start();
    cli.signal(SIGINT);
    // The read time-out is far longer than this: only the cancellation can end the run here.
    QVERIFY(cli.process().waitForFinished(5000));
    qInfo("ended %lld ms after Ctrl-C", clock.elapsed());
    cli.drain();
    QCOMPARE(cli.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.process().exitCode(), 130);
    QVERIFY2(cli.err().contains(QStringLiteral("cancelled")), qPrintable(cli.err()));
    // Only the program's own lines: the driver's complaints about the statements of the cut
    // connection ("QMYSQLResult::cleanup: unable to free statement handle") stay off the terminal.
    for (const QString& line : cli.err().split(u'\n', Qt::SkipEmptyParts))
        QVERIFY2(line.startsWith(u'[') || line.startsWith(QStringLiteral("zorlin-cli sync: ")), qPrintable(line));
    QCOMPARE(QuerySql(file, QStringLiteral("pragma integrity_check")), QStringList(QStringLiteral("ok")));
    QCOMPARE(QuerySql(file, QStringLiteral("select count(*) from TableInfo")), QStringList(QStringLiteral("0")));
    QCOMPARE(QuerySql(file, QStringLiteral("select count(*) from FieldInfo")), QStringList(QStringLiteral("0")));
}

QTEST_GUILESS_MAIN(SyncCliTest)
#include "tst_synccli.moc"
