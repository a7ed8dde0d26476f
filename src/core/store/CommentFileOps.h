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
    CannotCreateTables, // "无法建立数据表！"
    NotCommentFile      // another program's database: tables, none of ours
};

// The user-facing message of a failed sequence (empty for Ok).
QString FileOpMessage(TFileOpResult result);
// The same with the file it is about on a line of its own, as the window's box shows it.
QString FileOpMessage(TFileOpResult result, const QString& path);

// What lies behind a failed sequence, for the box's details: the file's path and, when SQLite
// gave one, its own text.
QString FileOpDetails(const QString& path, const QString& databaseError);

// Why a write into the comment file at `path` failed, in the user's words and naming the file
// (deleted or moved, read-only, disk full, held by another program); SQLite's own text belongs
// under the box's details.
QString WriteFailureText(const QString& path, const ZorlinError& error);

// The database name a new file starts with: its file name without folder and extension.
QString DbNameFromPath(const QString& path);

// Builds a new comment file with the tables and the DbInfo row (the file's name and `remark`) and
// attaches it at `path`, replacing a file of that name only once the new one is complete. A
// failure leaves no new file behind. On Ok, `info` is the new file's identity.
TFileOpResult CreateCommentFile(TDM& dm, const QString& path, const QString& remark, TDbInfo& info);

// What a file is asked to become when it is opened: a database of another program is left alone
// unless the user said to add the comment tables to it.
enum class TForeignFile { Refuse, AddTables };

// Attaches an existing file and creates its missing tables, but only in an empty database or one
// that holds tables of the program already: another program's database is refused untouched
// (NotCommentFile) unless `foreign` says otherwise. A file SQLite cannot read (CannotOpen) or
// whose definitions would run code (BadFormat) is refused untouched too; the store is then
// detached and LastError says why. On Ok, `info` holds its DbInfo row and the path.
TFileOpResult OpenCommentFile(TDM& dm, const QString& path, TDbInfo& info, TForeignFile foreign = TForeignFile::Refuse);
