#pragma once
// The dictionary as a Word document (.docx, Office Open XML): a cover, a table of contents field
// already filled in, one Heading 1 "表 NAME REMARK" per table with its columns as a Word table whose
// caption row repeats on every page, then the table's relations. The styles live in the document
// so a user can adapt them; a user's own .docx can lend its styles, page, header and footer.
#include "report/ReportLayout.h"
#include "shell/OutputFile.h"

#include <QByteArray>
#include <QString>
#include <optional>

class QIODevice;
class TDM;

enum class TDocxTableStyle {
    Grid,       // every cell ruled, the caption row shaded
    ThreeLine,  // 三线表: heavy rules above and below the table, a thin one under the caption row
};

// "grid", "three-line"
QString DocxTableStyleName(TDocxTableStyle style);
std::optional<TDocxTableStyle> DocxTableStyleFromName(const QString& name);

struct TDocxOptions {
    TDocxTableStyle tableStyle = TDocxTableStyle::Grid;
    // A .docx (or .dotx) whose styles, page size and margins, header and footer the document takes;
    // empty for the program's own.
    QString templatePath;
};

// Fills content.extras from the file open in `dm`: the last recorded synchronisation and the
// stored relations. Throws ZorlinError.
void ReadReportExtras(TDM& dm, TReportContent& content);

// The document's bytes; the same content and options always give the same bytes (no time stamp
// but the synchronisation's, fixed zip dates). Throws ZorlinError when the template cannot be read.
QByteArray ReportDocx(const TReportContent& content, const TDocxOptions& options = {});
// Throws ZorlinError also when the device refuses the data.
void WriteReportDocx(const TReportContent& content, const TDocxOptions& options, QIODevice& out);
// Writes the document at `path` by SaveOutputFileWith's rules. The document is made first, so a
// template that cannot be read leaves the target as it was. Throws ZorlinError.
void SaveReportDocx(const TReportContent& content, const TDocxOptions& options, const QString& path,
                    TPipeWait wait = TPipeWait::WaitForReader);
