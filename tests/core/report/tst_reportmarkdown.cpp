// The Markdown document: byte for byte against a golden file, read back by GitHub's own parser
// (cmark-gfm) to show that every text renders as written and every contents link finds its table,
// and the same comment file giving the same bytes through zorlin-cli.
#include "support/ReportFixture.h"

#include "report/ReportWriters.h"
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
    return {QStringLiteral("update DbInfo set DBComment='- 网店 #1 <示例> & &copy; 😀' || char(13, 10) || '1. 第二行'"),
            TableRow("orders", "订单 *重要* _草稿_ `代码` | <b>粗</b> & [链接](x) ~删~ $5$ 😀 #"),
            FieldRow("orders", "id", 1, "#编号 \\ 反斜杠"),
            FieldRow("orders", "user_id", 2, "第一行\r\n第二行\n第三行", "varchar(20)"),
            FieldRow("orders", "_flag_", 3, QStringLiteral("|竖线| 𠀀 \x01控制"), "enum('a|b','c')"),
            TableRow("bare", "无列"),
            TableRow("my table#1"),
            FieldRow("my table#1", "a", 1),
            TableRow("Orders", "大写"),
            FieldRow("Orders", "id", 1, "编号")};
}

// The document as GitHub's parser reads it, one line per block: "h1: ", "h2: " (with the anchor
// of the heading as "@id "), "p: ", "li: " and "tr: " with the cells separated by " ¦ ". A <br>
// reads as a line break; markup of any other kind shows as {name}, so that it cannot pass
// unseen.
QStringList renderedBlocks(const QByteArray& markdown, QString* error)
{
    QProcess cmark;
    cmark.start(QStringLiteral("cmark-gfm"), {"-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tagfilter", "-e",
                                              "tasklist", "-t", "xml"});
    if (!cmark.waitForStarted()) {
        *error = QStringLiteral("cmark-gfm is not installed (./run installs it)");
        return {};
    }
    cmark.write(markdown);
    cmark.closeWriteChannel();
    cmark.waitForFinished();
    QXmlStreamReader xml(cmark.readAllStandardOutput());

    QStringList blocks;
    QString line;
    QStringList cells;
    qsizetype cellStart = 0;
    QStringList destinations;
    int depthInBlock = 0;
    static const QStringList kBlocks{"heading", "paragraph", "item", "table_header", "table_row"};
    static const QStringList kQuiet{"document", "list", "table", "table_cell", "text"};
    while (!xml.atEnd()) {
        xml.readNext();
        const QString name = xml.name().toString();
        if (xml.isStartElement()) {
            if (name == QLatin1String("text")) {
                line += xml.readElementText();
                continue;
            }
            if (name == QLatin1String("html_inline")) {
                const QString html = xml.readElementText();
                static const QRegularExpression anchor(QStringLiteral("^<a id=\"([^\"]*)\">$"));
                if (html == QLatin1String("<br>"))
                    line += u'\n';
                else if (const auto m = anchor.match(html); m.hasMatch())
                    line += u'@' + m.captured(1).replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&lt;"), QLatin1String("<"))
                                       .replace(QLatin1String("&gt;"), QLatin1String(">")).replace(QLatin1String("&amp;"), QLatin1String("&")) + u' ';
                else if (html != QLatin1String("</a>"))
                    line += QStringLiteral("{html %1}").arg(html);
                continue;
            }
            if (kBlocks.contains(name)) {
                // A paragraph inside a list item belongs to the item.
                if (depthInBlock++ == 0) {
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
                destinations << xml.attributes().value(QLatin1String("destination")).toString();
                line += QStringLiteral("[");
                continue;
            }
            if (name == QLatin1String("table_cell")) {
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
                cells << line.mid(cellStart);
                line.truncate(cellStart);
            } else if (kBlocks.contains(name) && --depthInBlock == 0) {
                blocks << (cells.isEmpty() ? line : line + cells.join(QStringLiteral(" ¦ ")));
            }
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return blocks;
}
} // namespace

class TestReportMarkdown : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void matchesTheGoldenFile();
    void rendersAsWritten_data();
    void rendersAsWritten();
    void sameFileSameBytes();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void TestReportMarkdown::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = MakeReportFile(m_dir.path(), QStringLiteral("shop"), hazardRows());
}

void TestReportMarkdown::matchesTheGoldenFile()
{
    const QString golden = QFINDTESTDATA("markdown_golden.md");
    QVERIFY(!golden.isEmpty());
    const QByteArray written = ReportMarkdown(LayoutOfFile(m_file, QStringLiteral("shop")));
    if (written != ReadFileBytes(golden)) {
        // The document as written now is left in the build folder, to compare by eye.
        QFile now(QStringLiteral(ZORLIN_BINARY_DIR "/markdown_now.md"));
        QVERIFY(now.open(QIODevice::WriteOnly));
        now.write(written);
        QFAIL(qPrintable(QStringLiteral("differs from %1; written now: %2").arg(golden, now.fileName())));
    }
    QVERIFY(!written.contains('\r'));
    QVERIFY(written.endsWith("|\n"));
    QCOMPARE(QString::fromUtf8(written).toUtf8(), written);
}

void TestReportMarkdown::rendersAsWritten_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("blocks");

    const QString captions = QStringLiteral("tr: 字段名称 ¦ 类型 ¦ 主键 ¦ 自增 ¦ 可空 ¦ 默认Value ¦ 字段说明");
    const QString remark = QStringLiteral("p: - 网店 #1 <示例> & &copy; 😀\n1. 第二行");
    const QString ordersRemark = QStringLiteral("订单 *重要* _草稿_ `代码` | <b>粗</b> & [链接](x) ~删~ $5$ 😀 #");
    const QStringList orders{QStringLiteral("h2: @table-orders 表 orders ") + ordersRemark,
                             captions,
                             QStringLiteral("tr: id ¦ int(11) ¦ √ ¦ √ ¦ not null ¦  ¦ #编号 \\ 反斜杠"),
                             QStringLiteral("tr: user_id ¦ varchar(20) ¦  ¦  ¦ null ¦ 0 ¦ 第一行\n第二行\n第三行"),
                             QStringLiteral("tr: _flag_ ¦ enum('a|b','c') ¦  ¦  ¦ null ¦ 0 ¦ |竖线| 𠀀 控制")};
    QStringList all{QStringLiteral("h1: shop数据库表结构文档"),
                    remark,
                    QStringLiteral("h2: 目录"),
                    QStringLiteral("li: [orders](#table-orders) ") + ordersRemark,
                    QStringLiteral("li: [my table#1](#table-my-table#1)"),
                    QStringLiteral("li: [Orders](#table-Orders-2) 大写")};
    all << orders;
    all << QStringList{QStringLiteral("h2: @table-my-table#1 表 my table#1"), captions,
                       QStringLiteral("tr: a ¦ int(11) ¦ √ ¦ √ ¦ not null ¦  ¦ ")};
    all << QStringList{QStringLiteral("h2: @table-Orders-2 表 Orders 大写"), captions,
                       QStringLiteral("tr: id ¦ int(11) ¦ √ ¦ √ ¦ not null ¦  ¦ 编号")};
    QTest::addRow("all tables, one without columns left out") << QString() << all;

    QStringList one{QStringLiteral("h1: shop数据库表结构文档"), remark, QStringLiteral("h2: 目录"),
                    QStringLiteral("li: [orders](#table-orders) ") + ordersRemark};
    one << orders;
    QTest::addRow("one table") << QStringLiteral("orders") << one;
    QTest::addRow("a table without columns: the title and remark only")
        << QStringLiteral("bare") << QStringList{QStringLiteral("h1: shop数据库表结构文档"), remark};
}

void TestReportMarkdown::rendersAsWritten()
{
    QFETCH(QString, table);
    QFETCH(QStringList, blocks);
    QString error;
    const QStringList rendered = renderedBlocks(ReportMarkdown(LayoutOfFile(m_file, QStringLiteral("shop"), table)), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rendered, blocks);
}

void TestReportMarkdown::sameFileSameBytes()
{
    QTemporaryDir out;
    QByteArray first;
    for (const QString& name : {QStringLiteral("a.md"), QStringLiteral("b.md")}) {
        const QString target = QDir(out.path()).filePath(name);
        const CliRun run = RunCli({QStringLiteral("export"), m_file, QStringLiteral("--format"), QStringLiteral("md"),
                                   QStringLiteral("--output"), target});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, target + QStringLiteral(": 3 tables\n"));
        const QByteArray bytes = ReadFileBytes(target);
        QCOMPARE(bytes, ReportMarkdown(LayoutOfFile(m_file, QStringLiteral("shop"))));
        if (first.isNull())
            first = bytes;
        QCOMPARE(bytes, first);
    }
}

QTEST_GUILESS_MAIN(TestReportMarkdown)
#include "tst_reportmarkdown.moc"
