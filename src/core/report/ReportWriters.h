#pragma once
// The report written as files: one self-contained HTML document and an RTF document, both drawn
// from the laid-out report so that they show the same pages as the preview, and a Markdown
// document of the same content for keeping in git.
#include "report/ReportLayout.h"
#include "shell/OutputFile.h"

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

// A text on one line of a Markdown document, escaped so that it renders as written (its own line
// breaks become <br>): the report's rule, for other documents in Markdown.
QString MarkdownInlineText(const QString& text);

QByteArray ReportHtml(const TReportLayout& layout);
QByteArray ReportRtf(const TReportLayout& layout);
QByteArray ReportMarkdown(const TReportLayout& layout);

// Writes the HTML, RTF or Markdown file at `path` by SaveOutputFileWith's rules. Throws ZorlinError
// with a message naming the file and the reason when it cannot be written.
void SaveReportTextFile(const TReportLayout& layout, TReportFormat format, const QString& path,
                        TPipeWait wait = TPipeWait::WaitForReader);
