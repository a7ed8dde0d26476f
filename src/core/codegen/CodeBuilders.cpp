/*
 * Builds the generator's texts from pick-list rows. Each statement builder sorts rows by mark into
 * name lists, turns each list into CR LF line text, and joins that text with commas or " and "
 * into the statement. GenerateCode then splits the same line texts back into names to write the
 * Delphi field-read and parameter lines, and adds the missing-where warning. SqlToCode, the page
 * mark tables and ReadPickFields stand apart from that path.
 */
#include "codegen/CodeBuilders.h"

#include "text/ZorlinError.h"
#include "store/FieldQuery.h"

#include <algorithm>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// Each name put through a "%1 ... %1" pattern (every %1 stands for the name).
QStringList mapNames(const QStringList& names, const QString& pattern)
{
    QStringList out;
    out.reserve(names.size());
    for (const QString& n : names) {
        QString item = pattern;
        // Example: the pattern "%1=:P_%1" and the names ID, Dept give "ID=:P_ID" and
        // "Dept=:P_Dept", in input order.
        item.replace(QLatin1String("%1"), n);
        out << item;
    }
    return out;
}

QStringList namesMarked(const TCodeRows& rows, const QString& mark)
{
    QStringList names;
    for (const TCodeRow& r : rows)
        if (r.Mark == mark)
            names << r.Name;
    return names;
}

// The two name lists of a statement that has a where part: a row's single mark puts it into one of
// them or neither.
void splitMarked(const TCodeRows& rows, const QString& mark, QStringList& marked, QStringList& wheres)
{
    for (const TCodeRow& r : rows) {
        // Rows keep their order in each list; a row with any other mark, the empty one included,
        // goes into neither.
        if (r.Mark == mark)
            marked << r.Name;
        else if (r.Mark == kMarkWhere)
            wheres << r.Name;
    }
}
} // namespace

QString LineText(const QStringList& names)
{
    QString text;
    for (const QString& n : names)
        text += n + kCrLf;
    return text;
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype start = i;
        while (i < n && text.at(i) != u'\r' && text.at(i) != u'\n')
            ++i;
        lines << text.mid(start, i - start);
        // One CR, one LF or a CR LF pair is consumed as a single break, so "\r\n" yields one empty
        // line while "\n\r" yields two.
        if (i < n && text.at(i) == u'\r')
            ++i;
        if (i < n && text.at(i) == u'\n')
            ++i;
    }
    return lines;
}

QString JoinWithComma(const QString& text)
{
    QString s = text;
    // Example: "A\r\nB\r\n" becomes "A,B," and then "A,B"; only the one comma left by the final CR
    // LF is chopped, and an empty text stays empty.
    s.replace(kCrLf, QStringLiteral(","));
    if (s.endsWith(u','))
        s.chop(1);
    return s;
}

QString JoinWithAnd(const QString& text)
{
    // Every comma is replaced, so "ID=:P_ID,Dept=:P_Dept" gives "ID=:P_ID and Dept=:P_Dept", and a
    // comma inside a name turns into " and " as well.
    return JoinWithComma(text).replace(u',', QStringLiteral(" and "));
}

QString MakeWhereText(const QStringList& names)
{
    return JoinWithAnd(LineText(mapNames(names, QStringLiteral("%1=:P_%1"))));
}

QString MakeFieldReadCode(const QString& dataSetName, const QStringList& names)
{
    QStringList lines;
    for (const QString& n : names)
        lines << QStringLiteral(" ") + n + QStringLiteral(" :=") + dataSetName + QStringLiteral(".FieldByName('") + n
                     + QStringLiteral("').asString;");
    return lines.join(kCrLf);
}

QString MakeParamCode(const QString& dataSetName, const QStringList& names)
{
    QStringList lines;
    for (const QString& n : names)
        lines << QStringLiteral(" ") + dataSetName + QStringLiteral(".Parameters.ParamByName('P_") + n
                     + QStringLiteral("').Value:= ? ; ");
    return lines.join(kCrLf);
}

QString MakeValuesText(const QStringList& names)
{
    return JoinWithComma(LineText(mapNames(names, QStringLiteral(":P_%1"))));
}

QString MakeSetText(const QStringList& names)
{
    // Unlike the other joins, this one works on the list and not on line text, so a CR LF inside a
    // name stays inside its SET item; [A, B] gives " A=:P_A, B=:P_B".
    return mapNames(names, QStringLiteral(" %1=:P_%1")).join(u',');
}

TSelectSql MakeSelectSql(const QString& tableName, const TCodeRows& rows)
{
    QStringList selects;
    QStringList wheres;
    splitMarked(rows, kMarkSelect, selects, wheres);
    TSelectSql out;
    out.SelectNames = LineText(selects);
    out.WhereNames = LineText(wheres);
    // Example: the rows (select, ID), (select, Name), (where, Dept) on table T give "select
    // ID,Name from T where Dept=:P_Dept".
    out.Sql = QStringLiteral("select ") + JoinWithComma(out.SelectNames) + QStringLiteral(" from ") + tableName
              + QStringLiteral(" where ") + MakeWhereText(wheres);
    return out;
}

TInsertSql MakeInsertSql(const QString& tableName, const TCodeRows& rows)
{
    const QStringList inserts = namesMarked(rows, kMarkInsert);
    TInsertSql out;
    out.InsertNames = LineText(inserts);
    // Example: ID and Name give "INSERT INTO T ( ID,Name ) VALUES ( :P_ID,:P_Name )". Insert has
    // no where part.
    out.Sql = QStringLiteral("INSERT INTO ") + tableName + QStringLiteral(" ( ") + JoinWithComma(out.InsertNames)
              + QStringLiteral(" ) VALUES ( ") + MakeValuesText(inserts) + QStringLiteral(" )");
    return out;
}

TUpdateSql MakeUpdateSql(const QString& tableName, const TCodeRows& rows)
{
    QStringList updates;
    QStringList wheres;
    splitMarked(rows, kMarkUpdate, updates, wheres);
    TUpdateSql out;
    out.UpdateNames = LineText(updates);
    out.WhereNames = LineText(wheres);
    out.Sql = QStringLiteral("UPDATE ") + tableName + QStringLiteral(" SET  ") + MakeSetText(updates)
              + QStringLiteral(" where ") + MakeWhereText(wheres);
    return out;
}

TDeleteSql MakeDeleteSql(const QString& tableName, const TCodeRows& rows)
{
    const QStringList wheres = namesMarked(rows, kMarkWhere);
    TDeleteSql out;
    out.WhereNames = LineText(wheres);
    out.Sql = QStringLiteral("delete from ") + tableName + QStringLiteral(" where ") + MakeWhereText(wheres);
    return out;
}

QString CodeWarning(TCodePage page, const TCodeRows& rows)
{
    if (page != TCodePage::Update && page != TCodePage::Delete)
        return {};
    const bool where = std::any_of(rows.begin(), rows.end(), [](const TCodeRow& row) { return row.Mark == kMarkWhere; });
    return where ? QString() : kNoWhereWarning;
}

TGeneratedCode GenerateCode(TCodePage page, const QString& tableName, const TCodeRows& rows, const QString& dataSetName)
{
    // The code is built from the name lists split back out of their line texts, so a line break
    // inside a column name yields two code lines, just as it yields two names in the statement.
    const QString blankLine = kCrLf + kCrLf;
    // Select and Update put a blank line (two CR LF) between their two code blocks. Only Update
    // and Delete carry a warning.
    switch (page) {
    case TCodePage::Select: {
        const TSelectSql s = MakeSelectSql(tableName, rows);
        return {s.Sql, MakeFieldReadCode(dataSetName, SplitLines(s.SelectNames)) + blankLine
                           + MakeParamCode(dataSetName, SplitLines(s.WhereNames)),
                {}};
    }
    case TCodePage::Insert: {
        const TInsertSql s = MakeInsertSql(tableName, rows);
        return {s.Sql, MakeParamCode(dataSetName, SplitLines(s.InsertNames)), {}};
    }
    case TCodePage::Update: {
        const TUpdateSql s = MakeUpdateSql(tableName, rows);
        return {s.Sql, MakeParamCode(dataSetName, SplitLines(s.UpdateNames)) + blankLine + MakeParamCode(dataSetName, SplitLines(s.WhereNames)),
                CodeWarning(page, rows)};
    }
    case TCodePage::Delete: {
        const TDeleteSql s = MakeDeleteSql(tableName, rows);
        return {s.Sql, MakeParamCode(dataSetName, SplitLines(s.WhereNames)), CodeWarning(page, rows)};
    }
    }
    return {};
}

QString InitialMark(TCodePage page)
{
    switch (page) {
    case TCodePage::Select:
        return kMarkSelect;
    case TCodePage::Insert:
        return kMarkInsert;
    case TCodePage::Update:
        return kMarkUpdate;
    case TCodePage::Delete:
        // The delete page has no column list of its own, so its rows start unmarked and only a
        // "where" mark puts them into the statement.
        break;
    }
    return kMarkNone;
}

QStringList PageMarks(TCodePage page)
{
    switch (page) {
    case TCodePage::Select:
        return {kMarkSelect, kMarkWhere, kMarkNone};
    case TCodePage::Insert:
        return {kMarkInsert, kMarkNone};
    case TCodePage::Update:
        return {kMarkUpdate, kMarkWhere, kMarkNone};
    case TCodePage::Delete:
        break;
    }
    return {kMarkWhere, kMarkNone};
}

QString SqlToCode(const QStringList& lines, const QString& dataSetName)
{
    QString joined;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Every line after the first gets a leading space inside its literal, so words of adjacent
        // lines stay apart once concatenated, and single quotes are doubled as a Pascal literal
        // needs.
        QString t = i == 0 ? lines.at(i) : QStringLiteral(" ") + lines.at(i);
        t.replace(u'\'', QStringLiteral("''"));
        const QString literal = u'\'' + t + u'\'';
        // Example with the lines "select *" and "from T where a='x'" and dataset Q: "Q.Sql.Text:=
        // 'select *'\r\n+' from T where a=''x''';". An empty list gives "Q.Sql.Text:=;".
        joined += i == 0 ? QStringLiteral(" ") + literal : kCrLf + u'+' + literal;
    }
    return dataSetName + QStringLiteral(".Sql.Text:=") + joined + u';';
}

QString DefaultSqlText()
{
    return QStringLiteral("select * from Tab_Dict  where DictName='department'\r\n"
                          "and IsDeleted= 0\r\n"
                          "or ID>1");
}

QList<TPickField> ReadPickFields(const TFieldQuery& dataSet)
{
    // The dataset must be open and have all three columns before any row is read; the first
    // missing column is named in the error.
    if (!dataSet.Active())
        throw ZorlinError(QStringLiteral("qryForField: 数据集未打开"));
    const QString nameCol = QStringLiteral("FieldName");
    const QString typeCol = QStringLiteral("Data_type");
    const QString remarkCol = QStringLiteral("FieldComment");
    for (const QString& col : {nameCol, typeCol, remarkCol})
        if (dataSet.FieldIndex(col) < 0)
            throw ZorlinError(QStringLiteral("qryForField: 找不到字段 '%1'").arg(col));
    QList<TPickField> fields;
    fields.reserve(dataSet.RecordCount());
    for (int row = 0; row < dataSet.RecordCount(); ++row)
        fields << TPickField{dataSet.Value(row, nameCol).toString(), dataSet.Value(row, typeCol).toString(),
                             dataSet.Value(row, remarkCol).toString()};
    return fields;
}
