#pragma once
// The synchronisation's reading of a MySQL server: its own connection (opened, cut off by a
// breaker, closed), created, used and destroyed on one thread, and the statements of the table
// list and the columns. The connection test uses it too.
#include "text/ZorlinError.h"
#include "sync/ConnectConfig.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// One row of the server's table list: tables, sequences and views (TABLE_TYPE "VIEW").
struct TMySqlTableRow {
    QString TABLE_NAME;
    QString TABLE_COMMENT;
    QString TABLE_TYPE;
    QString ENGINE;
    QString TABLE_COLLATION;
    bool IsView() const { return TABLE_TYPE == QLatin1String("VIEW"); }
};

// One row of the server's column list of a table, as the column statement names its columns.
// DefValue keeps SQL NULL apart from text: the caller decides how to read it.
struct TMySqlFieldRow {
    qint64 FieldOrderNum = 0;
    QString FieldName;
    QString IsIdent;
    QString IsPK;
    QString FieldType;
    QString WriteNull;
    QVariant DefValue;
    QString FieldComment;
    QString DATA_TYPE;
    // Read with the whole schema's columns only.
    QString GenerationExpression;
    QString Charset;
    QString Collation;
};

class TServerBreaker;

class TServerReader {
public:
    TServerReader();
    ~TServerReader();
    TServerReader(const TServerReader&) = delete;
    TServerReader& operator=(const TServerReader&) = delete;

    // How long a read from the server may wait for its next bytes. The synchronisation's
    // information_schema queries of a large schema take the server a while before the first row;
    // a connection test reads only a few bytes (see TDBConnectConfig::ConnectTimeout).
    static constexpr int kQueryReadTimeout = 120;

    // Opens the MySQL connection with the values of `config` (port 0 → 3306, empty host → local
    // host), its connect time-out, the given read time-out and Unicode text. Every failure
    // gives false; nothing is shown and the error text is kept only for callers that want to log it.
    bool ConnectMySQL(const TDBConnectConfig& config, int readTimeoutSeconds = kQueryReadTimeout);
    // Registers the MySQL connection with `breaker` (which must outlive this module), so that a
    // cancellation can cut off a call waiting on the server.
    void SetBreaker(TServerBreaker* breaker) { m_breaker = breaker; }
    QSqlDatabase db() const;
    QString LastMySqlError() const { return m_lastError; }

    // The server's version string ("10.11.6-MariaDB-…", "8.0.36"), read when connecting. Throws
    // ZorlinError when not connected.
    QString ServerVersion();
    // The tables and views, in the server's order. Throws ZorlinError with the server's text.
    QList<TMySqlTableRow> OpenTableList(const QString& dbName);
    // The columns of every table of the schema with one query, by table name, each table's in the
    // server's order. Texts that repeat (types, key marks, names common to many tables) are held
    // once, so a large schema stays small in memory.
    QHash<QString, QList<TMySqlFieldRow>> OpenSchemaFieldLists(const QString& dbName);

private:
    void closeMySql();

    TServerBreaker* m_breaker = nullptr;
    QString m_mysqlConn;
    QString m_lastError;
    QString m_serverVersion;
};
