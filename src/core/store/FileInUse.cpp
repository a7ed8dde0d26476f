/*
 * Marks a file as open by placing a QLockFile named ".~<name>.lock" in the same folder. Take drops
 * any mark held so far, then tries the lock without waiting. When another live process holds it,
 * Take returns a text naming that process and its host.
 */
#include "store/FileInUse.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

QString FileInUseMarkPath(const QString& path)
{
    const QFileInfo info(path);
    return info.dir().filePath(QStringLiteral(".~") + info.fileName() + QStringLiteral(".lock"));
}

TFileInUseMark::TFileInUseMark() = default;
TFileInUseMark::~TFileInUseMark() = default;

void TFileInUseMark::Release() { m_lock.reset(); }

std::optional<QString> TFileInUseMark::Take(const QString& path)
{
    Release();
    auto lock = std::make_unique<QLockFile>(FileInUseMarkPath(path));
    // A window keeps a file open for hours: only a holder that no longer runs makes a mark stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return std::nullopt;
    }
    // Any failure other than a lock held elsewhere, such as an unwritable folder, returns nullopt
    // with no mark held.
    if (lock->error() != QLockFile::LockFailedError)
        return std::nullopt;
    qint64 pid = 0;
    QString host;
    QString app;
    // Unreadable lock info still reports the file as held, using a generic holder text.
    if (!lock->getLockInfo(&pid, &host, &app))
        return QStringLiteral("另一个程序");
    QString holder = QStringLiteral("进程 %1").arg(pid);
    // The host is added only when it differs from this computer.
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        holder += QStringLiteral(", 计算机 %1").arg(host);
    return holder;
}
