#pragma once
// The report written as files: one self-contained HTML document and an RTF document, both drawn
// from the laid-out report so that they show the same pages as the preview, and a Markdown
// document of the same content for keeping in git.
#include "report/ReportLayout.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QIODevice;

enum class TReportFormat { Html, Rtf, Pdf, Markdown };

// "html", "rtf", "pdf", "md": the default extension of a format and its name on the command line
// ("markdown" is taken for "md" as well).
QString ReportFormatSuffix(TReportFormat format);
std::optional<TReportFormat> ReportFormatFromName(const QString& name);
// The format's name in commands and file filters: the extension, but "Markdown" for "md".
QString ReportFormatTitle(TReportFormat format);

// The writers throw ZorlinError when the device refuses the data.
void WriteReportHtml(const TReportLayout& layout, QIODevice& out);
void WriteReportRtf(const TReportLayout& layout, QIODevice& out);
// Markdown: the title, the database remark, a table of contents linking every table, then per
// table a heading "表 NAME REMARK" and a GitHub-flavoured table of its columns; every text
// escaped to render as written. UTF-8 with LF line breaks and no time stamp.
void WriteReportMarkdown(const TReportLayout& layout, QIODevice& out);

QByteArray ReportHtml(const TReportLayout& layout);
QByteArray ReportRtf(const TReportLayout& layout);
QByteArray ReportMarkdown(const TReportLayout& layout);

// Writes the HTML, RTF or Markdown file at `path` atomically (an existing file is replaced only once the new
// one is complete). Throws ZorlinError with a message naming the file when it cannot be written.
void SaveReportTextFile(const TReportLayout& layout, TReportFormat format, const QString& path);

// Refuses (ZorlinError) a target that is the comment file the report is read from: replacing it
// by its own export would lose the whole documentation.
void CheckReportTarget(const QString& target, const QString& commentFile);

// Runs `write` on a temporary file beside `path` and puts it in place only when complete, so a
// failed export never leaves half a file or destroys the previous one. Throws ZorlinError naming
// the file when it cannot be written.
void SaveReportFileWith(const QString& path, const std::function<void(QIODevice&)>& write);
