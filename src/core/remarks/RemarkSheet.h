#pragma once
// The remark spreadsheet: one row per table remark and per column, exported for colleagues who
// work in Excel or WPS and imported back. The import compares first (a plan the window previews
// and zorlin-cli prints) and writes only what changed: rows of tables or columns the file does not
// know never create anything, and a remark changed in the file since the export is a conflict, not
// overwritten.
#include "remarks/RemarkChanges.h"
#include "remarks/SheetFile.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDM;

// The header, left to right. The last column holds each remark as it was at the export, so that
// the import knows which remarks the file changed since; the .xlsx hides it.
namespace RemarkSheetColumn {
enum : int { Table, Field, Type, Nullable, Default, ServerComment, Remark, Exported, Count };
}
const QStringList& RemarkSheetHeader();

// The rows of the sheet, header first, for every listed table or the table of that name.
// Throws ZorlinError.
QList<QStringList> RemarkSheetRows(TDM& dm, const QString& tableName = {});

// Writes the sheet of `rows` to `path` as .xlsx or, for any other name, CSV (UTF-8 with BOM), the
// way every output of the program is written. Throws ZorlinError.
enum class TSheetFormat { Xlsx, Csv };
TSheetFormat SheetFormatOf(const QString& path);
void WriteRemarkSheet(const QString& path, const QList<QStringList>& rows, TSheetFormat format);
// The export of the file open in `dm` (all tables, or one) to `output`, never over the comment file
// itself; the number of rows below the header. Throws ZorlinError.
qsizetype ExportRemarkSheet(TDM& dm, const QString& output, const QString& tableName = {});

// A row of the sheet the import leaves alone, and why.
enum class TSheetRowProblem {
    UnknownTable,   // no table of that name in the file
    UnknownColumn,  // the table has no column of that name
    NoTableName,    // the row names no table
    Duplicate       // the same remark twice in the sheet with different texts
};
struct TSheetProblem {
    int SheetRow = 0;  // 1-based, as the spreadsheet program numbers it
    QString TableName;
    QString FieldName;
    TSheetRowProblem Problem = TSheetRowProblem::UnknownTable;
};
QString SheetProblemText(TSheetRowProblem problem);

struct TRemarkImportPlan {
    QList<TRemarkChange> Changes;
    // Remarks the file changed since the export and the sheet changed too: New is the sheet's
    // text, Old the file's now. Written only when the user says so (--force).
    QList<TRemarkChange> Conflicts;
    QList<TSheetProblem> Problems;
    // The sheet carries the remarks as exported; a sheet made by hand does not, and then every
    // difference counts as a change.
    bool HasExportedRemarks = false;
    QString Format;    // of the sheet read: "xlsx" or "csv"
    QString Encoding;  // a CSV's encoding
};
// Compares the sheet with the file. Throws ZorlinError when the first row is not the header.
TRemarkImportPlan PlanRemarkImport(TDM& dm, const TSheetCells& sheet);
// The same for the sheet in the file at `path` (ReadSheetFile).
TRemarkImportPlan PlanRemarkImportFile(TDM& dm, const QString& path);
