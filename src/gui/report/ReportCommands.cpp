/*
 * Runs the report commands. PreviewReport lays out the report and opens the preview.
 * ExportReportFile first asks for the Word options when the format needs them, then for a target
 * path, then builds the layout that format needs and hands it to SaveAndOpenReport. Each slow step
 * runs under WaitCursor, a scoped guard that restores the cursor when its block ends, also when an
 * exception leaves the block. A cancelled dialog returns std::nullopt before any report query
 * runs.
 */
#include "report/ReportCommands.h"

#include "report/DocxExportDlg.h"
#include "shell/FileDlg.h"
#include "shell/MsgBox.h"
#include "report/ReportPreview.h"
#include "ReportRender.h"
#include "store/DM.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QUrl>

namespace {
// The report of a large file takes a moment to lay out and write.
struct WaitCursor {
    // Qt keeps override cursors as a stack, so each construction pairs with exactly one restore in
    // the destructor.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time, popping a cursor it never set.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
} // namespace

void PreviewReport(QWidget* owner, TDM& dm, const QString& dbName, const QString& tableName)
{
    // Declared outside the block so the layout outlives the wait cursor, and the modal preview
    // then opens with the normal cursor.
    TReportLayout layout;
    {
        WaitCursor wait;
        layout = PrepareReport(dm, dbName, tableName, ReportTextMeasure());
        // For the preview's Word export.
        ReadReportExtras(dm, layout.content);
    }
    // An empty tableName means all tables, so the database name titles the preview and becomes the
    // name its export proposes.
    ShowReportPreview(owner, layout, tableName.isEmpty() ? dbName : tableName, dm.FilePath());
}

std::optional<QString> AskReportFile(QWidget* owner, TReportFormat format, const QString& proposedName)
{
    const QString suffix = ReportFormatSuffix(format);
    TFileDlgOptions o;
    o.filter = QStringLiteral("%1文件(*.%2)").arg(ReportFormatTitle(format), suffix);
    o.defaultSuffix = suffix;
    o.proposedName = proposedName;
    o.confirmOverwrite = true;
    o.save = true;
    // ExecFileDialog appends the default suffix when the chosen name has none, so the returned
    // path carries the format's extension.
    return ExecFileDialog(owner, o);
}

QString ExportedText(const QString& path) { return QStringLiteral("已导出到 ") + QDir::toNativeSeparators(path); }

void SaveAndOpenReport(QWidget* owner, const TReportLayout& layout, TReportFormat format, const QString& path,
                       const QString& commentFile, const TDocxOptions& docx)
{
    // Checked first, before the target's kind is read and before anything is written.
    CheckOutputTarget(path, commentFile);
    // A FIFO or a device chosen as the target is written in place; there is no file to show then.
    const bool regularFile = OutputTargetIsRegularFile(path);
    {
        WaitCursor wait;
        SaveReport(layout, format, path, TPipeWait::FailWithoutReader, docx);
    }
    // Only a regular file is handed to the desktop; a failed open still leaves the written file,
    // so the box names its path.
    if (regularFile && !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        ShowInfoBox(owner, QStringLiteral("文件已导出, 但系统中没有打开这类文件的程序:\n%1").arg(QDir::toNativeSeparators(path)));
}

std::optional<QString> ExportReportFile(QWidget* owner, TDM& dm, const QString& dbName, const QString& tableName,
                                        TReportFormat format)
{
    // Default options serve every format other than Word.
    TDocxOptions docx;
    if (format == TReportFormat::Docx) {
        // The Word options are asked before the path, so cancelling either dialog returns with
        // nothing read or written.
        const std::optional<TDocxOptions> chosen = AskDocxOptions(owner);
        if (!chosen)
            return std::nullopt;
        docx = *chosen;
    }
    const std::optional<QString> path = AskReportFile(owner, format, tableName.isEmpty() ? dbName : tableName);
    if (!path)
        return std::nullopt;
    TReportLayout layout;
    {
        WaitCursor wait;
        // Each format gets a different layout: Word gets only the content and extras, Markdown
        // gets its own preparation, and the paged formats get a layout measured for text.
        if (format == TReportFormat::Docx) {
            // Word pages the document itself: the report's content is all it needs.
            layout.content = ReadReportContent(dm, dbName, tableName);
            ReadReportExtras(dm, layout.content);
        } else if (format == TReportFormat::Markdown) {
            layout = PrepareMarkdownReport(dm, dbName, tableName);
        } else {
            layout = PrepareReport(dm, dbName, tableName, ReportTextMeasure());
        }
    }
    // dm.FilePath() becomes commentFile, the one path the export refuses to write over.
    SaveAndOpenReport(owner, layout, format, *path, dm.FilePath(), docx);
    return path;
}
