/*
 * Turns one table's stored objects into captioned rows, for the window's details and the Markdown
 * document. The objects are read either for one table or for every table at once, grouped by name.
 * Each section function then builds one TObjectSection from a TTableObjects, and
 * TableObjectSections gathers them in order. ReadReportObjects fills a report's objects: either
 * one table, or the whole file with its views, their fields and its routines. The file's relations
 * are read once and handed to both readers.
 */
#include "report/ObjectSections.h"

#include "report/ReportLayout.h"
#include "store/DM.h"

#include <QHash>

namespace {
// Shows the child side by its table name and the referenced side by RefTableTitle(), each with its
// field list joined by ", ".
QString relationText(const TRelation& r)
{
    return QStringLiteral("%1(%2) → %3(%4)")
        .arg(r.TableName, r.FieldNames.join(QLatin1String(", ")), r.RefTableTitle(), r.RefFieldNames.join(QLatin1String(", ")));
}

QString indexKindWords(const TIndexInfo& index)
{
    // Primary is tested before unique, so a primary index shows only the primary word even when
    // IsUnique is also set.
    const QString role = index.IsPrimary() ? QStringLiteral("主键") : index.IsUnique ? QStringLiteral("唯一") : QStringLiteral("普通");
    // A known index kind follows after one space; for example, a unique index of kind BTREE gives
    // "唯一 BTREE".
    return index.IndexKind.isEmpty() ? role : role + u' ' + index.IndexKind;
}
} // namespace

QString RoutineKindText(const TRoutineInfo& routine)
{
    return routine.IsFunction() ? QStringLiteral("函数") : QStringLiteral("存储过程");
}

TTableObjects ReadTableObjectsOf(QSqlDatabase db, const QString& table, const QList<TRelation>& relations)
{
    TTableObjects o;
    o.TableName = table;
    // Each kind of object takes its own read limited to this table, while ReadAllTableObjects
    // reads each kind once for all tables.
    o.Detail = ReadTableDetail(db, table);
    o.Columns = ReadColumnDetails(db, table);
    o.Indexes = ReadIndexes(db, table);
    o.Checks = ReadChecks(db, table);
    o.Triggers = ReadTriggers(db, table);
    o.Relations = RelationsOfTable(relations, table);
    return o;
}

QHash<QString, TTableObjects> ReadAllTableObjects(QSqlDatabase db, const QList<TRelation>& relations)
{
    QHash<QString, TTableObjects> all;
    // The entry is created on first use and named there, so a table that only has columns or
    // indexes still gets a named entry, with a default Detail.
    const auto of = [&](const QString& table) -> TTableObjects& {
        TTableObjects& o = all[table];
        o.TableName = table;
        return o;
    };
    // Each list comes from one read over all tables and is split by TableName; within a table,
    // rows keep the reader's order.
    for (const TTableDetail& d : ReadTableDetails(db))
        of(d.TableName).Detail = d;
    for (const TColumnDetail& c : ReadColumnDetails(db))
        of(c.TableName).Columns << c;
    for (const TIndexInfo& i : ReadIndexes(db))
        of(i.TableName).Indexes << i;
    for (const TCheckInfo& c : ReadChecks(db))
        of(c.TableName).Checks << c;
    for (const TTriggerInfo& t : ReadTriggers(db))
        of(t.TableName).Triggers << t;
    // A relation is listed under its child table and, unless IsOutside() holds, under its
    // referenced table too; a relation of a table to itself is listed once, not twice.
    for (const TRelation& r : relations) {
        of(r.TableName).Relations << r;
        if (!r.IsOutside() && r.RefTableName != r.TableName)
            of(r.RefTableName).Relations << r;
    }
    return all;
}

TObjectSection TableOptionsSection(const TTableObjects& o)
{
    TObjectSection s{QStringLiteral("表选项"), {QStringLiteral("项目"), QStringLiteral("值")}, {}};
    const TTableDetail& d = o.Detail;
    // Empty values add no row, so a detail that knows nothing yields a section with no rows.
    const auto add = [&](const char* caption, const QString& value) {
        if (!value.isEmpty())
            s.Rows << QStringList{QString::fromUtf8(caption), value};
    };
    if (!d.Kind.isEmpty())
        add("类型", d.IsSequence() ? QStringLiteral("序列") : QStringLiteral("表"));
    add("引擎", d.Engine);
    add("字符集", d.Charset);
    add("排序规则", d.Collation);
    add("行格式", d.RowFormat);
    add("分区", PartitionText(d));
    if (d.Versioned)
        add("系统版本", QStringLiteral("WITH SYSTEM VERSIONING"));
    // The caption of the free options row depends on whether the table is a sequence.
    add(d.IsSequence() ? "序列选项" : "其他选项", d.Options);
    return s;
}

TObjectSection ColumnDetailSection(const TTableObjects& o)
{
    TObjectSection s{QStringLiteral("字段属性"), {QStringLiteral("字段"), QStringLiteral("属性")}, {}};
    for (const TColumnDetail& c : o.Columns) {
        QString text = ColumnDetailText(c);
        // An empty-string default is appended after the other attributes, with a space only when
        // there are some; a column whose text stays empty gets no row.
        if (c.EmptyDefault)
            text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("DEFAULT ''");
        if (!text.isEmpty())
            s.Rows << QStringList{c.FieldName, text};
    }
    return s;
}

TObjectSection IndexSection(const TTableObjects& o)
{
    TObjectSection s{QStringLiteral("索引"),
                     {QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("字段"), QStringLiteral("说明")},
                     {}};
    for (const TIndexInfo& i : o.Indexes) {
        QStringList columns;
        for (const TIndexColumn& c : i.Columns)
            columns << IndexColumnText(c);
        // Every index gets a row, even one with no columns or comment; empty cells stay empty.
        s.Rows << QStringList{i.IndexName, indexKindWords(i), columns.join(QLatin1String(", ")), i.IndexComment};
    }
    return s;
}

TObjectSection ConstraintSection(const TTableObjects& o)
{
    TObjectSection s{QStringLiteral("约束"), {QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("定义")}, {}};
    for (const TCheckInfo& c : o.Checks)
        s.Rows << QStringList{c.CheckName, QStringLiteral("CHECK"), c.Expression};
    // Its parents first, then its children; a relation of the table to itself is a parent.
    for (const bool parents : {true, false}) {
        for (const TRelation& r : o.Relations) {
            // Rejected relations are never shown. The parents pass takes the relations this table
            // starts from, so a self relation appears only there, and the children pass takes the
            // rest.
            if (r.Kind == TRelationKind::Rejected || (r.TableName == o.TableName) != parents)
                continue;
            s.Rows << QStringList{r.ConstraintName,
                                  (parents ? QStringLiteral("引用 · ") : QStringLiteral("被引用 · ")) + RelationKindWords(r.Kind),
                                  relationText(r)};
        }
    }
    return s;
}

TObjectSection TriggerSection(const TTableObjects& o)
{
    TObjectSection s{QStringLiteral("触发器"), {QStringLiteral("名称"), QStringLiteral("时机"), QStringLiteral("语句")}, {}};
    for (const TTriggerInfo& t : o.Triggers)
        s.Rows << QStringList{t.TriggerName, TriggerWhenText(t), t.Statement};
    return s;
}

QList<TObjectSection> TableObjectSections(const TTableObjects& o)
{
    // A sequence has no columns, indexes, constraints or triggers: four empty tabs say nothing.
    if (o.Detail.IsSequence())
        return {TableOptionsSection(o)};
    return {TableOptionsSection(o), ColumnDetailSection(o), IndexSection(o), ConstraintSection(o), TriggerSection(o)};
}

void ReadReportObjects(TDM& dm, TReportContent& content, const QString& tableName)
{
    QSqlDatabase db = dm.Database();
    TReportObjects& o = content.objects;
    // The earlier objects are cleared first; read is set only at the end, so a throw while reading
    // leaves it false.
    o = {};
    // The relations are derived once from the schema model and shared by the readers below.
    const QList<TRelation> relations = ReadRelations(db, ReadSchemaModel(db));
    if (tableName.isEmpty()) {
        o.tables = ReadAllTableObjects(db, relations);
        o.views = ReadViews(db);
        // View fields are grouped under the name of their view.
        for (const TFieldInfo& f : ReadViewFields(db))
            o.viewFields[f.TableName] << f;
        o.routines = ReadRoutines(db);
    } else {
        // With a table name, only that table is read: no views, routines or other tables.
        o.tables.insert(tableName, ReadTableObjectsOf(db, tableName, relations));
    }
    o.read = true;
}

TReportLayout PrepareMarkdownReport(TDM& dm, const QString& dbName, const QString& tableName)
{
    // The layout is prepared first, and then its content receives the objects for the same table
    // choice.
    TReportLayout layout = PrepareReport(dm, dbName, tableName);
    ReadReportObjects(dm, layout.content, tableName);
    return layout;
}
