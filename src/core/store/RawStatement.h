#pragma once
// A statement run on a comment-file connection's own SQLite handle, for the paths that handle a
// row per column of a schema: the driver's per-value conversions, and its bookkeeping for every
// bound value, cost more there than SQLite's own work. It runs inside whatever transaction the
// connection holds, under the connection's authorizer, like the driver's statements.
#include "text/ZorlinError.h"

#include <QByteArrayView>
#include <QString>

class QSqlDatabase;
class TStringPool;
struct sqlite3;
struct sqlite3_stmt;

class TRawStatement {
public:
    // Prepares `sql` (UTF-8) on the open comment-file connection `db`. Throws ZorlinError with
    // SQLite's text and extended code.
    TRawStatement(const QSqlDatabase& db, const char* sql);
    ~TRawStatement();
    TRawStatement(const TRawStatement&) = delete;
    TRawStatement& operator=(const TRawStatement&) = delete;

    // Parameters by 0-based position; a null text binds NULL, an empty one ''. Binding after rows
    // were read starts the statement over.
    void Bind(int index, const QString& text);
    void Bind(int index, qint64 value);
    // Runs a statement that returns no rows, and makes it ready for the next values.
    void Exec();
    // The next row; false at the end, when the statement is reset so it holds no lock.
    bool Next();
    // The column of that name (letter case aside), or -1.
    int Column(const char* name) const;
    // NULL, like a missing column (-1), reads as a null text or 0.
    QString Text(int column) const;
    // The same text held once in `pool`, and decoded only the first time it comes.
    QString Text(int column, TStringPool& pool) const;
    // The text's UTF-8 bytes as SQLite holds them, valid until the next row; empty for NULL.
    QByteArrayView Utf8(int column) const;
    qint64 Integer(int column) const;
    bool IsNull(int column) const;
    bool IsInteger(int column) const;
    bool IsText(int column) const;
    // Rows the last Exec() changed, and the rowid the last insert on the connection gave.
    qint64 Changes() const;
    qint64 LastInsertId() const;

private:
    [[noreturn]] void fail() const;
    void restart();
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_started = false;
};
