/*
 * Implements the throwing SQL helpers, the transaction guard and the savepoint scopes. Every
 * failure goes through ThrowSqlError, which passes the error text, the native code and
 * SqlErrorReason to ZorlinError. A TSqlSavepoint runs the statements prepared in its
 * TSqlSavepoints, so those must outlive every scope that uses them.
 */
#include "store/SqlKit.h"

#include <QSqlError>

void ThrowSqlError(const QSqlError& error)
{
    throw ZorlinError(error.text(), error.nativeErrorCode(), SqlErrorReason(error));
}

QString SqlErrorReason(const QSqlError& error)
{
    // The database's own message is preferred; the driver's text is used only when the database
    // gave none.
    const QString own = error.databaseText().trimmed();
    return own.isEmpty() ? error.driverText().trimmed() : own;
}

void SqlPrepare(QSqlQuery& q, const QString& sql)
{
    // Forward-only is set before prepare, so the driver need not keep rows already read.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        ThrowSqlError(q.lastError());
}

void SqlExec(QSqlQuery& q)
{
    if (!q.exec())
        ThrowSqlError(q.lastError());
}

void SqlExec(QSqlQuery& q, const QString& sql, const TSqlParams& params)
{
    SqlPrepare(q, sql);
    for (const auto& [name, value] : params)
        q.bindValue(name, value);
    SqlExec(q);
}

bool SqlNext(QSqlQuery& q)
{
    // next() returns false both at the end and on a failed read; only the last error tells them
    // apart.
    if (q.next())
        return true;
    if (q.lastError().isValid())
        ThrowSqlError(q.lastError());
    return false;
}

TSqlTransaction::TSqlTransaction(QSqlDatabase db, TMode mode) : m_db(std::move(db))
{
    if (mode == TMode::Immediate) {
        // Qt's driver only knows a plain BEGIN, which is deferred.
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            ThrowSqlError(q.lastError());
    } else if (!m_db.transaction()) {
        ThrowSqlError(m_db.lastError());
    }
    // Set only once BEGIN has succeeded, so the destructor never rolls back a transaction this
    // object did not open.
    m_active = true;
}

TSqlTransaction::~TSqlTransaction()
{
    if (m_active)
        m_db.rollback();
}

void TSqlTransaction::Commit()
{
    if (!m_db.commit())
        ThrowSqlError(m_db.lastError());
    // Cleared only after a successful commit, so after a failed one the destructor still rolls
    // back.
    m_active = false;
}

void TSqlTransaction::Rollback()
{
    // Cleared before the rollback runs, so the destructor does not try a failed rollback again.
    m_active = false;
    if (!m_db.rollback())
        ThrowSqlError(m_db.lastError());
}

TSqlSavepoints::TSqlSavepoints(const QSqlDatabase& db, const QByteArray& name)
    : m_begin(db, ("SAVEPOINT " + name).constData()), m_release(db, ("RELEASE " + name).constData()),
      m_rollbackTo(db, ("ROLLBACK TO " + name).constData())
{
}

TSqlSavepoint::TSqlSavepoint(TSqlSavepoints& statements) : m_statements(statements) { m_statements.m_begin.Exec(); }

TSqlSavepoint::~TSqlSavepoint()
{
    if (!m_open)
        return;
    // Undo may throw, and an exception leaving a destructor during unwinding ends the program, so
    // every failure is caught here.
    try {
        Undo();
    } catch (...) {
        // The transaction around it has ended already, and the writes with it.
    }
}

void TSqlSavepoint::Release()
{
    m_open = false;
    m_statements.m_release.Exec();
}

void TSqlSavepoint::Undo()
{
    // In SQLite, ROLLBACK TO leaves the savepoint open, so RELEASE follows to remove it; the flag
    // is cleared first so the destructor does not repeat a failed undo.
    m_open = false;
    m_statements.m_rollbackTo.Exec();
    m_statements.m_release.Exec();
}
