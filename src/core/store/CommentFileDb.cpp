#include "store/CommentFileDb.h"

#include "store/SqlKit.h"

#include "text/ZorlinError.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <sqlite3.h>

const char* const kDbInfoCreateSql = " CREATE TABLE [DbInfo] (   [FormDB] CHAR(500),  [DBComment] CHAR(500)); ";
const char* const kTableInfoCreateSql =
    " CREATE TABLE [TableInfo] (  [TableID] INTEGER PRIMARY KEY, [TableName] CHAR(50), [TableOrderNum] INTEGER, "
    "[TableComment] CHAR(500));";
const char* const kFieldInfoCreateSql =
    "CREATE TABLE [FieldInfo] (   [FieldID] INTEGER PRIMARY KEY,  [TableName] CHAR(50),  [FieldOrderNum] INTEGER, "
    "[FieldName] CHAR(50), [FieldType] CHAR(50), [FieldSize] CHAR(50), [IsPK] CHAR(10), [IsIdent] CHAR(10),  "
    "[WriteNull] CHAR(10),[DefValue] CHAR(80), [FieldComment] CHAR(500),[DATA_TYPE] CHAR(50) );";

QString NewConnectionName(const char* prefix)
{
    static QAtomicInt counter;
    return QStringLiteral("%1_%2").arg(QLatin1String(prefix)).arg(counter.fetchAndAddRelaxed(1));
}

bool OpenCommentFileConnection(const QString& connectionName, const QString& path)
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                             : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (db.isOpen())
        db.close();
    db.setDatabaseName(path);
    // A worker may hold the write lock for one table's transaction; wait for it instead of failing.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open())
        return false;
    const QVariant hv = db.driver()->handle();
    sqlite3* handle = hv.isValid() && qstrcmp(hv.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(hv.constData()) : nullptr;
    if (handle) {
        // The file comes from disk and may have been crafted: no schema tricks, no writable
        // shadow tables or raw page writes through SQL.
        sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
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
    return names;
}
