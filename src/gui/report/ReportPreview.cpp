#include "report/ReportPreview.h"

#include "shell/MsgBox.h"
#include "report/DocxExportDlg.h"
#include "report/ReportCommands.h"
#include "ReportRender.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <memory>

namespace {
// Reports from this many pages on show their progress: a long report takes seconds to paint, and
// the windows must go on painting meanwhile.
constexpr qsizetype kProgressFromPages = 8;

// Paints the pages the printer asks for. The preview's own pages (its printer draws into pictures)
// are painted while the preview waits for them; a printout can be cancelled between pages.
void printPages(QPrinter& printer, const TReportLayout& layout, QWidget* owner)
{
    qsizetype first = 0;
    qsizetype last = layout.pages.size() - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        first = std::max<qsizetype>(first, printer.fromPage() - 1);
        last = std::min<qsizetype>(last, printer.toPage() - 1);
    }
    if (first > last)
        return;
    const bool preview = printer.paintEngine() && printer.paintEngine()->type() == QPaintEngine::Picture;
    std::unique_ptr<QProgressDialog> progress;
    if (last - first + 1 >= kProgressFromPages) {
        progress = std::make_unique<QProgressDialog>(preview ? QStringLiteral("正在准备预览...") : QStringLiteral("正在打印..."),
                                                     preview ? QString() : QStringLiteral("取消"), 0, int(last - first + 1), owner);
        progress->setObjectName(QStringLiteral("dlgReportProgress"));
        progress->setWindowTitle(preview ? QStringLiteral("打印预览") : QStringLiteral("打印"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->setAutoClose(false);
        progress->setValue(0);
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    PaintReportPages(printer, layout, first, last, [&](qsizetype done, qsizetype total) {
        if (!progress)
            return true;
        progress->setLabelText(QStringLiteral("%1第 %2 / %3 页").arg(preview ? QStringLiteral("正在准备预览: ") : QStringLiteral("正在打印: "))
                                   .arg(done + 1)
                                   .arg(total));
        progress->setValue(int(done));  // a window-modal progress dialog lets the event loop run here
        if (!preview && progress->wasCanceled()) {
            printer.abort();
            return false;
        }
        return true;
    });
}

void addExportButton(QPrintPreviewDialog& dlg, const TReportLayout& layout, const QString& baseName, const QString& commentFile,
                     QStatusBar* status)
{
    QToolBar* toolbar = dlg.findChild<QToolBar*>();
    if (!toolbar)
        return;
    auto* menu = new QMenu(&dlg);
    const std::pair<TReportFormat, const char*> entries[] = {
        {TReportFormat::Pdf, "actExportPdf"},
        {TReportFormat::Html, "actExportHtml"},
        {TReportFormat::Rtf, "actExportRtf"},
        {TReportFormat::Markdown, "actExportMd"},
        {TReportFormat::Docx, "actExportDocx"}};
    for (const auto& [format, name] : entries) {
        QAction* action = menu->addAction(QStringLiteral("导出为%1...").arg(ReportFormatTitle(format)));
        action->setObjectName(QLatin1String(name));
        QObject::connect(action, &QAction::triggered, &dlg, [&dlg, &layout, baseName, commentFile, status, format = format] {
            RunCommand(&dlg, [&] {
                TDocxOptions docx;
                if (format == TReportFormat::Docx) {
                    const std::optional<TDocxOptions> chosen = AskDocxOptions(&dlg);
                    if (!chosen)
                        return;
                    docx = *chosen;
                }
                if (const auto path = AskReportFile(&dlg, format, baseName)) {
                    status->clearMessage();
                    SaveAndOpenReport(&dlg, layout, format, *path, commentFile, docx);
                    status->showMessage(ExportedText(*path));
                }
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
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&](QPrinter* target) {
        // The first pages are painted before the preview shows; their progress belongs to the window below.
        QWidget* owner = dlg.isVisible() ? static_cast<QWidget*>(&dlg) : parent;
        RunCommand(owner, [&] { printPages(*target, layout, owner); });
    });
    // The preview's status line says where an export went, as the main window's does.
    auto* status = new QStatusBar(&dlg);
    status->setObjectName(QStringLiteral("StatusBarPreview"));
    status->setSizeGripEnabled(false);
    if (dlg.layout())
        dlg.layout()->addWidget(status);
    addExportButton(dlg, layout, baseName, commentFile, status);
    zoomToActualSize(dlg);
    dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
    dlg.exec();
}
