// export: the report of a comment file as HTML, RTF, PDF, Markdown or Word, the same file the
// window's commands write (all tables, or one with --table), without opening it.
#include "CliCommon.h"
#include "Verbs.h"
#include "ReportRender.h"
#include "store/DM.h"

#include <QGuiApplication>

int VerbExport(const QStringList& argv)
{
    const CliArgs a = ParseCliArgs(argv, {QStringLiteral("format"), QStringLiteral("table"), QStringLiteral("output"),
                                          QStringLiteral("template"), QStringLiteral("style")});
    if (a.positional.size() != 1)
        throw CliUsageError(QStringLiteral("expected one FILE"));
    const QString formatName = a.value(QStringLiteral("format"));
    if (formatName.isEmpty())
        throw CliUsageError(QStringLiteral("--format is required (html, rtf, pdf, md or docx)"));
    const std::optional<TReportFormat> format = ReportFormatFromName(formatName);
    if (!format)
        throw CliUsageError(QStringLiteral("unknown format '%1' (html, rtf, pdf, md or docx)").arg(formatName));
    TDocxOptions docx;
    for (const QString& option : {QStringLiteral("template"), QStringLiteral("style")})
        if (a.has(option) && *format != TReportFormat::Docx)
            throw CliUsageError(QStringLiteral("--%1 is for --format docx only").arg(option));
    if (a.has(QStringLiteral("style"))) {
        const std::optional<TDocxTableStyle> style = DocxTableStyleFromName(a.value(QStringLiteral("style")));
        if (!style)
            throw CliUsageError(QStringLiteral("unknown style '%1' (grid or three-line)").arg(a.value(QStringLiteral("style"))));
        docx.tableStyle = *style;
    }
    if (a.has(QStringLiteral("template"))) {
        docx.templatePath = a.value(QStringLiteral("template"));
        if (docx.templatePath.isEmpty())
            throw CliUsageError(QStringLiteral("--template needs a file"));
    }
    const QString output = a.value(QStringLiteral("output"));
    if (output.isEmpty())
        throw CliUsageError(QStringLiteral("--output is required"));
    const QString path = a.positional.constFirst();
    const bool oneTable = a.has(QStringLiteral("table"));
    const QString table = a.value(QStringLiteral("table"));
    if (oneTable && table.isEmpty())
        throw CliUsageError(QStringLiteral("--table needs a table name"));

    CheckOutputTarget(output, path);
    TDM dm;
    CliOpenCommentFile(dm, path);
    TDbInfo info;
    dm.ReadDbInfo(info);
    // The window treats a file without a database name as not open and exports nothing from it.
    if (info.FormDB.isEmpty())
        throw CliFailure(QStringLiteral("%1: 请先新建或打开一个注释文件. (DbInfo holds no database name)").arg(path));
    if (oneTable) {
        TTableInfo found;
        dm.ReadTableInfo(table, found);
        if (found.TableName.isEmpty())
            throw CliFailure(QStringLiteral("%1: no table named '%2' in TableInfo").arg(path, table));
    }
    // With "--output -" the report is the standard output, so the count goes to stderr.
    const bool toStdout = output == QLatin1String("-");
    qsizetype count = 0;
    if (*format == TReportFormat::Docx) {
        // Word pages the document itself: the report's content is all it needs.
        TReportContent content = ReadReportContent(dm, info.FormDB, table);
        ReadReportExtras(dm, content);
        cliOut().flush();
        SaveReportDocx(content, docx, output);
        count = content.tables.size();
    } else {
        // Rows grow to their texts by the painter's fonts, which only a GUI application has;
        // Markdown has no rows to grow. A PDF is painted, so its program starts with the fonts.
        // HTML and RTF are laid out without them first: the fonts are asked only about a text that
        // may not stand on one line, and most dictionaries hold none, so the GUI's start is spent
        // only where it is needed.
        TReportLayout layout;
        if (*format == TReportFormat::Markdown) {
            layout = PrepareMarkdownReport(dm, info.FormDB, table);
        } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            layout = PrepareReport(dm, info.FormDB, table, ReportTextMeasure());
        } else {
            bool asked = false;
            layout = PrepareReport(dm, info.FormDB, table, [&asked](TReportBandKind, const QString&, double) {
                asked = true;
                return TReportTextSize{};
            });
            if (asked) {
                CliRequireGui();
                layout = LayoutReportContent(layout.content, ReportTextMeasure());
            }
        }
        cliOut().flush();
        SaveReport(layout, *format, output);
        count = ReportFormatCountsTables(*format) ? layout.content.tables.size() : layout.pages.size();
    }
    // A Markdown or Word document has no pages of its own; what it holds is its tables.
    const char* unit = ReportFormatCountsTables(*format) ? " table" : " page";
    (toStdout ? cliErr() : cliOut()) << output << ": " << count << unit << (count == 1 ? "\n" : "s\n");
    return ExitOk;
}
