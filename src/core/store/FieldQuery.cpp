#include "store/FieldQuery.h"

#include "store/FileLimits.h"
#include "store/SqlKit.h"
#include "text/Text.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
const char* const kSelectSql = "select * from FieldInfo where TableName=:TableName order by FieldOrderNum";

// The grid offers IsIdent and DefValue for editing, so the cache writes them too: an edit the user
// saved must not be silently dropped.
const char* const kInsertSql =
    "INSERT INTO FieldInfo\r\n"
    "  (TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, IsIdent, WriteNull, DefValue, FieldComment)\r\n"
    "VALUES\r\n"
    "  (:TableName, :FieldOrderNum, :FieldName, :FieldType, :FieldSize, :IsPK, :IsIdent, :WriteNull, :DefValue, :FieldComment)";
const char* const kModifySql =
    "UPDATE FieldInfo\r\n"
    "SET\r\n"
    "  TableName = :TableName, FieldOrderNum = :FieldOrderNum, FieldName = :FieldName, FieldType = :FieldType, "
    "FieldSize = :FieldSize, IsPK = :IsPK, IsIdent = :IsIdent, WriteNull = :WriteNull, DefValue = :DefValue, "
    "FieldComment = :FieldComment\r\n"
    "WHERE\r\n"
    "  FieldID = :Old_FieldID";
const char* const kDeleteSql =
    "DELETE FROM FieldInfo\r\n"
    "WHERE\r\n"
    "  FieldID = :Old_FieldID";

const QStringList kWrittenColumns = {
    QStringLiteral("TableName"), QStringLiteral("FieldOrderNum"), QStringLiteral("FieldName"),
    QStringLiteral("FieldType"), QStringLiteral("FieldSize"),     QStringLiteral("IsPK"),
    QStringLiteral("IsIdent"),   QStringLiteral("WriteNull"),     QStringLiteral("DefValue"),
    QStringLiteral("FieldComment")};

} // namespace

QString FieldInfoOldTableName(const QString& tableName) { return TruncateToBytes(tableName, FileLimit::OldFieldInfoName); }

QString FieldInfoTableName(const QSqlDatabase& db, const QString& tableName)
{
    const QString old = FieldInfoOldTableName(tableName);
    if (old == tableName)
        return tableName;
    QSqlQuery q(db);
    SqlExec(q, QStringLiteral("select exists (select 1 from FieldInfo where TableName=:whole), "
                              "exists (select 1 from FieldInfo where TableName=:old)"),
            {{QStringLiteral(":whole"), tableName}, {QStringLiteral(":old"), old}});
    const bool whole = SqlNext(q) && q.value(0).toBool();
    const bool cut = q.value(1).toBool();
    q.finish();
    return !whole && cut ? old : tableName;
}

TFieldQuery::TFieldQuery(QObject* parent) : QAbstractTableModel(parent) {}

int TFieldQuery::FieldIndex(const QString& column) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TFieldQuery::Close()
{
    beginResetModel();
    m_active = false;
    m_table.clear();
    m_storedTable.clear();
    m_rows.clear();
    m_deleted.clear();
    endResetModel();
}

void TFieldQuery::Open(const QString& tableName)
{
    Close();
    const QSqlDatabase db = QSqlDatabase::database(m_conn, false);
    const QString stored = FieldInfoTableName(db, tableName);
    QSqlQuery q(db);
    SqlExec(q, QString::fromLatin1(kSelectSql), {{QStringLiteral(":TableName"), stored}});
    beginResetModel();
    const QSqlRecord rec = q.record();
    QStringList fields;
    for (int i = 0; i < rec.count(); ++i)
        fields << rec.fieldName(i);
    const int idCol = [&] {
        for (int i = 0; i < fields.size(); ++i)
            if (fields.at(i).compare(QLatin1String("FieldID"), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }();
    QList<Row> rows;
    while (q.next()) {
        Row r;
        r.values.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            r.values << q.value(i);
        if (idCol >= 0)
            r.oldFieldId = r.values.at(idCol);
        rows << std::move(r);
    }
    const bool failed = q.lastError().isValid();
    q.finish();
    m_fields = fields;
    m_rows = std::move(rows);
    m_table = tableName;
    m_storedTable = stored;
    m_active = !failed;
    if (failed)
        m_rows.clear();
    endResetModel();
    if (failed)
        ThrowSqlError(q.lastError());
}

QVariant TFieldQuery::Value(int row, const QString& column) const
{
    const int c = FieldIndex(column);
    if (row < 0 || row >= m_rows.size() || c < 0)
        return {};
    return m_rows.at(row).values.at(c);
}

void TFieldQuery::SetValue(int row, const QString& column, const QVariant& value)
{
    const int c = FieldIndex(column);
    if (c >= 0)
        setData(index(row, c), value);
}

int TFieldQuery::Append()
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    Row r;
    r.values.resize(m_fields.size());
    r.state = State::Inserted;
    const int tn = FieldIndex(QStringLiteral("TableName"));
    if (tn >= 0)
        r.values[tn] = m_storedTable;
    m_rows << r;
    endInsertRows();
    return row;
}

void TFieldQuery::Delete(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    const Row r = m_rows.takeAt(row);
    if (r.state != State::Inserted)
        m_deleted << r.oldFieldId;
    endRemoveRows();
}

bool TFieldQuery::HasPendingChanges() const
{
    if (!m_deleted.isEmpty())
        return true;
    for (const Row& r : m_rows)
        if (r.state != State::Unchanged)
            return true;
    return false;
}

void TFieldQuery::ApplyUpdates()
{
    if (!HasPendingChanges())
        return;
    QSqlDatabase db = QSqlDatabase::database(m_conn, false);
    // All or nothing: a failure rolls the whole save back and keeps every change in the cache.
    TSqlTransaction transaction(db);
    QList<QVariant> newIds(m_rows.size());
    QSqlQuery del(db);
    if (!m_deleted.isEmpty())
        SqlPrepare(del, QString::fromLatin1(kDeleteSql));
    for (const QVariant& id : std::as_const(m_deleted)) {
        del.bindValue(QStringLiteral(":Old_FieldID"), id);
        SqlExec(del);
    }
    QSqlQuery ins(db);
    QSqlQuery mod(db);
    bool insPrepared = false;
    bool modPrepared = false;
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row& r = m_rows.at(i);
        if (r.state == State::Unchanged)
            continue;
        QSqlQuery& q = r.state == State::Inserted ? ins : mod;
        bool& prepared = r.state == State::Inserted ? insPrepared : modPrepared;
        if (!prepared) {
            SqlPrepare(q, QString::fromLatin1(r.state == State::Inserted ? kInsertSql : kModifySql));
            prepared = true;
        }
        for (const QString& col : kWrittenColumns) {
            const int c = FieldIndex(col);
            q.bindValue(u':' + col, c >= 0 ? r.values.at(c) : QVariant());
        }
        if (r.state == State::Modified)
            q.bindValue(QStringLiteral(":Old_FieldID"), r.oldFieldId);
        SqlExec(q);
        if (r.state == State::Inserted)
            newIds[i] = q.lastInsertId();
    }
    transaction.Commit();
    // Written: the rows become plain read rows, inserted ones keyed by their new FieldID so that
    // a later edit or delete of them reaches the file.
    const int idCol = FieldIndex(QStringLiteral("FieldID"));
    for (int i = 0; i < m_rows.size(); ++i) {
        Row& r = m_rows[i];
        if (r.state == State::Inserted) {
            r.oldFieldId = newIds.at(i);
            if (idCol >= 0) {
                r.values[idCol] = newIds.at(i);
                emit dataChanged(index(i, idCol), index(i, idCol));
            }
        }
        r.state = State::Unchanged;
    }
    m_deleted.clear();
}

int TFieldQuery::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int TFieldQuery::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_fields.size()); }

QVariant TFieldQuery::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_rows.at(index.row()).values.at(index.column());
}

bool TFieldQuery::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    Row& r = m_rows[index.row()];
    if (r.values.at(index.column()) == value && r.values.at(index.column()).isNull() == value.isNull())
        return true;
    r.values[index.column()] = value;
    if (r.state == State::Unchanged)
        r.state = State::Modified;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags TFieldQuery::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

QVariant TFieldQuery::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_fields.size())
        return m_fields.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
