#pragma once
// The New and Open sequences of a comment file, shared by the main window and zorlin-cli.
#include "text/ZorlinError.h"
#include "store/Records.h"

class TDM;

enum class TFileOpResult {
    Ok,
    NotFound,         // "文件不存在!"
    CannotOpen,       // "无法打开数据库文件!"
    BadFormat,        // "不合法的文件格式！"
    CannotCreate,     // "无法建立数据库!请确认程序目录是否有读写权限."
    CannotCreateTables // "无法建立数据表！"
};

// The user-facing message of a failed sequence (empty for Ok).
QString FileOpMessage(TFileOpResult result);

// What lies behind a failed sequence, for the box's details: the file's path and, when SQLite
// gave one, its own text.
QString FileOpDetails(const QString& path, const QString& databaseError);

// The database name a new file starts with: its file name without folder and extension.
QString DbNameFromPath(const QString& path);

// Builds a new comment file with the tables and the DbInfo row (the file's name and `remark`) and
// attaches it at `path`, replacing a file of that name only once the new one is complete. A
// failure leaves no new file behind. On Ok, `info` is the new file's identity.
TFileOpResult CreateCommentFile(TDM& dm, const QString& path, const QString& remark, TDbInfo& info);

// Attaches an existing file and creates its missing tables; on Ok, `info` holds its DbInfo row and
// the path. Throws ZorlinError when the file is no SQLite database at all.
TFileOpResult OpenCommentFile(TDM& dm, const QString& path, TDbInfo& info);
