// The Markdown document: byte for byte against a golden file, read back by GitHub's own parser
// (cmark-gfm) to show that every text renders as written and every contents link finds its table,
// and the same comment file giving the same bytes through zorlin-cli.
#include "support/ReportFixture.h"

#include "report/ReportWriters.h"
#include "store/DM.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtTest>

namespace {
// Every character Markdown could take for markup, at the places where it could: a leading list
// marker and #, emphasis, code, links, strikethrough, math, a cell border, markup and entities,
// line breaks and a control character, beside Chinese, an emoji and a character outside the
// basic plane. Table names with a blank, a # and a second spelling of another name in other
// letter case test the anchors; "bare" has no columns and is left out.
QStringList hazardRows()
{
    // The first entry is plain SQL rather than a helper row. It sets the database remark, joining
    // a line that starts with a list marker to a line that starts like a numbered item with the CR
    // LF from char(13, 10). rendersAsWritten expects both lines back in one paragraph, split by a
    // line break.
    return {QStringLiteral("update DbInfo set DBComment='- 网店 #1 <示例> & &copy; 😀' || char(13, 10) || '1. 第二行'"),
            TableRow("orders", "订单 *重要* _草稿_ `代码` | <b>粗</b> & [链接](x) ~删~ $5$ 😀 #"),
            FieldRow("orders", "id", 1, "#编号 \\ 反斜杠"),
            FieldRow("orders", "user_id", 2, "第一行\r\n第二行\n第三行", "varchar(20)"),
            FieldRow("orders", "_flag_", 3, QStringLiteral("|竖线| 𠀀 \x01控制"), "enum('a|b','c')"),
            TableRow("bare", "无列"),
            TableRow("my table#1"),
            FieldRow("my table#1", "a", 1),
            // Text GitHub shows as it is, also in the source; the & before # stays escaped.
            FieldRow("my table#1", "b", 2, "a->b, x <= 1 <> <1>, A & B, &#32;", "int(11)"),
            TableRow("Orders", "大写"),
            FieldRow("Orders", "id", 1, "编号")};
}

// The document as GitHub's parser reads it, one line per block: "h1: ", "h2: " (with the anchor
// of the heading as "@id "), "p: ", "li: " and "tr: " with the cells separated by " ¦ ". A <br>
// reads as a line break; markup of any other kind shows as {name}, so that it cannot pass
// unseen.
QStringList renderedBlocks(const QByteArray& markdown, QString* error)
{
    // cmark-gfm runs as a separate program and reads the document on standard input. The XML tree
    // it prints is walked here instead of its HTML, so every element the parser made can be
    // checked by name.
    QProcess cmark;
    // These are GitHub's five extensions. With them on, a stray pipe, tilde or bare address in a
    // text would come back as a table cell, strikethrough or link element, and the blocks would
    // change.
    cmark.start(QStringLiteral("cmark-gfm"), {"-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tagfilter", "-e",
                                              "tasklist", "-t", "xml"});
    // Without the program, the error is set and no blocks are returned. Callers check the error
    // before comparing, so a missing tool fails with this message rather than with a list that
    // differs.
    if (!cmark.waitForStarted()) {
        *error = QStringLiteral("cmark-gfm is not installed (./run installs it)");
        return {};
    }
    cmark.write(markdown);
    // Closing the write channel ends the parser's input. The parser prints only once its input is
    // complete, so without this step waitForFinished would wait out its timeout and the output
    // would be empty.
    cmark.closeWriteChannel();
    cmark.waitForFinished();
    QXmlStreamReader xml(cmark.readAllStandardOutput());

    // Walk state: blocks collects the finished lines and line holds the block being built. cells
    // holds the finished cells of the current row, and cellStart is the position in line where the
    // open cell began. destinations holds the links still open, and depthInBlock counts the block
    // elements around the reader.
    QStringList blocks;
    QString line;
    QStringList cells;
    qsizetype cellStart = 0;
    QStringList destinations;
    int depthInBlock = 0;
    // Elements in kBlocks start a line, and those in kQuiet are containers that add nothing. Every
    // other element, such as emph, strong, strikethrough or softbreak, is written into the line as
    // {name}, so text the writer did not escape makes the comparison fail at the place it
    // happened.
    static const QStringList kBlocks{"heading", "paragraph", "item", "table_header", "table_row"};
    static const QStringList kQuiet{"document", "list", "table", "table_cell", "text"};
    while (!xml.atEnd()) {
        xml.readNext();
        const QString name = xml.name().toString();
        if (xml.isStartElement()) {
            // readElementText moves the reader past the text element's end tag, so text never
            // reaches the end-element branch below.
            if (name == QLatin1String("text")) {
                line += xml.readElementText();
                continue;
            }
            if (name == QLatin1String("html_inline")) {
                // The raw HTML is read as it stands in the Markdown: the XML layer's own escapes
                // are undone, but the HTML entities are not.
                const QString html = xml.readElementText();
                // An anchor's id is shown as "@id " before the heading text. Its entities are
                // undone with &amp; last, so an id written as &amp;lt; reads back as &lt; and not
                // as <.
                static const QRegularExpression anchor(QStringLiteral("^<a id=\"([^\"]*)\">$"));
                // Three pieces of inline HTML are expected: <br> for a line break inside a cell or
                // remark, and an <a id=...> opening with its </a> closing as a heading anchor. Any
                // other HTML is shown in the line.
                if (html == QLatin1String("<br>"))
                    line += u'\n';
                else if (const auto m = anchor.match(html); m.hasMatch())
                    line += u'@' + m.captured(1).replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&lt;"), QLatin1String("<"))
                                       .replace(QLatin1String("&gt;"), QLatin1String(">")).replace(QLatin1String("&amp;"), QLatin1String("&")) + u' ';
                else if (html != QLatin1String("</a>"))
                    line += QStringLiteral("{html %1}").arg(html);
                continue;
            }
            // A code block at the top level becomes its own "code: " line, with its text as it is.
            // Inside a list item or other block it gets no line and shows only as {code_block} in
            // that block.
            if (name == QLatin1String("code_block") && depthInBlock == 0) {
                blocks << QStringLiteral("code: ") + xml.readElementText();
                continue;
            }
            if (kBlocks.contains(name)) {
                // A paragraph inside a list item belongs to the item.
                if (depthInBlock++ == 0) {
                    // Only headings carry a level attribute, so a level-2 heading starts its line
                    // with "h2: ". table_header and table_row both start with "tr: ", and the
                    // previous row's cells are cleared here.
                    const QString level = xml.attributes().value(QLatin1String("level")).toString();
                    line = name == QLatin1String("heading") ? QStringLiteral("h%1: ").arg(level)
                           : name == QLatin1String("paragraph") ? QStringLiteral("p: ")
                           : name == QLatin1String("item") ? QStringLiteral("li: ")
                                                            : QStringLiteral("tr: ");
                    cells.clear();
                }
                continue;
            }
            if (name == QLatin1String("link")) {
                // Link destinations are kept on a stack, so each closing tag takes the destination
                // of the link it closes. The link text stays in line between "[" and the closing
                // "](".
                destinations << xml.attributes().value(QLatin1String("destination")).toString();
                line += QStringLiteral("[");
                continue;
            }
            if (name == QLatin1String("table_cell")) {
                // A cell's text gathers in line like any other text and is cut off again when the
                // cell ends, so the row's prefix stays alone in line until the row is complete.
                cellStart = line.size();
                continue;
            }
            if (!kQuiet.contains(name))
                line += QStringLiteral("{%1}").arg(name);
            continue;
        }
        if (xml.isEndElement()) {
            if (name == QLatin1String("link")) {
                // The destination is read back as a browser does: percent-decoded.
                line += QStringLiteral("](") + QUrl::fromPercentEncoding(destinations.takeLast().toUtf8()) + u')';
            } else if (name == QLatin1String("table_cell")) {
                // An empty cell still adds an entry. That is why expected rows show two blanks
                // between separators, as in "not null ¦  ¦ ".
                cells << line.mid(cellStart);
                line.truncate(cellStart);
            } else if (kBlocks.contains(name) && --depthInBlock == 0) {
                // A finished top-level block is written as its line; a table row is written as its
                // prefix and its cells joined by " ¦ ". For example, a row with the cells id and
                // int(11) gives "tr: id ¦ int(11)".
                blocks << (cells.isEmpty() ? line : line + cells.join(QStringLiteral(" ¦ ")));
            }
        }
    }
    // A parse error is reported beside the blocks read before it, so the caller's error check
    // fails with the reader's message.
    if (xml.hasError())
        *error = xml.errorString();
    return blocks;
}
} // namespace

// Most tests share one comment file built in initTestCase. objectSections and
// contentsGroupedByPrefix build their own files in their own temporary folders.
class TestReportMarkdown : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void matchesTheGoldenFile();
    void rendersAsWritten_data();
    void rendersAsWritten();
    void sameFileSameBytes();
    void objectSections();
    void contentsGroupedByPrefix_data();
    void contentsGroupedByPrefix();

private:
    // Holds the shared file for the whole run; the folder and its files are removed when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    QString m_file;
};

void TestReportMarkdown::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // shop reaches the document's title, as the expected h1 line shows, and the file holds the
    // rows of hazardRows.
    m_file = MakeReportFile(m_dir.path(), QStringLiteral("shop"), hazardRows());
}

void TestReportMarkdown::matchesTheGoldenFile()
{
    // QFINDTESTDATA gives an empty path when the golden file cannot be found, which fails the test
    // before any comparison.
    const QString golden = QFINDTESTDATA("markdown_golden.md");
    QVERIFY(!golden.isEmpty());
    // Without a table name, LayoutOfFile lays out every table of the file.
    const QByteArray written = ReportMarkdown(LayoutOfFile(m_file, QStringLiteral("shop")));
    if (written != ReadFileBytes(golden)) {
        // The document as written now is left in the build folder, to compare by eye.
        QFile now(QStringLiteral(ZORLIN_BINARY_DIR "/markdown_now.md"));
        QVERIFY(now.open(QIODevice::WriteOnly));
        now.write(written);
        QFAIL(qPrintable(QStringLiteral("differs from %1; written now: %2").arg(golden, now.fileName())));
    }
    // Neither the CR LF nor the LF in remarks may reach the bytes. Each line break inside a text
    // is written as the <br> that the render test reads back.
    QVERIFY(!written.contains('\r'));
    // The & of &#32; is written as &amp;, so the reader shows those five characters and not a
    // blank. The <, > and the other & in that cell stay as written.
    QVERIFY(written.contains("| a->b, x <= 1 <> <1>, A & B, &amp;#32; |"));
    QVERIFY(written.endsWith("|\n"));
    // Decoding and encoding again gives back the same bytes only when the document is valid UTF-8,
    // because an invalid sequence would return as a replacement character.
    QCOMPARE(QString::fromUtf8(written).toUtf8(), written);
}

// An empty table name lays out every table; a name lays out that table alone.
void TestReportMarkdown::rendersAsWritten_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("blocks");

    // The column header row that starts every table's columns.
    const QString captions = QStringLiteral("tr: 字段名称 ¦ 类型 ¦ 主键 ¦ 自增 ¦ 可空 ¦ 默认Value ¦ 字段说明");
    // The database remark: the file's CR LF comes back as a line break, and the leading "- " and
    // "1." stay text rather than list markers.
    const QString remark = QStringLiteral("p: - 网店 #1 <示例> & &copy; 😀\n1. 第二行");
    const QString ordersRemark = QStringLiteral("订单 *重要* _草稿_ `代码` | <b>粗</b> & [链接](x) ~删~ $5$ 😀 #");
    // The orders section as the parser reads it. The remark after the name keeps its *, _,
    // backquotes, pipe, <b>, link syntax, tildes and dollars as plain text. The \x01 in the _flag_
    // remark is gone, while the character outside the basic plane stays.
    const QStringList orders{QStringLiteral("h2: @table-orders 表 orders ") + ordersRemark,
                             captions,
                             QStringLiteral("tr: id ¦ int(11) ¦ √ ¦ √ ¦ not null ¦  ¦ #编号 \\ 反斜杠"),
                             QStringLiteral("tr: user_id ¦ varchar(20) ¦  ¦  ¦ null ¦ 0 ¦ 第一行\n第二行\n第三行"),
                             QStringLiteral("tr: _flag_ ¦ enum('a|b','c') ¦  ¦  ¦ null ¦ 0 ¦ |竖线| 𠀀 控制")};
    // By name, letter case aside: the first of two names that differ only in case keeps the plain
    // anchor, whatever order the file keeps them in.
    QStringList all{QStringLiteral("h1: shop数据库表结构文档"),
                    remark,
                    QStringLiteral("h2: 目录"),
                    QStringLiteral("li: [my table#1](#table-my-table#1)"),
                    QStringLiteral("li: [Orders](#table-Orders) 大写"),
                    QStringLiteral("li: [orders](#table-orders-2) ") + ordersRemark};
    // Sections follow the contents order: my table#1, then Orders, then orders. The anchor of my
    // table#1 keeps its # and turns its blank into -.
    all << QStringList{QStringLiteral("h2: @table-my-table#1 表 my table#1"), captions,
                       QStringLiteral("tr: a ¦ int(11) ¦ √ ¦ √ ¦ not null ¦  ¦ "),
                       QStringLiteral("tr: b ¦ int(11) ¦  ¦  ¦ null ¦ 0 ¦ a->b, x <= 1 <> <1>, A & B, &#32;")};
    all << QStringList{QStringLiteral("h2: @table-Orders 表 Orders 大写"), captions,
                       QStringLiteral("tr: id ¦ int(11) ¦ √ ¦ √ ¦ not null ¦  ¦ 编号")};
    all << orders;
    // all.size() - orders.size() is the index where the orders heading was appended. orders shares
    // its name with Orders only when every table is present, so only then does it take the -2
    // anchor; the one-table row keeps the plain one.
    all[all.size() - orders.size()].replace(QStringLiteral("@table-orders "), QStringLiteral("@table-orders-2 "));
    // bare has a remark but no columns, so it appears neither in the contents nor as a section.
    QTest::addRow("all tables, one without columns left out") << QString() << all;

    QStringList one{QStringLiteral("h1: shop数据库表结构文档"), remark, QStringLiteral("h2: 目录"),
                    QStringLiteral("li: [orders](#table-orders) ") + ordersRemark};
    one << orders;
    QTest::addRow("one table") << QStringLiteral("orders") << one;
    // With bare alone there is nothing to list: no contents heading and no section, just the title
    // and the database remark.
    QTest::addRow("a table without columns: the title and remark only")
        << QStringLiteral("bare") << QStringList{QStringLiteral("h1: shop数据库表结构文档"), remark};
}

void TestReportMarkdown::rendersAsWritten()
{
    QFETCH(QString, table);
    QFETCH(QStringList, blocks);
    QString error;
    // The same writer as in the golden test, read back by cmark-gfm and compared block by block.
    // QCOMPARE reports the first block that differs.
    const QStringList rendered = renderedBlocks(ReportMarkdown(LayoutOfFile(m_file, QStringLiteral("shop"), table)), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rendered, blocks);
}

// Exporting through the command line must write the same bytes as the writer in process, and two
// exports of one file must be equal byte for byte.
void TestReportMarkdown::sameFileSameBytes()
{
    QTemporaryDir out;
    QByteArray first;
    for (const QString& name : {QStringLiteral("a.md"), QStringLiteral("b.md")}) {
        const QString target = QDir(out.path()).filePath(name);
        const CliRun run = RunCli({QStringLiteral("export"), m_file, QStringLiteral("--format"), QStringLiteral("md"),
                                   QStringLiteral("--output"), target});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Three tables: orders, Orders and my table#1. bare has no columns and is not counted.
        QCOMPARE(run.out, target + QStringLiteral(": 3 tables\n"));
        const QByteArray bytes = ReadFileBytes(target);
        QCOMPARE(bytes, ReportMarkdown(LayoutOfFile(m_file, QStringLiteral("shop"))));
        // The first export is kept, and each later one is compared with it.
        if (first.isNull())
            first = bytes;
        QCOMPARE(bytes, first);
    }
}

namespace {
// Unlike LayoutOfFile, this goes through TDM and PrepareMarkdownReport. An empty table name means
// every table, and a file that cannot be attached throws ZorlinError.
QByteArray markdownOfFile(const QString& file, const QString& table = {})
{
    TDM dm;
    if (!dm.ConnectFile(file))
        throw ZorlinError(QStringLiteral("cannot attach ") + file);
    return ReportMarkdown(PrepareMarkdownReport(dm, QStringLiteral("shop"), table));
}

// The blocks from the first that starts with `from` up to the next heading of its level.
QStringList part(const QStringList& blocks, const QString& from)
{
    // The heading is found by its whole text. When it is missing the result is empty, so the
    // caller's comparison fails and shows the empty list.
    const qsizetype start = blocks.indexOf(from);
    if (start < 0)
        return {};
    // The first four characters give the level prefix, as in "h2: ". Deeper headings such as "h3:
    // " stay in the part, which ends at the next heading of the same level or at the end of the
    // document.
    const QString level = from.left(4);
    qsizetype end = start + 1;
    while (end < blocks.size() && !blocks.at(end).startsWith(level))
        ++end;
    return blocks.mid(start, end - start);
}

// The document as pandoc's GFM reader turns it into HTML.
QString pandocHtml(const QByteArray& markdown, QString* error)
{
    // pandoc is a second GFM reader, started the same way as cmark-gfm. Its HTML is searched for
    // tables and cells.
    QProcess pandoc;
    pandoc.start(QStringLiteral("pandoc"), {"-f", "gfm", "-t", "html5"});
    if (!pandoc.waitForStarted()) {
        *error = QStringLiteral("pandoc is not installed (./run installs it)");
        return {};
    }
    pandoc.write(markdown);
    pandoc.closeWriteChannel();
    pandoc.waitForFinished();
    // A non-zero exit sets the error from pandoc's standard error; whatever HTML it printed is
    // still returned.
    if (pandoc.exitCode() != 0)
        *error = QString::fromUtf8(pandoc.readAllStandardError());
    return QString::fromUtf8(pandoc.readAllStandardOutput());
}
} // namespace

void TestReportMarkdown::objectSections()
{
    QTemporaryDir dir;
    // The file's tables carry options, indexes, constraints, triggers and relations, with views
    // and routines beside them, as the expected blocks below show.
    const QString file = MakeObjectsFile(dir.path());
    const QByteArray markdown = markdownOfFile(file);
    // Left in the build folder, to look at by eye.
    QFile kept(QStringLiteral(ZORLIN_BINARY_DIR "/markdown_objects.md"));
    // Checks that the write took every byte and was flushed to the file.
    QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write(markdown) == markdown.size() && kept.flush());
    QString error;
    const QStringList blocks = renderedBlocks(markdown, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // The contents list the tables by name regardless of letter case, which puts Records after
    // orders. It then links once each to the views and the routines sections.
    QCOMPARE(part(blocks, QStringLiteral("h2: 目录")),
             (QStringList{"h2: 目录", "li: [customers](#table-customers) 客户资料", "li: [orders](#table-orders) 订单",
                          "li: [Records](#table-Records) 记录 ord", "li: [视图](#views)", "li: [存储过程与函数](#routines)"}));
    const QString captions = QStringLiteral("tr: 字段名称 ¦ 类型 ¦ 主键 ¦ 自增 ¦ 可空 ¦ 默认Value ¦ 字段说明");
    // The orders part runs from its heading to the next h2 heading and takes in an h3 section for
    // each kind of object. The | inside the check and the * inside the trigger stay inside their
    // cells.
    QCOMPARE(part(blocks, QStringLiteral("h2: @table-orders 表 orders 订单")),
             (QStringList{"h2: @table-orders 表 orders 订单", captions,
                          "tr: id ¦ int(11) ¦ √ ¦ √ ¦ not null ¦  ¦ 订单号",
                          "tr: total ¦ decimal(12,2) ¦  ¦  ¦ not null ¦ 0.00 ¦ 总额",
                          "tr: customer_id ¦ int(11) ¦  ¦  ¦ not null ¦  ¦ 客户",
                          "tr: updated_at ¦ timestamp ¦  ¦  ¦ not null ¦ current_timestamp() ¦ 更新时间",
                          "tr: note ¦ varchar(200) ¦  ¦  ¦ not null ¦  ¦ 备注 a->b",
                          "tr: extra ¦ json ¦  ¦  ¦ null ¦  ¦ 扩展",
                          "h3: 表选项", "tr: 项目 ¦ 值", "tr: 类型 ¦ 表", "tr: 引擎 ¦ InnoDB", "tr: 字符集 ¦ utf8mb4",
                          "tr: 排序规则 ¦ utf8mb4_general_ci", "tr: 行格式 ¦ DYNAMIC",
                          "tr: 分区 ¦ RANGE (year(`created`)): p2025, pmax",
                          "h3: 字段属性", "tr: 字段 ¦ 属性", "tr: updated_at ¦ ON UPDATE current_timestamp()",
                          "tr: note ¦ INVISIBLE CHARACTER SET latin1 COLLATE latin1_bin DEFAULT ''",
                          "h3: 索引", "tr: 名称 ¦ 类型 ¦ 字段 ¦ 说明", "tr: PRIMARY ¦ 主键 BTREE ¦ id ¦ ",
                          "tr: idx_customer_total ¦ 普通 BTREE ¦ customer_id, total DESC ¦ 按客户查",
                          "tr: ft_note ¦ 普通 FULLTEXT ¦ note(10) ¦ ",
                          "h3: 约束", "tr: 名称 ¦ 类型 ¦ 定义", "tr: chk_total ¦ CHECK ¦ `total` >= 0 and `total` < 10 | 2",
                          "tr: fk_orders_customer ¦ 引用 · 外键 ¦ orders(customer_id) → customers(id)",
                          "h3: 触发器", "tr: 名称 ¦ 时机 ¦ 语句", "tr: trg_orders_touch ¦ BEFORE UPDATE ¦ set new.note = concat('*', new.note)"}));
    // The parent lists its child; a table without objects has its columns alone.
    QVERIFY(part(blocks, QStringLiteral("h2: @table-customers 表 customers 客户资料"))
                .contains(QStringLiteral("tr: fk_orders_customer ¦ 被引用 · 外键 ¦ orders(customer_id) → customers(id)")));
    // Three blocks: the heading, the captions row and one more. So Records has no h3 section after
    // its columns.
    QCOMPARE(part(blocks, QStringLiteral("h2: @table-Records 表 Records 记录 ord")).size(), 3);
    // Views get their own h2 section with an h3 per view. A view shows its columns when it has
    // any, and its definition as a code block that ends in a newline.
    QCOMPARE(part(blocks, QStringLiteral("h2: @views 视图")),
             (QStringList{"h2: @views 视图", "h3: @view-v_old 视图 v_old", "p: 服务器上已不存在 (最后同步: 2026-12-01 09:30:00)",
                          "p: 定义:", "code: select 1 AS `one`\nWITH CASCADED CHECK OPTION\n",
                          "h3: @view-v_order_total 视图 v_order_total 订单金额视图", captions,
                          "tr: id ¦ int(11) ¦  ¦  ¦ not null ¦ 0 ¦ 订单号", "tr: total ¦ decimal(12,2) ¦  ¦  ¦ not null ¦  ¦ ",
                          "p: 定义:", "code: select `o`.`id` AS `id`, `o`.`total` AS `total` from `orders` `o`\n"}));
    // Routines work the same way: one h3 per routine, its remark as a paragraph when it has one,
    // and its whole definition as a code block.
    QCOMPARE(part(blocks, QStringLiteral("h2: @routines 存储过程与函数")),
             (QStringList{"h2: @routines 存储过程与函数", "h3: @routine-p_close_orders 存储过程 p_close_orders", "p: 关闭旧订单",
                          "code: PROCEDURE p_close_orders(IN p_before date) MODIFIES SQL DATA\nCOMMENT '关闭旧订单'\nbegin\n"
                          "  update orders set note = 'closed' where updated_at < p_before;\nend\n",
                          "h3: @routine-f_order_total 函数 f_order_total",
                          "code: FUNCTION f_order_total(p_id int(11)) RETURNS decimal(12,2) DETERMINISTIC READS SQL DATA\n"
                          "return (select total from orders where id = p_id)\n"}));

    // Another reader of GitHub's Markdown sees the same tables and cells.
    const QString html = pandocHtml(markdown, &error);
    // Fails with pandoc's message when pandoc is missing or exits with an error.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Columns of Records, customers, orders and the view, the five sections of orders, the options
    // and the constraint of customers.
    QCOMPARE(html.count(QStringLiteral("<table")), 11);
    // pandoc also keeps the check's pipe inside one cell and shows < and > as entities, so the
    // cell was not split and no tag was made.
    QVERIFY(html.contains(QStringLiteral("<td>`total` &gt;= 0 and `total` &lt; 10 | 2</td>")));
    QVERIFY(html.contains(QStringLiteral("<td>备注 a-&gt;b</td>")));
    // The routines anchor survives in pandoc's HTML as an id.
    QVERIFY(html.contains(QStringLiteral("id=\"routines\"")));

    // One table: its objects, no views or routines.
    const QStringList one = renderedBlocks(markdownOfFile(file, QStringLiteral("orders")), &error);
    QVERIFY(one.contains(QStringLiteral("h3: 触发器")));
    QVERIFY(!one.contains(QStringLiteral("h2: @views 视图")));
    QVERIFY(!one.contains(QStringLiteral("li: [视图](#views)")));
}

void TestReportMarkdown::contentsGroupedByPrefix_data()
{
    // Each row gives the table names and the exact contents list the writer must produce for them.
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("contents");
    // The three tables sharing oms_ form one group, and the three sharing pms_ form another. The
    // prefix becomes an item with its _ escaped, and its tables are nested two blanks deeper.
    // config and sys_user stay at the top level, in name order around the groups.
    QTest::addRow("two prefixes, tables between them")
        << QStringList{"config", "oms_order", "oms_refund", "oms_return", "pms_brand", "pms_product", "pms_sku", "sys_user"}
        << QStringLiteral("- [config](#table-config)\n- oms\\_\n  - [oms_order](#table-oms_order)\n  - [oms_refund](#table-oms_refund)\n"
                          "  - [oms_return](#table-oms_return)\n- pms\\_\n  - [pms_brand](#table-pms_brand)\n"
                          "  - [pms_product](#table-pms_product)\n  - [pms_sku](#table-pms_sku)\n- [sys_user](#table-sys_user)\n");
    // t_ is shared by all three tables, so the list stays flat.
    QTest::addRow("a prefix every table shares groups nothing")
        << QStringList{"t_a", "t_b", "t_c"}
        << QStringLiteral("- [t_a](#table-t_a)\n- [t_b](#table-t_b)\n- [t_c](#table-t_c)\n");
    // Two tables sharing a_ do not make a group.
    QTest::addRow("two tables are no group")
        << QStringList{"a_x", "a_y", "b"} << QStringLiteral("- [a_x](#table-a_x)\n- [a_y](#table-a_y)\n- [b](#table-b)\n");
}

void TestReportMarkdown::contentsGroupedByPrefix()
{
    QFETCH(QStringList, tables);
    QFETCH(QString, contents);
    QTemporaryDir dir;
    QStringList rows;
    for (const QString& t : tables)
        rows << TableRow(t) << FieldRow(t, QStringLiteral("id"));
    const QString file = MakeReportFile(dir.path(), QStringLiteral("shop"), rows);
    const QString markdown = QString::fromUtf8(markdownOfFile(file));
    const QString heading = QStringLiteral("## 目录\n\n");
    // The contents start right after the heading and its blank line, and end at the first blank
    // line after them. The +1 keeps the last item's newline, which every expected list ends with.
    const qsizetype start = markdown.indexOf(heading) + heading.size();
    QCOMPARE(markdown.mid(start, markdown.indexOf(QStringLiteral("\n\n"), start) - start + 1), contents);
    // GitHub's reader finds every link: nested items are items.
    QString error;
    const QStringList blocks = renderedBlocks(markdown.toUtf8(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Each name must appear as a link in exactly one rendered block. Nested items read as a code
    // block or as plain text would show no link, and a repeated item would be counted twice.
    for (const QString& t : tables)
        QVERIFY2(blocks.filter(QStringLiteral("[%1](#table-%1)").arg(t)).size() == 1, qPrintable(t));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestReportMarkdown)
#include "tst_reportmarkdown.moc"
