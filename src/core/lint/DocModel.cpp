/*
 * Builds the documented database's model from the open file's DbInfo, FieldInfo and TableInfo
 * tables, leaving out whatever the gone marks name and attaching the server comments, schema
 * details and relations. ReadDocModel first groups the columns by the table name FieldInfo stores.
 * It then creates one table per TableInfo row and one per left-over FieldInfo group, each name at
 * most once, and sorts the tables by name. Find binary-searches that sorted list, so code that
 * reorders or appends tables must sort them again. Only after the sort does readSchemaObjects
 * attach kinds, character sets, options and indexes by table name, and the relations are read
 * against a schema built from the final tables.
 */
#include "lint/DocModel.h"

#include "store/FieldQuery.h"
#include "store/RawStatement.h"
#include "store/SchemaObjects.h"
#include "sync/ChangeLogRead.h"

#include <QHash>
#include <QSet>
#include <algorithm>

// Compared after trimming and without regard to letter case, so " NULL " and "Yes" count; "not
// null", an empty mark or any other text reads as not nullable.
bool TDocColumn::IsNullable() const
{
    // The grid lets the user type the mark; the synchronisation writes "null" or "not null".
    const QString t = Null.trimmed();
    return t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

// Linear scan in column order with an exact, case-sensitive name match; the first match wins, and
// the result is null when there is none. The pointer is only good while Columns is left unchanged.
const TDocColumn* TDocTable::FindColumn(const QString& name) const
{
    for (const TDocColumn& c : Columns)
        if (c.Name == name)
            return &c;
    return nullptr;
}

// Binary search that relies on Tables being sorted by Name with QString's operator<, as
// ReadDocModel leaves it. The match is case-sensitive, so "Users" does not find "users"; the
// result is null when no table has exactly that name.
const TDocTable* TDocModel::Find(const QString& name) const
{
    const auto it = std::lower_bound(Tables.cbegin(), Tables.cend(), name,
                                     [](const TDocTable& t, const QString& n) { return t.Name < n; });
    return it != Tables.cend() && it->Name == name ? &*it : nullptr;
}

namespace {
// What a synchronisation of this version stores besides the classic tables: per table its kind,
// character set and options, per column its details, and the indexes.
void readSchemaObjects(QSqlDatabase db, TDocModel& model)
{
    // Both flags follow from the file having schema objects at all, not from any row being read,
    // so a table without index rows counts as having no indexes.
    model.HasIndexes = true;
    model.HasCharsets = true;
    model.ServerVersion = ReadServerVersion(db);
    // The pointers point into model.Tables, which is not resized while this function runs; it is
    // called after the sort, so they point at the final entries.
    QHash<QString, TDocTable*> byName;
    for (TDocTable& t : model.Tables)
        byName.insert(t.Name, &t);
    for (const TTableDetail& d : ReadTableDetails(db)) {
        TDocTable* t = byName.value(d.TableName);
        // Detail rows for tables the model left out, gone or unknown, are ignored.
        if (!t)
            continue;
        t->Kind = d.Kind;
        t->Charset = d.Charset;
        t->Collation = d.Collation;
        t->Options = TableOptionsText(d);
    }
    for (const TColumnDetail& d : ReadColumnDetails(db)) {
        TDocTable* t = byName.value(d.TableName);
        if (!t)
            continue;
        // Only the first column with that exact name takes the details; a column no row names
        // keeps an empty Charset, Collation and Detail.
        for (TDocColumn& c : t->Columns)
            if (c.Name == d.FieldName) {
                c.Charset = d.Charset;
                c.Collation = d.Collation;
                c.Detail = ColumnDetailLogText(d);
                break;
            }
    }
    for (const TIndexInfo& i : ReadIndexes(db)) {
        TDocTable* t = byName.value(i.TableName);
        if (!t)
            continue;
        // A primary key counts as unique. Columns starts empty and is filled just below, in the
        // order the index lists its columns.
        TDocIndex index{i.IndexName, i.IsUnique || i.IsPrimary(), i.IndexKind, {}, IndexText(i)};
        for (const TIndexColumn& c : i.Columns)
            index.Columns << c.FieldName;
        t->Indexes << index;
    }
}
} // namespace

TDocModel ReadDocModel(QSqlDatabase db, bool withInferred)
{
    TDocModel model;
    {
        // Each statement sits in its own block so that its lifetime ends before the next one is
        // prepared.
        TRawStatement q(db, "select FormDB, DBComment from DbInfo limit 1");
        // Only the first DbInfo row counts; when there is none, Database and Remark stay empty.
        if (q.Next()) {
            model.Database = q.Text(0);
            model.Remark = q.Text(1);
        }
    }
    const QHash<QString, QDateTime> gone = ReadGoneMarks(db);
    const QHash<QString, QString> serverComments = ReadServerComments(db);
    // An empty column asks for the table's own comment. nullopt means nothing was recorded, which
    // is not the same as an empty comment.
    const auto serverComment = [&](const QString& table, const QString& column) -> std::optional<QString> {
        const auto it = serverComments.constFind(GoneMarkKey(table, column));
        return it == serverComments.cend() ? std::nullopt : std::optional<QString>(*it);
    };

    // Columns by the table name FieldInfo stores; a repeated column name counts at its first row.
    QHash<QString, QList<TDocColumn>> columns;
    QStringList fieldTables;
    {
        TRawStatement q(db, "select TableName, FieldName, FieldType, DATA_TYPE, WriteNull, IsPK, IsIdent, DefValue, "
                            "FieldComment from FieldInfo order by FieldOrderNum, FieldID");
        // Rows arrive ordered by FieldOrderNum, then FieldID, so each table's list keeps that
        // order, and fieldTables lists the table names in the order they first appear.
        while (q.Next()) {
            const QString table = q.Text(0);
            auto it = columns.find(table);
            if (it == columns.end()) {
                it = columns.insert(table, {});
                fieldTables << table;
            }
            TDocColumn c;
            c.Name = q.Text(1);
            // A repeated name is skipped before its other fields are read; for example, two rows
            // named id in one table leave only the lower-ordered one.
            if (std::any_of(it->cbegin(), it->cend(), [&](const TDocColumn& o) { return o.Name == c.Name; }))
                continue;
            c.Type = q.Text(2);
            c.DataType = q.Text(3);
            c.Null = q.Text(4);
            c.Key = q.Text(5);
            c.Identity = q.Text(6);
            c.Default = q.Text(7);
            c.Remark = q.Text(8);
            it->append(c);
        }
    }

    QSet<QString> names;
    QSet<QString> claimed;
    // name becomes the table's name, while fieldName is the key its columns were grouped under. A
    // name already added or marked gone is skipped together with all its columns; a gone column is
    // dropped on its own.
    const auto addTable = [&](const QString& name, const QString& remark, const QString& fieldName) {
        if (names.contains(name) || gone.contains(GoneMarkKey(name)))
            return;
        names.insert(name);
        TDocTable t;
        t.Name = name;
        t.Remark = remark;
        t.ServerComment = serverComment(name, {});
        // c is a copy, so setting ServerComment leaves the grouped columns as they were.
        for (TDocColumn c : columns.value(fieldName)) {
            if (gone.contains(GoneMarkKey(name, c.Name)))
                continue;
            c.ServerComment = serverComment(name, c.Name);
            t.Columns << c;
        }
        model.Tables << t;
    };
    {
        TRawStatement q(db, "select TableName, TableComment from TableInfo order by TableID");
        while (q.Next()) {
            const QString name = q.Text(0);
            // A file not yet healed keeps a long table name cut in FieldInfo.
            const QString fieldName = FieldInfoTableName(name, columns);
            // The group is claimed even when addTable then skips the table as gone or repeated, so
            // its columns do not come back as a table of their own.
            claimed.insert(fieldName);
            addTable(name, q.Text(1), fieldName);
        }
    }
    // Columns whose table has no TableInfo row (a grid row typed under a new name) still count.
    for (const QString& t : fieldTables)
        if (!claimed.contains(t))
            addTable(t, {}, t);
    // This order is what Find's binary search needs, and the lint sorts its findings by it.
    std::sort(model.Tables.begin(), model.Tables.end(), [](const TDocTable& a, const TDocTable& b) { return a.Name < b.Name; });

    if (HasSchemaObjects(db))
        readSchemaObjects(db, model);

    // The relations are judged on the tables the database still has.
    TSchemaModel schema;
    // The schema mirrors the final tables; Index maps each name to its position in schema.Tables.
    for (const TDocTable& t : model.Tables) {
        TSchemaTable st{t.Name, t.Remark, {}};
        for (const TDocColumn& c : t.Columns)
            st.Columns.append({c.Name, c.Type, c.IsKey()});
        schema.Index.insert(t.Name, schema.Tables.size());
        schema.Tables << st;
    }
    model.Relations = ReadRelations(db, schema, withInferred);
    // Drops a relation whose own table is missing, and one whose referenced table is missing
    // unless IsOutside holds.
    model.Relations.removeIf([&](const TRelation& r) {
        return !schema.Find(r.TableName) || (!r.IsOutside() && !schema.Find(r.RefTableName));
    });
    return model;
}
