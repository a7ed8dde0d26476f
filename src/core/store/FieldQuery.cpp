/*
 * Presents the FieldInfo or ViewFieldInfo rows of one table as an editable Qt table model that
 * caches edits, appends and deletes until ApplyUpdates writes them. Open reads every column with
 * `select *`, and each Row keeps both its current values and the values as read, which serve as
 * the baseline for change detection. ApplyUpdates runs in one immediate transaction. It first
 * compares each pending change against the row as stored now; if any conflict is found it writes
 * nothing and returns the conflicts. ResolveConflicts then adjusts the baselines so that the next
 * ApplyUpdates either overwrites the stored values or adopts them.
 */
#include "store/FieldQuery.h"

#include "store/FileLimits.h"
#include "store/SqlKit.h"
#include "text/Text.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <optional>

namespace {
// %1 becomes sourceTable(), so the same text reads either FieldInfo or ViewFieldInfo.
const char* const kSelectSql = "select * from %1 where TableName=:TableName order by FieldOrderNum";

// The grid offers IsIdent and DefValue for editing, so the cache writes them too: an edit the user
// saved must not be silently dropped.
const char* const kInsertSql =
    "INSERT INTO FieldInfo\r\n"
    "  (TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, IsIdent, WriteNull, DefValue, FieldComment)\r\n"
    "VALUES\r\n"
    "  (:TableName, :FieldOrderNum, :FieldName, :FieldType, :FieldSize, :IsPK, :IsIdent, :WriteNull, :DefValue, :FieldComment)";
const char* const kDeleteSql =
    "DELETE FROM %1\r\n"
    "WHERE\r\n"
    "  FieldID = :Old_FieldID";

// Only these columns are compared by changedColumns and written by insert or update, so an edit to
// any other column, FieldID for instance, never counts as a change.
const QStringList kWrittenColumns = {
    QStringLiteral("TableName"), QStringLiteral("FieldOrderNum"), QStringLiteral("FieldName"),
    QStringLiteral("FieldType"), QStringLiteral("FieldSize"),     QStringLiteral("IsPK"),
    QStringLiteral("IsIdent"),   QStringLiteral("WriteNull"),     QStringLiteral("DefValue"),
    QStringLiteral("FieldComment")};

} // namespace

// Cuts to the 50-byte limit that older files used for FieldInfo names.
QString FieldInfoOldTableName(const QString& tableName) { return TruncateToBytes(tableName, FileLimit::OldFieldInfoName); }

// Returns the cut name only when rows exist under the cut name and none under the whole one. For
// example, a 60-byte name with rows stored only under its 50-byte cut resolves to the cut; if both
// names or neither have rows, the whole name is used.
QString FieldInfoTableName(const QSqlDatabase& db, const QString& tableName)
{
    const QString old = FieldInfoOldTableName(tableName);
    // A name within the limit cuts to itself, so no query is needed.
    if (old == tableName)
        return tableName;
    QSqlQuery q(db);
    SqlExec(q, QStringLiteral("select exists (select 1 from FieldInfo where TableName=:whole), "
                              "exists (select 1 from FieldInfo where TableName=:old)"),
            {{QStringLiteral(":whole"), tableName}, {QStringLiteral(":old"), old}});
    // The whole-name flag counts only when the query produced a row.
    const bool whole = SqlNext(q) && q.value(0).toBool();
    const bool cut = q.value(1).toBool();
    q.finish();
    return !whole && cut ? old : tableName;
}

TFieldQuery::TFieldQuery(QObject* parent) : QAbstractTableModel(parent) {}

QString TFieldQuery::sourceTable() const
{
    return m_source == TFieldSource::View ? QStringLiteral("ViewFieldInfo") : QStringLiteral("FieldInfo");
}

int TFieldQuery::FieldIndex(const QString& column) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Returns the source to Table, so a later Open without an argument reads FieldInfo again.
void TFieldQuery::Close()
{
    beginResetModel();
    m_active = false;
    m_source = TFieldSource::Table;
    m_table.clear();
    m_storedTable.clear();
    m_rows.clear();
    m_deleted.clear();
    endResetModel();
}

void TFieldQuery::Open(const QString& tableName, TFieldSource source)
{
    // Closing first leaves the model empty if the query below throws.
    Close();
    m_source = source;
    const QSqlDatabase db = QSqlDatabase::database(m_conn, false);
    // A view's columns were never stored under a cut name.
    const QString stored = source == TFieldSource::View ? tableName : FieldInfoTableName(db, tableName);
    QSqlQuery q(db);
    SqlExec(q, QString::fromLatin1(kSelectSql).arg(sourceTable()), {{QStringLiteral(":TableName"), stored}});
    beginResetModel();
    const QSqlRecord rec = q.record();
    QStringList fields;
    for (int i = 0; i < rec.count(); ++i)
        fields << rec.fieldName(i);
    // Finds the position of FieldID case-insensitively; -1 leaves every row's oldFieldId null.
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
        // The baseline that changedColumns, the conflict checks and sameValue measure against.
        r.read = r.values;
        rows << std::move(r);
    }
    // An error during stepping still yields partial rows, so they are dropped and the model stays
    // inactive. m_fields is kept, and the error is thrown only after endResetModel, so views see a
    // finished reset.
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

// Returns a null QVariant for an out-of-range row or an unknown column.
QVariant TFieldQuery::Value(int row, const QString& column) const
{
    const int c = FieldIndex(column);
    if (row < 0 || row >= m_rows.size() || c < 0)
        return {};
    return m_rows.at(row).values.at(c);
}

// Going through setData marks the row Modified and notifies views. An out-of-range row gives an
// invalid index, which setData refuses.
void TFieldQuery::SetValue(int row, const QString& column, const QVariant& value)
{
    const int c = FieldIndex(column);
    if (c >= 0)
        setData(index(row, c), value);
}

// Both values and read start as NULLs. Only values gets TableName, but an Inserted row is written
// whole anyway, whatever changedColumns says.
int TFieldQuery::Append()
{
    if (IsView())
        return -1;
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    Row r;
    r.values.resize(m_fields.size());
    r.read.resize(m_fields.size());
    r.state = State::Inserted;
    const int tn = FieldIndex(QStringLiteral("TableName"));
    if (tn >= 0)
        r.values[tn] = m_storedTable;
    m_rows << r;
    endInsertRows();
    return row;
}

// An Inserted row never reached the file, so it is simply dropped. A row that was read is kept
// with its read values, which lets ApplyUpdates detect changes made elsewhere before deleting it.
void TFieldQuery::Delete(int row)
{
    if (IsView() || row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    Row r = m_rows.takeAt(row);
    if (r.state != State::Inserted)
        m_deleted << std::move(r);
    endRemoveRows();
}

namespace {
// Values as the grid holds them (texts typed) and as SQLite gives them back (integers, texts) are
// compared as text; NULL is no text, not even an empty one.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // For example, "10" typed in the grid and the integer 10 from SQLite are equal, while NULL and
    // "" are not.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.toString() == b.toString();
}
} // namespace

QList<int> TFieldQuery::changedColumns(const Row& r) const
{
    QList<int> changed;
    for (const QString& col : kWrittenColumns) {
        const int c = FieldIndex(col);
        if (c >= 0 && !sameValue(r.values.at(c), r.read.at(c)))
            changed << c;
    }
    return changed;
}

// Inserted rows are skipped because their oldFieldId is null or does not name a stored row.
int TFieldQuery::rowOfId(const QVariant& fieldId) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).state != State::Inserted && sameValue(m_rows.at(i).oldFieldId, fieldId))
            return i;
    return -1;
}

// A Modified row whose cells were edited back to their read values counts as unchanged.
bool TFieldQuery::HasPendingChanges() const
{
    if (!m_deleted.isEmpty())
        return true;
    for (const Row& r : m_rows)
        if (r.state == State::Inserted || (r.state == State::Modified && !changedColumns(r).isEmpty()))
            return true;
    return false;
}

QList<TFieldConflict> TFieldQuery::ApplyUpdates()
{
    // With nothing pending, no transaction is opened.
    if (!HasPendingChanges())
        return {};
    QSqlDatabase db = QSqlDatabase::database(m_conn, false);
    // All or nothing, and the write lock from the start: what is compared below cannot change
    // before it is written.
    TSqlTransaction transaction(db, TSqlTransaction::TMode::Immediate);
    QSqlQuery sel(db);
    // Prepared once and rebound for each id, both in the conflict checks and in the read-back.
    SqlPrepare(sel, QStringLiteral("select * from %1 where FieldID = :id").arg(sourceTable()));
    // The row as stored now, in the cache's column order; nothing when it is gone.
    const auto stored = [&](const QVariant& id) -> std::optional<QVariantList> {
        sel.bindValue(QStringLiteral(":id"), id);
        SqlExec(sel);
        if (!SqlNext(sel)) {
            sel.finish();
            return std::nullopt;
        }
        const QSqlRecord rec = sel.record();
        QVariantList values(m_fields.size());
        for (int i = 0; i < rec.count(); ++i)
            if (const int c = FieldIndex(rec.fieldName(i)); c >= 0)
                values[c] = sel.value(i);
        sel.finish();
        return values;
    };
    const int nameCol = FieldIndex(QStringLiteral("FieldName"));
    // Falls back to the name as read when the user cleared the name cell.
    const auto nameOf = [&](const Row& r) {
        return nameCol < 0 ? QString() : (r.values.at(nameCol).isNull() ? r.read : r.values).at(nameCol).toString();
    };

    QList<TFieldConflict> conflicts;
    // A row deleted here conflicts on every column whose stored value differs from what was read,
    // giving one entry per column.
    for (const Row& r : std::as_const(m_deleted)) {
        const std::optional<QVariantList> now = stored(r.oldFieldId);
        if (!now)
            continue;  // deleted elsewhere too
        for (int c = 0; c < m_fields.size(); ++c)
            if (!sameValue(now->at(c), r.read.at(c)))
                conflicts << TFieldConflict{r.oldFieldId, nameOf(r), m_fields.at(c), QVariant(), now->at(c), false, true};
    }
    // A cell conflicts only when the stored value differs from both the read value and the user's
    // value. For example, read "int", user "bigint", stored now "bigint" is no conflict, because
    // both sides reached the same value.
    for (const Row& r : std::as_const(m_rows)) {
        if (r.state != State::Modified)
            continue;
        const QList<int> changed = changedColumns(r);
        if (changed.isEmpty())
            continue;
        const std::optional<QVariantList> now = stored(r.oldFieldId);
        if (!now) {
            conflicts << TFieldConflict{r.oldFieldId, nameOf(r), QString(), QVariant(), QVariant(), true, false};
            continue;
        }
        for (const int c : changed)
            if (!sameValue(now->at(c), r.read.at(c)) && !sameValue(now->at(c), r.values.at(c)))
                conflicts << TFieldConflict{r.oldFieldId, nameOf(r), m_fields.at(c), r.values.at(c), now->at(c), false, false};
    }
    // Returning here leaves the transaction uncommitted and the cache untouched.
    if (!conflicts.isEmpty())
        return conflicts;

    QSqlQuery del(db);
    if (!m_deleted.isEmpty())
        SqlPrepare(del, QString::fromLatin1(kDeleteSql).arg(sourceTable()));
    for (const Row& r : std::as_const(m_deleted)) {
        del.bindValue(QStringLiteral(":Old_FieldID"), r.oldFieldId);
        SqlExec(del);
    }
    QSqlQuery ins(db);
    bool insPrepared = false;
    // An invalid entry marks a row that was not written and so is not read back.
    QList<QVariant> writtenIds(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row& r = m_rows.at(i);
        if (r.state == State::Inserted) {
            if (!insPrepared) {
                SqlPrepare(ins, QString::fromLatin1(kInsertSql));
                insPrepared = true;
            }
            for (const QString& col : kWrittenColumns) {
                const int c = FieldIndex(col);
                ins.bindValue(u':' + col, c >= 0 ? r.values.at(c) : QVariant());
            }
            SqlExec(ins);
            // The new row's id becomes its key for later edits and deletes.
            writtenIds[i] = ins.lastInsertId();
            continue;
        }
        const QList<int> changed = r.state == State::Modified ? changedColumns(r) : QList<int>();
        if (changed.isEmpty())
            continue;
        // Only the cells the user changed: the others may hold what was written after the read.
        QStringList sets;
        for (const int c : changed)
            sets << QStringLiteral("%1 = :%1").arg(m_fields.at(c));
        QSqlQuery mod(db);
        SqlPrepare(mod, QStringLiteral("UPDATE %1 SET %2 WHERE FieldID = :Old_FieldID").arg(sourceTable(), sets.join(QStringLiteral(", "))));
        for (const int c : changed)
            mod.bindValue(u':' + m_fields.at(c), r.values.at(c));
        mod.bindValue(QStringLiteral(":Old_FieldID"), r.oldFieldId);
        SqlExec(mod);
        writtenIds[i] = r.oldFieldId;
    }
    // The read-back happens before the commit, so it sees exactly what this transaction wrote.
    QList<std::optional<QVariantList>> fresh(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        if (writtenIds.at(i).isValid())
            fresh[i] = stored(writtenIds.at(i));
    transaction.Commit();

    // Written: the rows become plain read rows as the file holds them now, inserted ones keyed by
    // their new FieldID so that a later edit or delete of them reaches the file.
    for (int i = 0; i < m_rows.size(); ++i) {
        Row& r = m_rows[i];
        // A written row whose read-back found nothing keeps its cached values but takes the new
        // key.
        if (writtenIds.at(i).isValid()) {
            r.oldFieldId = writtenIds.at(i);
            if (fresh.at(i)) {
                r.values = *fresh.at(i);
                r.read = *fresh.at(i);
            }
            // The whole row is signalled because any cell may now hold what another writer stored.
            emit dataChanged(index(i, 0), index(i, int(m_fields.size()) - 1));
        } else {
            r.read = r.values;
        }
        r.state = State::Unchanged;
    }
    m_deleted.clear();
    return {};
}

void TFieldQuery::ResolveConflicts(const QList<TFieldConflict>& conflicts, TConflictChoice choice)
{
    const bool mine = choice == TConflictChoice::KeepMine;
    QList<QVariant> restored;  // deleted rows that stay in the file after all
    for (const TFieldConflict& k : conflicts) {
        const int c = FieldIndex(k.column);
        // The deleted row's baseline takes the stored value, so the next apply finds no conflict.
        // With KeepMine the row stays in m_deleted and is deleted; otherwise it is restored below.
        if (k.deletedByMe) {
            for (Row& r : m_deleted)
                if (sameValue(r.oldFieldId, k.fieldId) && c >= 0) {
                    r.read[c] = k.theirs;
                    r.values[c] = k.theirs;
                }
            if (!mine && !restored.contains(k.fieldId))
                restored << k.fieldId;
            continue;
        }
        const int row = rowOfId(k.fieldId);
        if (row < 0)
            continue;
        Row& r = m_rows[row];
        // With KeepMine the row becomes Inserted with FieldID cleared, so the next apply inserts
        // it. Otherwise it leaves the cache.
        if (k.rowGone) {
            if (mine) {
                // Written again as a new row with the user's values.
                r.state = State::Inserted;
                if (const int id = FieldIndex(QStringLiteral("FieldID")); id >= 0)
                    r.values[id] = QVariant();
                r.oldFieldId = QVariant();
            } else {
                beginRemoveRows({}, row, row);
                m_rows.removeAt(row);
                endRemoveRows();
            }
            continue;
        }
        if (c < 0)
            continue;
        // Moving the baseline to the stored value has a different effect per choice. KeepMine
        // leaves the user's value differing from the new baseline, so it is written without
        // conflict. TakeTheirs makes value and baseline equal, so the cell is no longer changed.
        r.read[c] = k.theirs;
        if (!mine) {
            r.values[c] = k.theirs;
            emit dataChanged(index(row, c), index(row, c), {Qt::DisplayRole, Qt::EditRole});
        }
    }
    // Restored rows go to the end of the grid. Their values equal their baseline, so although
    // marked Modified they write nothing.
    for (const QVariant& id : std::as_const(restored)) {
        for (int d = 0; d < m_deleted.size(); ++d) {
            if (!sameValue(m_deleted.at(d).oldFieldId, id))
                continue;
            Row r = m_deleted.takeAt(d);
            r.state = State::Modified;
            const int row = int(m_rows.size());
            beginInsertRows({}, row, row);
            m_rows << std::move(r);
            endInsertRows();
            break;
        }
    }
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
    // Setting an equal value reports success without marking the row. The null comparison keeps a
    // switch between NULL and an empty text counted as an edit.
    if (r.values.at(index.column()) == value && r.values.at(index.column()).isNull() == value.isNull())
        return true;
    r.values[index.column()] = value;
    // An Inserted row stays Inserted, so it is still written whole.
    if (r.state == State::Unchanged)
        r.state = State::Modified;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags TFieldQuery::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // For a view, only the FieldComment column is editable.
    if (IsView() && m_fields.value(index.column()).compare(QLatin1String("FieldComment"), Qt::CaseInsensitive) != 0)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

QVariant TFieldQuery::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_fields.size())
        return m_fields.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
