// zorlin-cli export --format docx, read back by two programs that do not share code with the
// writer: python-docx (headings, tables, the repeated caption row, styles, page, header) and
// LibreOffice, which converts the document to PDF for pdftotext to read.
#include "support/ReportFixture.h"

#include "report/ReportDocx.h"
#include "store/SchemaObjects.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// What python-docx sees in a document, as JSON.
const char kDumpScript[] = R"PY(
import json, sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
body = d.element.body
def styled(name):
    return [p.text for p in d.paragraphs if p.style is not None and p.style.name == name]
sec = d.sections[-1]
styles = d.styles.element
rfonts = styles.find(qn('w:docDefaults'))
print(json.dumps({
    "headings": styled("Heading 1"),
    "titles": styled("Title"),
    "tables": [[[c.text for c in r.cells] for r in t.rows] for t in d.tables],
    "repeated": [t.rows[0]._tr.trPr is not None and t.rows[0]._tr.trPr.find(qn('w:tblHeader')) is not None for t in d.tables],
    "bodyRowsRepeat": any(r._tr.trPr is not None and r._tr.trPr.find(qn('w:tblHeader')) is not None for t in d.tables for r in t.rows[1:]),
    "tableStyles": sorted(set(t.style.name for t in d.tables)),
    "toc": "".join(e.text or "" for e in body.iter(qn('w:instrText'))),
    "updateFields": d.settings.element.find(qn('w:updateFields')).get(qn('w:val')) if d.settings.element.find(qn('w:updateFields')) is not None else "",
    "coverWithoutFooter": sec.different_first_page_header_footer,
    "page": [sec.page_width, sec.page_height, sec.left_margin, sec.right_margin],
    "tableWidths": sorted(set(sum(int(g.get(qn('w:w'))) for g in t._tbl.tblGrid.iter(qn('w:gridCol'))) for t in d.tables)),
    "header": "\n".join(p.text for p in sec.header.paragraphs),
    "footer": sec.footer._element.xml,
    "eastAsia": rfonts.find(qn('w:rPrDefault')).find(qn('w:rPr')).find(qn('w:rFonts')).get(qn('w:eastAsia')) if rfonts is not None and rfonts.find(qn('w:rPrDefault')) is not None and rfonts.find(qn('w:rPrDefault')).find(qn('w:rPr')) is not None and rfonts.find(qn('w:rPrDefault')).find(qn('w:rPr')).find(qn('w:rFonts')) is not None else "",
    "heading1Color": (d.styles['Heading 1'].font.color.rgb and str(d.styles['Heading 1'].font.color.rgb)) or "",
}, ensure_ascii=False))
)PY";

// A template as a company keeps one: A4 landscape, its own header and footer, a red Heading 1.
const char kTemplateScript[] = R"PY(
import sys, docx
from docx.shared import Mm, RGBColor
from docx.enum.section import WD_ORIENT
d = docx.Document()
s = d.sections[0]
s.orientation = WD_ORIENT.LANDSCAPE
s.page_width, s.page_height = Mm(297), Mm(210)
s.left_margin = s.right_margin = Mm(20)
s.header.paragraphs[0].text = "示例公司 内部资料"
s.footer.paragraphs[0].text = "示例公司 页脚"
d.styles['Heading 1'].font.color.rgb = RGBColor(0xC0, 0x00, 0x00)
d.add_paragraph("模板正文")
d.save(sys.argv[1])
)PY";

QString python(const char* script, const QStringList& args, QString* err = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Strips every whitespace character, so texts match however pdftotext breaks lines or a cell
// wraps; "表 orders 订单表" becomes "表orders订单表".
QString withoutSpace(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Turns one row of cell texts into the JSON array form that kDumpScript prints for each table row,
// so whole tables can be compared with one QCOMPARE.
QJsonArray rowArray(const QStringList& cells)
{
    QJsonArray a;
    for (const QString& c : cells)
        a.append(c);
    return a;
}
} // namespace

// Each test exports from the one report file and template built in initTestCase, and checks the
// result with tools that read the document independently of the writer.
class TestExportDocx : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pythonDocxReadsIt_data();
    void pythonDocxReadsIt();
    void libreOfficeRendersIt();
    void sameBytesEveryTime();
    void badTemplateLeavesTheTarget_data();
    void badTemplateLeavesTheTarget();

private:
    QString exportDocx(const QString& name, const QStringList& extra, int expectedExit = 0);
    // Owns the report file, the template and every exported document, and lives as long as the
    // test object so all tests share them.
    QTemporaryDir m_dir;
    QString m_file;
    QString m_template;
    // Long enough to force the status remark to wrap across several lines inside its cell.
    const QString m_longRemark = QStringLiteral("订单状态：new 新建，paid 已付款，shipped 已发货，done 完成。这段说明很长，用来检查单元格里的文字会换行而不会被截断。");
    // Exactly 64 characters with no spaces, so it cannot wrap at a word break;
    // libreOfficeRendersIt expects it whole in the PDF text.
    const QString m_longName = QStringLiteral("a_very_long_column_name_that_goes_on_and_on_for_sixty_four_chars");
};

// Builds the shop file: two tables with columns, a table with no columns that the report must
// leave out, one without a remark, a remark holding a control character, two synchronisation runs
// and the stored indexes of orders.
void TestExportDocx::initTestCase()
{
    QVERIFY2(QFileInfo::exists(QStringLiteral("/usr/bin/python3")), "python3 with python3-docx is needed");
    m_file = MakeReportFile(
        m_dir.path(), QStringLiteral("shop"),
        {QStringLiteral("update DbInfo set DBComment = '网店的订单与商品数据库'"), TableRow("orders", "订单表，记录每一笔订单"),
         FieldRow("orders", "id", 1, "订单编号", "bigint(20)"), FieldRow("orders", "customer_id", 2, "客户编号", "bigint(20)"),
         FieldRow("orders", "status", 3, m_longRemark, "varchar(16)"), FieldRow("orders", "note", 4, "备注\r\n第二行 <b>&amp;</b> \"引号\""),
         TableRow("customers", "客户"), FieldRow("customers", "id", 1, "客户编号"), FieldRow("customers", "name", 2, "客户名称"),
         // A table the report leaves out (no columns), one without a remark, text XML cannot hold.
         TableRow("no_columns", "没有列的表"), TableRow("plain"), FieldRow("plain", m_longName, 1, QStringLiteral("控制字符\x01被去掉")),
         QStringLiteral("create table SyncRun (RunID integer primary key, RunTime text not null, Server text, Port integer, DbName text)"),
         QStringLiteral("create table SyncChange (ChangeID integer primary key, RunID integer not null, Kind text not null, TableName text "
                        "not null, FieldName text not null default '', OldValue text, NewValue text)"),
         QStringLiteral("create table SyncSeen (TableName text not null, FieldName text not null default '', ServerComment text, "
                        "GoneSince text, primary key (TableName, FieldName))"),
         QStringLiteral("insert into SyncRun (RunTime, Server, Port, DbName) values ('2026-11-30T08:00:00', 'old.example.com', 3306, 'shop')"),
         QStringLiteral("insert into SyncRun (RunTime, Server, Port, DbName) values ('2026-12-01T09:30:00', 'db.example.com', 3307, 'shop')"),
         // The indexes a synchronisation stored: the key, and one over two columns with a prefix.
         SchemaObjectCreateSql(QStringLiteral("IndexInfo")),
         QStringLiteral("insert into IndexInfo (TableName, IndexName, IndexOrder, IsUnique, IndexKind, IndexComment, ColumnOrder, FieldName,"
                        " SubPart, Descending) values ('orders', 'PRIMARY', 0, 1, 'BTREE', '', 0, 'id', 0, 0),"
                        " ('orders', 'idx_customer_status', 1, 0, 'BTREE', '按客户查订单', 0, 'customer_id', 0, 0),"
                        " ('orders', 'idx_customer_status', 1, 0, 'BTREE', '按客户查订单', 1, 'status', 8, 0)")});
    // Adds a manual relation from orders.customer_id to customers.id; the export shows it as 引用
    // under orders and as 被引用 under customers.
    const CliRun rel = RunCli({QStringLiteral("relations"), m_file, QStringLiteral("add"), QStringLiteral("orders"), QStringLiteral("customer_id"),
                               QStringLiteral("customers"), QStringLiteral("id")});
    QVERIFY2(rel.exitCode == 0, qPrintable(rel.err));
    m_template = QDir(m_dir.path()).filePath(QStringLiteral("company.docx"));
    QString err;
    // The return value is ignored: success is judged by the template file existing, with the
    // script's stderr as the failure message.
    python(kTemplateScript, {m_template}, &err);
    QVERIFY2(QFileInfo::exists(m_template), qPrintable(err));
}

// Exports to a file in m_dir and returns its path when the exit code is the expected one,
// otherwise an empty string after printing stderr; callers check for the empty string.
QString TestExportDocx::exportDocx(const QString& name, const QStringList& extra, int expectedExit)
{
    const QString target = QDir(m_dir.path()).filePath(name);
    const CliRun run = RunCli(QStringList{QStringLiteral("export"), m_file, QStringLiteral("--format"), QStringLiteral("docx"),
                                          QStringLiteral("--output"), target} + extra);
    if (run.exitCode != expectedExit)
        qWarning().noquote() << run.err;
    return run.exitCode == expectedExit ? target : QString();
}

// One row per export option. "TEMPLATE" is a marker that the test swaps for m_template; only the
// three-line row expects a different table style, so a template keeps the grid style.
void TestExportDocx::pythonDocxReadsIt_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("tableStyle");
    QTest::addRow("all tables, grid") << QStringList{} << QStringList{"orders", "customers", "plain"} << "Zorlin 网格表";
    QTest::addRow("three-line") << QStringList{"--style", "three-line"} << QStringList{"orders", "customers", "plain"} << "Zorlin 三线表";
    QTest::addRow("one table") << QStringList{"--table", "customers"} << QStringList{"customers"} << "Zorlin 网格表";
    QTest::addRow("company template") << QStringList{"--template", "TEMPLATE"} << QStringList{"orders", "customers", "plain"} << "Zorlin 网格表";
}

void TestExportDocx::pythonDocxReadsIt()
{
    QFETCH(QStringList, args);
    // waitForFinished returns false on a timeout, so a hung script fails here before its exit
    // status or exit code is read.
    QFETCH(QStringList, tables);
    QFETCH(QString, tableStyle);
    args.replaceInStrings(QStringLiteral("TEMPLATE"), m_template);
    // Decided after the swap, so only the template row takes the page, header and colour checks
    // below.
    const bool withTemplate = args.contains(m_template);
    // Every row writes readers.docx, replacing the previous row's document.
    const QString docx = exportDocx(QStringLiteral("readers.docx"), args);
    // The result is returned only on a clean exit, so a script that prints a partial dump and then
    // fails yields nothing rather than half a JSON object.
    QVERIFY(!docx.isEmpty());
    QString err;
    // A failed script or output that is not JSON gives an empty object, which the next check
    // reports together with the script's stderr.
    const QJsonObject d = QJsonDocument::fromJson(python(kDumpScript, {docx}, &err).toUtf8()).object();
    QVERIFY2(!d.isEmpty(), qPrintable(err));

    // The expected layout is built for the same selection the export used: the one table name in
    // the "one table" row, an empty name otherwise.
    const TReportLayout layout = LayoutOfFile(m_file, QStringLiteral("shop"), tables.size() == 1 ? tables.constFirst() : QString());
    // One Heading 1 per table the report holds, and the TOC field over them.
    QStringList headings;
    for (const TReportTable& t : layout.content.tables)
        headings << (QStringLiteral("表 ") + t.table.TableName + (t.table.TableComment.isEmpty() ? QString() : u' ' + t.table.TableComment));
    QCOMPARE(d.value("headings").toVariant().toStringList(), headings);
    QCOMPARE(d.value("titles").toVariant().toStringList(), QStringList{QStringLiteral("shop数据库设计文档")});
    // The TOC field takes only outline level 1, so it lists the table headings and nothing below
    // them.
    QVERIFY2(d.value("toc").toString().contains(QLatin1String("TOC \\o \"1-1\"")), qPrintable(d.value("toc").toString()));
    // Word fills in the page numbers of the contents when it opens the document.
    QCOMPARE(d.value("updateFields").toString(), QStringLiteral("true"));

    // The columns table of each, the caption row first, then the relations table where there is one.
    QJsonArray expected;
    // For each table, in order: its columns table, then its index table where the file has
    // indexes, then its relations table where it has a relation.
    for (const TReportTable& t : layout.content.tables) {
        QJsonArray rows{rowArray(ReportColumnCaptions())};
        for (const TFieldInfo& f : t.fields) {
            QStringList texts = ReportColumnTexts(f);
            // python-docx reads a line break in a cell as "\n", so the CRLF in the note remark is
            // expected as "备注\n第二行 …", with its markup characters kept as plain text.
            texts.replaceInStrings(QStringLiteral("\r\n"), QStringLiteral("\n"));
            // The writer drops \x01 because XML cannot hold it, so the expected plain remark is
            // "控制字符被去掉".
            texts.replaceInStrings(QStringLiteral("\x01"), QString());
            rows.append(rowArray(texts));
        }
        expected.append(rows);
        // The indexes after the columns, where the file holds them.
        if (t.table.TableName == QLatin1String("orders"))
            expected.append(QJsonArray{rowArray({"索引名", "类型", "字段", "说明"}), rowArray({"PRIMARY", "主键", "id", ""}),
                                       rowArray({"idx_customer_status", "普通索引", "customer_id, status(8)", "按客户查订单"})});
        const QStringList relCaptions{"字段", "关联表", "关联字段", "关系", "来源"};
        if (t.table.TableName == QLatin1String("orders"))
            expected.append(QJsonArray{rowArray(relCaptions), rowArray({"customer_id", "customers", "id", "引用", "手工添加"})});
        if (t.table.TableName == QLatin1String("customers"))
            expected.append(QJsonArray{rowArray(relCaptions), rowArray({"id", "orders", "customer_id", "被引用", "手工添加"})});
    }
    // The whole array is compared, so table count, order and every cell must match; a table for
    // no_columns would fail here.
    QCOMPARE(d.value("tables").toArray(), expected);
    // Every table repeats its caption row on each page, and only that row.
    for (const QJsonValue repeated : d.value("repeated").toArray())
        QVERIFY(repeated.toBool());
    QVERIFY(!d.value("bodyRowsRepeat").toBool());
    // The set of style names must hold exactly one entry, so every table uses the style chosen by
    // --style.
    QCOMPARE(d.value("tableStyles").toVariant().toStringList(), QStringList{tableStyle});

    const QJsonArray page = d.value("page").toArray();
    const QJsonArray widths = d.value("tableWidths").toArray();
    // All tables share one grid width.
    QCOMPARE(widths.size(), 1);
    // The tables fill the text width of the page exactly (EMU: 635 per twip).
    QCOMPARE(qint64(widths.at(0).toDouble()) * 635, qint64(page.at(0).toDouble() - page.at(2).toDouble() - page.at(3).toDouble()));
    if (withTemplate) {
        // The company's page (A4 landscape, 2 cm margins), header, footer and heading colour.
        QCOMPARE(page.at(0).toDouble(), 16838 * 635.0);
        QCOMPARE(page.at(2).toDouble(), 1134 * 635.0);
        QCOMPARE(d.value("header").toString(), QStringLiteral("示例公司 内部资料"));
        QVERIFY(d.value("footer").toString().contains(QStringLiteral("示例公司 页脚")));
        QCOMPARE(d.value("heading1Color").toString(), QStringLiteral("C00000"));
    } else {
        // A4 portrait; Chinese in 宋体 beside the Latin font; page numbers in the footer.
        QCOMPARE(page.at(0).toDouble(), 11906 * 635.0);
        QCOMPARE(page.at(1).toDouble(), 16838 * 635.0);
        QCOMPARE(d.value("eastAsia").toString(), QStringLiteral("宋体"));
        QVERIFY(d.value("footer").toString().contains(QLatin1String(" PAGE ")));
        QVERIFY(d.value("footer").toString().contains(QLatin1String(" NUMPAGES ")));
    }
    // The cover page goes without the page footer; a template's own footer keeps its choice.
    QCOMPARE(d.value("coverWithoutFooter").toBool(), !withTemplate);
}

// LibreOffice converts each document (and the RTF report) to PDF without complaint, and the text of
// every table, column and remark is there with its Chinese intact, on A4 portrait or the template's page.
void TestExportDocx::libreOfficeRendersIt()
{
    // Converts three DOCX exports and one RTF export to PDF in a single LibreOffice run, then
    // reads the PDFs back with pdftotext.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QVERIFY2(!soffice.isEmpty(), "LibreOffice (soffice) is needed");
    // Each document gets its own name because the PDF is named after the document's base name; the
    // same names are rebuilt at 296.
    const QStringList docs = {exportDocx(QStringLiteral("lo-grid.docx"), {}),
                              exportDocx(QStringLiteral("lo-three.docx"), {QStringLiteral("--style"), QStringLiteral("three-line")}),
                              exportDocx(QStringLiteral("lo-template.docx"), {QStringLiteral("--template"), m_template})};
    for (const QString& doc : docs)
        QVERIFY(!doc.isEmpty());
    // The RTF report rides along on the same LibreOffice start: Word is its reader too.
    QTemporaryDir out;
    const QString rtf = QDir(out.path()).filePath(QStringLiteral("report.rtf"));
    // The RTF report's table and column text holds braces, backslashes, an emoji, CRLF and a tab,
    // all of which RTF has to escape.
    const QString rtfFile = MakeReportFile(out.path(), QStringLiteral("rtf"),
                                           {TableRow(QStringLiteral("t{0}"), QStringLiteral("{\\b 粗} \\par 😀 \"q\" <x>&")),
                                            FieldRow(QStringLiteral("t{0}"), QStringLiteral("c\\d"), 1, QStringLiteral("第一行\r\n第二行\t}{"))});
    const CliRun rtfRun = RunCli({QStringLiteral("export"), rtfFile, QStringLiteral("--format"), QStringLiteral("rtf"),
                                  QStringLiteral("--output"), rtf});
    QVERIFY2(rtfRun.exitCode == 0, qPrintable(rtfRun.err));
    QTemporaryDir profile;
    QProcess lo;
    // Gives this run its own LibreOffice profile in a temporary directory, and converts all four
    // files into out in one call.
    lo.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                                  QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                  QStringLiteral("--outdir"), out.path()} + docs + QStringList{rtf});
    QVERIFY(lo.waitForFinished(120000));
    QCOMPARE(lo.exitCode(), 0);

    {
        // Every text of the report, its Chinese intact, in the order the report has it.
        QProcess text;
        // -raw keeps the order in which the text was drawn, which the ordered search below depends
        // on.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QDir(out.path()).filePath(QStringLiteral("report.pdf")),
                                                 QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        QCOMPARE(text.exitCode(), 0);
        // The table line's ideographic space comes out of the PDF as a plain one.
        const auto plain = [](const QString& t) { return withoutSpace(QString(t).remove(QChar(0x3000)).remove(u'\x01')); };
        const QString all = plain(QString::fromUtf8(text.readAllStandardOutput()));
        // Each search starts where the last match ended: a cell found at 10 with length 4 moves
        // the start to 14, so the cells must appear in layout order.
        qsizetype at = 0;
        for (const QString& cell : LayoutTexts(LayoutOfFile(rtfFile, QStringLiteral("rtf")))) {
            const QString wanted = plain(cell);
            const qsizetype found = all.indexOf(wanted, at);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("report.rtf: ") + cell));
            at = found + wanted.size();
        }
    }

    // The whole file's layout, since none of the three DOCX exports picks a table.
    const TReportLayout layout = LayoutOfFile(m_file, QStringLiteral("shop"));
    for (const QString& doc : docs) {
        const QString pdf = QDir(out.path()).filePath(QFileInfo(doc).completeBaseName() + QStringLiteral(".pdf"));
        QProcess text;
        // In content order, where LibreOffice draws a cell's lines one after the other.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        QCOMPARE(text.exitCode(), 0);
        const QString all = withoutSpace(QString::fromUtf8(text.readAllStandardOutput()));
        // Title, database comment, and the server, port and run time of the second SyncRun row,
        // not the first; the run time's T is written as a space, which withoutSpace then drops.
        QStringList wanted = {QStringLiteral("shop数据库设计文档"), QStringLiteral("网店的订单与商品数据库"), QStringLiteral("db.example.com:3307"),
                              QStringLiteral("2026-12-0109:30:00"), QStringLiteral("目录")};
        for (const TReportTable& t : layout.content.tables) {
            // No space in this form of the heading, since both sides lose their whitespace before
            // the check.
            wanted << QStringLiteral("表") + t.table.TableName + t.table.TableComment;
            for (const TFieldInfo& f : t.fields)
                wanted << QString(f.FieldComment).remove(u'\x01');
        }
        // Template exports must show the company header and footer; the others need the
        // page-number footer with "第2页/共" on page 2.
        if (doc.contains(QLatin1String("template")))
            wanted << QStringLiteral("示例公司内部资料") << QStringLiteral("示例公司页脚");
        else
            wanted << QStringLiteral("第2页/共");
        wanted << QStringLiteral("idx_customer_status") << QStringLiteral("按客户查订单");
        for (const QString& w : wanted)
            QVERIFY2(all.contains(withoutSpace(w)), qPrintable(QFileInfo(doc).fileName() + QStringLiteral(": ") + w));
        if (!doc.contains(QLatin1String("template"))) {
            // The cover has no page footer; the numbering counts it all the same.
            QProcess cover;
            // -l 1 stops after page 1, so only the cover is read.
            cover.start(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
            QVERIFY(cover.waitForFinished(60000));
            const QString first = withoutSpace(QString::fromUtf8(cover.readAllStandardOutput()));
            // The cover must hold the title but no "页/共" page footer.
            QVERIFY2(first.contains(QStringLiteral("shop数据库设计文档")) && !first.contains(QStringLiteral("页/共")), qPrintable(first));
        }
        // The long column name is wrapped inside its cell, not cut: all of it is on the page.
        QVERIFY2(all.contains(m_longName), qPrintable(doc));
        // The table without columns must not appear at all, not even as a heading.
        QVERIFY(!all.contains(QStringLiteral("没有列的表")));
    }
}

// The same file gives the same bytes: no time stamp but the synchronisation's, in any time zone.
void TestExportDocx::sameBytesEveryTime()
{
    // Exports the same file with the same template twice, under UTC and under Asia/Shanghai, and
    // expects byte-identical documents.
    const QString a = QDir(m_dir.path()).filePath(QStringLiteral("a.docx"));
    const QString b = QDir(m_dir.path()).filePath(QStringLiteral("b.docx"));
    const QStringList args{QStringLiteral("export"), m_file, QStringLiteral("--format"), QStringLiteral("docx"), QStringLiteral("--template"), m_template,
                           QStringLiteral("--output")};
    // RunCli's third argument sets TZ for the exported run.
    QCOMPARE(RunCli(args + QStringList{a}, {}, {QStringLiteral("TZ=UTC")}).exitCode, 0);
    QCOMPARE(RunCli(args + QStringList{b}, {}, {QStringLiteral("TZ=Asia/Shanghai")}).exitCode, 0);
    QCOMPARE(ReadFileBytes(a), ReadFileBytes(b));
    // A DOCX is a zip archive, so the file starts with the zip local file header signature.
    QVERIFY(ReadFileBytes(a).startsWith("PK\x03\x04"));
}

// Three unusable templates, each with the part of the error message expected on stderr.
void TestExportDocx::badTemplateLeavesTheTarget_data()
{
    QTest::addColumn<QString>("templateFile");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // Empty content means no file is written, except for other.docx, which the test builds as a
    // zip.
    QTest::addRow("no such file") << "missing.docx" << QByteArray() << "无法使用模板";
    QTest::addRow("not a zip") << "text.docx" << QByteArray("just text") << "无法使用模板";
    QTest::addRow("a zip without a document") << "other.docx" << QByteArray() << "不是 Word 文档";
}

// A template that cannot be used fails the run before the target is touched.
void TestExportDocx::badTemplateLeavesTheTarget()
{
    QFETCH(QString, templateFile);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString tpl = dir.filePath(templateFile);
    // Non-empty content is written as is, giving a file that is not a zip.
    if (!content.isEmpty()) {
        QFile f(tpl);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    } else if (templateFile == QLatin1String("other.docx")) {
        // A valid zip that holds no Word document.
        QString err;
        // A valid zip holding only a content types part and a text file, with no document part.
        python("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\nz.writestr('[Content_Types].xml', '<Types "
               "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>')\nz.writestr('readme.txt', 'x')\n",
               {tpl}, &err);
        QVERIFY2(QFileInfo::exists(tpl), qPrintable(err));
    }
    // The target starts with known bytes so any change to it can be seen.
    const QString target = dir.filePath(QStringLiteral("keep.docx"));
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old bytes");
    old.close();
    const CliRun run = RunCli({QStringLiteral("export"), m_file, QStringLiteral("--format"), QStringLiteral("docx"), QStringLiteral("--template"),
                               tpl, QStringLiteral("--output"), target});
    // The export must fail with exit code 1.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(ReadFileBytes(target), QByteArray("old bytes"));
    // The directory may hold only the target and, unless it was never created, the template, so
    // any leftover temporary file beside the target, hidden or not, raises the count.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), templateFile == QLatin1String("missing.docx") ? 1 : 2);
}

QTEST_GUILESS_MAIN(TestExportDocx)
#include "tst_exportdocx.moc"
