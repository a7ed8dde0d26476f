// sync: fills a comment file from a live MySQL server, the same run as the window's "同步".
// Progress goes to stderr (one line rewriting itself on a terminal, one line per report
// otherwise), the last report to stdout. Ctrl-C asks the run to stop at its next check point;
// the tables finished so far stay in the file.
#include "CliCommon.h"
#include "Verbs.h"
#include "CliConnection.h"
#include "sync/ChangeLog.h"
#include "sync/GetDbStructThread.h"
#include "sync/SchemaSync.h"
#include "sync/SyncTarget.h"
#include "store/DM.h"

#include <QEventLoop>
#include <QTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
constexpr int kExitCancelled = 130;  // what a shell reports for a program ended by Ctrl-C

int g_signalPipe[2] = {-1, -1};

extern "C" void onSigint(int)
{
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
    errno = saved;
}

// The first Ctrl-C becomes a cancellation request delivered on the main thread; the handler is
// reset by the signal itself, so a second Ctrl-C ends the process at once (the file stays
// consistent: tables are committed in groups, and a kill loses at most the group in progress).
class SigintToCancel {
public:
    SigintToCancel()
    {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw CliFailure(QStringLiteral("cannot set up Ctrl-C handling"));
        struct sigaction sa = {};
        sa.sa_handler = onSigint;
        sa.sa_flags = SA_RESETHAND | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, &m_old);
        m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    }
    ~SigintToCancel()
    {
        ::sigaction(SIGINT, &m_old, nullptr);
        m_notifier.reset();
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
    SigintToCancel(const SigintToCancel&) = delete;
    SigintToCancel& operator=(const SigintToCancel&) = delete;

    template <typename F>
    void onSignal(QObject* context, F f)
    {
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, context, [f] {
            char buf[16];
            while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
            }
            f();
        });
    }

    // Starts `thread` with SIGINT blocked in it, so the signal always lands on this thread and
    // never interrupts a system call of the worker's database clients.
    static void startShielded(QThread& thread)
    {
        sigset_t block, previous;
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        pthread_sigmask(SIG_BLOCK, &block, &previous);
        thread.start();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

private:
    struct sigaction m_old = {};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Width of a text on a terminal: East Asian characters take two columns.
int columns(QChar c) { return c.unicode() >= 0x1100 ? 2 : 1; }

QString fitToColumns(const QString& text, int width)
{
    int used = 0;
    QString out;
    for (const QChar c : text) {
        if (used + columns(c) > width)
            break;
        used += columns(c);
        out += c;
    }
    return out;
}

int terminalWidth()
{
    winsize ws = {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return 80;
}

class ProgressPrinter {
public:
    ProgressPrinter() : m_terminal(::isatty(STDERR_FILENO) == 1) {}

    void report(const QString& text, int position)
    {
        m_last = text;
        const QString line = QStringLiteral("[%1%] %2").arg(position, 3).arg(text);
        if (m_terminal) {
            // Kept within one row, or the carriage return would land on its last wrapped part.
            cliErr() << '\r' << fitToColumns(line, terminalWidth() - 1) << "\x1b[K";
            m_lineOpen = true;
        } else {
            cliErr() << line << '\n';
        }
        cliErr().flush();
    }
    // Ends the rewriting line so that what follows starts on a row of its own. When stdout shows
    // on the same terminal, the line goes: the last report follows there anyway.
    void finish()
    {
        if (m_lineOpen)
            cliErr() << (::isatty(STDOUT_FILENO) == 1 ? "\r\x1b[K" : "\n");
        m_lineOpen = false;
        cliErr().flush();
    }
    void note(const QString& text)
    {
        finish();
        cliErr() << "zorlin-cli sync: " << text << '\n';
        cliErr().flush();
    }
    const QString& last() const { return m_last; }

private:
    const bool m_terminal;
    bool m_lineOpen = false;
    QString m_last;
};
} // namespace

namespace {
// A failure as the program says it, then the server's or SQLite's own reason.
QString failureNote(const TSyncResult& r)
{
    if (r.detail.isEmpty())
        return r.message;
    return r.message + QStringLiteral(" 原因: ") + r.detail;
}

// The comparison without the writes, on this thread: it only reads, so a Ctrl-C may end it at once.
int dryRun(const TDBConnectConfig& config, const TDbInfo& info)
{
    ProgressPrinter printer;
    const TSyncResult result = RunSchemaSync(
        config, info, [&](const QString& text, int position) { printer.report(text, position); }, {}, nullptr, true);
    printer.finish();
    if (result.outcome != TSyncOutcome::Succeeded) {
        cliOut() << printer.last() << '\n';
        cliOut().flush();
        printer.note(failureNote(result));
        return ExitFailure;
    }
    for (const TSchemaChange& c : result.changes)
        cliOut() << CliChangeLine(c) << '\n';
    cliOut().flush();
    printer.note(QStringLiteral("dry run, nothing written: ") + ChangeSummary(CountChanges(result.changes)));
    return ExitOk;
}
} // namespace

int VerbSync(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, CliConnectionOptions(), {QStringLiteral("dry-run"), QStringLiteral("force")});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));
    // Unlike test-connection, a run that writes the file is not started on the defaults alone.
    if (!CliHasConnection(a))
        throw CliUsageError(QStringLiteral("name the server: --profile ALIAS, or --host, --port, --database and --user"));
    const TDBConnectConfig config = CliConnectionFromArgs(a);
    TDbInfo info;
    info.FilePath = a.positional.constFirst();
    // A file documenting one database is not filled from another by a mistyped profile; a dry run
    // is refused too, as its changes would describe that mistake.
    if (!a.has(QStringLiteral("force"))) {
        const QString replaced = ReplacedDatabase(ReadSyncTarget(info.FilePath), config.DBName);
        if (!replaced.isEmpty())
            throw CliFailure(QStringLiteral("注释文件记录的是数据库 [%1]，当前连接的是数据库 [%2]。未同步; 确要用 [%2] 同步请加 --force")
                                 .arg(replaced, config.DBName));
    }
    if (a.has(QStringLiteral("dry-run")))
        return dryRun(config, info);

    ProgressPrinter printer;
    TGetDbStructThread worker(config, info);
    QObject receiver;
    QObject::connect(&worker, &TGetDbStructThread::Progress, &receiver,
                     [&](const QString& text, int position) { printer.report(text, position); },
                     Qt::BlockingQueuedConnection);
    SigintToCancel sigint;
    bool cancelRequested = false;
    // A connection still being set up has no socket to cut yet; the cancellation is repeated
    // until the run has ended.
    QTimer retryCancel;
    QObject::connect(&retryCancel, &QTimer::timeout, &receiver, [&] { worker.Cancel(); });
    sigint.onSignal(&receiver, [&] {
        if (cancelRequested || !worker.Running())
            return;
        cancelRequested = true;
        worker.Cancel();
        retryCancel.start(100);
        printer.note(QStringLiteral("cancelling after the current table (Ctrl-C again stops at once)"));
    });

    QEventLoop loop;
    QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
    SigintToCancel::startShielded(worker);
    if (!worker.isFinished())
        loop.exec();
    worker.wait();

    const TSyncResult result = worker.Result();
    printer.finish();
    cliOut() << printer.last() << '\n';
    if (result.outcome == TSyncOutcome::Succeeded)
        cliOut() << ChangeSummary(CountChanges(result.changes)) << '\n';
    cliOut().flush();
    switch (result.outcome) {
    case TSyncOutcome::Succeeded:
        return ExitOk;
    case TSyncOutcome::Cancelled:
        printer.note(QStringLiteral("cancelled; the tables synchronised so far are kept in %1").arg(info.FilePath));
        return kExitCancelled;
    default:
        printer.note(failureNote(result));
        return ExitFailure;
    }
}

int VerbChanges(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, {}, {QStringLiteral("last")});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));
    TDM dm;
    CliOpenCommentFile(dm, a.positional.constFirst());
    // A run's changes share its time, written once per run.
    qint64 run = -1;
    QString time;
    ForEachLoggedChangeInFile(a.positional.constFirst(), a.has(QStringLiteral("last")), [&](const TLoggedChange& l) {
        if (l.runId != run) {
            run = l.runId;
            time = l.time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        }
        cliOut() << time << '\t' << CliChangeLine(l.change) << '\n';
    });
    return ExitOk;
}
