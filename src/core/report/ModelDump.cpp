/*
 * Writes the documented schema as one JSON text: the database's name and remark, then tables with
 * their columns, indexes, checks and triggers, then views, routines and relations. DumpModelJson
 * first loads the per-table details into a TDumpSource. It then reads DbInfo, TableInfo and
 * FieldInfo with SQL and streams everything through TJson. Keys are written in a fixed order, so
 * the same model gives the same bytes. When a table name is given, only that table and its
 * relations are written, and the views and routines arrays stay empty.
 */
#include "report/ModelDump.h"

#include "relations/Relations.h"
#include "store/FieldQuery.h"
#include "store/Records.h"
#include "store/SchemaObjects.h"
#include "store/SqlKit.h"
#include "sync/ChangeLogRead.h"

#include <QHash>
#include <QSqlQuery>
#include <algorithm>
#include <optional>

namespace {
// A JSON text written as it goes: the caller gives keys in the order they are to appear.
class TJson {
public:
    // Returns a copy of the text written so far. It is only complete once the outer object has
    // been closed.
    QByteArray Bytes() const { return m_out; }

    // value() places any needed comma, and m_first then makes the first member go without one.
    void BeginObject() { value(); m_out += '{'; m_first = true; }
    // Clears m_first so that a sibling written after the closed object gets its comma.
    void EndObject() { m_out += '}'; m_first = false; }
    void BeginArray() { value(); m_out += '['; m_first = true; }
    void EndArray() { m_out += ']'; m_first = false; }
    // A comma goes before every key except an object's first one. m_afterKey then stops the
    // following value from adding another. Example: Key("a") Number(1) Key("b") Number(2) inside
    // an object gives "a":1,"b":2.
    TJson& Key(const char* key)
    {
        if (!m_first)
            m_out += ',';
        m_first = false;
        string(QString::fromLatin1(key));
        m_out += ':';
        m_afterKey = true;
        return *this;
    }
    void Text(const QString& s) { value(); string(s); }
    void Null() { value(); m_out += "null"; }
    void Number(qint64 n) { value(); m_out += QByteArray::number(n); }
    void Bool(bool b) { value(); m_out += b ? "true" : "false"; }
    // Text, or null for a value the file does not hold.
    void Optional(const std::optional<QString>& s) { s ? Text(*s) : Null(); }
    void Texts(const QStringList& list)
    {
        BeginArray();
        for (const QString& s : list)
            Text(s);
        EndArray();
    }

private:
    // A value in an array is preceded by a comma unless it is the first; after a key it is not.
    void value()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (!m_first)
            m_out += ',';
        m_first = false;
    }
    // Quotes and backslashes are escaped, along with the listed control characters. Everything
    // else passes through and is written as UTF-8.
    void string(const QString& s)
    {
        QString e;
        e.reserve(s.size() + 8);
        for (const QChar c : s) {
            const char16_t u = c.unicode();
            if (u == u'"')
                e += QLatin1String("\\\"");
            else if (u == u'\\')
                e += QLatin1String("\\\\");
            else if (u == u'\n')
                e += QLatin1String("\\n");
            else if (u == u'\r')
                e += QLatin1String("\\r");
            else if (u == u'\t')
                e += QLatin1String("\\t");
            // Control characters, and the two separators some JavaScript readers take for line breaks.
            else if (u < 0x20 || u == 0x2028 || u == 0x2029)
                e += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
            else
                e += c;
        }
        m_out += '"';
        m_out += e.toUtf8();
        m_out += '"';
    }

    QByteArray m_out;
    // True right after a '{' or '[', so the first value or key gets no comma.
    bool m_first = true;
    // Set by Key, and consumed by the next value so that it adds no comma.
    bool m_afterKey = false;
};
} // namespace

namespace {
// Details of every table, grouped by table name for lookup while writing.
struct TDumpSource {
    QHash<QString, QString> serverComments;
    QHash<QString, TTableDetail> details;
    QHash<QString, QList<TColumnDetail>> columnDetails;
    QHash<QString, QList<TIndexInfo>> indexes;
    QHash<QString, QList<TCheckInfo>> checks;
    QHash<QString, QList<TTriggerInfo>> triggers;
};

// nullopt when there is no entry for the table or column. That lets the JSON tell a missing
// comment (null) from an empty one ("").
std::optional<QString> serverComment(const TDumpSource& src, const QString& table, const QString& column = {})
{
    const auto it = src.serverComments.constFind(GoneMarkKey(table, column));
    return it == src.serverComments.cend() ? std::nullopt : std::optional<QString>(*it);
}

// Linear search for the first detail with the column's name; null when there is none.
const TColumnDetail* detailOf(const QList<TColumnDetail>& details, const QString& column)
{
    for (const TColumnDetail& d : details)
        if (d.FieldName == column)
            return &d;
    return nullptr;
}

// The key mark of a column: the primary key's, else that of the first index it leads.
QString keyOf(const TFieldInfo& f, const QList<TIndexInfo>& indexes)
{
    // Any non-blank IsPK marks a primary key, whatever its text.
    if (!f.IsPK.trimmed().isEmpty())
        return QStringLiteral("PRI");
    for (const TIndexInfo& i : indexes)
        if (!i.Columns.isEmpty() && i.Columns.constFirst().FieldName == f.FieldName)
            return i.IsPrimary() ? QStringLiteral("PRI") : i.IsUnique ? QStringLiteral("UNI") : QStringLiteral("MUL");
    return {};
}

void writeColumn(TJson& j, const TFieldInfo& f, const TColumnDetail* d, const QString& key,
                 const std::optional<QString>& comment)
{
    j.BeginObject();
    j.Key("name").Text(f.FieldName);
    j.Key("position").Number(f.FieldOrderNum);
    j.Key("type").Text(f.FieldType);
    // True only when the trimmed text is exactly "null" in lower case; anything else is written as
    // not nullable.
    j.Key("nullable").Bool(f.WriteNull.trimmed() == QLatin1String("null"));
    // No default and an empty one differ: null and "".
    if (d && d->EmptyDefault && f.DefValue.isEmpty())
        j.Key("default").Text(QString::fromLatin1(""));
    else if (f.DefValue.isEmpty())
        j.Key("default").Null();
    else
        j.Key("default").Text(f.DefValue);
    j.Key("key").Text(key);
    j.Key("identity").Bool(!f.IsIdent.trimmed().isEmpty());
    j.Key("extra").Text(d ? ColumnDetailText(*d) : QString());
    if (d && !d->Generated.isEmpty()) {
        j.Key("generated").BeginObject();
        j.Key("kind").Text(d->Generated);
        j.Key("expression").Text(d->Expression);
        j.EndObject();
    } else {
        j.Key("generated").Null();
    }
    j.Key("comment").Optional(comment);
    j.Key("remark").Text(f.FieldComment);
    j.EndObject();
}

// A table missing from a map gets default values, so empty strings and empty arrays are written
// instead of failing.
void writeTable(TJson& j, const TDumpSource& src, const QString& name, const QString& remark, const QList<TFieldInfo>& fields)
{
    const TTableDetail detail = src.details.value(name);
    const QList<TColumnDetail> columnDetails = src.columnDetails.value(name);
    const QList<TIndexInfo> indexes = src.indexes.value(name);
    j.BeginObject();
    j.Key("name").Text(name);
    j.Key("comment").Optional(serverComment(src, name));
    j.Key("remark").Text(remark);
    // An empty kind is written as "table".
    j.Key("kind").Text(detail.Kind.isEmpty() ? QStringLiteral("table") : detail.Kind);
    j.Key("engine").Text(detail.Engine);
    j.Key("charset").Text(detail.Charset);
    j.Key("collation").Text(detail.Collation);
    j.Key("row_format").Text(detail.RowFormat);
    if (detail.PartitionMethod.isEmpty()) {
        j.Key("partitioning").Null();
    } else {
        j.Key("partitioning").BeginObject();
        j.Key("method").Text(detail.PartitionMethod);
        j.Key("expression").Text(detail.PartitionExpression);
        j.Key("partitions").Texts(detail.PartitionNames);
        j.EndObject();
    }
    j.Key("versioned").Bool(detail.Versioned);
    j.Key("options").Text(detail.Options);
    j.Key("columns").BeginArray();
    for (const TFieldInfo& f : fields)
        writeColumn(j, f, detailOf(columnDetails, f.FieldName), keyOf(f, indexes), serverComment(src, name, f.FieldName));
    j.EndArray();
    j.Key("indexes").BeginArray();
    for (const TIndexInfo& i : indexes) {
        j.BeginObject();
        j.Key("name").Text(i.IndexName);
        j.Key("unique").Bool(i.IsUnique);
        j.Key("kind").Text(i.IndexKind);
        j.Key("columns").BeginArray();
        for (const TIndexColumn& c : i.Columns) {
            j.BeginObject();
            j.Key("name").Text(c.FieldName);
            // A prefix length appears only when it is positive; otherwise null.
            c.SubPart > 0 ? j.Key("prefix").Number(c.SubPart) : j.Key("prefix").Null();
            j.Key("order").Text(c.Descending ? QStringLiteral("DESC") : QStringLiteral("ASC"));
            j.EndObject();
        }
        j.EndArray();
        j.Key("comment").Text(i.IndexComment);
        j.EndObject();
    }
    j.EndArray();
    j.Key("checks").BeginArray();
    for (const TCheckInfo& c : src.checks.value(name)) {
        j.BeginObject();
        j.Key("name").Text(c.CheckName);
        j.Key("expression").Text(c.Expression);
        j.EndObject();
    }
    j.EndArray();
    j.Key("triggers").BeginArray();
    for (const TTriggerInfo& t : src.triggers.value(name)) {
        j.BeginObject();
        j.Key("name").Text(t.TriggerName);
        j.Key("timing").Text(t.Timing);
        j.Key("event").Text(t.Event);
        j.Key("statement").Text(t.Statement);
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
}

// Groups by TableName. Each group keeps the order of the input list.
template <typename T>
QHash<QString, QList<T>> byTable(const QList<T>& list)
{
    QHash<QString, QList<T>> out;
    for (const T& o : list)
        out[o.TableName] << o;
    return out;
}
} // namespace

QByteArray DumpModelJson(QSqlDatabase db, const QString& table)
{
    TDumpSource src;
    // Table details are read for all tables. Column details, indexes, checks and triggers are
    // given the table filter.
    src.serverComments = ReadServerComments(db);
    for (const TTableDetail& d : ReadTableDetails(db))
        src.details.insert(d.TableName, d);
    src.columnDetails = byTable(ReadColumnDetails(db, table));
    src.indexes = byTable(ReadIndexes(db, table));
    src.checks = byTable(ReadChecks(db, table));
    src.triggers = byTable(ReadTriggers(db, table));

    QSqlQuery q(db);
    // Only the first DbInfo row is used. Without one, both the name and the remark are written as
    // empty strings.
    SqlExec(q, QStringLiteral("select FormDB, DBComment from DbInfo limit 1"));
    const bool hasDb = SqlNext(q);
    const QString dbName = hasDb ? q.value(0).toString() : QString();
    const QString dbRemark = hasDb ? q.value(1).toString() : QString();
    // The query is finished before it is reused for the next statement.
    q.finish();

    // The tables in name order, each once (its first row), with their columns in order.
    QList<std::pair<QString, QString>> tables;
    QSet<QString> seen;
    // Ordering by TableID within a name makes the first row of a repeated name the one that is
    // kept.
    SqlExec(q, QStringLiteral("select TableName, TableComment from TableInfo order by TableName, TableID"));
    while (SqlNext(q)) {
        const QString name = q.value(0).toString();
        if ((table.isEmpty() || name == table) && !seen.contains(name)) {
            seen.insert(name);
            tables.append({name, q.value(1).toString()});
        }
    }
    q.finish();
    // A requested table that TableInfo lacks is an error, rather than an empty list.
    if (!table.isEmpty() && tables.isEmpty())
        throw ZorlinError(QStringLiteral("no table named '%1' in TableInfo").arg(table));
    QHash<QString, QList<TFieldInfo>> fields;
    // FieldInfo is read whole, even when a table is given. Since grouping keeps the order, each
    // table's columns stay sorted by FieldOrderNum, then FieldID.
    SqlExec(q, QStringLiteral("select FieldID, TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, IsIdent, "
                              "WriteNull, DefValue, FieldComment, DATA_TYPE from FieldInfo order by FieldOrderNum, FieldID"));
    while (SqlNext(q)) {
        TFieldInfo f;
        f.FieldID = q.value(0).toLongLong();
        f.TableName = q.value(1).toString();
        f.FieldOrderNum = q.value(2).toLongLong();
        f.FieldName = q.value(3).toString();
        f.FieldType = q.value(4).toString();
        f.FieldSize = q.value(5).toString();
        f.IsPK = q.value(6).toString();
        f.IsIdent = q.value(7).toString();
        f.WriteNull = q.value(8).toString();
        f.DefValue = q.value(9).toString();
        f.FieldComment = q.value(10).toString();
        f.DATA_TYPE = q.value(11).toString();
        fields[f.TableName] << f;
    }
    q.finish();

    TJson j;
    j.BeginObject();
    j.Key("database").BeginObject();
    j.Key("name").Text(dbName);
    j.Key("remark").Text(dbRemark);
    j.EndObject();
    j.Key("tables").BeginArray();
    for (const auto& [name, remark] : tables) {
        // A sequence is documented by its options, not by its inner columns an older version stored.
        const bool sequence = src.details.value(name).IsSequence();
        // The key into `fields` comes from FieldInfoTableName, given the table's name and the
        // grouped fields.
        writeTable(j, src, name, remark, sequence ? QList<TFieldInfo>() : fields.value(FieldInfoTableName(name, fields)));
    }
    j.EndArray();

    j.Key("views").BeginArray();
    if (table.isEmpty()) {
        const QHash<QString, QList<TFieldInfo>> viewFields = byTable(ReadViewFields(db));
        for (const TViewInfo& v : ReadViews(db)) {
            j.BeginObject();
            j.Key("name").Text(v.ViewName);
            j.Key("definition").Text(v.Definition);
            j.Key("remark").Text(v.Remark);
            j.Key("check_option").Text(v.CheckOption);
            j.Key("gone").Bool(!v.GoneSince.isEmpty());
            j.Key("columns").BeginArray();
            for (const TFieldInfo& f : viewFields.value(v.ViewName))
                writeColumn(j, f, nullptr, QString(), std::nullopt);
            j.EndArray();
            j.EndObject();
        }
    }
    j.EndArray();

    j.Key("routines").BeginArray();
    if (table.isEmpty()) {
        for (const TRoutineInfo& r : ReadRoutines(db)) {
            j.BeginObject();
            j.Key("name").Text(r.RoutineName);
            j.Key("kind").Text(r.Kind);
            j.Key("parameters").Text(r.Parameters);
            // Only functions carry a return type; anything else gets null.
            r.IsFunction() ? j.Key("returns").Text(r.Returns) : j.Key("returns").Null();
            j.Key("comment").Text(r.Comment);
            j.Key("deterministic").Bool(r.Deterministic);
            j.Key("data_access").Text(r.DataAccess);
            j.Key("body").Text(r.Body);
            j.EndObject();
        }
    }
    j.EndArray();

    j.Key("relations").BeginArray();
    const TSchemaModel model = ReadSchemaModel(db);
    // Relations are read for the whole model, then narrowed to the table when one is given.
    QList<TRelation> relations = ReadRelations(db, model);
    if (!table.isEmpty())
        relations = RelationsOfTable(relations, table);
    for (const TRelation& r : std::as_const(relations)) {
        j.BeginObject();
        j.Key("table").Text(r.TableName);
        j.Key("columns").Texts(r.FieldNames);
        j.Key("ref_table").Text(r.RefTableTitle());
        j.Key("ref_columns").Texts(r.RefFieldNames);
        j.Key("kind").Text(RelationKindText(r.Kind));
        j.Key("name").Text(r.ConstraintName);
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    QByteArray out = j.Bytes();
    // The text ends with one newline.
    out += '\n';
    return out;
}
