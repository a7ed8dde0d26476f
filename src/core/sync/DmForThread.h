#pragma once
// A worker's own data module: created, used and destroyed on the worker's thread, never shared.
// Its MySQL connection serves the connection test and the synchronisation; its comment-file
// connection and statements serve the synchronisation only.
#include "text/ZorlinError.h"
#include "store/Records.h"
#include "sync/ConnectConfig.h"
#include "store/SqlKit.h"
#include "sync/NameIndex.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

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

// A FieldInfo row as the file holds it, with the values a synchronisation writes. A value the
// file holds as NULL is a null text; an order number that is no integer is absent.
struct TFileColumn {
    qint64 id = 0;
    QString name;
    std::optional<qint64> order;
    QString type, size, pk, ident, writeNull, def, dataType;
};
// The FieldInfo rows of a file by table name as FieldInfo stores it, each table's in the file's
// order (a repeated name counts at its first row).
using TFileColumns = QHash<QString, QList<TFileColumn>>;

// The names an older version stored cut to 50 bytes in FieldInfo, with the whole server names they
// stand for.
struct TNameHeal {
    QHash<QString, QString> tables;                   // stored table name → whole name
    QHash<QString, QHash<QString, QString>> columns;  // whole table name → (stored column name → whole name)
    bool IsEmpty() const { return tables.isEmpty() && columns.isEmpty(); }
};

class TRawStatement;
class TServerBreaker;

class TDmForThread {
public:
    TDmForThread();
    // Closes both connections. A comment-file transaction still open is rolled back: a table whose
    // columns did not all arrive is never half committed.
    ~TDmForThread();
    TDmForThread(const TDmForThread&) = delete;
    TDmForThread& operator=(const TDmForThread&) = delete;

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
    // The tables and views, and the columns of one table, in the server's order. Throws
    // ZorlinError with the server's text.
    QList<TMySqlTableRow> OpenTableList(const QString& dbName);
    QList<TMySqlFieldRow> OpenFieldList(const QString& dbName, const QString& tableName);
    // The columns of every table of the schema with one query, by table name, each table's in the
    // server's order. Texts that repeat (types, key marks, names common to many tables) are held
    // once, so a large schema stays small in memory.
    QHash<QString, QList<TMySqlFieldRow>> OpenSchemaFieldLists(const QString& dbName);

    // Opens an existing comment file with the same settings as the window's store. A missing file
    // is not created: false, like every other failure to open (the error text is kept).
    bool ConnectCommentFile(const QString& path);
    QString LastCommentFileError() const { return m_lastFileError; }
    // The comment file's connection, for the change log written beside the rows.
    QSqlDatabase CommentDb() const { return commentDb(); }
    // True when DbInfo, TableInfo and FieldInfo are all there (letter case ignored). Throws
    // ZorlinError when the file cannot be read as a database.
    bool CheckCommentTables();

    // The merges of one row each; texts are cut to the file's limits here. Throw ZorlinError.
    void SaveDbInfo(const TDbInfo& info);
    // A new table takes the server's comment as its remark; a known one takes it only while its
    // remark still is `lastServerComment`, what the server said at the run before (none known: only
    // while the remark is empty), so a remark the user wrote is never overwritten.
    void SaveTableInfo(const TTableInfo& info, const std::optional<QString>& lastServerComment = std::nullopt);
    void SaveFieldInfo(const TFieldInfo& info);

    // Reads the TableInfo and FieldInfo rows the file already has, once, so that the merges look
    // rows up in memory: FieldInfo has no index, and a lookup in the file per table would read all
    // of FieldInfo once per table. The merges keep it up to date, and leave a row alone when it
    // already holds what they would write, as long as no other writer changed the file since it
    // was read. Throws ZorlinError.
    void LoadCommentIndex();
    // The FieldInfo rows as loaded and written since; empty before LoadCommentIndex().
    const TFileColumns& FileColumns() const { return m_fileColumns; }
    // After LoadCommentIndex(): a table or column name that an older version stored cut, and that
    // is the cut of exactly one of the server's names (and no server name itself), is given that
    // whole name in the index and, with `write`, in the file. `columns` are the server's columns by
    // table. Returns what was renamed. Throws ZorlinError.
    TNameHeal HealCutNames(const QList<TMySqlTableRow>& tables, const QHash<QString, QList<TMySqlFieldRow>>& columns,
                           bool write);

    // Writes go into transactions that take the write lock at once; inside one, each table's
    // writes can be undone on their own. Throw ZorlinError.
    void BeginCommentTransaction();
    void CommitCommentTransaction();
    void RollbackCommentTransaction();
    bool InCommentTransaction() const { return m_transaction.has_value(); }
    void BeginTableWrites();
    void EndTableWrites();
    void UndoTableWrites();

private:
    struct Statements;
    QSqlDatabase commentDb() const;
    Statements& statements();
    void closeCommentFile();
    // FieldID of the first FieldInfo row of (table, field), names as stored; read per table.
    std::optional<qint64> fieldId(const QString& table, const QString& field);
    void forgetTableFields();
    // The values a merge writes for `info`, cut to the file's limits.
    static TFileColumn writtenColumn(const TFieldInfo& info);
    // Binds and runs the insert (no `id`, with the remark `comment`) or the update of FieldInfo row
    // `id`, which keeps its remark.
    void writeField(TRawStatement& w, const TFileColumn& c, std::optional<qint64> id, const QString& table,
                    const QString& comment);
    qint64 dataVersion();

    void closeMySql();

    TServerBreaker* m_breaker = nullptr;
    QString m_mysqlConn;
    QString m_lastError;
    QString m_serverVersion;
    QString m_fileConn;
    QString m_lastFileError;
    std::optional<TSqlTransaction> m_transaction;
    std::unique_ptr<Statements> m_stmts;
    // With the index loaded: the first TableInfo row of each stored name (its id and comment),
    // and the FieldInfo rows of each stored table name.
    struct FileTable {
        qint64 id = 0;
        QString comment;
    };
    bool m_indexLoaded = false;
    // False once another writer committed to the file during the run: rows may then have gone or
    // changed behind the index's back, so every row is written again as it would be without it.
    bool m_indexTrusted = false;
    qint64 m_dataVersion = -1;
    QHash<QString, FileTable> m_fileTables;
    TFileColumns m_fileColumns;
    // The table the merges are at, with a name index of its columns when it has many.
    QString m_columnsName;
    QList<TFileColumn>* m_columns = nullptr;
    std::optional<TNameIndex<TFileColumn>> m_columnIndex;
    QList<TFileColumn>& indexedColumns(const QString& table);
    QHash<QString, qint64> m_tableFieldIds;
    QString m_tableFieldsName;
    bool m_tableFieldsLoaded = false;
};
