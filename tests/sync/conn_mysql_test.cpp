// The MySQL connection of a worker, against the private test server.
#include "support/MariaDbServer.h"
#include "sync/uDmForThread.h"

#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A TCP socket on 127.0.0.1 that listens but never accepts: the kernel completes the handshake,
// so a client connects and then waits forever for the server's greeting.
class SilentListener {
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(m_fd, 8) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw ZorlinError(QStringLiteral("cannot open a listening socket"));
        m_port = ntohs(a.sin_port);
    }
    ~SilentListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A port on 127.0.0.1 that nobody listens on.
int ClosedPort()
{
    SilentListener l;
    return l.port();
}
} // namespace

class ConnMySqlTest : public QObject {
    Q_OBJECT
private slots:
    void connectOutcome_data();
    void connectOutcome();
    void textTravelsAsUnicode();
    void silentServerGivesUpOnItsOwn();
};

void ConnMySqlTest::connectOutcome_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("expected");
    QTest::addRow("valid values") << QString() << true;
    QTest::addRow("wrong password") << "password" << false;
    QTest::addRow("unknown user") << "user" << false;
    QTest::addRow("unknown database") << "database" << false;
    QTest::addRow("closed port") << "port" << false;
    QTest::addRow("host that does not resolve") << "host" << false;
}

void ConnMySqlTest::connectOutcome()
{
    QFETCH(QString, change);
    QFETCH(bool, expected);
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

    TDmForThread dm;
    QCOMPARE(dm.ConnectMySQL(c), expected);
    QCOMPARE(dm.db().isOpen(), expected);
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
    TDmForThread dm;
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
    std::atomic<int> result{-1};
    QThread* worker = QThread::create([&] {
        TDmForThread dm;
        result = dm.ConnectMySQL(c) ? 1 : 0;
    });
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 120000);
    delete worker;
    QCOMPARE(result.load(), 0);
}

QTEST_GUILESS_MAIN(ConnMySqlTest)
#include "conn_mysql_test.moc"
