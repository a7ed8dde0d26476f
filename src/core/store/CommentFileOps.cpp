#include "store/CommentFileOps.h"

#include "store/CommentFileDb.h"
#include "store/DM.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

QString FileOpMessage(TFileOpResult result)
{
    switch (result) {
    case TFileOpResult::Ok:
        return {};
    case TFileOpResult::NotFound:
        return QStringLiteral("文件不存在!");
    case TFileOpResult::CannotOpen:
        return QStringLiteral("无法打开数据库文件!");
    case TFileOpResult::BadFormat:
        return QStringLiteral("不合法的文件格式！");
    case TFileOpResult::CannotCreate:
        return QStringLiteral("无法建立数据库!请确认程序目录是否有读写权限.");
    case TFileOpResult::CannotCreateTables:
        return QStringLiteral("无法建立数据表！");
    case TFileOpResult::NotCommentFile:
        return QStringLiteral("不是注释文件: 其中有其他程序的数据表, 没有本程序的表.");
    }
    return {};
}

QString FileOpMessage(TFileOpResult result, const QString& path)
{
    return FileOpMessage(result) + QStringLiteral("\n文件: ") + QDir::toNativeSeparators(path);
}

QString FileOpDetails(const QString& path, const QString& databaseError)
{
    QString details = QStringLiteral("文件: ") + QDir::toNativeSeparators(path);
    if (!databaseError.trimmed().isEmpty())
        details += QStringLiteral("\n原因: ") + databaseError.trimmed();
    return details;
}

QString WriteFailureText(const QString& path, const ZorlinError& error)
{
    // SQLite's primary result codes are the low byte of its extended ones.
    const int code = error.nativeCode().toInt() & 0xff;
    QString reason;
    if (!QFileInfo::exists(path))
        reason = QStringLiteral("文件已被删除或移走");
    else if (!CommentFileWritable(path) || code == 8 /* SQLITE_READONLY */)
        reason = QStringLiteral("文件是只读的");
    else if (code == 13 /* SQLITE_FULL */)
        reason = QStringLiteral("磁盘空间不足");
    else if (code == 5 || code == 6 /* SQLITE_BUSY, SQLITE_LOCKED */)
        reason = QStringLiteral("文件正被其他程序占用");
    else
        reason = QStringLiteral("写入失败");
    return QStringLiteral("无法保存到文件 [%1]: %2.").arg(QDir::toNativeSeparators(path), reason);
}

QString DbNameFromPath(const QString& path) { return QFileInfo(path).completeBaseName(); }

namespace {
// A name beside `path` for the file while it is being built; a leftover of an earlier run is not
// reused.
QString buildingName(const QString& path)
{
    const QString base = QStringLiteral("%1.%2.new").arg(path).arg(QCoreApplication::applicationPid());
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-journal")); ++n)
        name = base + QString::number(n);
    return name;
}

void removeDatabaseFiles(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}
} // namespace

TFileOpResult CreateCommentFile(TDM& dm, const QString& path, const QString& remark, TDbInfo& info)
{
    // The file is built under a name of its own beside the target and moved there only when it is
    // complete: a failure (a full disk, a file-size limit) leaves nothing behind, and a file being
    // replaced stays as it was.
    const QString building = buildingName(path);
    TDbInfo created;
    created.FilePath = path;
    created.FormDB = DbNameFromPath(path);
    created.DBComment = remark;
    const auto discard = [&] {
        dm.CloseFile();
        removeDatabaseFiles(building);
    };
    try {
        if (!dm.ConnectFile(building)) {
            discard();
            return TFileOpResult::CannotCreate;
        }
        if (!dm.EnsureSchema()) {
            discard();
            return TFileOpResult::CannotCreateTables;
        }
        dm.WriteDbInfo(created);
    } catch (...) {
        discard();
        throw;
    }
    dm.CloseFile();
    std::error_code failed;
    std::filesystem::rename(std::filesystem::path(building.toStdU16String()), std::filesystem::path(path.toStdU16String()), failed);
    if (failed) {
        removeDatabaseFiles(building);
        return TFileOpResult::CannotCreate;
    }
    if (!dm.ConnectFile(path))
        return TFileOpResult::CannotOpen;
    info = created;
    return TFileOpResult::Ok;
}

TFileOpResult OpenCommentFile(TDM& dm, const QString& path, TDbInfo& info, TForeignFile foreign)
{
    // A folder of that name is no file to open either.
    if (!QFileInfo(path).isFile())
        return TFileOpResult::NotFound;
    if (!dm.ConnectFile(path))
        return TFileOpResult::CannotOpen;
    // Nothing is written before the file is known to be one the program may write into.
    TFileKind kind;
    try {
        kind = dm.InspectFile();
    } catch (const ZorlinError& e) {
        dm.CloseFile();
        dm.SetLastError(e.text());
        // A file SQLite cannot read at all, or one whose contents are refused: by SQLite (a damaged
        // or unsafe schema) or by the program (definitions that run code).
        switch (e.nativeCode().toInt() & 0xff) {
        case 3:   // SQLITE_PERM
        case 5:   // SQLITE_BUSY
        case 6:   // SQLITE_LOCKED
        case 10:  // SQLITE_IOERR
        case 14:  // SQLITE_CANTOPEN
        case 26:  // SQLITE_NOTADB
            return TFileOpResult::CannotOpen;
        default:
            return TFileOpResult::BadFormat;
        }
    }
    if (kind == TFileKind::Foreign && foreign == TForeignFile::Refuse) {
        dm.CloseFile();
        return TFileOpResult::NotCommentFile;
    }
    if (!dm.EnsureSchema())
        return TFileOpResult::BadFormat;
    TDbInfo read;
    dm.ReadDbInfo(read);
    read.FilePath = path;
    info = read;
    return TFileOpResult::Ok;
}
