#pragma once
// The synchronisation's writing of a comment file: its own connection, created, used and destroyed
// on one thread, the merges of the rows of DbInfo, TableInfo and FieldInfo, the index of the file's
// rows that lets a re-run leave unchanged rows alone, and the healing of names older versions cut.
#include "text/ZorlinError.h"
#include "store/Records.h"
#include "store/SqlKit.h"
#include "sync/NameIndex.h"
#include "sync/ServerReader.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <optional>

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

class TCommentFileWriter {
public:
    TCommentFileWriter();
    // Closes the connection. A transaction still open is rolled back: a table whose columns did
    // not all arrive is never half committed.
    ~TCommentFileWriter();
    TCommentFileWriter(const TCommentFileWriter&) = delete;
    TCommentFileWriter& operator=(const TCommentFileWriter&) = delete;

    // Opens an existing comment file with the same settings as the window's store. A missing file
    // is not created: false, like every other failure to open (the error text is kept).
    bool ConnectCommentFile(const QString& path);
    QString LastCommentFileError() const { return m_lastFileError; }
    // The comment file's connection, for the change log written beside the rows.
    QSqlDatabase CommentDb() const;
    // True when DbInfo, TableInfo and FieldInfo are all there (letter case ignored). Throws
    // ZorlinError when the file cannot be read as a database.
    bool CheckCommentTables();

    // Reads the TableInfo and FieldInfo rows the file already has, once, so that the merges look
    // rows up in memory: FieldInfo has no index, and a lookup in the file per table would read all
    // of FieldInfo once per table. The merges keep it up to date, and leave a row alone when it
    // already holds what they would write, as long as no other writer changed the file since it
    // was read. Needed before the first merge of a table or column. Throws ZorlinError.
    void LoadCommentIndex();
    // The FieldInfo rows as loaded and written since; empty before LoadCommentIndex().
    const TFileColumns& FileColumns() const { return m_fileColumns; }
    // After LoadCommentIndex(): a table or column name that an older version stored cut, and that
    // is the cut of exactly one of the server's names (and no server name itself), is given that
    // whole name in the index and, with `write`, in the file. `columns` are the server's columns by
    // table. Returns what was renamed. Throws ZorlinError.
    TNameHeal HealCutNames(const QList<TMySqlTableRow>& tables, const QHash<QString, QList<TMySqlFieldRow>>& columns,
                           bool write);

    // The merges of one row each; texts are cut to the file's limits here. Throw ZorlinError.
    void SaveDbInfo(const TDbInfo& info);
    // A new table takes the server's comment as its remark; a known one takes it only while its
    // remark still is `lastServerComment`, what the server said at the run before (none known: only
    // while the remark is empty), so a remark the user wrote is never overwritten.
    void SaveTableInfo(const TTableInfo& info, const std::optional<QString>& lastServerComment = std::nullopt);
    void SaveFieldInfo(const TFieldInfo& info);

    // Writes go into transactions that take the write lock at once; inside one, each table's
    // writes are a savepoint scope of their own (TSqlSavepoint on TableWrites()), undone through
    // UndoTableWrites. Throw ZorlinError.
    void BeginCommentTransaction();
    void CommitCommentTransaction();
    void RollbackCommentTransaction();
    bool InCommentTransaction() const { return m_transaction.has_value(); }
    TSqlSavepoints& TableWrites();
    void UndoTableWrites(TSqlSavepoint& table);

private:
    struct Statements;
    Statements& statements();
    void closeCommentFile();
    // The values a merge writes for `info`, cut to the file's limits.
    static TFileColumn writtenColumn(const TFieldInfo& info);
    // Binds and runs the insert (no `id`, with the remark `comment`) or the update of FieldInfo row
    // `id`, which keeps its remark.
    void writeField(TRawStatement& w, const TFileColumn& c, std::optional<qint64> id, const QString& table,
                    const QString& comment);
    qint64 dataVersion();
    void requireIndex() const;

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
    // False once another writer committed to the file during the run, or a table's writes were
    // undone: rows may then have gone or changed behind the index's back, so every row is written
    // again as it would be without it.
    bool m_indexTrusted = false;
    qint64 m_dataVersion = -1;
    QHash<QString, FileTable> m_fileTables;
    TFileColumns m_fileColumns;
    // The table the merges are at, with a name index of its columns when it has many.
    QString m_columnsName;
    QList<TFileColumn>* m_columns = nullptr;
    std::optional<TNameIndex<TFileColumn>> m_columnIndex;
    QList<TFileColumn>& indexedColumns(const QString& table);
};
