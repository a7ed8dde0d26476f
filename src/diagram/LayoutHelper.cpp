// The layout helper's side: one diagram per process, read from stdin and written to stdout. Its
// parent kills it to cancel, and it dies with its parent, so an abandoned layout never lingers.
#include "GraphvizLayout.h"

#include "relations/DiagramDot.h"
#include "text/ZorlinError.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// A layout that needs more than this is far beyond a legible diagram; Graphviz then aborts and
// the parent says so, instead of the machine swapping.
constexpr rlim_t kMemoryCap = rlim_t(4) << 30;

void tell(const char* tag, const QString& text)
{
    QByteArray line = text.toUtf8();
    line.replace('\n', ' ');
    std::fprintf(stderr, "%s\t%s\n", tag, line.constData());
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray readAll(int fd)
{
    QByteArray out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return out;
        out.append(buf, n);
    }
}
} // namespace

int LayoutHelperMain(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "svg") != 0 && std::strcmp(argv[1], "png") != 0)) {
        std::fprintf(stderr, "zorlin-layout is started by zorlin and zorlin-cli to lay out their diagrams\n");
        return 2;
    }
    // Gone with the program that asked: a parent killed halfway must not leave Graphviz running.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != pid_t(std::atoll(argv[2])))
        return 1;
    const rlimit cap{kMemoryCap, kMemoryCap};
    ::setrlimit(RLIMIT_AS, &cap);
    const TDiagramFormat format = std::strcmp(argv[1], "png") == 0 ? TDiagramFormat::Png : TDiagramFormat::Svg;
    int rc = 0;
    try {
        QString note;
        const QByteArray out = LayOutInThisProcess(readAll(STDIN_FILENO), format, &note);
        if (!note.isEmpty())
            tell("note", note);
        if (!writeAll(STDOUT_FILENO, out))
            rc = 1;
    } catch (const ZorlinError& e) {
        tell("error", e.text());
        rc = 1;
    } catch (const std::bad_alloc&) {
        tell("error", QStringLiteral("the diagram needs more memory than a layout may use"));
        rc = 1;
    }
    rusage usage = {};
    if (::getrusage(RUSAGE_SELF, &usage) == 0)
        std::fprintf(stderr, "peak\t%ld\n", usage.ru_maxrss);
    std::fflush(stderr);
    return rc;
}
