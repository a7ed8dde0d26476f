// What the file writers share: format names, writing to memory or to a file, and the
// file's error text.
#include "report/ReportWriters.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
QByteArray inMemory(const std::function<void(QIODevice&)>& write)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return data;
}
} // namespace

QByteArray ReportHtml(const TReportLayout& layout)
{
    return inMemory([&](QIODevice& out) { WriteReportHtml(layout, out); });
}

QByteArray ReportRtf(const TReportLayout& layout)
{
    return inMemory([&](QIODevice& out) { WriteReportRtf(layout, out); });
}

QByteArray ReportMarkdown(const TReportLayout& layout)
{
    return inMemory([&](QIODevice& out) { WriteReportMarkdown(layout, out); });
}

QString ReportFormatSuffix(TReportFormat format)
{
    switch (format) {
    case TReportFormat::Html:
        return QStringLiteral("html");
    case TReportFormat::Rtf:
        return QStringLiteral("rtf");
    case TReportFormat::Markdown:
        return QStringLiteral("md");
    case TReportFormat::Pdf:
        break;
    }
    return QStringLiteral("pdf");
}

QString ReportFormatTitle(TReportFormat format)
{
    return format == TReportFormat::Markdown ? QStringLiteral("Markdown") : ReportFormatSuffix(format);
}

std::optional<TReportFormat> ReportFormatFromName(const QString& name)
{
    for (TReportFormat f : {TReportFormat::Html, TReportFormat::Rtf, TReportFormat::Pdf, TReportFormat::Markdown})
        if (name.compare(ReportFormatSuffix(f), Qt::CaseInsensitive) == 0 || name.compare(ReportFormatTitle(f), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

namespace {
QString writeError(const QString& path, const QString& reason) { return QStringLiteral("无法写入文件 %1：%2").arg(path, reason); }
} // namespace

void CheckReportTarget(const QString& target, const QString& commentFile)
{
    const QFileInfo t(target), c(commentFile);
    if (!commentFile.isEmpty() && t.exists() && c.exists() && t.canonicalFilePath() == c.canonicalFilePath())
        throw ZorlinError(QStringLiteral("不能用导出的文件覆盖正在使用的注释文件 %1").arg(target));
}

namespace {
// The file a chain of symbolic links ends at (which need not exist); `path` itself when it is no
// link. A loop ends after as many hops as the kernel allows, and opening the result then fails.
QString followLinks(const QString& path)
{
    QFileInfo info(path);
    for (int hops = 0; hops < 40 && info.isSymLink(); ++hops)
        info = QFileInfo(info.symLinkTarget());
    return info.filePath();
}

enum class TargetKind { Replace, InPlace, StandardOutput };

TargetKind targetKind(const QString& path)
{
    if (path == QLatin1String("-"))
        return TargetKind::StandardOutput;
#ifdef Q_OS_UNIX
    // stat follows the links, so a link to a FIFO or a device is written in place as well.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return TargetKind::InPlace;
#endif
    return TargetKind::Replace;
}

void saveReplacing(const QString& path, const std::function<void(QIODevice&)>& write)
{
    QSaveFile file(followLinks(path));
    if (!file.open(QIODevice::WriteOnly))
        throw ZorlinError(writeError(path, file.errorString()));
    try {
        write(file);
    } catch (const ZorlinError& e) {
        file.cancelWriting();
        throw ZorlinError(writeError(path, e.text()));
    }
    if (!file.commit())
        throw ZorlinError(writeError(path, file.errorString()));
}

#ifdef Q_OS_UNIX
// Keeps SIGPIPE from ending the program while it writes to a pipe, a FIFO or the standard output
// whose reader has gone away: the write then fails with EPIPE and is reported like any other
// failed write. A SIGPIPE raised meanwhile is taken off the thread before the old mask returns.
class SigPipeBlock {
public:
    SigPipeBlock()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~SigPipeBlock()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!m_wasPending && sigismember(&pending, SIGPIPE) == 1) {
            const timespec none{0, 0};
            sigtimedwait(&m_pipe, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigPipeBlock(const SigPipeBlock&) = delete;
    SigPipeBlock& operator=(const SigPipeBlock&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_old;
    bool m_wasPending = false;
};
#endif

void writeToHandle(const QString& path, int fd, QFileDevice::FileHandleFlags handleFlags, const std::function<void(QIODevice&)>& write)
{
#ifdef Q_OS_UNIX
    SigPipeBlock noSigPipe;
#endif
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, handleFlags))
        throw ZorlinError(writeError(path, file.errorString()));
    try {
        write(file);
    } catch (const ZorlinError& e) {
        throw ZorlinError(writeError(path, e.text()));
    }
    if (!file.flush())
        throw ZorlinError(writeError(path, file.errorString()));
}

#ifdef Q_OS_UNIX
// Opens a FIFO or a device for writing as it is: no O_CREAT, no O_TRUNC, nothing renamed onto it.
// Returns -1 when the target turned into a regular file meanwhile, so that it is replaced after all.
int openInPlace(const QString& path, TPipeWait wait)
{
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (wait == TPipeWait::FailWithoutReader ? O_NONBLOCK : 0);
    int fd;
    do
        fd = ::open(name.constData(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENXIO && wait == TPipeWait::FailWithoutReader)
            throw ZorlinError(writeError(path, QStringLiteral("没有程序在读取这个管道")));
        throw ZorlinError(writeError(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Only the open must not wait; the writes wait for the reader like any other.
    if (flags & O_NONBLOCK)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
#endif
} // namespace

bool ReportTargetIsRegularFile(const QString& path)
{
    return targetKind(path) == TargetKind::Replace;
}

void SaveReportFileWith(const QString& path, const std::function<void(QIODevice&)>& write, TPipeWait wait)
{
    switch (targetKind(path)) {
    case TargetKind::StandardOutput:
        writeToHandle(path, fileno(stdout), QFileDevice::DontCloseHandle, write);
        return;
    case TargetKind::InPlace:
#ifdef Q_OS_UNIX
        if (const int fd = openInPlace(path, wait); fd >= 0) {
            writeToHandle(path, fd, QFileDevice::AutoCloseHandle, write);
            return;
        }
#else
        Q_UNUSED(wait);
#endif
        break;
    case TargetKind::Replace:
        break;
    }
    saveReplacing(path, write);
}

void SaveReportTextFile(const TReportLayout& layout, TReportFormat format, const QString& path, TPipeWait wait)
{
    SaveReportFileWith(
        path,
        [&](QIODevice& out) {
            if (format == TReportFormat::Rtf)
                WriteReportRtf(layout, out);
            else if (format == TReportFormat::Markdown)
                WriteReportMarkdown(layout, out);
            else
                WriteReportHtml(layout, out);
        },
        wait);
}
