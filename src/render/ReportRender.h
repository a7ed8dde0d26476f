#pragma once
// Painting the laid-out report: the pages of the print preview, the printout and the PDF file are
// drawn by the same code, so they match page for page.
#include "report/ReportWriters.h"

#include <QPageLayout>
#include <functional>

class QIODevice;
class QPagedPaintDevice;
class QPainter;

// The measure that lets a report's rows grow to their texts (TReportLayoutBuilder): the painter's
// fonts and wrapping at the report's own resolution. Needs a QGuiApplication.
TReportTextMeasure ReportTextMeasure();

// The installed font that shows the Chinese characters a cell's own font lacks (empty when none
// is installed). Needs a QGuiApplication.
QString ReportChineseFamily();

// A4 landscape without device margins: the report places everything from the paper's corner.
QPageLayout ReportPageLayout();

// Paints page `page` (0-based) on a painter whose device shows the whole paper from its top-left
// corner; the device's resolution decides the scale.
void PaintReportPage(QPainter& painter, const TReportLayout& layout, qsizetype page);

// Before each page: how many of the `total` pages are done; false stops the painting there.
using TPageProgress = std::function<bool(qsizetype done, qsizetype total)>;

// Paints pages first..last (0-based, inclusive) on a paged device such as a printer, one device
// page each, asking `progress` before each page. Throws ZorlinError when the device cannot be
// painted on.
void PaintReportPages(QPagedPaintDevice& device, const TReportLayout& layout, qsizetype first, qsizetype last,
                      const TPageProgress& progress = {});

// The report as a PDF document with one page per report page and an outline with one entry per
// table; a long report is painted on several threads at once. Throws ZorlinError when `out` does not take the whole document.
void WriteReportPdf(const TReportLayout& layout, QIODevice& out);

// Writes the report in `format` to `path` by SaveOutputFileWith's rules (a regular file replaced
// atomically, a FIFO or device written in place, "-" the standard output); throws ZorlinError
// naming the target when it cannot be written. Needs a QGuiApplication for PDF.
void SaveReport(const TReportLayout& layout, TReportFormat format, const QString& path, TPipeWait wait = TPipeWait::WaitForReader,
                const TDocxOptions& docx = {});
