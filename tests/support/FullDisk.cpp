/*
 * Creates a tmpfs of a given byte size on a folder inside a temporary directory, using mount and
 * umount as child processes, and lets a test fill or empty it. The constructor tries to mount only
 * when the effective user is root and stores any failure in m_error. The destructor unmounts only
 * what was mounted. Fill and Files both treat the file named by kFiller specially: Fill writes
 * into it, and Files leaves it out.
 */
#include "support/FullDisk.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr char kFiller[] = "filler";

// Standard output and standard error are merged into one stream. A process that runs past 30 s is
// killed and counts as failed. Success needs a normal exit with code 0.
bool run(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

TFullDisk::TFullDisk(qint64 bytes)
{
    m_point = m_dir.filePath(QStringLiteral("disk"));
    QDir().mkpath(m_point);
    if (::geteuid() != 0) {
        m_error = QStringLiteral("mounting a tmpfs needs root");
        return;
    }
    QString output;
    // The size is passed in bytes, so the default gives size=2097152.
    m_mounted = run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", QStringLiteral("size=%1,mode=0755").arg(bytes), "tmpfs", m_point}, &output);
    if (!m_mounted)
        m_error = QStringLiteral("mount -t tmpfs failed: %1").arg(output);
}

TFullDisk::~TFullDisk()
{
    // If a plain umount fails, a lazy umount -l detaches the mount anyway.
    if (m_mounted && !run(QStringLiteral("umount"), {m_point}))
        run(QStringLiteral("umount"), {"-l", m_point});
}

QString TFullDisk::FilePath(const QString& name) const { return QDir(m_point).filePath(name); }

void TFullDisk::Clear()
{
    const QDir dir(m_point);
    // A symlink to a folder is removed as a link and never followed, so nothing outside the mount
    // is deleted through it.
    for (const QFileInfo& f : dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        f.isDir() && !f.isSymLink() ? QDir(f.filePath()).removeRecursively() : QFile::remove(f.filePath());
}

void TFullDisk::Fill()
{
    // O_APPEND makes a repeated Fill add to the existing filler instead of overwriting it.
    const int fd = ::open(QFile::encodeName(FilePath(QString::fromLatin1(kFiller))).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // Large blocks first, then single bytes for the rest of the last page.
    static const QByteArray block(64 * 1024, 'f');
    // Writes at each size until a write falls short or fails, stepping down from 64 KiB to 4096 to
    // 1. Every size is at most block's size, so the write never reads past the buffer.
    for (qsizetype size : {block.size(), qsizetype(4096), qsizetype(1)})
        while (::write(fd, block.constData(), size_t(size)) == size) {
        }
    ::close(fd);
}

QStringList TFullDisk::Files() const
{
    QStringList names;
    // Sorted by name, so the list comes out in a stable order.
    for (const QFileInfo& f : QDir(m_point).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        if (f.fileName() != QLatin1String(kFiller))
            names << QStringLiteral("%1 (%2 bytes)").arg(f.fileName()).arg(f.size());
    return names;
}
