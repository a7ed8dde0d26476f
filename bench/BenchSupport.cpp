/*
 * Runs external programs for the benchmarks and measures them. runMeasured forks a child,
 * redirects its stdin, stdout and stderr, and waits with wait4, which returns wall time, CPU time,
 * peak memory and exit code. sqlite3Ms feeds SQL to the sqlite3 client through QProcess and
 * returns only the elapsed milliseconds or -1.
 */
#include "BenchSupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

Measure runMeasured(const QStringList& argv, const QString& stdinPath, const QString& outPath, const QStringList& env)
{
    // The byte arrays must outlive args, which points into their buffers until execvp.
    std::vector<QByteArray> bytes;
    for (const QString& a : argv)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> args;
    for (QByteArray& b : bytes)
        args.push_back(b.data());
    // execvp needs a null-terminated argument vector.
    args.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    for (const QString& e : env)
        envBytes.push_back(e.toLocal8Bit());
    // An empty path means /dev/null.
    const QByteArray in = stdinPath.isEmpty() ? QByteArray("/dev/null") : stdinPath.toLocal8Bit();
    const QByteArray out = outPath.isEmpty() ? QByteArray("/dev/null") : outPath.toLocal8Bit();

    // The clock starts before fork, so wall time includes fork and exec.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // putenv runs after fork, so the extra entries reach only the child; it keeps the
        // pointers, which stay valid because envBytes lives until exec.
        for (QByteArray& e : envBytes)
            putenv(e.data());
        const int i = open(in.constData(), O_RDONLY);
        const int o = open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // If either open fails, the child keeps the inherited descriptor for that stream.
        if (i >= 0)
            dup2(i, STDIN_FILENO);
        if (o >= 0) {
            dup2(o, STDOUT_FILENO);
            // stderr shares the output file with stdout.
            dup2(o, STDERR_FILENO);
        }
        execvp(args[0], args.data());
        // A failed exec ends the child with 127, which is reported as the exit code.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // User plus system time, e.g. 1 s 250000 µs user and 0 s 300000 µs system gives 1.55 s.
    m.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.peakMiB = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    // A child ended by a signal reports -1.
    m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

double sqlite3Ms(const QString& file, const QString& sql)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    // The timer includes starting the client, so the figure covers process startup too.
    p.start(QStringLiteral("sqlite3"), {file});
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    // Allows up to 600,000 ms (ten minutes); a timeout, a crash or a non-zero exit all give -1.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return double(t.nsecsElapsed()) / 1e6;
}
