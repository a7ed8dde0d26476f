/*
 * Reads the connection values that the test run writes to a key=value file under the build
 * directory and turns them into a TDBConnectConfig. Each helper then opens its own short-lived
 * QMYSQL connection through withTestServer, runs its work, and removes the connection before any
 * error is thrown as a ZorlinError. SilentListener and ClosedPort use raw loopback sockets instead
 * of the server to produce a port that hangs and a port that refuses.
 */
#include "support/MariaDbServer.h"

#include "store/CommentFileDb.h"

#include <QFile>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QMap<QString, QString> readServerEnv()
{
    const QString path = QStringLiteral(ZORLIN_BINARY_DIR "/mariadb-test/env");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ZorlinError(QStringLiteral("the private MariaDB is not running (%1 is missing): run this test "
                                         "through ctest, whose fixture \"mariadb\" starts the server")
                              .arg(path));
    QMap<QString, QString> env;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Only the first '=' splits a line, so "MARIADB_PASSWORD=a=b" gives the value "a=b". Blank
        // lines and lines starting with '=' are skipped. A repeated key keeps its last value.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            env.insert(line.left(eq), line.mid(eq + 1));
    }
    for (const char* key : {"MARIADB_HOST", "MARIADB_PORT", "MARIADB_USER", "MARIADB_PASSWORD"})
        if (!env.contains(QLatin1String(key)))
            throw ZorlinError(QStringLiteral("%1 lacks %2").arg(path, QLatin1String(key)));
    return env;
}
} // namespace

TDBConnectConfig TestMariaDbConfig(const QString& database)
{
    const QMap<QString, QString> env = readServerEnv();
    TDBConnectConfig c;
    c.Server = env.value(QStringLiteral("MARIADB_HOST"));
    // toInt yields 0 when the port text is not a number.
    c.Port = env.value(QStringLiteral("MARIADB_PORT")).toInt();
    c.DBName = database;
    c.UserName = env.value(QStringLiteral("MARIADB_USER"));
    c.Pass = env.value(QStringLiteral("MARIADB_PASSWORD"));
    return c;
}

namespace {
// Opens a root connection to the test server and hands it to `work`; throws ZorlinError with the
// server's text when it cannot connect or `work` reports an error.
void withTestServer(const QString& database, const std::function<QString(QSqlDatabase&)>& work)
{
    const TDBConnectConfig c = TestMariaDbConfig(database);
    const QString conn = NewConnectionName("zorlin_test_mysql");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), conn);
        db.setHostName(c.Server);
        db.setPort(c.Port);
        db.setDatabaseName(c.DBName);
        db.setUserName(c.UserName);
        db.setPassword(c.Pass);
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"));
        if (!db.open())
            error = QStringLiteral("cannot connect to the test server: ") + db.lastError().text();
        else
            error = work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    // The error is thrown only after the connection is removed, so a failure leaves no named
    // connection behind.
    if (!error.isEmpty())
        throw ZorlinError(error);
}
} // namespace

void TestMariaDbExec(const QStringList& statements, const QString& database)
{
    withTestServer(database, [&](QSqlDatabase& db) {
        // The first failing statement ends the loop. Statements before it have already run and are
        // not undone.
        for (const QString& s : statements) {
            QSqlQuery q(db);
            if (!q.exec(s))
                return q.lastError().text() + QStringLiteral(" in: ") + s;
        }
        return QString();
    });
}

QString TestMariaDbValue(const QString& sql, const QString& database, int column)
{
    QString value;
    withTestServer(database, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            return q.lastError().text() + QStringLiteral(" in: ") + sql;
        // Only the first row is read. With no row, or with a column past the row's end, value
        // stays empty.
        if (q.next())
            value = q.value(column).toString();
        return QString();
    });
    return value;
}

SilentListener::SilentListener()
{
    // The zeroed address has port 0, so bind lets the kernel choose a free loopback port.
    // getsockname reads that port back into `a`. The socket is never accepted on, so up to the
    // backlog of 8 connections complete and then wait.
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(m_fd, 8) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        // The constructor throws here, so the destructor will not run, and the socket has to be
        // closed on this path.
        if (m_fd >= 0)
            ::close(m_fd);
        throw ZorlinError(QStringLiteral("cannot open a listening socket on 127.0.0.1"));
    }
    m_port = ntohs(a.sin_port);
}

SilentListener::~SilentListener() { ::close(m_fd); }

// The listener is destroyed on return and its socket is closed, so the returned port was bound
// moments ago but has nothing listening now.
int ClosedPort()
{
    SilentListener l;
    return l.port();
}
