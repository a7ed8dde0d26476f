// The outputs of one layout: HTML read back cell by cell, RTF read back the way a Unicode-aware
// and an old code-page reader would, PDF pages, and the painter's clipping.
#include "support/ReportFixture.h"

#include "ReportRender.h"
#include "text/Text.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <iconv.h>

namespace {
// Texts that trip writers: markup, RTF's control characters, line breaks, tabs, characters GBK
// has (Chinese, √) and has not (emoji, CJK extension B, the euro sign, a lone surrogate).
QStringList hazardRows()
{
    QStringList rows{TableRow("orders", "订单 <script>alert('x')</script> & \"q\""),
                     FieldRow("orders", "id", 1, "主键 {rtf} \\par 反斜杠"),
                     FieldRow("orders", "note", 2, "第一行\r\n第二行\n第三行\r第四行"),
                     FieldRow("orders", "price", 3, "价格 € 😀 𠀀 \t制表", "decimal(12,2)"),
                     TableRow("customers"),
                     FieldRow("customers", "name", 1, "客户名称"),
                     TableRow("big", "大表")};
    for (int i = 1; i <= 40; ++i)
        rows << FieldRow("big", QStringLiteral("c%1").arg(i), i, QStringLiteral("第%1列").arg(i));
    return rows;
}

struct Cell {
    QString kind;
    QString text;
    bool operator==(const Cell&) const = default;
};

QList<Cell> layoutCells(const TReportLayout& layout)
{
    QList<Cell> cells;
    for (const TReportPage& page : layout.pages)
        for (const TReportBand& band : page.bands)
            for (const TReportCell& cell : band.cells)
                cells << Cell{QLatin1String(ReportBandKindName(band.kind)), ReportTextLines(cell.text).join(u'\n')};
    return cells;
}

QString fromGbk(const QByteArray& bytes)
{
    iconv_t cd = iconv_open("UTF-16LE", "CP936");
    QByteArray in = bytes;
    QByteArray out(bytes.size() * 4 + 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = size_t(in.size());
    size_t ol = size_t(out.size());
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(out.constData()), qsizetype(size_t(out.size()) - ol) / 2);
}

// The cell texts of an RTF document as a reader that knows \uN sees them, and as one that only
// knows the code page (it reads the fallback bytes after each \uN as GBK).
struct RtfRead {
    QStringList unicode;
    QStringList codePage;
    bool balanced = true;
};

RtfRead readRtf(const QByteArray& rtf)
{
    RtfRead r;
    int depth = 0;
    int skipFrom = -1;  // depth of a header group (font/colour tables, info) being skipped
    QList<int> ucStack;
    int uc = 1;
    int pending = 0;  // fallback characters still to skip for the Unicode reader
    QString uni;
    QByteArray cp;
    auto literal = [&](char c) {
        cp += c;
        if (pending > 0)
            --pending;
        else
            uni += QLatin1Char(c);
    };
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf.at(i);
        if (c == '{') {
            ++depth;
            ucStack << uc;
            static const QRegularExpression header(QStringLiteral("^\\{\\\\(fonttbl|colortbl|info|\\*)"));
            if (skipFrom < 0 && header.match(QString::fromLatin1(rtf.mid(i, 12))).hasMatch())
                skipFrom = depth;
            continue;
        }
        if (c == '}') {
            if (depth == skipFrom)
                skipFrom = -1;
            if (ucStack.isEmpty()) {
                r.balanced = false;
                continue;
            }
            uc = ucStack.takeLast();
            --depth;
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            if (skipFrom < 0)
                literal(c);
            continue;
        }
        const char n = rtf.at(++i);
        if (n == '\\' || n == '{' || n == '}') {
            if (skipFrom < 0)
                literal(n);
            continue;
        }
        if (n == '\'') {
            const char byte = char(rtf.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
            if (skipFrom < 0)
                literal(byte);
            continue;
        }
        qsizetype j = i;
        while (j < rtf.size() && std::isalpha(uchar(rtf.at(j))))
            ++j;
        const QByteArray word = rtf.mid(i, j - i);
        qsizetype k = j;
        if (k < rtf.size() && (rtf.at(k) == '-' || std::isdigit(uchar(rtf.at(k)))))
            ++k;
        while (k < rtf.size() && std::isdigit(uchar(rtf.at(k))))
            ++k;
        const int param = rtf.mid(j, k - j).toInt();
        if (k < rtf.size() && rtf.at(k) == ' ')
            ++k;
        i = k - 1;
        if (skipFrom >= 0)
            continue;
        if (word == "u") {
            uni += QChar(char16_t(param < 0 ? param + 0x10000 : param));
            pending = uc;
        } else if (word == "uc") {
            uc = param;
        } else if (word == "line") {
            uni += u'\n';
            cp += '\n';
        } else if (word == "tab") {
            uni += u'\t';
            cp += '\t';
        } else if (word == "cell") {
            r.unicode << uni;
            r.codePage << fromGbk(cp);
            uni.clear();
            cp.clear();
        } else if (word == "par") {
            uni.clear();
            cp.clear();
        }
    }
    r.balanced = r.balanced && depth == 0;
    return r;
}

// What a code-page reader can show: GBK's characters, "?" for every other UTF-16 unit.
QString asCodePage(const QString& text)
{
    QString shown;
    for (const QChar c : text)
        shown += c.unicode() < 0x80 || (!c.isSurrogate() && GbkByteLength(QString(c)) == 2) ? c : QChar(u'?');
    return shown;
}

QRect paperRect(const TReportLayout& layout, const TReportBand& band, const TReportCell& cell)
{
    return layout.PaperRect(band, cell).toAlignedRect();
}

// A layout built straight from records, so that it can hold what no comment file hands over (a
// lone surrogate, control characters) next to every other hazard, over two pages. Its rows grow by
// a measure of its own (an em per character, 15 px a line), so that the bytes do not depend on
// the fonts installed.
TReportLayout goldenLayout()
{
    const TReportTextMeasure measure = [](TReportBandKind kind, const QString& text, double width) {
        const int perLine = std::max(1, int(width / ReportCellStyle(kind).fontPx));
        int lines = 0;
        for (const QString& line : ReportTextLines(text))
            lines += std::max(1, int((line.size() + perLine - 1) / perLine));
        return TReportTextSize{lines, lines * 15.0, {}};
    };
    TReportLayoutBuilder builder(QStringLiteral("商店<&>"), {}, measure);
    auto field = [](const QString& name, const QString& type, const QString& comment) {
        TFieldInfo f;
        f.FieldName = name;
        f.FieldType = type;
        f.IsPK = name == QLatin1String("id") ? QStringLiteral("√") : QString();
        f.IsIdent = f.IsPK;
        f.WriteNull = f.IsPK.isEmpty() ? QStringLiteral("null") : QStringLiteral("not null");
        f.DefValue = f.IsPK.isEmpty() ? QStringLiteral("''") : QString();
        f.FieldComment = comment;
        return f;
    };
    builder.AddTable({0, QStringLiteral("order_items"), 0, QStringLiteral("订单 <script>alert('x')</script> & \"q\"")},
                     {field(QStringLiteral("id"), QStringLiteral("int(11)"), QStringLiteral("主键 {rtf} \\par 反斜杠")),
                      field(QStringLiteral("note"), QStringLiteral("text"), QStringLiteral("第一行\r\n第二行\n第三行\r第四行\r\n")),
                      field(QStringLiteral("price"), QStringLiteral("decimal(12,2)"), QStringLiteral("价格 € 😀 𠀀 \t制表 \x01\x1f")),
                      field(QStringLiteral("bad"), QStringLiteral("char(1)"), QStringLiteral("孤") + QChar(0xD800) + QStringLiteral("x") + QChar(0xDC00)),
                      field(QStringLiteral("long"), QStringLiteral("varchar(255)"), QStringLiteral("很长的说明 long words ").repeated(30))});
    builder.AddTable({0, QStringLiteral("bare"), 0, QStringLiteral("无列")}, {});
    builder.AddTable({0, QStringLiteral("customers"), 0, QString()}, {field(QStringLiteral("name"), QString(), QString())});
    QList<TFieldInfo> many;
    for (int i = 1; i <= 36; ++i)
        many << field(QStringLiteral("c_%1").arg(i), QStringLiteral("int(11)"), QStringLiteral("第%1列").arg(i));
    builder.AddTable({0, QStringLiteral("big"), 0, QStringLiteral("大表")}, many);
    return builder.Take();
}

bool allWhite(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}
} // namespace

class TestReportWriters : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void htmlReadsBackCellByCell();
    void writersKeepTheirBytes_data();
    void writersKeepTheirBytes();
    void rtfPaperBreaksAndTexts();
    void pdfHasTheLayoutsPages();
    void painterClipsAtTheCellEdge();
    void longTextsWholeInThePdf();
    void unwritableTarget();

private:
    QTemporaryDir m_dir;
    TReportLayout m_layout;
};

void TestReportWriters::initTestCase()
{
    m_layout = LayoutOfFile(MakeReportFile(m_dir.path(), QStringLiteral("shop"), hazardRows()), QStringLiteral("商店"));
    QCOMPARE(m_layout.pages.size(), 2);
}

void TestReportWriters::htmlReadsBackCellByCell()
{
    const QByteArray html = ReportHtml(m_layout);
    QVERIFY(!html.contains("<script"));
    QXmlStreamReader xml(html);
    QList<Cell> cells;
    QString title;
    int pages = 0;
    QStringList elements;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        elements << xml.name().toString();
        const QStringList classes = xml.attributes().value(QStringLiteral("class")).toString().split(u' ');
        if (xml.name() == QLatin1String("title"))
            title = xml.readElementText();
        else if (classes.contains(QStringLiteral("page")))
            ++pages;
        else if (classes.contains(QStringLiteral("cell")))
            cells << Cell{classes.value(1), xml.readElementText()};
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(title, QStringLiteral("商店数据库表结构文档"));
    QCOMPARE(pages, 2);
    QVERIFY(!elements.contains(QStringLiteral("script")));
    QCOMPARE(elements.count(QStringLiteral("html")), 1);
    const QList<Cell> expected = layoutCells(m_layout);
    QCOMPARE(cells.size(), expected.size());
    for (qsizetype i = 0; i < cells.size(); ++i)
        QCOMPARE(cells.at(i).kind + u':' + cells.at(i).text, expected.at(i).kind + u':' + expected.at(i).text);
}

void TestReportWriters::writersKeepTheirBytes_data()
{
    QTest::addColumn<QString>("golden");
    QTest::addRow("html") << QStringLiteral("report.html");
    QTest::addRow("rtf") << QStringLiteral("report.rtf");
}

// The files are compared byte for byte with copies kept in the repository, so that a change meant
// to make the writers faster cannot change what a user's viewer or word processor gets.
// ZORLIN_UPDATE_GOLDEN=1 writes the copies anew after a deliberate change of the output.
void TestReportWriters::writersKeepTheirBytes()
{
    QFETCH(QString, golden);
    const TReportLayout layout = goldenLayout();
    QCOMPARE(layout.pages.size(), 2);
    const QByteArray written = golden.endsWith(QLatin1String(".rtf")) ? ReportRtf(layout) : ReportHtml(layout);
    const QString path = QStringLiteral(ZORLIN_GOLDEN_DIR "/") + golden;
    if (qEnvironmentVariableIntValue("ZORLIN_UPDATE_GOLDEN") == 1) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(written);
    }
    const QByteArray expected = ReadFileBytes(path);
    QVERIFY2(!expected.isEmpty(), qPrintable(path));
    if (written != expected) {
        qsizetype at = 0;
        while (at < written.size() && at < expected.size() && written.at(at) == expected.at(at))
            ++at;
        QFAIL(qPrintable(QStringLiteral("differs from %1 at byte %2: \"%3\" instead of \"%4\"")
                             .arg(path)
                             .arg(at)
                             .arg(QString::fromUtf8(written.mid(at, 60)), QString::fromUtf8(expected.mid(at, 60)))));
    }
}

void TestReportWriters::rtfPaperBreaksAndTexts()
{
    const QByteArray rtf = ReportRtf(m_layout);
    QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg936"));
    QVERIFY(rtf.contains("\\paperw16838\\paperh11906\\landscape"));
    QVERIFY(rtf.contains("\\f0\\fswiss\\fcharset134 Arial;") || rtf.contains("\\fcharset134 Arial;"));
    QVERIFY(rtf.contains("\\fcharset134 Tahoma;"));
    for (char c : rtf)
        QVERIFY2(uchar(c) < 0x80, "RTF is 7-bit text");
    QCOMPARE(rtf.count("\\pagebb"), m_layout.pages.size() - 1);
    // The page break comes right before the second page, whose first column row follows the
    // repeated heading.
    const QByteArray firstOfPage2 = "{" + m_layout.pages.at(1).bands.at(2).cells.constFirst().text.toLatin1() + "}";
    const QByteArray lastOfPage1 = "{" + m_layout.pages.at(0).bands.constLast().cells.constFirst().text.toLatin1() + "}";
    QVERIFY(rtf.indexOf("\\pagebb") < rtf.indexOf(firstOfPage2));
    QVERIFY(rtf.indexOf("\\pagebb") > rtf.indexOf(lastOfPage1));

    const RtfRead read = readRtf(rtf);
    QVERIFY(read.balanced);
    QStringList expected;
    for (const Cell& cell : layoutCells(m_layout))
        expected << cell.text;
    QCOMPARE(read.unicode, expected);
    QStringList expectedCodePage;
    for (const QString& text : expected)
        expectedCodePage << asCodePage(text);
    QCOMPARE(read.codePage, expectedCodePage);
}

void TestReportWriters::pdfHasTheLayoutsPages()
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    WriteReportPdf(m_layout, buffer);
    QVERIFY(pdf.startsWith("%PDF-"));
    const QString text = QString::fromLatin1(pdf);
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b(?!s)"))), m_layout.pages.size());
    // A4 landscape: 842 x 595 points on every page.
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("/MediaBox \\[0 0 842(\\.0+)? 595(\\.0+)?\\]"))), m_layout.pages.size());
}

void TestReportWriters::painterClipsAtTheCellEdge()
{
    QTemporaryDir dir;
    const QString longText = QString(QStringLiteral("很长的说明 long words ")).repeated(80);
    const TReportLayout layout = LayoutOfFile(
        MakeReportFile(dir.path(), QStringLiteral("doc"), {TableRow("t", longText), FieldRow("t", "a", 1, longText)}),
        QStringLiteral("doc"));
    QImage image(qCeil(layout.pageWidth), qCeil(layout.pageHeight), QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);  // 96 dpi: one image pixel per report pixel
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        PaintReportPage(p, layout, 0);
    }
    const QList<TReportBand>& bands = layout.pages.constFirst().bands;
    const TReportBand& line = bands.at(1);
    const TReportBand& row = bands.at(3);
    const QRect lineRect = paperRect(layout, line, line.cells.constFirst());
    const QRect remarkRect = paperRect(layout, row, row.cells.at(6));
    QVERIFY(!allWhite(image, remarkRect.adjusted(2, 2, -2, -2)));  // the text is there
    // Nothing of either text below its cell: the table line's gap and the space under the last row.
    QVERIFY(allWhite(image, QRect(lineRect.left(), lineRect.bottom() + 2, lineRect.width(), 8)));
    QVERIFY(allWhite(image, QRect(remarkRect.left() + 2, remarkRect.bottom() + 2, remarkRect.width() - 4, 40)));
    QVERIFY(allWhite(image, QRect(remarkRect.right() + 2, remarkRect.top(), 40, remarkRect.height())));
}

void TestReportWriters::unwritableTarget()
{
    QTemporaryDir dir;
    for (const QString& target : {dir.filePath(QStringLiteral("missing/report.html")), dir.path()}) {
        try {
            SaveReport(m_layout, TReportFormat::Html, target);
            QFAIL(qPrintable(QStringLiteral("no error for ") + target));
        } catch (const ZorlinError& e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("无法写入文件 ") + target), qPrintable(e.text()));
        }
    }
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    QVERIFY(QFileInfo(dir.path()).isDir());
}

namespace {
// What a poppler tool prints for `pdf`, with its arguments before the file name.
QString poppler(const QString& tool, const QString& pdf, QStringList args)
{
    QProcess process;
    process.start(tool, args << pdf << QStringLiteral("-"));
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString withoutSpace(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}
} // namespace

// Long column names and remarks, Chinese and Latin, reach the PDF whole: a text extractor finds
// every character, each word lies inside its own row, the outline leads to every table and every
// page says which one it is. A type taller than a page goes on over the next pages.
void TestReportWriters::longTextsWholeInThePdf()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftohtml")).isEmpty())
        QSKIP("poppler-utils are not installed");
    const QString remark = QStringLiteral("这是一个非常长的字段说明，用来检查报表的行能否随着文字增高而不截断任何一个字；长度、页码与文档都要找得到 (max 255 chars) 完毕");
    const QString name = QStringLiteral("a_very_long_column_name_that_needs_two_lines");
    QStringList rows;
    for (int t = 0; t < 6; ++t) {
        const QString table = QStringLiteral("sys_table_%1").arg(t);
        rows << TableRow(table, QStringLiteral("系统表%1 ").arg(t) + remark);
        for (int c = 1; c <= 30; ++c)
            rows << FieldRow(table, c % 4 == 0 ? name + QString::number(c) : QStringLiteral("col_%1").arg(c), c,
                             c % 3 == 0 ? remark + QString::number(c) : c % 5 == 0 ? QStringLiteral("第一行\r\n第二行\n第三行") : QStringLiteral("短说明"));
    }
    QStringList values;
    for (int v = 1; v <= 150; ++v)
        values << QStringLiteral("'value_%1'").arg(v, 3, 10, QLatin1Char('0'));
    const QString enumType = QStringLiteral("enum(") + values.join(u',') + u')';
    rows << FieldRow(QStringLiteral("sys_table_2"), QStringLiteral("status"), 31, QStringLiteral("状态"), enumType);
    QTemporaryDir dir;
    const TReportLayout layout = LayoutOfFile(MakeReportFile(dir.path(), QStringLiteral("erp"), rows), QStringLiteral("erp"), {}, ReportTextMeasure());
    const QString pdf = dir.filePath(QStringLiteral("erp.pdf"));
    SaveReport(layout, TReportFormat::Pdf, pdf);

    const QString raw = withoutSpace(poppler(QStringLiteral("pdftotext"), pdf, {QStringLiteral("-raw")}));
    QVERIFY(!raw.isEmpty());
    for (const QString& text : {remark + QStringLiteral("30"), name + QStringLiteral("28"), QStringLiteral("第一行第二行第三行"),
                                QStringLiteral("表sys_table_5系统表5") + withoutSpace(remark), QStringLiteral("erp数据库表结构文档")})
        QVERIFY2(raw.contains(withoutSpace(text)), qPrintable(text));
    for (qsizetype page = 0; page < layout.pages.size(); ++page)
        QVERIFY(raw.contains(withoutSpace(QStringLiteral("第 %1 页 / 共 %2 页").arg(page + 1).arg(layout.pages.size()))));
    QVERIFY(raw.contains(withoutSpace(QStringLiteral("表 sys_table_0(续)"))));
    QStringList typeParts;
    for (const TReportPage& page : layout.pages)
        for (const TReportBand& band : page.bands)
            if (band.kind == TReportBandKind::DetailData && band.cells.at(1).text.contains(QLatin1String("value_")))
                typeParts << band.cells.at(1).text;
    QVERIFY(typeParts.size() >= 3);
    QCOMPARE(typeParts.join(QString()), enumType);
    for (const QString& part : typeParts)
        QVERIFY2(raw.contains(withoutSpace(part)), qPrintable(part));

    // Every word of the page's rows lies inside one band, with a point of slack for the fonts'
    // ascent. A word with Chinese in it is boxed by the Chinese font's ascent, which stands above
    // the line the cell's own font sets (by how much depends on the fonts installed: Arial's
    // stand-in is Liberation Sans on some systems, DejaVu Sans on others); its glyphs do not.
    const double pt = 72.0 / kReportPxPerInch;
    const auto chineseRise = [&](TReportBandKind kind) {
        const TReportCellStyle style = ReportCellStyle(kind);
        QFont own(style.fontFamily);
        own.setPixelSize(style.fontPx);
        own.setBold(style.bold);
        QFont chinese(own);
        chinese.setFamilies({ReportChineseFamily()});
        return std::max(0.0, QFontMetricsF(chinese).ascent() - QFontMetricsF(own).ascent()) * pt;
    };
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    const QString boxes = poppler(QStringLiteral("pdftotext"), pdf, {QStringLiteral("-bbox")});
    static const QRegularExpression page(QStringLiteral("<page "));
    static const QRegularExpression word(QStringLiteral("<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    const QStringList pages = boxes.split(page).mid(1);
    QCOMPARE(pages.size(), layout.pages.size());
    int words = 0;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        QList<TReportBand> bands = layout.pages.at(p).bands;
        bands << ReportPageFooter(layout, p);
        for (const QRegularExpressionMatch& m : word.globalMatch(pages.at(p))) {
            const double top = m.captured(1).toDouble(), bottom = m.captured(2).toDouble();
            bool inside = false;
            for (const TReportBand& band : bands) {
                const double bandTop = (layout.marginTop + band.top) * pt, bandBottom = bandTop + band.height * pt;
                const double rise = m.captured(3).contains(han) ? chineseRise(band.kind) : 0.0;
                inside = inside || (top >= bandTop - 1.5 - rise && bottom <= bandBottom + 1.5);
            }
            QVERIFY2(inside, qPrintable(QStringLiteral("page %1: \"%2\" from %3 to %4 pt crosses a row").arg(p + 1).arg(m.captured(3)).arg(top).arg(bottom)));
            ++words;
        }
    }
    QVERIFY(words > 500);

    const QString xml = poppler(QStringLiteral("pdftohtml"), pdf, {QStringLiteral("-xml"), QStringLiteral("-i"), QStringLiteral("-stdout"), QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1")});
    static const QRegularExpression item(QStringLiteral("<item page=\"(\\d+)\">([^<]*)</item>"));
    QStringList outline, expected;
    for (const QRegularExpressionMatch& m : item.globalMatch(xml))
        outline << m.captured(1) + u' ' + m.captured(2);
    for (const TReportBookmark& b : layout.bookmarks)
        expected << QString::number(b.page + 1) + u' ' + b.title;
    QCOMPARE(layout.bookmarks.size(), 6);
    QCOMPARE(outline, expected);
}

QTEST_MAIN(TestReportWriters)
#include "tst_reportwriters.moc"
