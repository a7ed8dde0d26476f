#include "report/ReportPreview.h"

#include "shell/MsgBox.h"
#include "report/ReportCommands.h"
#include "ReportRender.h"

#include <QComboBox>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>

namespace {
void printPages(QPrinter& printer, const TReportLayout& layout)
{
    qsizetype first = 0;
    qsizetype last = layout.pages.size() - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        first = std::max<qsizetype>(first, printer.fromPage() - 1);
        last = std::min<qsizetype>(last, printer.toPage() - 1);
    }
    if (first <= last)
        PaintReportPages(printer, layout, first, last);
}

void addExportButton(QPrintPreviewDialog& dlg, const TReportLayout& layout, const QString& baseName, const QString& commentFile)
{
    QToolBar* toolbar = dlg.findChild<QToolBar*>();
    if (!toolbar)
        return;
    auto* menu = new QMenu(&dlg);
    const std::pair<TReportFormat, const char*> entries[] = {
        {TReportFormat::Pdf, "actExportPdf"},
        {TReportFormat::Html, "actExportHtml"},
        {TReportFormat::Rtf, "actExportRtf"},
        {TReportFormat::Markdown, "actExportMd"}};
    for (const auto& [format, name] : entries) {
        QAction* action = menu->addAction(QStringLiteral("导出为%1...").arg(ReportFormatTitle(format)));
        action->setObjectName(QLatin1String(name));
        QObject::connect(action, &QAction::triggered, &dlg, [&dlg, &layout, baseName, commentFile, format = format] {
            RunCommand(&dlg, [&] {
                if (const auto path = AskReportFile(&dlg, format, baseName))
                    SaveAndOpenReport(&dlg, layout, format, *path, commentFile);
            });
        });
    }
    auto* button = new QToolButton(toolbar);
    button->setObjectName(QStringLiteral("btnPreviewExport"));
    button->setText(QStringLiteral("导出"));
    button->setToolTip(QStringLiteral("导出"));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(menu);
    toolbar->addSeparator();
    toolbar->addWidget(button);
}

// The dialog opens fitted to the page; choosing "100%" in its own zoom box switches the fitting
// off the way a user would.
void zoomToActualSize(QPrintPreviewDialog& dlg)
{
    for (QComboBox* zoom : dlg.findChildren<QComboBox*>()) {
        const int index = zoom->findText(QStringLiteral("100%"));
        if (index < 0)
            continue;
        zoom->setCurrentIndex(index == 0 ? 1 : 0);
        zoom->setCurrentIndex(index);
        return;
    }
}
} // namespace

void ShowReportPreview(QWidget* parent, const TReportLayout& layout, const QString& baseName, const QString& commentFile)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageLayout(ReportPageLayout());
    printer.setFullPage(true);
    printer.setDocName(layout.title);
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setObjectName(QStringLiteral("ReportPreview"));
    dlg.setWindowTitle(QStringLiteral("打印预览 - ") + layout.title);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [&](QPrinter* target) { RunCommand(&dlg, [&] { printPages(*target, layout); }); });
    addExportButton(dlg, layout, baseName, commentFile);
    zoomToActualSize(dlg);
    dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
    dlg.exec();
}
