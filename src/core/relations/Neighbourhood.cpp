// A neighbourhood grows ring by ring: the columns of each ring's tables are read whole, and the
// columns elsewhere that the naming rules may link to them (TInferenceTargets), so that every link
// of a ring is known before the next ring is taken from them. Each ring costs one pass over
// FieldInfo on the raw handle, looking at names only, and the model is then read back for the
// rows taken, in the whole file's order, so that the inference sees what it would see there.
#include "relations/Neighbourhood.h"

#include "relations/RelationInference.h"
#include "store/FieldQuery.h"
#include "store/RawStatement.h"

#include <algorithm>
#include <memory>

namespace {
// Past this many tables (or a quarter of the file) the neighbourhood is read as the whole file is:
// each ring would cost a pass over the file, and the part read would no longer be small.
constexpr qsizetype kPartialTables = 200;

class TPartialReader {
public:
    TPartialReader(QSqlDatabase db, const QList<TRelation>& stored, bool withInferred)
        : m_db(db), m_tableRows(ReadTableRows(db)), m_withInferred(withInferred)
    {
        scan([&](qint64, const QString& table, QByteArrayView, bool newTable) {
            if (newTable)
                m_fieldTables.insert(table);
        });
        QHash<QString, QList<TSchemaColumn>> keyColumns;
        // What may be a key mark is judged as ReadSchemaModel judges it.
        TRawStatement q(db, "select FieldID, TableName, FieldName, FieldType, IsPK from FieldInfo "
                            "where IsPK is not null and IsPK <> '' order by FieldOrderNum, FieldID");
        while (q.Next()) {
            if (q.Text(4).trimmed().isEmpty())
                continue;
            m_taken.insert(q.Integer(0));
            keyColumns[q.Text(1)].append({q.Text(2), q.Text(3), true});
        }
        // Every table with its key only: all the rules need of the tables a column may point at.
        m_model = AssembleSchemaModel(m_tableRows, m_fieldTables, keyColumns);
        for (qsizetype i = 0; i < m_model.Tables.size(); ++i)
            m_tablesOfField[FieldInfoTableName(m_model.Tables.at(i).Name, m_fieldTables)] << i;
        if (!m_withInferred)
            return;
        m_inference = std::make_unique<TRelationInference>(m_model, stored);
        for (const TSchemaTable& table : m_model.Tables)
            for (const TSchemaColumn& column : table.Columns)
                infer(table, column);
    }

    // Every table of the file with its key, and every column of the tables read whole.
    TSchemaModel Model() const
    {
        TSchemaModel model = m_model;
        for (auto it = m_wholeColumns.cbegin(); it != m_wholeColumns.cend(); ++it)
            for (qsizetype i : m_tablesOfField.value(it.key()))
                model.Tables[i].Columns = *it;
        return model;
    }
    const TSchemaModel& Tables() const { return m_model; }
    const QList<TRelation>& Inferred() const { return m_inferred; }

    // Reads every column of `whole` (model names) and infers the links of the columns whose names
    // `targets` may link to; false when nothing was new.
    bool Take(const QStringList& whole, const TInferenceTargets* targets)
    {
        QSet<QString> fieldNames;
        for (const QString& name : whole)
            fieldNames.insert(FieldInfoTableName(name, m_fieldTables));
        QSet<qint64> wholeIds, fresh;
        bool takeAll = false;
        scan([&](qint64 id, const QString& table, QByteArrayView name, bool newTable) {
            if (newTable)
                takeAll = fieldNames.contains(table);
            if (takeAll)
                wholeIds.insert(id);
            if ((takeAll || (targets && targets->MayLinkTo(name))) && !m_taken.contains(id))
                fresh.insert(id);
        });
        for (const QString& table : std::as_const(fieldNames))
            m_wholeColumns[table].clear();
        load(wholeIds | fresh, [&](qint64 id, const QString& table, const TSchemaColumn& column) {
            if (wholeIds.contains(id))
                m_wholeColumns[table].append(column);
            if (!fresh.contains(id))
                return;
            for (qsizetype i : m_tablesOfField.value(table))
                infer(m_model.Tables.at(i), column);
        });
        m_taken |= fresh;
        return !fresh.isEmpty();
    }

private:
    // Every row of FieldInfo: its id, table and name.
    template <typename Visit>
    void scan(Visit visit)
    {
        TRawStatement q(m_db, "select FieldID, TableName, FieldName from FieldInfo");
        QByteArray lastBytes;
        QString table;
        bool first = true;
        while (q.Next()) {
            // The rows of a table mostly follow each other: its name is decoded once per run.
            const QByteArrayView bytes = q.Utf8(1);
            const bool newTable = first || bytes != lastBytes;
            if (newTable) {
                lastBytes = bytes.toByteArray();
                table = q.Text(1);
                first = false;
            }
            visit(q.Integer(0), table, q.Utf8(2), newTable);
        }
    }

    // The rows `ids` in the whole file's order, as ReadSchemaModel reads them.
    template <typename Row>
    void load(const QSet<qint64>& ids, Row row)
    {
        if (ids.isEmpty())
            return;
        QList<qint64> sorted(ids.cbegin(), ids.cend());
        std::sort(sorted.begin(), sorted.end());
        QByteArray sql = "select FieldID, TableName, FieldName, FieldType, IsPK from FieldInfo where FieldID in (";
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            if (i > 0)
                sql += ',';
            sql += QByteArray::number(sorted.at(i));
        }
        sql += ") order by FieldOrderNum, FieldID";
        TRawStatement q(m_db, sql.constData());
        while (q.Next())
            row(q.Integer(0), q.Text(1), TSchemaColumn{q.Text(2), q.Text(3), !q.Text(4).trimmed().isEmpty()});
    }

    void infer(const TSchemaTable& table, const TSchemaColumn& column)
    {
        if (!m_inference)
            return;
        if (std::optional<TRelation> r = m_inference->Infer(table, column))
            m_inferred << std::move(*r);
    }

    QSqlDatabase m_db;
    const QList<std::pair<QString, QString>> m_tableRows;
    const bool m_withInferred;
    QSet<QString> m_fieldTables;
    QHash<QString, QList<qsizetype>> m_tablesOfField;  // FieldInfo's table name → the model's tables
    TSchemaModel m_model;                              // every table with its key column only
    std::unique_ptr<TRelationInference> m_inference;   // on m_model, which stays where it is
    QSet<qint64> m_taken;                              // FieldIDs whose links are inferred
    QHash<QString, QList<TSchemaColumn>> m_wholeColumns;
    QList<TRelation> m_inferred;
};
} // namespace

TRelationsView ReadNeighbourhood(QSqlDatabase db, const QString& focus, int depth, bool withInferred)
{
    const QList<TRelation> stored = ReadStoredRelations(db);
    const QList<TRelation> rejected = withInferred ? ReadRejectedRelations(db) : QList<TRelation>();
    TPartialReader reader(db, stored, withInferred);
    const TSchemaModel& tables = reader.Tables();
    if (!tables.Find(focus))
        return {reader.Model(), MergeRelations(stored, reader.Inferred(), rejected)};
    const qsizetype partialLimit = std::max(kPartialTables, tables.Tables.size() / 4);
    QSet<QString> whole, linked;  // tables whose columns are all read; whose links in are read
    QList<TRelation> known;
    bool stale = true;  // links were inferred since `known` was merged
    const auto current = [&]() -> const QList<TRelation>& {
        if (stale)
            known = MergeRelations(stored, reader.Inferred(), rejected);
        stale = false;
        return known;
    };
    for (int ring = 0; ring <= depth; ++ring) {
        const QStringList within = ring == 0 ? QStringList{focus} : TableNeighbourhood(current(), focus, ring);
        if (within.size() > partialLimit)
            return ReadDiagramModel(db, {}, 0, withInferred);
        QStringList wholeNow;
        QList<const TSchemaTable*> targets;
        for (const QString& name : within) {
            const TSchemaTable* table = tables.Find(name);
            if (!table)
                continue;  // a table of another schema, or one the file does not hold
            if (!whole.contains(name)) {
                whole.insert(name);
                wholeNow << name;
            }
            // The links into the last ring's tables come from tables the diagram does not show.
            if (ring < depth && withInferred && !linked.contains(name)) {
                linked.insert(name);
                targets << table;
            }
        }
        if (wholeNow.isEmpty() && targets.isEmpty())
            break;  // the rings ended before the depth did
        const TInferenceTargets into(targets);
        stale = reader.Take(wholeNow, targets.isEmpty() ? nullptr : &into) || stale;
    }
    return {reader.Model(), current()};
}

TRelationsView ReadDiagramModel(QSqlDatabase db, const QString& focus, int depth, bool withInferred)
{
    if (!focus.isEmpty())
        return ReadNeighbourhood(db, focus, depth, withInferred);
    TRelationsView view;
    view.Schema = ReadSchemaModel(db);
    view.Relations = ReadRelations(db, view.Schema, withInferred);
    return view;
}
