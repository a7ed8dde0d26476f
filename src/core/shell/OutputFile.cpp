#include "shell/OutputFile.h"

#include "text/ZorlinError.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace {
QString writeError(const QString& path, const QString& reason) { return QStringLiteral("无法写入文件 %1：%2").arg(path, reason); }

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The file a chain of symbolic links ends at (which need not exist); `path` itself when it is no
// link. A loop ends after as many hops as the kernel allows, and opening the result then fails.
QString followLinks(const QString& path)
{
    QFileInfo info(path);
    for (int hops = 0; hops < 40 && info.isSymLink(); ++hops)
        info = QFileInfo(info.symLinkTarget());
    return info.filePath();
}

std::function<void(QIODevice&)> bytesWriter(const QByteArray& bytes)
{
    return [&bytes](QIODevice& out) {
        if (out.write(bytes) != bytes.size())
            throw ZorlinError(out.errorString());
    };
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
} // namespace

#ifdef Q_OS_UNIX
namespace {
// A write-only device on a file descriptor. QFile reports a write that the system cut short (a
// disk that filled up, a reader that went away after part of the data) as written in part with no
// error text, and its buffered last block fails only at close, where QSaveFile no longer looks.
// Here every refused write fails the device with the system's own reason, and nothing is
// written after the first failure.
class TFdDevice : public QIODevice {
public:
    explicit TFdDevice(int fd) : m_fd(fd) { QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    ~TFdDevice() override { QIODevice::close(); }
    TFdDevice(const TFdDevice&) = delete;
    TFdDevice& operator=(const TFdDevice&) = delete;

    bool isSequential() const override { return true; }

    // Writes out what is held back; false, with errorString() set, when the system refuses it.
    bool Drain()
    {
        if (m_failed)
            return false;
        const bool ok = writeAll(m_pending.constData(), m_pending.size());
        m_pending.clear();
        return ok;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        if (m_failed)
            return -1;
        // The report writers hand over many small pieces; they go out in blocks.
        if (m_pending.size() + len > kBlock && !Drain())
            return -1;
        if (len >= kBlock)
            return writeAll(data, len) ? len : -1;
        m_pending.append(data, len);
        return len;
    }

private:
    static constexpr qint64 kBlock = 64 * 1024;

    bool writeAll(const char* data, qint64 len)
    {
        while (len > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(std::min<qint64>(len, kBlock * 16)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_failed = true;
                setErrorString(systemReason(n < 0 ? errno : EIO));
                return false;
            }
            data += n;
            len -= n;
        }
        return true;
    }

    int m_fd;
    QByteArray m_pending;
    bool m_failed = false;
};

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

// Closes a descriptor once; a close that fails is a failed write (NFS reports a full disk there).
// EINTR leaves the descriptor closed on Linux, and the data was accepted.
bool closeChecked(int& fd)
{
    const int rc = ::close(fd);
    fd = -1;
    return rc == 0 || errno == EINTR;
}

// Hands the descriptor to the writer and pushes out what it left buffered; every failure names the file.
void writeAllTo(const QString& path, int fd, const std::function<void(QIODevice&)>& write)
{
    TFdDevice device(fd);
    try {
        write(device);
    } catch (const ZorlinError& e) {
        throw ZorlinError(writeError(path, e.text()));
    }
    if (!device.Drain())
        throw ZorlinError(writeError(path, device.errorString()));
}

// Runs `write` on `fd` and drains it; closes it when `close` is set. Throws naming `path`.
void writeToFd(const QString& path, int fd, bool close, const std::function<void(QIODevice&)>& write)
{
    struct Closer {
        int fd;
        bool close;
        ~Closer()
        {
            if (close && fd >= 0)
                ::close(fd);
        }
    } closer{fd, close};
    writeAllTo(path, fd, write);
    if (close && !closeChecked(closer.fd))
        throw ZorlinError(writeError(path, systemReason(errno)));
}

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
        throw ZorlinError(writeError(path, systemReason(errno)));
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

QByteArray randomSuffix()
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray s(8, 'x');
    for (char& c : s)
        c = kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
    return s;
}

// A new, empty file beside `target` for the complete contents, created with `mode` (the umask
// applies). Returns -1 with errno set when the folder refuses it.
int createBeside(const QByteArray& target, mode_t mode, QByteArray& tempName)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Beside the target's own name when it leaves room for the suffix, so that a left-over
        // (the process killed) says what it was meant to be.
        tempName = target + '.' + randomSuffix() + ".tmp";
        int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd < 0 && errno == ENAMETOOLONG) {
            tempName = folder + ".zorlin-" + randomSuffix() + ".tmp";
            fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        }
        if (fd >= 0 || (errno != EEXIST && errno != EINTR))
            return fd;
    }
    errno = EEXIST;
    return -1;
}

enum class TFallback { None, InPlaceIfFolderRefuses };

// Writes the complete contents to a file beside `target` and renames it onto `target`. The old
// file stays as it was until the rename; any failure before it removes the new file.
void replaceFile(const QString& path, const QString& target, const std::function<void(QIODevice&)>& write,
                 TOwnFileAccess access, TFallback fallback)
{
    const QByteArray name = QFile::encodeName(target);
    struct stat old {};
    const bool exists = ::stat(name.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        throw ZorlinError(writeError(path, QStringLiteral("这是一个文件夹")));
    // A file its owner made read-only is not replaced behind its back.
    if (exists && ::access(name.constData(), W_OK) != 0)
        throw ZorlinError(writeError(path, systemReason(errno)));
    // Until its mode is set the new file is readable by its owner only.
    const mode_t createMode = exists || access == TOwnFileAccess::OwnerOnly ? 0600 : 0666;
    QByteArray tempName;
    const int fd = createBeside(name, createMode, tempName);
    if (fd < 0) {
        const int error = errno;
        if (fallback == TFallback::InPlaceIfFolderRefuses && error == EACCES && exists && ::access(name.constData(), W_OK) == 0) {
            int direct;
            do
                direct = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
            while (direct < 0 && errno == EINTR);
            if (direct < 0)
                throw ZorlinError(writeError(path, systemReason(errno)));
            writeToFd(path, direct, true, write);
            return;
        }
        throw ZorlinError(writeError(path, systemReason(error)));
    }
    struct RemoveUnlessPlaced {
        const QByteArray& name;
        bool placed = false;
        ~RemoveUnlessPlaced()
        {
            if (!placed)
                ::unlink(name.constData());
        }
    } guard{tempName};
    int open = fd;
    struct Closer {
        int& fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{open};

    if (access == TOwnFileAccess::OwnerOnly)
        ::fchmod(fd, 0600);
    else if (exists)
        ::fchmod(fd, old.st_mode & 07777);

    writeAllTo(path, fd, write);
    // A file system may accept the data and refuse it only when it reaches the disk.
    int rc;
    do
        rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != EINVAL && errno != EROFS)
        throw ZorlinError(writeError(path, systemReason(errno)));
    if (!closeChecked(open))
        throw ZorlinError(writeError(path, systemReason(errno)));
    if (::rename(tempName.constData(), name.constData()) != 0)
        throw ZorlinError(writeError(path, systemReason(errno)));
    guard.placed = true;
}
} // namespace

void SaveOutputFileWith(const QString& path, const std::function<void(QIODevice&)>& write, TPipeWait wait)
{
    switch (targetKind(path)) {
    case TargetKind::StandardOutput: {
        SigPipeBlock noSigPipe;
        std::fflush(stdout);
        writeToFd(path, fileno(stdout), false, write);
        return;
    }
    case TargetKind::InPlace:
        if (const int fd = openInPlace(path, wait); fd >= 0) {
            SigPipeBlock noSigPipe;
            writeToFd(path, fd, true, write);
            return;
        }
        break;
    case TargetKind::Replace:
        break;
    }
    replaceFile(path, followLinks(path), write, TOwnFileAccess::AsBefore, TFallback::None);
}

void SaveOwnFile(const QString& path, const QByteArray& bytes, TOwnFileAccess access)
{
    replaceFile(path, followLinks(path), bytesWriter(bytes), access, TFallback::InPlaceIfFolderRefuses);
}

#else

namespace {
void saveWithQSaveFile(const QString& path, const std::function<void(QIODevice&)>& write, TOwnFileAccess access, bool fallback)
{
    QSaveFile file(followLinks(path));
    file.setDirectWriteFallback(fallback);
    if (!file.open(QIODevice::WriteOnly))
        throw ZorlinError(writeError(path, file.errorString()));
    if (access == TOwnFileAccess::OwnerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    try {
        write(file);
    } catch (const ZorlinError& e) {
        file.cancelWriting();
        throw ZorlinError(writeError(path, e.text()));
    }
    // QSaveFile does not count a failed flush of its last block against the commit.
    if (!file.flush() || !file.commit())
        throw ZorlinError(writeError(path, file.errorString()));
}
} // namespace

void SaveOutputFileWith(const QString& path, const std::function<void(QIODevice&)>& write, TPipeWait)
{
    if (targetKind(path) != TargetKind::StandardOutput) {
        saveWithQSaveFile(path, write, TOwnFileAccess::AsBefore, false);
        return;
    }
    std::fflush(stdout);
    QFile file;
    if (!file.open(fileno(stdout), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        throw ZorlinError(writeError(path, file.errorString()));
    try {
        write(file);
    } catch (const ZorlinError& e) {
        throw ZorlinError(writeError(path, e.text()));
    }
    if (!file.flush())
        throw ZorlinError(writeError(path, file.errorString()));
}

void SaveOwnFile(const QString& path, const QByteArray& bytes, TOwnFileAccess access)
{
    saveWithQSaveFile(path, bytesWriter(bytes), access, true);
}

#endif

void SaveOutputFile(const QString& path, const QByteArray& bytes, TPipeWait wait)
{
    SaveOutputFileWith(path, bytesWriter(bytes), wait);
}

bool OutputTargetIsRegularFile(const QString& path)
{
    return targetKind(path) == TargetKind::Replace;
}

void CheckOutputTarget(const QString& target, const QString& commentFile)
{
    const QFileInfo t(target), c(commentFile);
    if (!commentFile.isEmpty() && t.exists() && c.exists() && t.canonicalFilePath() == c.canonicalFilePath())
        throw ZorlinError(QStringLiteral("不能用导出的文件覆盖正在使用的注释文件 %1").arg(target));
}
