#include "codegen/TableAsClass.h"

#include "store/FieldQuery.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
const QString kIndent = QStringLiteral("       ");
const QString kCrLf = QStringLiteral("\r\n");

// A remark may hold several lines; each becomes a comment line of its own, so that no part of
// it falls out of the comment into the declaration.
void addRemark(QStringList& lines, const QString& remark)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : remark.split(lineBreak))
        lines << kIndent + QStringLiteral("//") + line;
}
} // namespace

QString MakeTableAsClass(const QString& tableName, const TFieldQuery& fields)
{
    if (!fields.Active())
        return {};
    QStringList lines;
    lines << u'T' + tableName + QStringLiteral(" = class");
    for (int row = 0; row < fields.RecordCount(); ++row) {
        addRemark(lines, fields.Value(row, QStringLiteral("FieldComment")).toString());
        lines << kIndent + u'F' + fields.Value(row, QStringLiteral("FieldName")).toString() + QStringLiteral("://") +
                     fields.Value(row, QStringLiteral("DATA_TYPE")).toString();
    }
    lines << QStringLiteral("end;");
    return lines.join(kCrLf) + kCrLf;
}
