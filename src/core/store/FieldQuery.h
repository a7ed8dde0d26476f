#pragma once
// The FieldInfo rows of one table, "select * from FieldInfo where TableName=:TableName order by
// FieldOrderNum", as an editable item model with a change cache: appended, edited and deleted rows
// are held until ApplyUpdates writes each change exactly once.
#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QList>
#include <QStringList>
#include <QVariant>

// A cell the user changed whose stored value changed too since the rows were read (another
// window, a synchronisation or zorlin-cli wrote it), or a changed row that is gone from the file, or
// a row the user deleted that someone else changed meanwhile. Nothing is written while one is open.
struct TFieldConflict {
    QVariant fieldId;    // FieldID as read
    QString fieldName;   // the column's name as the grid shows it
    QString column;      // the FieldInfo column; empty for a conflict of the whole row
    QVariant mine;       // the user's value (a deleted row: null)
    QVariant theirs;     // the stored value now (a row gone from the file: null)
    bool rowGone = false;      // the user's changed row no longer exists in the file
    bool deletedByMe = false;  // the user deleted the row; someone changed it meanwhile
};

enum class TConflictChoice {
    KeepMine,   // the user's value is written over the stored one
    TakeTheirs  // the stored value replaces the user's in the cache
};

// FieldInfo.TableName holds a table's name whole. Files of older versions hold a name over 50
// bytes cut to 50 there, until the next synchronisation heals it; meanwhile the table's columns
// are found under the cut name when none are stored under the whole one.
QString FieldInfoOldTableName(const QString& tableName);
// The name under which the file open on `db` stores the columns of `tableName`.
QString FieldInfoTableName(const QSqlDatabase& db, const QString& tableName);
// The same for readers that hold the stored names already (anything with contains()).
template <typename StoredNames>
QString FieldInfoTableName(const QString& tableName, const StoredNames& stored)
{
    if (stored.contains(tableName))
        return tableName;
    const QString old = FieldInfoOldTableName(tableName);
    return old != tableName && stored.contains(old) ? old : tableName;
}

// Where the rows come from: a table's columns (FieldInfo), or a view's (ViewFieldInfo), whose
// structure follows the server alone: of a view's column only the remark is the user's to edit,
// and no row is added or deleted.
enum class TFieldSource { Table, View };

class TFieldQuery : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TFieldQuery(QObject* parent = nullptr);

    void SetConnectionName(const QString& name) { m_conn = name; }

    // Closes, binds TableName and reads the rows; the statement is finished before returning.
    void Open(const QString& tableName, TFieldSource source = TFieldSource::Table);
    // Drops the rows and every unsaved change.
    void Close();
    bool Active() const { return m_active; }
    QString TableName() const { return m_table; }
    // The table's name as FieldInfo stores it (see FieldInfoTableName).
    QString StoredTableName() const { return m_storedTable; }
    QString ConnectionName() const { return m_conn; }
    bool IsView() const { return m_source == TFieldSource::View; }

    int RecordCount() const { return int(m_rows.size()); }
    int FieldIndex(const QString& column) const;  // case-insensitive; -1 when missing
    QStringList FieldNames() const { return m_fields; }
    QVariant Value(int row, const QString& column) const;
    void SetValue(int row, const QString& column, const QVariant& value);

    // Appends a row whose TableName is the open table's stored name; other columns NULL. -1 and
    // nothing appended for a view.
    int Append();
    // Removes a row; a row read from the file is deleted from it by the next ApplyUpdates. Nothing
    // for a view.
    void Delete(int row);
    bool HasPendingChanges() const;
    // Writes the cached changes in one transaction: of a changed row only the cells the user
    // changed, so that what others wrote into its other cells stays; written rows are read back,
    // showing those cells as stored. When a change meets a conflict (see TFieldConflict), nothing
    // is written and the conflicts are returned, to be settled with ResolveConflicts before the
    // next try. On failure nothing is written, the cache is kept as it was and ZorlinError carries
    // SQLite's text.
    [[nodiscard]] QList<TFieldConflict> ApplyUpdates();
    // Settles conflicts returned by ApplyUpdates, all the same way.
    void ResolveConflicts(const QList<TFieldConflict>& conflicts, TConflictChoice choice);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    enum class State { Unchanged, Inserted, Modified };
    struct Row {
        QVariantList values;
        QVariantList read;  // the values as read (or as last written); what a change is measured against
        QVariant oldFieldId;
        State state = State::Unchanged;
    };
    // The written columns whose value differs from what was read.
    QList<int> changedColumns(const Row& r) const;
    int rowOfId(const QVariant& fieldId) const;

    // The file's table the rows are read from and written to.
    QString sourceTable() const;

    QString m_conn;
    TFieldSource m_source = TFieldSource::Table;
    QString m_table;
    QString m_storedTable;
    bool m_active = false;
    QStringList m_fields;
    QList<Row> m_rows;
    QList<Row> m_deleted;  // rows read from the file and removed since the last apply
};
