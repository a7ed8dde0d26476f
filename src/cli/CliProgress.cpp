/*
 * Turns SIGINT into an event-loop callback through a pipe. The handler writes a byte, and a
 * QSocketNotifier on the read end wakes the main thread, which drains the pipe and calls the
 * registered function. Worker threads start with SIGINT blocked, so the signal reaches the thread
 * that runs the loop. ProgressPrinter writes percentage lines to stderr and rewrites one row when
 * stderr is a terminal.
 */
#include "CliProgress.h"

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// The handler can reach only static state; both ends are -1 while no pipe is open.
int g_signalPipe[2] = {-1, -1};

extern "C" void onSigint(int)
{
    // Only write is called here, and errno is saved so the interrupted code does not see it
    // change. A full pipe just drops the byte, since one pending byte is enough.
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
    errno = saved;
}

// Width of a text on a terminal: East Asian characters take two columns.
int columns(QChar c) { return c.unicode() >= 0x1100 ? 2 : 1; }

QString fitToColumns(const QString& text, int width)
{
    int used = 0;
    QString out;
    for (const QChar c : text) {
        // Stops at the first character that does not fit. At width 10, "[ 50%] 表表" keeps "[ 50%]
        // 表" (9 columns).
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
} // namespace

SigintToCancel::SigintToCancel()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw CliFailure(QStringLiteral("cannot set up Ctrl-C handling"));
    struct sigaction sa = {};
    sa.sa_handler = onSigint;
    // SA_RESETHAND makes a second Ctrl-C use the default action, while SA_RESTART resumes
    // interrupted system calls.
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &m_old);
    m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
}

SigintToCancel::~SigintToCancel()
{
    ::sigaction(SIGINT, &m_old, nullptr);
    m_notifier.reset();
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void SigintToCancel::drain()
{
    char buf[16];
    while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
    }
}

void SigintToCancel::startShielded(QThread& thread)
{
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    // The new thread inherits this mask; restoring it at once keeps SIGINT deliverable here.
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    thread.start();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

ProgressPrinter::ProgressPrinter(const char* verb) : m_verb(verb), m_terminal(::isatty(STDERR_FILENO) == 1) {}

void ProgressPrinter::report(const QString& text, int position)
{
    m_last = text;
    // The position is right-aligned in three characters, so 5 becomes "[  5%] text".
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

void ProgressPrinter::finish()
{
    if (m_lineOpen)
        cliErr() << (::isatty(STDOUT_FILENO) == 1 ? "\r\x1b[K" : "\n");
    m_lineOpen = false;
    cliErr().flush();
}

void ProgressPrinter::note(const QString& text)
{
    finish();
    cliErr() << "zorlin-cli " << m_verb << ": " << text << '\n';
    cliErr().flush();
}
