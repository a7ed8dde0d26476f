#pragma once
// The FieldInfo rows of one table, "select * from FieldInfo where TableName=:TableName order by
// FieldOrderNum", as an editable item model with a change cache: appended, edited and deleted rows
// are held until ApplyUpdates writes each change exactly once.
#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QList>
#include <QStringList>
#include <QVariant>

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

class TFieldQuery : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TFieldQuery(QObject* parent = nullptr);

    void SetConnectionName(const QString& name) { m_conn = name; }

    // Closes, binds TableName and reads the rows; the statement is finished before returning.
    void Open(const QString& tableName);
    // Drops the rows and every unsaved change.
    void Close();
    bool Active() const { return m_active; }
    QString TableName() const { return m_table; }
    // The table's name as FieldInfo stores it (see FieldInfoTableName).
    QString StoredTableName() const { return m_storedTable; }
    QString ConnectionName() const { return m_conn; }

    int RecordCount() const { return int(m_rows.size()); }
    int FieldIndex(const QString& column) const;  // case-insensitive; -1 when missing
    QStringList FieldNames() const { return m_fields; }
    QVariant Value(int row, const QString& column) const;
    void SetValue(int row, const QString& column, const QVariant& value);

    // Appends a row whose TableName is the open table's stored name; other columns NULL.
    int Append();
    // Removes a row; a row read from the file is deleted from it by the next ApplyUpdates.
    void Delete(int row);
    bool HasPendingChanges() const;
    // Writes the cached changes in one transaction. On failure nothing is written, the cache is
    // kept as it was and ZorlinError carries SQLite's text.
    void ApplyUpdates();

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
        QVariant oldFieldId;
        State state = State::Unchanged;
    };

    QString m_conn;
    QString m_table;
    QString m_storedTable;
    bool m_active = false;
    QStringList m_fields;
    QList<Row> m_rows;
    QList<QVariant> m_deleted;  // FieldIDs as read of rows removed since the last apply
};
