#include "report/RemarkCoverage.h"

#include "store/DM.h"
#include "store/FieldQuery.h"
#include "store/SqlKit.h"
#include "store/WindowRules.h"

bool IsBlankRemark(const QString& remark)
{
    for (const QChar c : remark) {
        if (c.unicode() <= 0x20 || c.isSpace())
            continue;
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        return false;
    }
    return true;
}

TTableCoverage TColumnRemarkCounts::Of(const QString& tableName, const QString& tableRemark) const
{
    const Counts counts = m_counts.value(FieldInfoTableName(tableName, m_counts));
    return TTableCoverage{tableName, !IsBlankRemark(tableRemark), counts.documented, counts.columns};
}

TColumnRemarkCounts ReadColumnRemarkCounts(TDM& dm)
{
    // The window counts on every fill of its list, and reading every remark of a file of 200,000
    // columns through the driver would make opening it many times slower. So SQLite counts the
    // remarks it can judge by themselves: one that starts with a printable ASCII character or a
    // common Chinese character documents its column; an empty one, or one of ASCII blanks and line
    // breaks only, does not. Only the few others are read and judged here.
    const QString documented =
        QStringLiteral("coalesce(unicode(FieldComment) between 33 and 126 or unicode(FieldComment) between 19968 and 40959, 0)");
    const QString blank = QStringLiteral("trim(coalesce(FieldComment, ''), char(32, 9, 10, 13)) = ''");
    TColumnRemarkCounts result;
    QSqlQuery q(dm.Database());
    SqlExec(q, QStringLiteral("select TableName, count(*), sum(%1) from FieldInfo group by TableName").arg(documented));
    while (SqlNext(q)) {
        TColumnRemarkCounts::Counts& counts = result.m_counts[q.value(0).toString()];
        counts.columns = q.value(1).toLongLong();
        counts.documented = q.value(2).toLongLong();
    }
    SqlExec(q, QStringLiteral("select TableName, FieldComment from FieldInfo where not (%1) and not (%2)").arg(documented, blank));
    while (SqlNext(q))
        if (!IsBlankRemark(q.value(1).toString()))
            ++result.m_counts[q.value(0).toString()].documented;
    return result;
}

TRemarkCoverage ReadRemarkCoverage(TDM& dm, const QString& tableName)
{
    const QList<TTableInfo> tables = dm.ListTables();
    TRemarkCoverage coverage;
    coverage.Counts = ReadColumnRemarkCounts(dm);
    const TColumnRemarkCounts& counts = coverage.Counts;
    for (const TTableInfo& info : tables) {
        if (!tableName.isEmpty() && info.TableName != tableName)
            continue;
        const TTableCoverage table = counts.Of(info.TableName, info.TableComment);
        coverage.Documented += table.Documented;
        coverage.Columns += table.Columns;
        coverage.Tables << table;
    }
    return coverage;
}

QString CoveragePercentText(qsizetype documented, qsizetype columns)
{
    // Tenths counted in integers: a double would round 99.95 up to "100.0".
    const qint64 tenths = columns > 0 ? qint64(documented) * 1000 / qint64(columns) : 1000;
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

bool CoverageBelow(qsizetype documented, qsizetype columns, double minPercent)
{
    // Both sides rounded once, to the double nearest the exact value: an exact 33.3 % meets
    // --min 33.3, which multiplying the minimum out could miss by its rounding.
    const double percent = columns > 0 ? double(documented) * 100.0 / double(columns) : 100.0;
    return percent < minPercent;
}

QString CoverageStatusText(const TRemarkCoverage& coverage)
{
    // A file without columns has nothing documented and nothing missing: no share to show.
    if (coverage.Columns == 0)
        return QStringLiteral("备注完成度 — (0/0 列)");
    return QStringLiteral("备注完成度 %1% (%2/%3 列)")
        .arg(CoveragePercentText(coverage.Documented, coverage.Columns))
        .arg(coverage.Documented)
        .arg(coverage.Columns);
}
