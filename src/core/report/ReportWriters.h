#pragma once
// The report written as files: one self-contained HTML document and an RTF document, both drawn
// from the laid-out report so that they show the same pages as the preview, and a Markdown
// document of the same content for keeping in git.
#include "report/ReportDocx.h"
#include "report/ReportLayout.h"
#include "shell/OutputFile.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QIODevice;

enum class TReportFormat { Html, Rtf, Pdf, Markdown, Docx };

// "html", "rtf", "pdf", "md", "docx": the default extension of a format and its name on the
// command line ("markdown" is taken for "md" as well, "word" for "docx").
QString ReportFormatSuffix(TReportFormat format);
std::optional<TReportFormat> ReportFormatFromName(const QString& name);
// The format's name in commands and file filters: the extension, but "Markdown" for "md" and
// "Word" for "docx".
QString ReportFormatTitle(TReportFormat format);

// The writers throw ZorlinError when the device refuses the data.
void WriteReportHtml(const TReportLayout& layout, QIODevice& out);
void WriteReportRtf(const TReportLayout& layout, QIODevice& out);
// Markdown: the title, the database remark, a table of contents linking every table (grouped by
// a prefix several tables share), then per table a heading "表 NAME REMARK", a GitHub-flavoured
// table of its columns and the sections of its objects (report/ObjectSections) that have rows;
// then "视图" and "存储过程与函数" with their definitions as code. Every text escaped so that it
// renders as written, and written as it is where GitHub renders it so ("a->b", "x <= 1",
// "A & B"). UTF-8 with LF line breaks and no time stamp. The objects come with the layout's
// content when ReadReportObjects read them.
void WriteReportMarkdown(const TReportLayout& layout, QIODevice& out);

// A text on one line of a Markdown document, escaped so that it renders as written (its own line
// breaks become <br>): the report's rule, for other documents in Markdown.
QString MarkdownInlineText(const QString& text);

QByteArray ReportHtml(const TReportLayout& layout);
QByteArray ReportRtf(const TReportLayout& layout);
QByteArray ReportMarkdown(const TReportLayout& layout);

// A format whose document has no pages of its own (Markdown, Word): the count a run reports is of
// its tables.
bool ReportFormatCountsTables(TReportFormat format);

// Writes the HTML, RTF, Markdown or Word file at `path` by SaveOutputFileWith's rules; `docx` is
// for Word alone. Throws ZorlinError with a message naming the file and the reason when it cannot
// be written.
void SaveReportTextFile(const TReportLayout& layout, TReportFormat format, const QString& path,
                        TPipeWait wait = TPipeWait::WaitForReader, const TDocxOptions& docx = {});
