#pragma once
// The print and export commands of the main window, apart from their guards: which tables, which
// file, the report run and opening the result. The window's handlers run their guard and call in.
#include "report/ReportWriters.h"

#include <QString>
#include <optional>

class QWidget;
class TDM;

// Preview of all tables (empty `tableName`) or of that one table, titled with `dbName`.
void PreviewReport(QWidget* owner, TDM& dm, const QString& dbName, const QString& tableName);

// The file commands: asks for the target, proposing `tableName` or, for all tables, `dbName`
// (for Word first the table style and template); then runs the report, writes it and opens the
// file with the desktop's application for its type. The path written, or nothing when the user cancelled (then nothing at all was done).
// Throws ZorlinError when the file cannot be written; the export queries are closed either way.
std::optional<QString> ExportReportFile(QWidget* owner, TDM& dm, const QString& dbName, const QString& tableName,
                                        TReportFormat format);

// The save dialog of the file commands: the proposed name, the format's default extension and
// filter, and one question before an existing file is replaced.
std::optional<QString> AskReportFile(QWidget* owner, TReportFormat format, const QString& proposedName);

// Writes `layout` to `path` and hands the file to the desktop to open; when no program takes it,
// a box owned by `owner` says where the file is. Refuses to write over `commentFile`, the comment
// file the report comes from. A FIFO or a device is written in place and not opened; a FIFO that
// nobody reads is reported instead of freezing the window.
void SaveAndOpenReport(QWidget* owner, const TReportLayout& layout, TReportFormat format, const QString& path,
                       const QString& commentFile, const TDocxOptions& docx = {});

// The status line's words after an export to `path`.
QString ExportedText(const QString& path);
