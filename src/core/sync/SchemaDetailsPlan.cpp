// Which tables of a large schema the server is asked to open for their checks, partitions and
// index kinds, from what the file holds and what InnoDB's dictionary tells; and what was read
// added to the server's objects.
#include "sync/SchemaDetails.h"
#include "sync/SchemaDetailsParts.h"

#include "store/RawStatement.h"
#include "store/SqlKit.h"
#include "text/StringPool.h"

#include <QSet>
#include <QSqlQuery>
#include <algorithm>

using namespace SchemaDetailsParts;

namespace {
// Up to this many tables, checks, partitions and index kinds are read for every table on each run;
// a larger schema has them read for the tables that are new, changed or hold checks or partitions.
constexpr qsizetype kReadAllTables = 300;

// What the cheap reading tells of an index: a kind or direction may differ only when this differs.
bool sameShape(const TIndexInfo& a, const TIndexInfo& b)
{
    if (a.IndexName != b.IndexName || a.IsUnique != b.IsUnique || a.IndexComment != b.IndexComment ||
        a.Columns.size() != b.Columns.size())
        return false;
    for (qsizetype c = 0; c < a.Columns.size(); ++c)
        if (a.Columns.at(c).FieldName != b.Columns.at(c).FieldName || a.Columns.at(c).SubPart != b.Columns.at(c).SubPart)
            return false;
    return true;
}

// Each table's indexes, in the order of `indexes`.
QHash<QString, QList<const TIndexInfo*>> indexesByTable(const QList<TIndexInfo>& indexes)
{
    QHash<QString, QList<const TIndexInfo*>> out;
    QString lastTable;
    QList<const TIndexInfo*>* into = nullptr;
    for (const TIndexInfo& i : indexes) {
        if (!into || i.TableName != lastTable) {
            lastTable = i.TableName;
            into = &out[lastTable];
        }
        into->append(&i);
    }
    return out;
}

bool sameShapes(const QList<const TIndexInfo*>& a, const QList<const TIndexInfo*>& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const TIndexInfo* x, const TIndexInfo* y) { return sameShape(*x, *y); });
}
} // namespace

bool PlanReadsEveryTable(qsizetype tables) { return tables <= kReadAllTables; }

QString InnoDbName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_') {
            out += c;
            continue;
        }
        // The ranges the server writes with two characters of a table of its own, and the halves
        // of characters beyond the first plane, are not known here.
        if ((u >= 0x00C0 && u <= 0x05FF) || (u >= 0x1E00 && u <= 0x1FFF) || (u >= 0x2160 && u <= 0x217F) ||
            (u >= 0x24B0 && u <= 0x24EF) || (u >= 0xFF20 && u <= 0xFF5F) || c.isSurrogate())
            return {};
        out += QStringLiteral("@%1").arg(uint(u), 4, 16, QLatin1Char('0'));
    }
    return out;
}

namespace {
// Runs `sql`, with `db` for :Db when given; false when the server refused it.
template <typename Each>
bool tryRead(QSqlDatabase mysql, const QString& sql, const QString& db, Each each)
{
    QSqlQuery q(mysql);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return false;
    if (!db.isNull())
        q.bindValue(QStringLiteral(":Db"), db);
    if (!q.exec())
        return false;
    while (SqlNext(q))
        each(q);
    return true;
}
} // namespace

TInnoDbShapes ReadInnoDbShapes(QSqlDatabase mysql, const QString& dbName)
{
    TInnoDbShapes out;
    out.database = InnoDbName(dbName);
    if (out.database.isEmpty())
        return out;
    // MariaDB and MySQL 5.7 name the views one way, MySQL 8 another; a user without the PROCESS
    // privilege may read neither.
    for (const auto& [tablesView, indexesView] : {std::pair{"INNODB_SYS_TABLES", "INNODB_SYS_INDEXES"},
                                                  std::pair{"INNODB_TABLES", "INNODB_INDEXES"}}) {
        QHash<qint64, QString> tables;
        const bool tablesRead = tryRead(
            mysql,
            QStringLiteral("select TABLE_ID, NAME from information_schema.%1 where substring_index(NAME, '/', 1) = :Db")
                .arg(QLatin1String(tablesView)),
            out.database, [&](const QSqlQuery& q) {
                // A partition is a table of its own: "db/t#P#p0", "db/t#P#p0#SP#p0sp0" (MySQL 8: #p#).
                QString name = text(q, 1);
                const qsizetype part = name.indexOf(QLatin1String("#P#"), 0, Qt::CaseInsensitive);
                if (part >= 0) {
                    name.truncate(part);
                    out.partitioned.insert(name);
                }
                tables.insert(q.value(0).toLongLong(), name);
            });
        if (!tablesRead)
            continue;
        // FULLTEXT is 32, SPATIAL 64 among the index's flags.
        out.known = tryRead(mysql,
                            QStringLiteral("select TABLE_ID, NAME, TYPE from information_schema.%1 where TYPE & 96 <> 0")
                                .arg(QLatin1String(indexesView)),
                            QString(), [&](const QSqlQuery& q) {
                                const auto table = tables.constFind(q.value(0).toLongLong());
                                if (table != tables.cend())
                                    out.specialIndexes[*table].insert(
                                        ((q.value(2).toInt() & 32) ? QStringLiteral("FULLTEXT ") : QStringLiteral("SPATIAL ")) +
                                        text(q, 1));
                            });
        if (!out.known) {
            out.partitioned.clear();
            out.specialIndexes.clear();
        }
        return out;
    }
    return out;
}

TStoredObjects ReadStoredObjects(QSqlDatabase file)
{
    TStoredObjects stored;
    stored.indexes = ReadIndexes(file);
    stored.checks = ReadChecks(file);
    for (const TTableDetail& d : ReadTableDetails(file))
        stored.details.insert(d.TableName, d);
    // In the file's order, which the runs write table by table and column by column: sorted only
    // where a table's rows are not in order already.
    struct Row {
        qint64 order, id;
        TStoredColumn column;
    };
    QHash<QString, QList<Row>> rows;
    // Column names and types repeat across the tables.
    TStringPool pool;
    TRawStatement q(file, "select TableName, FieldOrderNum, FieldID, FieldName, FieldType from FieldInfo");
    QByteArray lastTable;
    QList<Row>* into = nullptr;
    while (q.Next()) {
        if (!into || q.Utf8(0) != lastTable) {
            lastTable = q.Utf8(0).toByteArray();
            into = &rows[q.Text(0)];
        }
        into->append({q.Integer(1), q.Integer(2), {q.Text(3, pool), q.Text(4, pool)}});
    }
    stored.columns.reserve(rows.size());
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const auto before = [](const Row& a, const Row& b) { return a.order < b.order || (a.order == b.order && a.id < b.id); };
        if (!std::is_sorted(it->begin(), it->end(), before))
            std::sort(it->begin(), it->end(), before);
        QList<TStoredColumn>& list = stored.columns[it.key()];
        list.reserve(it->size());
        for (const Row& r : std::as_const(*it))
            list.append(r.column);
    }
    return stored;
}

bool TStoredObjects::IsJson(const QString& table, const QString& column) const
{
    const auto it = columns.constFind(table);
    return it != columns.cend() && std::any_of(it->cbegin(), it->cend(), [&](const TStoredColumn& c) {
               return c.name == column && c.type == QLatin1String("json");
           });
}

TTableObjectsPlan PlanTableObjects(const QList<TMySqlTableRow>& tables, QHash<QString, QList<TMySqlFieldRow>>& columns,
                                   const TStoredObjects& stored, const QList<TIndexInfo>& serverIndexes,
                                   const TInnoDbShapes& innodb)
{
    // What the file holds of the same: its FULLTEXT and SPATIAL indexes by table.
    QHash<QString, QSet<QString>> storedSpecial;
    if (innodb.known)
        for (const TIndexInfo& i : stored.indexes)
            if (i.IndexKind == QLatin1String("FULLTEXT") || i.IndexKind == QLatin1String("SPATIAL"))
                storedSpecial[i.TableName].insert(i.IndexKind + u' ' + i.IndexName);
    // Whether InnoDB's dictionary shows the table's partitioning or its FULLTEXT and SPATIAL indexes
    // otherwise than the file.
    const auto innoDbDiffers = [&](const TMySqlTableRow& t, bool storedPartitioned) {
        if (!innodb.known || t.ENGINE.compare(QLatin1String("InnoDB"), Qt::CaseInsensitive) != 0)
            return false;
        const QString name = InnoDbName(t.TABLE_NAME);
        if (name.isEmpty())
            return false;
        const QString key = innodb.database + u'/' + name;
        return innodb.partitioned.contains(key) != storedPartitioned ||
               innodb.specialIndexes.value(key) != storedSpecial.value(t.TABLE_NAME);
    };
    const QHash<QString, QList<const TIndexInfo*>> shapes = indexesByTable(serverIndexes);
    const QHash<QString, QList<const TIndexInfo*>> storedShapes = indexesByTable(stored.indexes);
    QSet<QString> withChecks;
    for (const TCheckInfo& c : stored.checks)
        withChecks.insert(c.TableName);
    const bool askAll = tables.size() <= kReadAllTables;
    TTableObjectsPlan plan;
    for (const TMySqlTableRow& t : tables) {
        if (t.IsView() || t.TABLE_TYPE == QLatin1String("SEQUENCE"))
            continue;
        const auto detail = stored.details.constFind(t.TABLE_NAME);
        QList<TMySqlFieldRow>& rows = columns[t.TABLE_NAME];
        bool mayBeJson = false;
        for (TMySqlFieldRow& r : rows) {
            if (r.DATA_TYPE == QLatin1String("longtext")) {
                // A json column the file knows: its check is not asked again, and it stays json.
                if (!askAll && stored.IsJson(t.TABLE_NAME, r.FieldName))
                    r.FieldType = r.DATA_TYPE = QStringLiteral("json");
                else
                    mayBeJson = true;
            }
        }
        const auto ask = [&] {
            if (askAll || detail == stored.details.cend() || !detail->PartitionMethod.isEmpty() || withChecks.contains(t.TABLE_NAME) ||
                innoDbDiffers(t, false))
                return true;
            const QList<TStoredColumn> was = stored.columns.value(t.TABLE_NAME);
            const bool sameColumns = std::equal(rows.cbegin(), rows.cend(), was.cbegin(), was.cend(),
                                                [](const TMySqlFieldRow& r, const TStoredColumn& c) {
                                                    return r.FieldName == c.name && r.FieldType == c.type;
                                                });
            return !sameColumns || !sameShapes(shapes.value(t.TABLE_NAME), storedShapes.value(t.TABLE_NAME));
        };
        if (ask())
            (mayBeJson ? plan.beforeColumns : plan.other) << t.TABLE_NAME;
    }
    return plan;
}

void ApplyTableObjects(TServerObjects& objects, TOpenedTableObjects read, const QList<TMySqlTableRow>& tableRows,
                       const TStoredObjects& stored, const TTableObjectsPlan* last)
{
    // The check of a json column the file knows (see PlanTableObjects) is part of its type; the
    // other json columns' checks are read first and taken by CompleteServerObjects.
    for (const TCheckInfo& c : std::as_const(read.checks))
        if (!last || !isJsonCheck(c) || !stored.IsJson(c.TableName, c.CheckName))
            objects.checks << c;
    if (!read.checks.isEmpty()) {
        // Read in two parts; the log and the file see them in the order of the table list.
        QHash<QString, qsizetype> place;
        for (qsizetype i = 0; i < tableRows.size(); ++i)
            place.insert(tableRows.at(i).TABLE_NAME, i);
        std::stable_sort(objects.checks.begin(), objects.checks.end(), [&](const TCheckInfo& a, const TCheckInfo& b) {
            return place.value(a.TableName) < place.value(b.TableName);
        });
    }
    for (auto it = read.partitions.cbegin(); it != read.partitions.cend(); ++it) {
        TTableDetail& d = objects.tables[it.key()];
        d.TableName = it.key();
        d.PartitionMethod = it->PartitionMethod;
        d.PartitionExpression = it->PartitionExpression;
        d.PartitionNames = it->PartitionNames;
    }
    for (auto it = read.rowFormats.cbegin(); it != read.rowFormats.cend(); ++it) {
        TTableDetail& d = objects.tables[it.key()];
        d.TableName = it.key();
        d.RowFormat = *it;
    }
    if (last) {
        QSet<QString> asked(last->beforeColumns.cbegin(), last->beforeColumns.cend());
        asked.unite(QSet<QString>(last->other.cbegin(), last->other.cend()));
        for (const TMySqlTableRow& t : tableRows)
            if (const auto detail = stored.details.constFind(t.TABLE_NAME);
                detail != stored.details.cend() && !asked.contains(t.TABLE_NAME) && !detail->IsSequence() && !t.IsView())
                objects.tables[t.TABLE_NAME].RowFormat = detail->RowFormat;
    }
    QHash<QString, const TIndexInfo*> storedIndex;
    if (last)
        for (const TIndexInfo& i : stored.indexes)
            storedIndex.insert(key(i.TableName, i.IndexName), &i);
    for (TIndexInfo& i : objects.indexes) {
        if (const auto it = read.indexKinds.constFind({i.TableName, i.IndexName}); it != read.indexKinds.cend()) {
            i.IndexKind = it->kind;
            for (qsizetype c = 0; c < i.Columns.size() && c < it->descending.size(); ++c)
                i.Columns[c].Descending = it->descending.at(c);
        } else if (const TIndexInfo* was = storedIndex.value(key(i.TableName, i.IndexName));
                   was && i.IndexKind.isEmpty() && was->Columns.size() == i.Columns.size()) {
            i.IndexKind = was->IndexKind;
            for (qsizetype c = 0; c < i.Columns.size(); ++c)
                i.Columns[c].Descending = was->Columns.at(c).Descending;
        }
    }
}
