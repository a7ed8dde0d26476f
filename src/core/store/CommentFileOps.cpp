#include "store/CommentFileOps.h"

#include "store/DM.h"

#include <QDir>
#include <QFileInfo>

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
    }
    return {};
}

QString FileOpDetails(const QString& path, const QString& databaseError)
{
    QString details = QStringLiteral("文件: ") + QDir::toNativeSeparators(path);
    if (!databaseError.trimmed().isEmpty())
        details += QStringLiteral("\n原因: ") + databaseError.trimmed();
    return details;
}

QString DbNameFromPath(const QString& path) { return QFileInfo(path).completeBaseName(); }

TFileOpResult CreateCommentFile(TDM& dm, const QString& path, const QString& remark, TDbInfo& info)
{
    if (!dm.ConnectFile(path))
        return TFileOpResult::CannotCreate;
    if (!dm.EnsureSchema())
        return TFileOpResult::CannotCreateTables;
    TDbInfo created;
    created.FilePath = path;
    created.FormDB = DbNameFromPath(path);
    created.DBComment = remark;
    dm.WriteDbInfo(created);
    info = created;
    return TFileOpResult::Ok;
}

TFileOpResult OpenCommentFile(TDM& dm, const QString& path, TDbInfo& info)
{
    // A folder of that name is no file to open either.
    if (!QFileInfo(path).isFile())
        return TFileOpResult::NotFound;
    if (!dm.ConnectFile(path))
        return TFileOpResult::CannotOpen;
    if (!dm.EnsureSchema())
        return TFileOpResult::BadFormat;
    TDbInfo read;
    dm.ReadDbInfo(read);
    read.FilePath = path;
    info = read;
    return TFileOpResult::Ok;
}
