// The MySQL connection of a worker, against the private test server.
#include "support/MariaDbServer.h"
#include "support/StallingProxy.h"
#include "sync/ServerReader.h"
#include "sync/TestDBThread.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

class ConnMySqlTest : public QObject {
    Q_OBJECT
private slots:
    void connectOutcome_data();
    void connectOutcome();
    void textTravelsAsUnicode();
    void silentServerGivesUpOnItsOwn();
    void testThreadReportsOnTheMainThread_data();
    void testThreadReportsOnTheMainThread();
    void resultForAVanishedOwnerIsDropped();
    void serverStallingAfterLogin_data();
    void serverStallingAfterLogin();
};

void ConnMySqlTest::connectOutcome_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("reason");  // the start of the line a failed test shows
    QTest::addRow("valid values") << QString() << true << QString();
    QTest::addRow("wrong password") << "password" << false << "用户名或密码错误: Access denied";
    QTest::addRow("unknown user") << "user" << false << "用户名或密码错误: Access denied for user 'nobody_here'";
    QTest::addRow("unknown database") << "database" << false << "数据库不存在: Unknown database 'no_such_schema'";
    QTest::addRow("closed port") << "port" << false << "服务器拒绝连接";
    QTest::addRow("host that does not resolve") << "host" << false << "找不到服务器: ";
}

void ConnMySqlTest::connectOutcome()
{
    QFETCH(QString, change);
    QFETCH(bool, expected);
    QFETCH(QString, reason);
    TestMariaDbExec({QStringLiteral("CREATE DATABASE IF NOT EXISTS conn_shop")});
    TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("conn_shop"));
    if (change == u"password")
        c.Pass += u'x';
    else if (change == u"user")
        c.UserName = QStringLiteral("nobody_here");
    else if (change == u"database")
        c.DBName = QStringLiteral("no_such_schema");
    else if (change == u"port")
        c.Port = ClosedPort();
    else if (change == u"host")
        c.Server = QStringLiteral("no-such-host.invalid");

    TServerReader dm;
    QCOMPARE(dm.ConnectMySQL(c), expected);
    QCOMPARE(dm.db().isOpen(), expected);
    if (!expected)
        QVERIFY2(ConnectFailureReason(dm.LastMySqlError()).startsWith(reason), qPrintable(dm.LastMySqlError()));
    // A module that failed once connects again once the values are right.
    QVERIFY(dm.ConnectMySQL(TestMariaDbConfig(QStringLiteral("conn_shop"))));
}

void ConnMySqlTest::textTravelsAsUnicode()
{
    // Remarks of the server come back in Chinese; characters beyond the BMP need utf8mb4 on the
    // connection (the server keeps comments themselves in utf8mb3, so those go through a column).
    const QString value = QStringLiteral("客户表 😀 ß");
    TestMariaDbExec({QStringLiteral("CREATE DATABASE IF NOT EXISTS conn_text"),
                     QStringLiteral("CREATE OR REPLACE TABLE conn_text.t (v VARCHAR(40) CHARACTER SET utf8mb4) COMMENT '客户表'"),
                     QStringLiteral("INSERT INTO conn_text.t VALUES ('%1')").arg(value)});
    TServerReader dm;
    QVERIFY(dm.ConnectMySQL(TestMariaDbConfig(QStringLiteral("conn_text"))));
    QSqlQuery q(dm.db());
    QVERIFY(q.exec(QStringLiteral("SELECT v, HEX(v), (SELECT table_comment FROM information_schema.tables "
                                  "WHERE table_schema = 'conn_text' AND table_name = 't') FROM t")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), value);
    // Stored as UTF-8, not as a mis-declared byte string that merely round-trips.
    QCOMPARE(q.value(1).toString(), QString::fromLatin1(value.toUtf8().toHex().toUpper()));
    QCOMPARE(q.value(2).toString(), QStringLiteral("客户表"));
}

void ConnMySqlTest::silentServerGivesUpOnItsOwn()
{
    // The connection test is never cancelled, so a server that accepts and never answers must
    // still end in a failure once the connect time-out has passed.
    SilentListener silent;
    TDBConnectConfig c = TestMariaDbConfig();
    c.Port = silent.port();
    c.ConnectTimeout = 1;
    std::atomic<int> result{-1};
    QThread* worker = QThread::create([&] {
        TServerReader dm;
        result = dm.ConnectMySQL(c) ? 1 : 0;
    });
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 120000);
    delete worker;
    QCOMPARE(result.load(), 0);
}

void ConnMySqlTest::testThreadReportsOnTheMainThread_data()
{
    QTest::addColumn<bool>("goodPassword");
    QTest::addColumn<int>("expected");
    QTest::addRow("connected") << true << int(TTestDBThread::rcConnected);
    QTest::addRow("refused") << false << int(TTestDBThread::rcFailed);
}

void ConnMySqlTest::testThreadReportsOnTheMainThread()
{
    QFETCH(bool, goodPassword);
    QFETCH(int, expected);
    QTRY_COMPARE(TTestDBThread::LiveCount(), 0);
    TDBConnectConfig c = TestMariaDbConfig();
    if (!goodPassword)
        c.Pass = QStringLiteral("wrong");
    QObject owner;
    TTestDBThread* started = nullptr;
    int calls = 0;
    int result = -1;
    QString error;
    bool onMainThread = false;
    bool workerWaiting = false;
    StartDBTest(
        c, started,
        [&](TTestDBThread* t, int r) {
            ++calls;
            result = r;
            error = t->ErrorText();
            onMainThread = QThread::currentThread() == owner.thread();
            workerWaiting = t == started && t->isRunning();
        },
        &owner);
    QVERIFY(started);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 60000);
    QCOMPARE(result, expected);
    // The reason travels with a failure.
    QCOMPARE(error.contains(QStringLiteral("Access denied")), !goodPassword);
    QVERIFY(onMainThread);
    QVERIFY(workerWaiting);
    // The thread ends and deletes itself.
    QTRY_COMPARE(TTestDBThread::LiveCount(), 0);
    QCOMPARE(calls, 1);
}

void ConnMySqlTest::resultForAVanishedOwnerIsDropped()
{
    QTRY_COMPARE(TTestDBThread::LiveCount(), 0);
    auto silent = std::make_unique<SilentListener>();
    TDBConnectConfig c = TestMariaDbConfig();
    c.Port = silent->port();
    int calls = 0;
    TTestDBThread* started = nullptr;
    {
        QObject owner;
        StartDBTest(c, started, [&](TTestDBThread*, int) { ++calls; }, &owner);
    }
    silent.reset();  // the waiting connection is reset and the worker reports at once
    QTRY_COMPARE_WITH_TIMEOUT(TTestDBThread::LiveCount(), 0, 60000);
    QCOMPARE(calls, 0);
}

void ConnMySqlTest::serverStallingAfterLogin_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addRow("left alone") << false;
    QTest::addRow("cancelled") << true;
}

void ConnMySqlTest::serverStallingAfterLogin()
{
    // Behind a proxy that lets the login through and then stops answering, the test fails on its
    // own once the login's read time-out has passed, and at once when it is cancelled.
    QFETCH(bool, cancel);
    QTRY_COMPARE(TTestDBThread::LiveCount(), 0);
    TDBConnectConfig c = TestMariaDbConfig();
    StallingProxy proxy(c.Server, c.Port);
    c.Server = QStringLiteral("127.0.0.1");
    c.Port = proxy.port();
    // Left alone it fails after a short time-out; a cancel must end it well before the default one.
    if (!cancel)
        c.ConnectTimeout = 1;
    QObject owner;
    TTestDBThread* started = nullptr;
    int result = -1;
    QElapsedTimer clock;
    clock.start();
    StartDBTest(c, started, [&](TTestDBThread*, int r) { result = r; }, &owner);
    QTRY_VERIFY_WITH_TIMEOUT(proxy.stalled(), 20000);
    const qint64 stalledAt = clock.elapsed();
    QTimer retry;
    if (cancel) {
        connect(&retry, &QTimer::timeout, &owner, [&] {
            if (result < 0)
                started->Cancel();
        });
        started->Cancel();
        retry.start(100);
        // Well below the login's time-out.
        QTRY_COMPARE_WITH_TIMEOUT(result, int(TTestDBThread::rcFailed), 5000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(result, int(TTestDBThread::rcFailed), 60000);
    }
    qInfo("stalled after %lld ms, failed %lld ms later", stalledAt, clock.elapsed() - stalledAt);
    QTRY_COMPARE(TTestDBThread::LiveCount(), 0);
}

QTEST_GUILESS_MAIN(ConnMySqlTest)
#include "tst_connmysql.moc"
