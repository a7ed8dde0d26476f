#include "lint/DocModel.h"

#include "store/FieldQuery.h"
#include "store/RawStatement.h"
#include "sync/ChangeLog.h"

#include <QHash>
#include <QSet>
#include <algorithm>

bool TDocColumn::IsNullable() const
{
    // The grid lets the user type the mark; the synchronisation writes "null" or "not null".
    const QString t = Null.trimmed();
    return t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

const TDocColumn* TDocTable::FindColumn(const QString& name) const
{
    for (const TDocColumn& c : Columns)
        if (c.Name == name)
            return &c;
    return nullptr;
}

const TDocTable* TDocModel::Find(const QString& name) const
{
    const auto it = std::lower_bound(Tables.cbegin(), Tables.cend(), name,
                                     [](const TDocTable& t, const QString& n) { return t.Name < n; });
    return it != Tables.cend() && it->Name == name ? &*it : nullptr;
}

TDocModel ReadDocModel(QSqlDatabase db, bool withInferred)
{
    TDocModel model;
    {
        TRawStatement q(db, "select FormDB, DBComment from DbInfo limit 1");
        if (q.Next()) {
            model.Database = q.Text(0);
            model.Remark = q.Text(1);
        }
    }
    const QHash<QString, QDateTime> gone = ReadGoneMarks(db);
    const QHash<QString, QString> serverComments = ReadServerComments(db);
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
        while (q.Next()) {
            const QString table = q.Text(0);
            auto it = columns.find(table);
            if (it == columns.end()) {
                it = columns.insert(table, {});
                fieldTables << table;
            }
            TDocColumn c;
            c.Name = q.Text(1);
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
    const auto addTable = [&](const QString& name, const QString& remark, const QString& fieldName) {
        if (names.contains(name) || gone.contains(GoneMarkKey(name)))
            return;
        names.insert(name);
        TDocTable t;
        t.Name = name;
        t.Remark = remark;
        t.ServerComment = serverComment(name, {});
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
            claimed.insert(fieldName);
            addTable(name, q.Text(1), fieldName);
        }
    }
    // Columns whose table has no TableInfo row (a grid row typed under a new name) still count.
    for (const QString& t : fieldTables)
        if (!claimed.contains(t))
            addTable(t, {}, t);
    std::sort(model.Tables.begin(), model.Tables.end(), [](const TDocTable& a, const TDocTable& b) { return a.Name < b.Name; });

    // The relations are judged on the tables the database still has.
    TSchemaModel schema;
    for (const TDocTable& t : model.Tables) {
        TSchemaTable st{t.Name, t.Remark, {}};
        for (const TDocColumn& c : t.Columns)
            st.Columns.append({c.Name, c.Type, c.IsKey()});
        schema.Index.insert(t.Name, schema.Tables.size());
        schema.Tables << st;
    }
    model.Relations = ReadRelations(db, schema, withInferred);
    model.Relations.removeIf([&](const TRelation& r) {
        return !schema.Find(r.TableName) || (!r.IsOutside() && !schema.Find(r.RefTableName));
    });
    return model;
}
