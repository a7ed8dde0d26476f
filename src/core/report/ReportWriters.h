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

// What to do when the target is a FIFO that nobody reads yet: a command-line run waits for the
// reader, as a shell redirection does; a window must not freeze, so it reports the target instead.
enum class TPipeWait { WaitForReader, FailWithoutReader };

// Writes the HTML, RTF or Markdown file at `path` by SaveReportFileWith's rules. Throws ZorlinError
// with a message naming the file when it cannot be written.
void SaveReportTextFile(const TReportLayout& layout, TReportFormat format, const QString& path,
                        TPipeWait wait = TPipeWait::WaitForReader);

// Refuses (ZorlinError) a target that is the comment file the report is read from: replacing it
// by its own export would lose the whole documentation.
void CheckReportTarget(const QString& target, const QString& commentFile);

// Runs `write` on the target the user named. A new or regular file is written to a temporary file
// beside it and put in place only when complete, so a failed export never leaves half a file or
// destroys the previous one. A symbolic link is followed: the file it points to is replaced and the
// link stays. An existing target that is not a regular file (a FIFO, a device such as /dev/null) is
// written in place and stays what it is. "-" is the standard output. Throws ZorlinError naming the
// target when it cannot be written; a reader that goes away is such a failure, not a crash.
void SaveReportFileWith(const QString& path, const std::function<void(QIODevice&)>& write,
                        TPipeWait wait = TPipeWait::WaitForReader);

// Whether SaveReportFileWith writes `path` as a regular file (so that there is something to open
// afterwards), rather than a device, a FIFO or the standard output.
bool ReportTargetIsRegularFile(const QString& path);
