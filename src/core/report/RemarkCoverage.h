#pragma once
// How much of a comment file is documented: per table, the columns whose remark says something
// and whether the table has a remark of its own; in total, the share of documented columns.
// zorlin-cli coverage and the main window (status line, list filter, marked tables) read it here.
#include "text/ZorlinError.h"

#include <QHash>
#include <QList>
#include <QString>

class TDM;

// A remark says nothing when it is empty or holds only blanks (the ideographic space included)
// and control or format characters: such a remark documents nothing.
bool IsBlankRemark(const QString& remark);

struct TTableCoverage {
    QString TableName;
    bool HasRemark = false;    // the table's own remark is not blank
    qsizetype Documented = 0;  // columns whose remark is not blank
    qsizetype Columns = 0;
    // A column without remark, or no table remark: the tables "只看缺备注的表" shows.
    bool LacksRemarks() const { return !HasRemark || Documented < Columns; }
};

// The column counts of every table, from one read of all column rows; a table is found by the
// name its column rows carry (cut to the column's limit), as the report finds it.
class TColumnRemarkCounts {
public:
    TTableCoverage Of(const QString& tableName, const QString& tableRemark) const;

private:
    friend TColumnRemarkCounts ReadColumnRemarkCounts(TDM& dm);
    struct Counts {
        qsizetype documented = 0;
        qsizetype columns = 0;
    };
    QHash<QString, Counts> m_counts;
};
TColumnRemarkCounts ReadColumnRemarkCounts(TDM& dm);

struct TRemarkCoverage {
    QList<TTableCoverage> Tables;  // in the table list's order
    qsizetype Documented = 0;
    qsizetype Columns = 0;
    TColumnRemarkCounts Counts;    // for tables listed otherwise, such as a search's
};

// Every listed table in list order, or with a non-empty `tableName` only the tables of exactly
// that name. Throws ZorlinError when the file cannot be read.
TRemarkCoverage ReadRemarkCoverage(TDM& dm, const QString& tableName = {});

// The share of documented columns with one decimal, rounded down so that it never shows more than
// is documented ("99.9", not "100.0", while one column of a thousand lacks its remark). No columns
// count as fully documented: nothing is missing.
QString CoveragePercentText(qsizetype documented, qsizetype columns);
// Whether the share lies under `minPercent`, compared exactly, not by the rounded text.
bool CoverageBelow(qsizetype documented, qsizetype columns, double minPercent);

// The main window's status line: "备注完成度 P% (D/C 列)", a dash for the share of a file without columns.
QString CoverageStatusText(const TRemarkCoverage& coverage);
