#pragma once
// Opening a comment file on a Qt SQLite connection, the same way for the window's store and for
// the synchronisation worker: busy timeout, and a file from disk treated as untrusted.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Adds (or reuses) the connection `connectionName`, points it at `path` and opens it; a missing
// file is created. The connection runs only what the program's own statements need: an
// authorizer refuses triggers, views, attached files and functions other than SQLite's plain ones. Returns false when SQLite cannot open it. The connection stays registered
// either way; remove it with QSqlDatabase::removeDatabase when done.
// With `readOnly` the file is opened for reading only.
bool OpenCommentFileConnection(const QString& connectionName, const QString& path, bool readOnly = false);

// Whether the program may write `path`: the file and its folder (SQLite writes its journal
// beside it) are writable, and the file is not marked read-only — a file without any write
// permission counts as read-only also for a user whom the system would let write it.
bool CommentFileWritable(const QString& path);

// The names of the three tables, and their CREATE statements as every comment file holds them.
extern const char* const kDbInfoCreateSql;
extern const char* const kTableInfoCreateSql;
extern const char* const kFieldInfoCreateSql;

// Every table the program writes into a comment file: the three of every file, the relations,
// the synchronisation's change log and the schema's other objects (store/SchemaObjects). The comment-file connection writes no other table, so a table
// added later is listed here and then gets the same check at open as the others.
const QStringList& CommentFileTableNames();

// SQLite's own handle of an open comment-file connection (nullptr when it has none), for reads
// that are too many rows for the driver's per-value conversions.
struct sqlite3;
sqlite3* CommentFileHandle(const QSqlDatabase& db);

// Table names of the attached file (user tables only). Throws ZorlinError with SQLite's text when
// the file cannot be read as a database, and with a clear reason when the definitions of a table
// of CommentFileTableNames would run code the program does not (functions other than SQLite's
// plain ones in a CHECK, a generated column or an index; triggers on them), or when a view or an
// index has taken one of their names.
QStringList ListCommentFileTables(QSqlDatabase& db);

// A unique connection name for a new connection of this process.
QString NewConnectionName(const char* prefix);
