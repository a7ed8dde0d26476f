/*
 * Turns relation kinds into their stored text and their reader's words, and answers simple
 * questions on schema values: a table's single key column, whether it has a column, and where a
 * table sits by name.
 */
#include "relations/RelationModel.h"

#include <algorithm>

QString RelationKindText(TRelationKind kind)
{
    switch (kind) {
    case TRelationKind::Declared: return QStringLiteral("declared");
    case TRelationKind::User: return QStringLiteral("user");
    case TRelationKind::Inferred: return QStringLiteral("inferred");
    case TRelationKind::Rejected: return QStringLiteral("rejected");
    }
    return {};
}

// Rejected, and any value outside the four cases, falls through to the words for rejected.
QString RelationKindWords(TRelationKind kind)
{
    switch (kind) {
    case TRelationKind::Declared:
        return QStringLiteral("外键");
    case TRelationKind::User:
        return QStringLiteral("手工关联");
    case TRelationKind::Inferred:
        return QStringLiteral("推断关联");
    case TRelationKind::Rejected:
        break;
    }
    return QStringLiteral("已否决");
}

QString TRelation::RefTableTitle() const
{
    return RefSchema.isEmpty() ? RefTableName : RefSchema + u'.' + RefTableName;
}

// A second key column makes the key composite, so the loop returns empty at once; with no key
// column, key stays empty.
QString TSchemaTable::SinglePrimaryKey() const
{
    QString key;
    for (const TSchemaColumn& c : Columns) {
        if (!c.IsPK)
            continue;
        if (!key.isEmpty())
            return {};
        key = c.Name;
    }
    return key;
}

bool TSchemaTable::HasColumn(const QString& name) const
{
    return std::any_of(Columns.cbegin(), Columns.cend(), [&](const TSchemaColumn& c) { return c.Name == name; });
}

const TSchemaTable* TSchemaModel::Find(const QString& name) const
{
    const auto it = Index.constFind(name);
    // Index holds positions into Tables, so it is only right while both are built together.
    return it == Index.cend() ? nullptr : &Tables.at(*it);
}
