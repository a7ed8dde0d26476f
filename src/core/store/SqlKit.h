#pragma once
// The one way the program runs SQL: helpers that throw ZorlinError with the database's own text
// and native code, and a transaction that rolls back unless committed.
#include "store/RawStatement.h"
#include "text/ZorlinError.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>

class QSqlError;

using TSqlParams = QList<std::pair<QString, QVariant>>;

[[noreturn]] void ThrowSqlError(const QSqlError& error);
// The database's own text of `error` (its driver's text when the database gave none).
QString SqlErrorReason(const QSqlError& error);

// Prepares `sql` on `q` (forward only). Throws on failure.
void SqlPrepare(QSqlQuery& q, const QString& sql);
// Runs the prepared statement of `q`. Throws on failure.
void SqlExec(QSqlQuery& q);
// Prepares `sql`, binds `params` by name and runs it. Throws on failure.
void SqlExec(QSqlQuery& q, const QString& sql, const TSqlParams& params = {});
// Moves to the next row; false at the end. Throws when reading the row failed rather than ended.
bool SqlNext(QSqlQuery& q);

// Runs `sql`, whose ":DbName" takes `dbName` and whose "%1" takes a list of table names, for
// `tables` a few hundred names at a time (each statement stays well under a server's packet size,
// and the server opens only the tables named), calling `each` on every row. Throws on failure.
template <typename Each>
void SqlExecForTables(QSqlDatabase db, const QString& sql, const QString& dbName, const QStringList& tables, Each each)
{
    constexpr qsizetype kTablesPerQuery = 500;
    for (qsizetype from = 0; from < tables.size(); from += kTablesPerQuery) {
        const QStringList slice = tables.mid(from, kTablesPerQuery);
        QStringList marks;
        TSqlParams params{{QStringLiteral(":DbName"), dbName}};
        for (qsizetype i = 0; i < slice.size(); ++i) {
            marks << QStringLiteral(":T%1").arg(i);
            params.append({marks.constLast(), slice.at(i)});
        }
        QSqlQuery q(db);
        SqlExec(q, sql.arg(marks.join(QStringLiteral(", "))), params);
        while (SqlNext(q))
            each(q);
    }
}

// A transaction on one connection. The destructor rolls back unless Commit() succeeded, and never
// throws: a failed rollback there is ignored, as SQLite has then already ended the transaction.
class TSqlTransaction {
public:
    enum class TMode {
        Deferred,  // takes the write lock at the first write
        Immediate  // takes the write lock at once, so the busy timeout applies to it
    };
    explicit TSqlTransaction(QSqlDatabase db, TMode mode = TMode::Deferred);
    ~TSqlTransaction();
    TSqlTransaction(const TSqlTransaction&) = delete;
    TSqlTransaction& operator=(const TSqlTransaction&) = delete;

    void Commit();
    // Ends the transaction now, without committing. Throws when the rollback fails.
    void Rollback();
    bool IsActive() const { return m_active; }

private:
    QSqlDatabase m_db;
    bool m_active = false;
};

// The statements of a named savepoint on one comment-file connection, prepared once for the many
// scopes that use them (a synchronisation sets one per table).
class TSqlSavepoints {
public:
    TSqlSavepoints(const QSqlDatabase& db, const QByteArray& name);

private:
    friend class TSqlSavepoint;
    TRawStatement m_begin, m_release, m_rollbackTo;
};

// Writes inside a transaction that can be undone on their own: the savepoint is set when the scope
// begins; Release() keeps the writes, Undo() takes them back, and a scope left with neither (an
// error on the way) takes them back too, never throwing there.
class TSqlSavepoint {
public:
    explicit TSqlSavepoint(TSqlSavepoints& statements);
    ~TSqlSavepoint();
    TSqlSavepoint(const TSqlSavepoint&) = delete;
    TSqlSavepoint& operator=(const TSqlSavepoint&) = delete;

    // Both throw ZorlinError; either ends the scope's savepoint.
    void Release();
    void Undo();

private:
    TSqlSavepoints& m_statements;
    bool m_open = true;
};
