#pragma once
// What the parts of the schema's other objects share: reading a text, MariaDB's json check, and
// the key of a table's object.
#include "store/SchemaObjects.h"

#include <QSqlQuery>
#include <QString>

namespace SchemaDetailsParts {
inline QString text(const QSqlQuery& q, int column) { return q.value(column).toString(); }

inline QString identifier(const QString& name) { return u'`' + QString(name).replace(u'`', QLatin1String("``")) + u'`'; }

// MariaDB keeps JSON as longtext with a check json_valid(`column`) named after the column.
inline bool isJsonCheck(const TCheckInfo& c)
{
    return QString(c.Expression).remove(u' ') == QStringLiteral("json_valid(%1)").arg(identifier(c.CheckName));
}

// A table's object by its table and name.
inline QString key(const QString& table, const QString& name) { return table + QChar(0x1f) + name; }
} // namespace SchemaDetailsParts
