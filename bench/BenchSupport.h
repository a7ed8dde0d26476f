#pragma once
// What the benchmarks share: running one program to completion and measuring it.
#include <QMap>
#include <QString>
#include <QStringList>

struct Measure {
    double seconds = 0;
    double cpuSeconds = 0;  // user + system time of the child: steadier than wall time on a busy machine
    double peakMiB = 0;
    int exitCode = -1;
};

// Runs one program to completion, stdin from `stdinPath` and stdout/stderr to `outPath` (both
// may be empty: /dev/null), with extra environment entries; wall time and the child's peak
// resident memory.
Measure runMeasured(const QStringList& argv, const QString& stdinPath = {}, const QString& outPath = {},
                    const QStringList& env = {});

// The smaller of two times in milliseconds, -1 meaning none yet (or a failed run).
inline double fastest(double best, double ms) { return best < 0 || (ms >= 0 && ms < best) ? ms : best; }

// The figures as the benchmarks print them: seconds with two decimals, a ratio with one and an
// "x" ("-" without a floor), and the names of the benchmark schemas' tables (t00001, …).
inline QString secs(double s) { return QString::number(s, 'f', 2); }
inline QString ratio(double a, double b) { return b > 0 ? QString::number(a / b, 'f', 1) + u'x' : QStringLiteral("-"); }
inline QString benchTableName(int t) { return QStringLiteral("t%1").arg(t, 5, 10, QLatin1Char('0')); }

// Runs the sqlite3 client on `file` with `sql` on its stdin; the milliseconds it took, or -1 (with
// the client's message on stderr) when it failed.
double sqlite3Ms(const QString& file, const QString& sql);

// Writes `text` as UTF-8; throws ZorlinError when it cannot.
void writeFile(const QString& path, const QString& text);

// The private server of a benchmark (tests/support/mariadb-server.sh in a folder of its own),
// stopped when this object goes, also after an error; or, when ZORLIN_BENCH_MARIADB_ENV names the
// env file of a server that runs already (the test run's), that server, left running. In
// BenchMariaDb.cpp, for the benchmarks that need a server.
class PrivateMariaDb {
public:
    explicit PrivateMariaDb(const QString& dir);
    ~PrivateMariaDb();
    PrivateMariaDb(const PrivateMariaDb&) = delete;
    PrivateMariaDb& operator=(const PrivateMariaDb&) = delete;

    QString value(const char* key) const { return m_env.value(QLatin1String(key)); }
    // The mariadb client, logged in, reading statements from stdin.
    QStringList client() const;
    // MYSQL_PWD for the client, ZORLIN_BENCH_PASSWORD for zorlin-cli --password-env.
    QStringList passwordEnv() const;

private:
    QString m_dir;
    bool m_started = false;  // by this object, which stops it
    QMap<QString, QString> m_env;
};
