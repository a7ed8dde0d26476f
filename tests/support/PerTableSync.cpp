/*
 * Copies a server database's tables and columns into a comment file the way the table-by-table
 * synchronisation did. A TServerReader connects to the server, and the file's DbInfo row is
 * updated or inserted. Each non-view table then gets its own transaction: the table remark is
 * saved, information_schema.columns is queried for it, and each column is mapped to a TFieldInfo
 * and then updated or inserted by a lookup in FieldInfo. Errors are reported through QTest macros
 * rather than return values.
 */
#include "support/PerTableSync.h"

#include "store/CommentFileDb.h"
#include "store/FileLimits.h"
#include "store/Records.h"
#include "sync/SchemaSync.h"
#include "sync/ServerReader.h"
#include "text/Text.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <optional>

namespace {
// The file's texts are never NULL: an empty one is ''.
QString whole(const QString& s) { return s.isNull() ? QString::fromLatin1("", 0) : s; }
QString cut(const QString& s, int maxBytes) { return whole(TruncateToBytes(s, maxBytes)); }

// QFAIL records the failure and returns from this helper only, so the calling code goes on.
void exec(QSqlQuery& q, const QString& sql, const QVariantList& values = {})
{
    if (!q.prepare(sql))
        QFAIL(qPrintable(q.lastError().text()));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        QFAIL(qPrintable(q.lastError().text()));
}

// The first row's integer, if there is a row.
std::optional<qint64> first(QSqlDatabase db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db);
    exec(q, sql, values);
    std::optional<qint64> v;
    if (q.next())
        v = q.value(0).toLongLong();
    return v;
}

void saveTable(QSqlDatabase db, const QString& name, const QString& comment)
{
    // A remark is the server's to replace only while it is empty or an older version's cut of the
    // comment.
    const QString oldCut = cut(comment, FileLimit::OldComment);
    QSqlQuery q(db);
    // The remark is overwritten only when the file holds NULL, '', or oldCut. For example, if an
    // earlier version stored the comment cut to FileLimit::OldComment bytes, the full comment
    // replaces that cut. A remark the user edited matches none of these and stays.
    if (const auto id = first(db, QStringLiteral("select TableID from TableInfo where TableName=?"), {name})) {
        exec(q, QStringLiteral("update TableInfo set TableComment=? where TableID=? and TableName=? and "
                               "coalesce(TableComment, '') in ('', ?)"),
             {comment, *id, name, oldCut});
        // No updated row can mean either that the user's remark was kept or that the row is gone.
        // The second lookup tells these apart, and only a missing row falls through to the insert.
        if (q.numRowsAffected() > 0 || first(db, QStringLiteral("select 1 from TableInfo where TableID=? and TableName=?"), {*id, name}))
            return;
    }
    exec(q, QStringLiteral("insert into TableInfo (TableName, TableComment) values (?, ?)"), {name, comment});
}

void saveField(QSqlDatabase db, const TFieldInfo& f)
{
    // The order of these values must match both the SET list of the update and the first eight
    // columns of the insert, which bind them positionally.
    const QVariantList values{f.FieldOrderNum, whole(f.FieldType), cut(f.FieldSize, FileLimit::FieldSize),
                              cut(f.IsPK, FileLimit::Mark), cut(f.IsIdent, FileLimit::Mark), cut(f.WriteNull, FileLimit::Mark),
                              cut(f.DefValue, FileLimit::Default), whole(f.DATA_TYPE)};
    QSqlQuery q(db);
    // When several rows share the name, "order by rowid" picks the earliest one to update.
    // FieldComment is left out of the update.
    if (const auto id = first(db, QStringLiteral("select FieldID from FieldInfo where TableName=? and FieldName=? order by rowid"),
                              {f.TableName, f.FieldName})) {
        // The column remark stays the user's.
        exec(q, QStringLiteral("update FieldInfo set FieldOrderNum=?, FieldType=?, FieldSize=?, IsPK=?, IsIdent=?, WriteNull=?, "
                               "DefValue=?, DATA_TYPE=? where FieldID=? and TableName=? and FieldName=?"),
             values + QVariantList{*id, f.TableName, f.FieldName});
        return;
    }
    exec(q, QStringLiteral("insert into FieldInfo (FieldOrderNum, FieldType, FieldSize, IsPK, IsIdent, WriteNull, DefValue, "
                           "DATA_TYPE, TableName, FieldName, FieldComment) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         values + QVariantList{f.TableName, f.FieldName, whole(f.FieldComment)});
}

void writeTables(const TDBConnectConfig& config, QSqlDatabase file)
{
    TServerReader server;
    QVERIFY2(server.ConnectMySQL(config), qPrintable(server.LastMySqlError()));
    const bool expressions = DefaultsAreExpressions(server.ServerVersion());
    QSqlQuery q(file);
    // DbInfo is kept to one row. The first existing row has its FormDB replaced; otherwise a row
    // is inserted with an empty DBComment.
    if (first(file, QStringLiteral("select count(*) from DbInfo"), {}).value_or(0) > 0)
        exec(q, QStringLiteral("update DbInfo set FormDB=? where rowid=(select rowid from DbInfo limit 1)"),
             {cut(config.DBName, FileLimit::DbName)});
    else
        exec(q, QStringLiteral("insert into DbInfo (FormDB, DBComment) values (?, '')"), {cut(config.DBName, FileLimit::DbName)});
    for (const TMySqlTableRow& row : server.OpenTableList(config.DBName)) {
        if (row.IsView())
            continue;
        // If a QVERIFY fails, it returns from writeTables, and the remaining tables are not
        // written.
        QVERIFY(file.transaction());
        saveTable(file, whole(row.TABLE_NAME), whole(row.TABLE_COMMENT));
        QSqlQuery columns(server.db());
        exec(columns,
             QStringLiteral("select ORDINAL_POSITION, COLUMN_NAME, EXTRA, COLUMN_KEY, COLUMN_TYPE, IS_NULLABLE, COLUMN_DEFAULT, "
                            "COLUMN_COMMENT, DATA_TYPE from information_schema.columns where table_schema=? and table_name=?"),
             {config.DBName, row.TABLE_NAME});
        while (columns.next()) {
            TFieldInfo f;
            f.TableName = whole(row.TABLE_NAME);
            f.FieldOrderNum = columns.value(0).toLongLong();
            f.FieldName = whole(columns.value(1).toString());
            // The marks come from exact matches. EXTRA must be exactly "auto_increment",
            // COLUMN_KEY "PRI" and IS_NULLABLE "YES", so a COLUMN_KEY of "UNI" leaves IsPK empty.
            f.IsIdent = columns.value(2).toString() == u"auto_increment" ? QStringLiteral("√") : QString();
            f.IsPK = columns.value(3).toString() == u"PRI" ? QStringLiteral("√") : QString();
            f.FieldType = columns.value(4).toString();
            f.WriteNull = columns.value(5).toString() == u"YES" ? QStringLiteral("null") : QStringLiteral("not null");
            f.DefValue = ColumnDefaultText(columns.value(6), expressions);
            f.FieldComment = columns.value(7).toString();
            f.DATA_TYPE = columns.value(8).toString();
            saveField(file, f);
        }
        QVERIFY(file.commit());
    }
}
} // namespace

void PerTableSync(const TDBConnectConfig& config, const QString& file)
{
    const QString conn = NewConnectionName("per_table_sync");
    {
        QVERIFY(OpenCommentFileConnection(conn, file));
        // The second argument, false, fetches the connection that OpenCommentFileConnection set up
        // without opening it again.
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        writeTables(config, db);
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}
