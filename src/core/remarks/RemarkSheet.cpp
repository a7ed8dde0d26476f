/*
 * Builds, writes and reads back the remark spreadsheet. RemarkSheetRows makes a header row, then
 * for each table a row for the table's own remark followed by a row per column. Each of these rows
 * carries the server's last-seen comment and the file's remark twice: once in the editable Remark
 * column and once as the Exported copy. ExportRemarkSheet writes the rows as CSV or XLSX, chosen
 * by the file suffix. PlanRemarkImport reads a sheet back, finds its columns by header text and
 * matches rows to tables and columns. It sorts differing remarks into changes, conflicts and
 * problems, and writes nothing itself.
 */
#include "remarks/RemarkSheet.h"

#include "shell/OutputFile.h"
#include "store/DM.h"
#include "store/RawStatement.h"
#include "store/SqlKit.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <optional>

const QStringList& RemarkSheetHeader()
{
    // Each name's position is the index PlanRemarkImport stores in columnOf, which is sized and
    // read by RemarkSheetColumn constants, so this order must agree with them.
    static const QStringList header{QStringLiteral("表名"),     QStringLiteral("字段名"),    QStringLiteral("类型"),
                                    QStringLiteral("可空"),     QStringLiteral("缺省值"),    QStringLiteral("服务器注释"),
                                    QStringLiteral("备注"),     QStringLiteral("导出时备注")};
    return header;
}

namespace {
// The unit separator keeps ("ab","c") and ("a","bc") apart; an empty field gives the key of the
// table's own remark.
QString key(const QString& table, const QString& field) { return table + QChar(0x1f) + field; }

// What the server said of each table and column at the last synchronisation that read it, as the
// change log keeps it; nothing for a file without a log.
QHash<QString, QString> readServerComments(TDM& dm)
{
    QHash<QString, QString> comments;
    QSqlDatabase db = dm.Database();
    {
        QSqlQuery q(db);
        // The table name is matched in lower case, and the log is used only when exactly one such
        // table exists.
        SqlExec(q, QStringLiteral("select count(*) from sqlite_master where type='table' and lower(name)='syncseen'"));
        const bool hasLog = SqlNext(q) && q.value(0).toInt() == 1;
        // The query is finished before the raw statement reads from the same connection.
        q.finish();
        if (!hasLog)
            return comments;
    }
    // Rows without a server comment are skipped, so a lookup for them gives an empty cell.
    TRawStatement rows(db, "select TableName, FieldName, ServerComment from SyncSeen where ServerComment is not null");
    while (rows.Next())
        comments.insert(key(rows.Text(0), rows.Text(1)), rows.Text(2));
    return comments;
}

QString nullableText(const QString& writeNull)
{
    // Only these two exact values are turned into the sheet's yes and no words; any other value
    // passes through unchanged.
    if (writeNull == u"null")
        return QStringLiteral("是");
    if (writeNull == u"not null")
        return QStringLiteral("否");
    return writeNull;
}

// A column of -1 (a header that was not found) or one beyond a short row reads as an empty cell.
QString cell(const QStringList& row, int column) { return column >= 0 && column < row.size() ? row.at(column) : QString(); }
} // namespace

QList<QStringList> RemarkSheetRows(TDM& dm, const QString& tableName)
{
    const QHash<QString, QString> server = readServerComments(dm);
    QList<QStringList> rows{RemarkSheetHeader()};
    for (const TDocumentedTable& t : ReadDocumentedTables(dm, tableName)) {
        const QString& name = t.info.TableName;
        // The same remark fills Remark and Exported; on import, the Exported copy shows what the
        // file held when the sheet was made.
        const QString remark = ComparableRemark(t.info.TableComment);
        // A table row leaves field, type, nullable and default empty; an empty field name is what
        // marks it as a table row on import.
        rows.append({name, {}, {}, {}, {}, server.value(key(name, {})), remark, remark});
        for (const TFieldInfo& f : t.fields) {
            const QString fieldRemark = ComparableRemark(f.FieldComment);
            rows.append({name, f.FieldName, f.FieldType, nullableText(f.WriteNull), f.DefValue,
                         server.value(key(name, f.FieldName)), fieldRemark, fieldRemark});
        }
    }
    return rows;
}

TSheetFormat SheetFormatOf(const QString& path)
{
    // The suffix comparison ignores case; any other suffix, or none, gives CSV.
    return QFileInfo(path).suffix().compare(u"xlsx", Qt::CaseInsensitive) == 0 ? TSheetFormat::Xlsx : TSheetFormat::Csv;
}

void WriteRemarkSheet(const QString& path, const QList<QStringList>& rows, TSheetFormat format)
{
    if (format == TSheetFormat::Csv) {
        SaveOutputFile(path, CsvBytes(rows));
        return;
    }
    // Only the Remark column is marked for editing; the Exported copy is hidden, and long server
    // comments wrap.
    TXlsxLayout layout;
    layout.sheetName = QStringLiteral("备注");
    layout.editColumn = RemarkSheetColumn::Remark;
    layout.hiddenColumns = {RemarkSheetColumn::Exported};
    layout.wrappedColumns = {RemarkSheetColumn::ServerComment};
    SaveOutputFile(path, XlsxBytes(rows, layout));
}

qsizetype ExportRemarkSheet(TDM& dm, const QString& output, const QString& tableName)
{
    // The target is checked against the open file's path before anything is read or written.
    CheckOutputTarget(output, dm.FilePath());
    const QList<QStringList> rows = RemarkSheetRows(dm, tableName);
    WriteRemarkSheet(output, rows, SheetFormatOf(output));
    // The header is not counted; one table with three columns gives five rows and returns 4.
    return rows.size() - 1;
}

QString SheetProblemText(TSheetRowProblem problem)
{
    switch (problem) {
    case TSheetRowProblem::UnknownTable:
        return QStringLiteral("文件中没有这个表");
    case TSheetRowProblem::UnknownColumn:
        return QStringLiteral("表中没有这个字段");
    case TSheetRowProblem::NoTableName:
        return QStringLiteral("没有表名");
    case TSheetRowProblem::Duplicate:
        return QStringLiteral("表格中有两行不同的备注");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

namespace {
// The first entry under each listed name; the pointers point into PlanRemarkImport's local table
// list, which outlives this map.
struct TKnownTable {
    const TDocumentedTable* table = nullptr;
    QHash<QString, const TFieldInfo*> fields;       // by name as stored
    QHash<QString, const TFieldInfo*> foldedFields; // by name in lower case, when only one has it
};
} // namespace

TRemarkImportPlan PlanRemarkImport(TDM& dm, const TSheetCells& sheet)
{
    // The header is the first row that holds anything; its columns are found by their names, so a
    // user may have moved or added columns.
    qsizetype first = 0;
    // Leading blank rows are skipped; with rows 0 and 1 blank, row 2 is the header and data starts
    // at sheet row 4.
    while (first < sheet.rows.size() && sheet.rows.at(first).join(QString()).trimmed().isEmpty())
        ++first;
    QList<int> columnOf(RemarkSheetColumn::Count, -1);
    if (first < sheet.rows.size()) {
        const QStringList& header = sheet.rows.at(first);
        for (int c = 0; c < header.size(); ++c) {
            const int known = int(RemarkSheetHeader().indexOf(header.at(c).trimmed()));
            // Unknown header texts are ignored, and for a repeated name the leftmost column wins.
            if (known >= 0 && columnOf[known] < 0)
                columnOf[known] = c;
        }
    }
    // Only table, field and remark are required; a sheet without the Exported column is still
    // accepted, without conflict detection.
    if (columnOf[RemarkSheetColumn::Table] < 0 || columnOf[RemarkSheetColumn::Field] < 0 ||
        columnOf[RemarkSheetColumn::Remark] < 0)
        throw ZorlinError(QStringLiteral("表格的第一行不是备注表格的表头（需要“表名”“字段名”“备注”三列）"));

    const QList<TDocumentedTable> tables = ReadDocumentedTables(dm);
    QHash<QString, TKnownTable> known;
    for (const TDocumentedTable& t : tables) {
        // A name listed twice keeps its first table.
        if (known.contains(t.info.TableName))
            continue;
        TKnownTable& k = known[t.info.TableName];
        k.table = &t;
        QHash<QString, int> folded;
        for (const TFieldInfo& f : t.fields) {
            k.fields.insert(f.FieldName, &f);
            ++folded[f.FieldName.toLower()];
        }
        // A case-insensitive lookup is offered only for a lower-case name held by one column; with
        // "Id" and "ID" both present, only exact spellings match.
        for (const TFieldInfo& f : t.fields)
            if (folded.value(f.FieldName.toLower()) == 1)
                k.foldedFields.insert(f.FieldName.toLower(), &f);
    }

    // A CSV carries the apostrophe the export put before a text a spreadsheet would run as a formula.
    const bool csv = sheet.format == QLatin1String("csv");
    // Each cell is read through here, so CSV cells lose the apostrophe while XLSX cells stay as
    // read.
    const auto at = [csv](const QStringList& row, int column) {
        const QString value = cell(row, column);
        return csv ? CsvPlainCell(value) : value;
    };
    TRemarkImportPlan plan;
    plan.HasExportedRemarks = columnOf[RemarkSheetColumn::Exported] >= 0;
    plan.Format = sheet.format;
    plan.Encoding = sheet.encoding;
    // Each remark once: the row that named it first, and the sheet's text for it.
    QHash<QString, std::pair<int, QString>> seen;
    QList<TRemarkChange> candidates;
    QList<bool> candidateIsConflict;
    QSet<QString> duplicated;
    for (qsizetype r = first + 1; r < sheet.rows.size(); ++r) {
        const QStringList& row = sheet.rows.at(r);
        if (row.join(QString()).trimmed().isEmpty())
            continue;
        // r counts from 0, so sheet rows are numbered from 1 as a spreadsheet shows them.
        const int sheetRow = int(r + 1);
        const QString table = at(row, columnOf[RemarkSheetColumn::Table]).trimmed();
        const QString field = at(row, columnOf[RemarkSheetColumn::Field]).trimmed();
        const auto problem = [&](TSheetRowProblem p) { plan.Problems.append({sheetRow, table, field, p}); };
        if (table.isEmpty()) {
            problem(TSheetRowProblem::NoTableName);
            continue;
        }
        const auto t = known.constFind(table);
        if (t == known.cend()) {
            problem(TSheetRowProblem::UnknownTable);
            continue;
        }
        const TFieldInfo* column = nullptr;
        if (!field.isEmpty()) {
            // Exact spelling first, then the unique case-insensitive match; fieldName then takes
            // the stored spelling, so "ID" and "id" in the sheet share one key.
            column = t->fields.value(field, t->foldedFields.value(field.toLower()));
            if (!column) {
                problem(TSheetRowProblem::UnknownColumn);
                continue;
            }
        }
        const QString fieldName = column ? column->FieldName : QString();
        const QString mine = ComparableRemark(at(row, columnOf[RemarkSheetColumn::Remark]));
        const QString id = key(table, fieldName);
        // A repeat with the same text is dropped quietly. One with a different text is reported,
        // and its key is excluded below, including the first row's candidate.
        if (const auto s = seen.constFind(id); s != seen.cend()) {
            if (s->second != mine) {
                problem(TSheetRowProblem::Duplicate);
                duplicated.insert(id);
            }
            continue;
        }
        seen.insert(id, {sheetRow, mine});

        const QString stored = column ? column->FieldComment : t->table->info.TableComment;
        const QString now = ComparableRemark(stored);
        // A text equal to the file's current remark needs no write, whatever the Exported column
        // says.
        if (mine == now)
            continue;
        std::optional<QString> exported;
        if (plan.HasExportedRemarks)
            exported = ComparableRemark(at(row, columnOf[RemarkSheetColumn::Exported]));
        // A row the user left as exported keeps what the file holds now, whoever wrote it since.
        if (exported && mine == *exported)
            continue;
        // Old holds the raw stored remark, which ApplyRemarkChanges compares again after
        // normalising.
        TRemarkChange change{table, fieldName, column ? column->FieldID : t->table->info.TableID, stored, mine, sheetRow};
        candidates << change;
        // It is a conflict when the user edited the row and the file also changed since the
        // export. With Exported "a", a file holding "b" and a sheet saying "c", it is a conflict;
        // with the file still "a", it is a change.
        candidateIsConflict << (exported && now != *exported);
    }
    // A remark named twice with different texts is neither change nor conflict.
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const TRemarkChange& c = candidates.at(i);
        if (duplicated.contains(key(c.TableName, c.FieldName)))
            continue;
        (candidateIsConflict.at(i) ? plan.Conflicts : plan.Changes) << c;
    }
    return plan;
}

TRemarkImportPlan PlanRemarkImportFile(TDM& dm, const QString& path)
{
    // Errors from reading the file propagate as they are; only planning errors get the path put in
    // front.
    const TSheetCells sheet = ReadSheetFile(path);
    try {
        return PlanRemarkImport(dm, sheet);
    } catch (const ZorlinError& e) {
        // The native code is kept; only the text gets the path.
        throw ZorlinError(QStringLiteral("%1: %2").arg(path, e.text()), e.nativeCode());
    }
}
