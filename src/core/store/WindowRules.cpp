#include "text/Text.h"
#include "store/WindowRules.h"

#include "store/Records.h"
#include "text/Text.h"
#include "store/FieldQuery.h"
#include "store/DM.h"


QString TableCountText(qsizetype count) { return QStringLiteral("表数量: ") + QString::number(count); }

void SaveDbRemark(TDM& dm, const QString& formDb, const QString& remark)
{
    TDbInfo info;
    info.FormDB = TrimBlanks(formDb);
    info.DBComment = TrimBlanks(CrLfText(remark));
    dm.WriteDbInfo(info);
}

void SaveTableRemark(TDM& dm, const QString& tableName, const QString& remark)
{
    TTableInfo info;
    info.TableName = tableName;
    info.TableComment = TrimBlanks(CrLfText(remark));
    dm.WriteTableRemark(info);
}

const QList<TFieldGridColumn>& FieldGridColumns()
{
    static const QList<TFieldGridColumn> columns = {
        {QStringLiteral("Column_ID"), QStringLiteral("序号"), QStringLiteral("FieldID"), 56, false},
        {QStringLiteral("col_FieldName"), QStringLiteral("字段名"), QStringLiteral("FieldName"), 147, false},
        {QStringLiteral("col_FieldType"), QStringLiteral("类型"), QStringLiteral("FieldType"), 127, false},
        {QStringLiteral("col_FieldSize"), QStringLiteral("长度"), QStringLiteral("FieldSize"), 84, true},
        {QStringLiteral("col_Ident"), QStringLiteral("是否自增"), QStringLiteral("IsIdent"), 65, false},
        {QStringLiteral("col_IsPK"), QStringLiteral("是否主键"), QStringLiteral("IsPK"), 65, false},
        {QStringLiteral("col_WriteNull"), QStringLiteral("可空"), QStringLiteral("WriteNull"), 95, false},
        {QStringLiteral("col_defaultValue"), QStringLiteral("缺省值"), QStringLiteral("DefValue"), 106, false},
        {QStringLiteral("col_FieldComment"), QStringLiteral("注释"), QStringLiteral("FieldComment"), 299, false},
    };
    return columns;
}

QString FieldGridCellText(const TFieldQuery& query, int row, int gridColumn)
{
    if (gridColumn == 0)
        return QString::number(row + 1);
    return query.Value(row, FieldGridColumns().at(gridColumn).field).toString();
}
