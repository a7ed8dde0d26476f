#include "store/CommentFileDb.h"

#include "store/SchemaObjects.h"
#include "store/SqlKit.h"

#include "text/ZorlinError.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <sqlite3.h>

const char* const kDbInfoCreateSql = " CREATE TABLE [DbInfo] (   [FormDB] CHAR(500),  [DBComment] CHAR(500)); ";
const char* const kTableInfoCreateSql =
    " CREATE TABLE [TableInfo] (  [TableID] INTEGER PRIMARY KEY, [TableName] CHAR(50), [TableOrderNum] INTEGER, "
    "[TableComment] CHAR(500));";
const char* const kFieldInfoCreateSql =
    "CREATE TABLE [FieldInfo] (   [FieldID] INTEGER PRIMARY KEY,  [TableName] CHAR(50),  [FieldOrderNum] INTEGER, "
    "[FieldName] CHAR(50), [FieldType] CHAR(50), [FieldSize] CHAR(50), [IsPK] CHAR(10), [IsIdent] CHAR(10),  "
    "[WriteNull] CHAR(10),[DefValue] CHAR(80), [FieldComment] CHAR(500),[DATA_TYPE] CHAR(50) );";

const QStringList& CommentFileTableNames()
{
    static const QStringList names = QStringList{QStringLiteral("DbInfo"),       QStringLiteral("TableInfo"),
                                                 QStringLiteral("FieldInfo"),    QStringLiteral("RelationInfo"),
                                                 QStringLiteral("SyncRun"),      QStringLiteral("SyncChange"),
                                                 QStringLiteral("SyncSeen"),     QStringLiteral("SubjectArea")} +
                                     SchemaObjectTableNames();
    return names;
}

namespace {
bool isProgramTable(const char* name)
{
    return name && CommentFileTableNames().contains(QString::fromUtf8(name), Qt::CaseInsensitive);
}
} // namespace

QString NewConnectionName(const char* prefix)
{
    static QAtomicInt counter;
    return QStringLiteral("%1_%2").arg(QLatin1String(prefix)).arg(counter.fetchAndAddRelaxed(1));
}

sqlite3* CommentFileHandle(const QSqlDatabase& db)
{
    const QVariant hv = db.driver()->handle();
    return hv.isValid() && qstrcmp(hv.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(hv.constData()) : nullptr;
}

namespace {

// SQLite's own functions that compute a value from their arguments and touch nothing else. The
// program's statements use a few of them; extension functions (R-tree, FTS, load_extension) and
// anything a library may have registered are not among them.
bool isPlainFunction(const char* name)
{
    static const QSet<QByteArray> kPlain = {
        "abs", "avg", "char", "coalesce", "count", "date", "datetime", "glob", "group_concat", "hex", "ifnull", "iif",
        "instr", "julianday", "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif",
        "octet_length", "printf", "format", "quote", "replace", "round", "rtrim", "sign", "strftime", "string_agg",
        "substr", "substring", "sum", "time", "total", "trim", "typeof", "unicode", "unixepoch", "unlikely", "upper",
        "zeroblob", "changes", "last_insert_rowid", "total_changes"};
    return name && kPlain.contains(QByteArray(name).toLower());
}

// Pragmas that read the structure or tune the connection; none of them lifts a protection.
bool isPlainPragma(const char* name)
{
    static const QSet<QByteArray> kPlain = {"table_info", "table_xinfo", "index_list", "index_info", "index_xinfo",
                                            "foreign_key_list", "database_list", "busy_timeout", "journal_mode",
                                            "synchronous", "cache_size", "temp_store", "page_size", "page_count",
                                            "freelist_count", "user_version", "schema_version", "data_version",
                                            "encoding", "integrity_check", "quick_check", "wal_checkpoint", "optimize"};
    return name && kPlain.contains(QByteArray(name).toLower());
}

// The statements the program runs on a comment file read and write its tables, create the three
// tables and use plain functions. Whatever a crafted file could bring along besides is refused
// before it runs: its triggers and views, functions other than plain ones, attached files,
// changes to its structure.
// Writes go only to the program's own tables (checked at open), SQLite's bookkeeping and
// temporary tables.
int commentFileAuthorizer(void*, int action, const char* arg1, const char* arg2, const char* database, const char* insideTriggerOrView)
{
    if (insideTriggerOrView)
        return SQLITE_DENY;
    switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return isProgramTable(arg1) || qstrnicmp(arg1, "sqlite_", 7) == 0 || qstrcmp(database, "temp") == 0 ? SQLITE_OK
                                                                                                           : SQLITE_DENY;
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        return isPlainFunction(arg2) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA:
        return isPlainPragma(arg1) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

// While a schema is replayed: records the first function its definitions call that is not plain.
int schemaAuthorizer(void* deniedFunction, int action, const char*, const char* arg2, const char*, const char*)
{
    if (action != SQLITE_FUNCTION || isPlainFunction(arg2))
        return SQLITE_OK;
    auto* denied = static_cast<QString*>(deniedFunction);
    if (denied->isEmpty())
        *denied = QString::fromUtf8(arg2);
    return SQLITE_DENY;
}

[[noreturn]] void refuseSchema(const QString& object, const QString& reason)
{
    throw ZorlinError(QStringLiteral("注释文件中 %1 的定义%2; 本程序不执行注释文件自带的代码, 文件未改动。").arg(object, reason));
}

// A file's CHECK constraints, generated columns and index expressions are compiled when SQLite
// reads its schema, where no authorizer is asked; they would run inside the program's own INSERT
// and UPDATE statements. So the definitions that touch the tables the program writes are compiled
// once more in an empty in-memory database under an authorizer that allows
// plain functions only, and a file whose definitions call anything else, or that brings triggers
// on these tables, is refused.
void checkCommentFileSchema(QSqlDatabase& db)
{
    QSqlQuery q(db);
    QStringList names;
    for (const QString& name : CommentFileTableNames())
        names << u'\'' + name.toLower() + u'\'';
    const QString ours = names.join(u',');
    SqlExec(q, QStringLiteral("select type, name, tbl_name, sql from sqlite_master where sql is not null and "
                              "(lower(tbl_name) in (%1) or lower(name) in (%1)) order by type <> 'table', rowid")
                   .arg(ours));
    sqlite3* scratch = nullptr;
    if (sqlite3_open_v2(":memory:", &scratch, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(scratch);
        throw ZorlinError(QStringLiteral("无法检查注释文件的表定义: 内存不足"));
    }
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(scratch, sqlite3_close);
    QString denied;
    sqlite3_set_authorizer(scratch, schemaAuthorizer, &denied);
    while (SqlNext(q)) {
        const QString type = q.value(0).toString();
        const QString object = QStringLiteral("%1 %2").arg(type, q.value(1).toString());
        if (type == u"trigger")
            refuseSchema(object, QStringLiteral("是 %1 表上的触发器").arg(q.value(2).toString()));
        // A view or an index under a table's name would stand where the program writes that table.
        if (type != u"table" && CommentFileTableNames().contains(q.value(1).toString(), Qt::CaseInsensitive))
            refuseSchema(object, QStringLiteral("占用了本程序的表名"));
        if (type != u"table" && type != u"index")
            continue;
        const QByteArray sql = q.value(3).toString().toUtf8();
        char* error = nullptr;
        if (sqlite3_exec(scratch, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString text = QString::fromUtf8(error ? error : "");
            sqlite3_free(error);
            if (!denied.isEmpty())
                refuseSchema(object, QStringLiteral("调用了函数 %1()").arg(denied));
            refuseSchema(object, QStringLiteral("无法检查: %1").arg(text));
        }
    }
}
} // namespace

bool CommentFileWritable(const QString& path)
{
    const QFileInfo file(path);
    // The mode bits, not WriteUser: that one asks the system, which lets an administrator write anything.
    constexpr QFile::Permissions kAnyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return file.isWritable() && (file.permissions() & kAnyWrite) && QFileInfo(file.absolutePath()).isWritable();
}

bool OpenCommentFileConnection(const QString& connectionName, const QString& path, bool readOnly)
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                             : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (db.isOpen())
        db.close();
    db.setDatabaseName(path);
    // A worker may hold the write lock for one table's transaction; wait for it instead of failing.
    db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY")
                                  : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open())
        return false;
    if (sqlite3* handle = CommentFileHandle(db)) {
        // The file comes from disk and may have been crafted: no schema tricks, no writable
        // shadow tables or raw page writes through SQL, nothing run that the program does not.
        sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_set_authorizer(handle, commentFileAuthorizer, nullptr);
    }
    return true;
}

QStringList ListCommentFileTables(QSqlDatabase& db)
{
    QSqlQuery q(db);
    SqlExec(q, QStringLiteral("select name from sqlite_master where type='table'"));
    QStringList names;
    while (SqlNext(q))
        names << q.value(0).toString();
    q.finish();
    checkCommentFileSchema(db);
    return names;
}
