#pragma once
// The texts of the code generator: parameterised SELECT/INSERT/UPDATE/DELETE statements over the
// marked columns of a table, the Delphi snippets that go with them, and free SQL turned into a
// Delphi string assignment. Every function here is a pure function of its arguments; names are
// inserted exactly as stored (no quoting, no change of case) and every line break is CR LF.
//
// Name lists travel between the steps as "line text": every name followed by CR LF. The joins
// work on that whole text, so a line break or comma inside a column name separates like a row
// boundary. Users rely on that being predictable, not clever.
#include <QList>
#include <QString>
#include <QStringList>

class TFieldQuery;

// The marks a pick-list row can carry; a row has exactly one.
inline const QString kMarkSelect = QStringLiteral("select");
inline const QString kMarkWhere = QStringLiteral("where");
inline const QString kMarkInsert = QStringLiteral("insert");
inline const QString kMarkUpdate = QStringLiteral("update");
inline const QString kMarkNone;

// One row of a pick list as the builders see it.
struct TCodeRow {
    QString Mark;
    QString Name;
};
using TCodeRows = QList<TCodeRow>;

// Every name followed by CR LF; the empty list gives the empty text.
QString LineText(const QStringList& names);
// Splits a text into lines the way a string list takes its text: CR LF, CR or LF ends a line, and
// a break at the very end opens no further line ("a\r\n" is one line, "" is none).
QStringList SplitLines(const QString& text);

QString JoinWithComma(const QString& text);
QString JoinWithAnd(const QString& text);
QString MakeWhereText(const QStringList& names);
QString MakeFieldReadCode(const QString& dataSetName, const QStringList& names);
QString MakeParamCode(const QString& dataSetName, const QStringList& names);
QString MakeValuesText(const QStringList& names);
QString MakeSetText(const QStringList& names);

// The statement builders return the line texts of their name lists beside the statement.
struct TSelectSql {
    QString SelectNames;
    QString WhereNames;
    QString Sql;
};
struct TInsertSql {
    QString InsertNames;
    QString Sql;
};
struct TUpdateSql {
    QString UpdateNames;
    QString WhereNames;
    QString Sql;
};
struct TDeleteSql {
    QString WhereNames;
    QString Sql;
};
TSelectSql MakeSelectSql(const QString& tableName, const TCodeRows& rows);
TInsertSql MakeInsertSql(const QString& tableName, const TCodeRows& rows);
TUpdateSql MakeUpdateSql(const QString& tableName, const TCodeRows& rows);
TDeleteSql MakeDeleteSql(const QString& tableName, const TCodeRows& rows);

// The four statement pages of the generator and what "生成代码" puts into their two boxes.
enum class TCodePage { Select, Insert, Update, Delete };
struct TGeneratedCode {
    QString Sql;      // the statement box
    QString Code;     // the code box
    QString Warning;  // shown beside the statement; empty when there is nothing to warn of
};
// An UPDATE or DELETE without a column marked "where" ends in a bare "where": invalid SQL whose
// obvious repair is a statement on the whole table.
inline const QString kNoWhereWarning = QStringLiteral("未设置 Where 条件");
// kNoWhereWarning for the Update and Delete pages when no row is marked "where", else empty.
QString CodeWarning(TCodePage page, const TCodeRows& rows);
TGeneratedCode GenerateCode(TCodePage page, const QString& tableName, const TCodeRows& rows,
                            const QString& dataSetName);
// The mark every row of the page's list starts with.
QString InitialMark(TCodePage page);
// The marks the page's buttons can give, the empty mark ("排除") included.
QStringList PageMarks(TCodePage page);

// Free SQL lines turned into one "<dataset>.Sql.Text:=..." assignment of quoted literals.
QString SqlToCode(const QStringList& lines, const QString& dataSetName);
// The SQL the conversion page offers at opening.
QString DefaultSqlText();
// The dataset name every dataset-name box starts with.
inline const QString kDefaultDataSetName = QStringLiteral("AdoQuery1");

// One column of the column dataset as the pick lists show it.
struct TPickField {
    QString Name;
    QString Type;
    QString Remark;
};
// Reads "FieldName", "Data_type" and "FieldComment" (any case) of every row, in row order.
// Throws ZorlinError when the dataset is not open or lacks one of those columns.
QList<TPickField> ReadPickFields(const TFieldQuery& dataSet);
