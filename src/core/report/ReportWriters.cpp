// What the file writers share: format names, writing to memory or to a file.
#include "report/ReportWriters.h"

#include <QBuffer>

namespace {
// Runs a writer against a QBuffer over a local byte array, so the device-based writers also serve
// in-memory callers. The buffer writes straight into `data`, which is returned once the writer is
// done, and an exception from the writer passes through.
QByteArray inMemory(const std::function<void(QIODevice&)>& write)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return data;
}
} // namespace

QByteArray ReportHtml(const TReportLayout& layout)
{
    return inMemory([&](QIODevice& out) { WriteReportHtml(layout, out); });
}

QByteArray ReportRtf(const TReportLayout& layout)
{
    return inMemory([&](QIODevice& out) { WriteReportRtf(layout, out); });
}

QByteArray ReportMarkdown(const TReportLayout& layout)
{
    return inMemory([&](QIODevice& out) { WriteReportMarkdown(layout, out); });
}

// Pdf breaks out of the switch to the shared return below, which also catches any value not named
// in it.
QString ReportFormatSuffix(TReportFormat format)
{
    switch (format) {
    case TReportFormat::Html:
        return QStringLiteral("html");
    case TReportFormat::Rtf:
        return QStringLiteral("rtf");
    case TReportFormat::Markdown:
        return QStringLiteral("md");
    case TReportFormat::Docx:
        return QStringLiteral("docx");
    case TReportFormat::Pdf:
        break;
    }
    return QStringLiteral("pdf");
}

// Only Markdown and Docx get a name of their own; the rest reuse the suffix, so Html's title is
// "html".
QString ReportFormatTitle(TReportFormat format)
{
    if (format == TReportFormat::Markdown)
        return QStringLiteral("Markdown");
    return format == TReportFormat::Docx ? QStringLiteral("Word") : ReportFormatSuffix(format);
}

bool ReportFormatCountsTables(TReportFormat format) { return format == TReportFormat::Markdown || format == TReportFormat::Docx; }

// Each format is tried against both its suffix and its title, ignoring case, so "MD", "markdown",
// "Word" and "docx" all resolve. The first format in list order wins, and an unknown or empty name
// yields nullopt.
std::optional<TReportFormat> ReportFormatFromName(const QString& name)
{
    for (TReportFormat f : {TReportFormat::Html, TReportFormat::Rtf, TReportFormat::Pdf, TReportFormat::Markdown, TReportFormat::Docx})
        if (name.compare(ReportFormatSuffix(f), Qt::CaseInsensitive) == 0 || name.compare(ReportFormatTitle(f), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

void SaveReportTextFile(const TReportLayout& layout, TReportFormat format, const QString& path, TPipeWait wait,
                        const TDocxOptions& docx)
{
    // Word goes its own way: it takes only the layout's content and the docx options, not a
    // device-based writer.
    if (format == TReportFormat::Docx) {
        SaveReportDocx(layout.content, docx, path, wait);
        return;
    }
    SaveOutputFileWith(
        path,
        [&](QIODevice& out) {
            // Html, and any format that is neither Rtf nor Markdown, falls to the HTML writer.
            if (format == TReportFormat::Rtf)
                WriteReportRtf(layout, out);
            else if (format == TReportFormat::Markdown)
                WriteReportMarkdown(layout, out);
            else
                WriteReportHtml(layout, out);
        },
        wait);
}
