/*
 * Starts or joins a MariaDB server for the benchmarks and turns its connection settings into a
 * mariadb client command line and password environment entries. The constructor either runs the
 * helper script's "start" in its own folder and reads the env file that start leaves there, or
 * reads the env file named by ZORLIN_BENCH_MARIADB_ENV. Both files hold KEY=VALUE lines that fill
 * m_env, which value(), client() and passwordEnv() read. m_started records which case applied, and
 * only a server started here is stopped by the destructor.
 */
#include "BenchSupport.h"
#include "text/ZorlinError.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

namespace {
QString script() { return QStringLiteral(ZORLIN_SOURCE_DIR "/tests/support/mariadb-server.sh"); }
} // namespace

// Opening with WriteOnly truncates an existing file, so the text replaces it; the error names the
// path.
void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
        throw ZorlinError(QStringLiteral("cannot write ") + path);
}

PrivateMariaDb::PrivateMariaDb(const QString& dir) : m_dir(dir)
{
    // With the tests, a benchmark's one small run uses the server the test run started already.
    const QString shared = qEnvironmentVariable("ZORLIN_BENCH_MARIADB_ENV");
    // An unset or empty variable means this object starts its own server, and only then does the
    // destructor stop it.
    m_started = shared.isEmpty();
    QFile env(m_started ? QDir(m_dir).filePath(QStringLiteral("env")) : shared);
    if (m_started) {
        // The script's output goes to a log beside the folder (dir + ".log"), not inside it, and
        // it is given this process's id as the owner.
        const Measure m = runMeasured({script(), QStringLiteral("start"), m_dir}, {}, m_dir + QStringLiteral(".log"),
                                      {QStringLiteral("ZORLIN_MARIADB_OWNER_PID=%1").arg(getpid())});
        // A start counts as failed when the script exits non-zero or leaves no readable env file.
        if (m.exitCode != 0 || !env.open(QIODevice::ReadOnly))
            throw ZorlinError(QStringLiteral("the private MariaDB did not start; see %1.log").arg(m_dir));
    } else if (!env.open(QIODevice::ReadOnly)) {
        throw ZorlinError(QStringLiteral("the test run's MariaDB is not running (%1 is missing)").arg(shared));
    }
    // Each line is split at its first '=', so a value may hold further '='; lines with no '=' or
    // an empty key (eq 0 or -1) are skipped, and a repeated key keeps its last value.
    for (const QByteArray& line : env.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            m_env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
}

PrivateMariaDb::~PrivateMariaDb()
{
    // Stop output goes to /dev/null and its exit code is not checked.
    if (m_started)
        runMeasured({script(), QStringLiteral("stop"), m_dir});
}

QStringList PrivateMariaDb::client() const
{
    // A key missing from the env file gives an empty value, e.g. "--port=".
    return {QStringLiteral("mariadb"), QStringLiteral("--no-defaults"), QStringLiteral("--default-character-set=utf8mb4"),
            QStringLiteral("--batch"), QStringLiteral("--host=") + value("MARIADB_HOST"),
            QStringLiteral("--port=") + value("MARIADB_PORT"), QStringLiteral("--user=") + value("MARIADB_USER")};
}

QStringList PrivateMariaDb::passwordEnv() const
{
    // The same password under two names, one for each consumer.
    return {QStringLiteral("MYSQL_PWD=") + value("MARIADB_PASSWORD"),
            QStringLiteral("ZORLIN_BENCH_PASSWORD=") + value("MARIADB_PASSWORD")};
}
