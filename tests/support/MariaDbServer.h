#pragma once
// The private MariaDB server of a test run (started by the CTest fixture "mariadb", see
// mariadb-server.sh): its connection values and a way to load fixture SQL into it.
#include "text/ZorlinError.h"
#include "sync/ConnectConfig.h"

#include <QString>
#include <QStringList>

// Connection values of the running test server as root, for `database` (empty: no default
// schema). Throws ZorlinError naming what is missing when no server was started for this build.
TDBConnectConfig TestMariaDbConfig(const QString& database = {});

// Runs each statement as root on the test server, in `database` when given; throws ZorlinError
// with the server's own text and the failing statement.
void TestMariaDbExec(const QStringList& statements, const QString& database = {});

// A column (the first by default) of the first row of `sql` as the test server answers it (empty
// when no row).
QString TestMariaDbValue(const QString& sql, const QString& database = {}, int column = 0);

// A TCP port on 127.0.0.1 that listens but never accepts: the kernel completes the handshake, so
// a MySQL client connects and then waits for a greeting that never comes. Destroying it resets
// the waiting connections.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A port on 127.0.0.1 that nobody listens on (it was free a moment ago).
int ClosedPort();
