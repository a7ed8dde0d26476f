// The print and export commands of the main window: each runs its guard, then the report command.
#include "mainwindow/MainForm.h"
#include "mainwindow/ColumnEditorPane.h"

#include "shell/MsgBox.h"
#include "report/ReportCommands.h"

#include <QStatusBar>

namespace {
// All tables: needs an open comment file; the file is proposed under the database's name.
void runForAll(TMainForm& form, const std::function<void(const QString& db)>& command)
{
    // Nothing runs without an open comment file; the command gets the database name of the current
    // file.
    RunCommand(&form, [&] {
        if (form.CheckFileOpen())
            command(form.CurrentFile().FormDB);
    });
}

// The selected table: needs a selection; the file is proposed under the table's name.
void runForSelected(TMainForm& form, const std::function<void(const QString& db, const QString& table)>& command)
{
    // With no table selected the command does not run.
    RunCommand(&form, [&] {
        if (const std::optional<QString> table = form.GetSelectedTable())
            command(form.CurrentFile().FormDB, *table);
    });
}
} // namespace

// An empty result leaves the status bar as it was; otherwise it shows where the file went.
void TMainForm::ShowExported(const std::optional<QString>& path)
{
    if (path)
        m_editor->StatusBar()->showMessage(ExportedText(*path));
}

void TMainForm::btnPrintClick()
{
    // Printing opens a preview rather than writing a file, so it reports nothing on the status
    // bar; the empty table name stands for all tables.
    runForAll(*this, [this](const QString& db) { PreviewReport(this, DM(), db, {}); });
}

void TMainForm::ToolButton6Click()
{
    runForSelected(*this, [this](const QString& db, const QString& table) { PreviewReport(this, DM(), db, table); });
}

void TMainForm::btnSaveHtmlAllClick()
{
    runForAll(*this, [this](const QString& db) { ShowExported(ExportReportFile(this, DM(), db, {}, TReportFormat::Html)); });
}

void TMainForm::btnSaveRtfAllClick()
{
    runForAll(*this, [this](const QString& db) { ShowExported(ExportReportFile(this, DM(), db, {}, TReportFormat::Rtf)); });
}

void TMainForm::btnSaveHtmlClick()
{
    runForSelected(*this, [this](const QString& db, const QString& table) { ShowExported(ExportReportFile(this, DM(), db, table, TReportFormat::Html)); });
}

void TMainForm::btnSaveRtfClick()
{
    runForSelected(*this, [this](const QString& db, const QString& table) { ShowExported(ExportReportFile(this, DM(), db, table, TReportFormat::Rtf)); });
}

void TMainForm::btnSaveMdAllClick()
{
    runForAll(*this, [this](const QString& db) { ShowExported(ExportReportFile(this, DM(), db, {}, TReportFormat::Markdown)); });
}

void TMainForm::btnSaveMdClick()
{
    runForSelected(*this, [this](const QString& db, const QString& table) { ShowExported(ExportReportFile(this, DM(), db, table, TReportFormat::Markdown)); });
}

// The PDF exports have no tool button and are reached only through the Export menu.
void TMainForm::btnSavePdfAllClick()
{
    runForAll(*this, [this](const QString& db) { ShowExported(ExportReportFile(this, DM(), db, {}, TReportFormat::Pdf)); });
}

void TMainForm::btnSavePdfClick()
{
    runForSelected(*this, [this](const QString& db, const QString& table) { ShowExported(ExportReportFile(this, DM(), db, table, TReportFormat::Pdf)); });
}
