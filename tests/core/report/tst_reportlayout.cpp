// The report's layout read from comment files: which tables and columns, in which order, with
// which texts, on which page, and the template's geometry.
#include "support/ReportFixture.h"

#include "store/DM.h"
#include "text/Text.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// The seven caption cells, joined by | as DumpLayout prints a caption band.
const QString kCaptions = QStringLiteral("字段名称|类型|主键|自增|可空|默认Value|字段说明");
}

// contents goes through a comment file and LayoutOfFile. The other slots mostly build layouts
// directly with TReportLayoutBuilder and a fixed text measure.
class TestReportLayout : public QObject {
    Q_OBJECT
private slots:
    void contents_data();
    void contents();
    void tableRunsOverPageBreak();
    void rowsGrowToTheirTexts();
    void headingStaysWithItsFirstRow();
    void rowTallerThanAPageGoesOn();
    void templateGeometry();
    void readingFailureThrows();
};

// An empty table means every table. Each expected line is DumpLayout output: page counted from 1,
// band kind, then the cells joined by |. The table line keeps its three spaces before the remark
// even when the remark is empty.
void TestReportLayout::contents_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("dbName");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("expected");

    const QString caption = QStringLiteral("1 caption ") + kCaptions;
    // With no tables at all, only the title band remains.
    QTest::addRow("empty TableInfo: title only") << QStringList{} << "shop" << "" << QStringList{"1 title shop数据库表结构文档"};
    // A table that has no column rows gets no heading and no caption row.
    QTest::addRow("table without columns left out")
        << QStringList{TableRow("bare", "无列"), TableRow("orders", "订单"), FieldRow("orders", "id", 1, "编号")} << "shop" << ""
        << QStringList{"1 title shop数据库表结构文档", "1 table 表\u3000orders   订单", caption, "1 field id|int(11)|√|√|not null||编号"};
    // Asking for a table that has no columns leaves only the title, even though another table has
    // columns.
    QTest::addRow("the one table asked has no columns")
        << QStringList{TableRow("bare"), TableRow("orders"), FieldRow("orders", "id")} << "shop" << "bare"
        << QStringList{"1 title shop数据库表结构文档"};
    // Rows inserted without remark columns print like empty remarks. b's column, given only its
    // name, leaves the other six cells empty.
    QTest::addRow("empty and NULL remarks keep the three blanks")
        << QStringList{TableRow("a"), FieldRow("a", "id"), "insert into TableInfo (TableName) values ('b')",
                       "insert into FieldInfo (TableName, FieldName) values ('b', 'x')"}
        << "shop" << ""
        << QStringList{"1 title shop数据库表结构文档", "1 table 表\u3000a   ", caption, "1 field id|int(11)|√|√|not null||",
                       "1 table 表\u3000b   ", caption, "1 field x||||||"};
    QTest::addRow("empty database name") << QStringList{} << "" << "" << QStringList{"1 title 数据库表结构文档"};
    // The report of one table and of many read the column rows differently; both match exactly.
    QTest::addRow("column rows matched by exact letter case")
        << QStringList{TableRow("Orders"), FieldRow("orders", "lower"), FieldRow("Orders", "exact"), FieldRow("ORDERS", "upper")}
        << "shop" << ""
        << QStringList{"1 title shop数据库表结构文档", "1 table 表\u3000Orders   ", caption, "1 field exact|int(11)|√|√|not null||"};
    // Here a trailing blank in "Orders " also keeps that column row out.
    QTest::addRow("column rows matched by exact letter case, among several tables")
        << QStringList{TableRow("Orders"), TableRow("x"), FieldRow("orders", "lower"), FieldRow("Orders", "exact"), FieldRow("x", "x1"),
                       FieldRow("ORDERS", "upper"), FieldRow("Orders ", "blank")}
        << "shop" << ""
        << QStringList{"1 title shop数据库表结构文档", "1 table 表\u3000Orders   ", caption, "1 field exact|int(11)|√|√|not null||",
                       "1 table 表\u3000x   ", caption, "1 field x1|int(11)|√|√|not null||"};
    // Each listing shows its own remark and repeats all of the table's columns.
    QTest::addRow("a table listed twice shows its columns twice")
        << QStringList{TableRow("t"), TableRow("t", "again"), FieldRow("t", "id")} << "shop" << ""
        << QStringList{"1 title shop数据库表结构文档", "1 table 表\u3000t   ", caption, "1 field id|int(11)|√|√|not null||",
                       "1 table 表\u3000t   again", caption, "1 field id|int(11)|√|√|not null||"};
    // Tables and columns come in stored order: zeta before alpha, and z2 before z1, despite the
    // names and FieldOrderNum.
    QTest::addRow("storage order of tables and columns, not names or FieldOrderNum")
        << QStringList{TableRow("zeta", "末"), TableRow("alpha", "首"), FieldRow("alpha", "a1", 1), FieldRow("zeta", "z2", 2),
                       FieldRow("zeta", "z1", 1)}
        << "shop" << ""
        << QStringList{"1 title shop数据库表结构文档", "1 table 表\u3000zeta   末", caption, "1 field z2|int(11)|||null|0|",
                       "1 field z1|int(11)|√|√|not null||", "1 table 表\u3000alpha   首", caption, "1 field a1|int(11)|√|√|not null||"};
    QTest::addRow("one table by exact name")
        << QStringList{TableRow("alpha"), TableRow("Alpha"), FieldRow("alpha", "lower"), FieldRow("Alpha", "upper")} << "shop" << "Alpha"
        << QStringList{"1 title shop数据库表结构文档", "1 table 表\u3000Alpha   ", caption, "1 field upper|int(11)|√|√|not null||"};
    // Column rows hold a long table name cut to 50 bytes, as every writer stores it.
    const QString longName = QStringLiteral("t_") + QString(30, QChar(0x8868));
    // The table row keeps the full name, while the column row gets the name cut by TruncateToBytes
    // to 50 bytes. Both the one-table and the all-tables report have to match them, and the
    // heading shows the full name.
    const QString cutName = TruncateToBytes(longName, 50);
    QTest::addRow("long table name, one table")
        << QStringList{TableRow(longName), FieldRow(cutName, "c")} << "shop" << longName
        << QStringList{"1 title shop数据库表结构文档", "1 table 表\u3000" + longName + "   ", caption, "1 field c|int(11)|√|√|not null||"};
    QTest::addRow("long table name, among several tables")
        << QStringList{TableRow(longName), TableRow("x"), FieldRow(cutName, "c"), FieldRow("x", "x1")} << "shop" << ""
        << QStringList{"1 title shop数据库表结构文档", "1 table 表\u3000" + longName + "   ", caption, "1 field c|int(11)|√|√|not null||",
                       "1 table 表\u3000x   ", caption, "1 field x1|int(11)|√|√|not null||"};
    // Nothing is escaped: angle brackets, ampersand, quotes, braces, backslashes and CRLF reach
    // the dump as stored.
    QTest::addRow("texts as stored, markup and line breaks included")
        << QStringList{TableRow("t", "a<b>&\"c\"\r\nnext"), FieldRow("t", "{x}\\y", 1, "第一行\r\n第二行")} << "库" << ""
        << QStringList{"1 title 库数据库表结构文档", "1 table 表\u3000t   a<b>&\"c\"\r\nnext", caption,
                       "1 field {x}\\y|int(11)|√|√|not null||第一行\r\n第二行"};
}

// Each row writes its own file in its own temporary directory and dumps the layout for that
// database name and table.
void TestReportLayout::contents()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, dbName);
    QFETCH(QString, table);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString file = MakeReportFile(dir.path(), QStringLiteral("doc"), rows);
    QCOMPARE(DumpLayout(LayoutOfFile(file, dbName, table)), expected);
}

void TestReportLayout::tableRunsOverPageBreak()
{
    QTemporaryDir dir;
    // Forty columns overflow one page, so the same table has to continue on a second page.
    QStringList rows{TableRow("big", "大表")};
    for (int i = 1; i <= 40; ++i)
        rows << FieldRow("big", QStringLiteral("c%1").arg(i), i);
    rows << TableRow("next", "下一个") << FieldRow("next", "n1");
    // LayoutOfFile without a table argument lays out every table.
    const TReportLayout layout = LayoutOfFile(MakeReportFile(dir.path(), QStringLiteral("doc"), rows), QStringLiteral("doc"));

    // Title 48 + table line 41.57 + captions 18.9 leave room for 32 rows of 18.9 on 718.1 px; the
    // rest of the table follows its repeated heading and caption row.
    QCOMPARE(layout.pages.size(), 2);
    const QStringList dump = DumpLayout(layout);
    QCOMPARE(dump.at(34), QStringLiteral("1 field c32|int(11)|||null|0|"));
    // Page 2 repeats the heading with (续) after the name, followed by the caption row, before c33.
    QCOMPARE(dump.mid(35, 3), QStringList({"2 table 表\u3000big(续)   大表", "2 caption " + kCaptions, "2 field c33|int(11)|||null|0|"}));
    QCOMPARE(dump.mid(45), QStringList({"2 table 表\u3000next   下一个", "2 caption " + kCaptions, "2 field n1|int(11)|√|√|not null||"}));
    for (const TReportPage& page : layout.pages) {
        // Every page's bands start at 0, not below the title or a margin.
        QCOMPARE(page.bands.constFirst().top, 0.0);
        double y = 0;
        for (const TReportBand& band : page.bands) {
            // qFuzzyCompare fails for values at zero, hence both sides are shifted by 1.
            QVERIFY(qFuzzyCompare(band.top + 1, y + 1));  // bands follow without gaps
            y += band.height;
        }
        // No page's bands add up to more than the usable height.
        QVERIFY(y <= layout.UsableHeight());
    }
    // One bookmark per table, where its first heading is.
    QCOMPARE(layout.bookmarks.size(), 2);
    QCOMPARE(layout.bookmarks.at(0).title, QStringLiteral("big 大表"));
    // big's bookmark sits on page index 0 at 48, right below the title band.
    QCOMPARE(std::pair(layout.bookmarks.at(0).page, layout.bookmarks.at(0).top), std::pair(qsizetype(0), 48.0));
    QCOMPARE(layout.bookmarks.at(1).title, QStringLiteral("next 下一个"));
    QCOMPARE(layout.bookmarks.at(1).page, 1);
    // Page 2's bands are the continued heading, the captions and eight rows c33 to c40, so band 10
    // is next's heading.
    QCOMPARE(layout.bookmarks.at(1).top, layout.pages.at(1).bands.at(10).top);
    // The footer numbers the page from 1 and counts all pages.
    QCOMPARE(ReportPageFooter(layout, 1).cells.constFirst().text, QStringLiteral("第 2 页 / 共 2 页"));
}

namespace {
// Stands in for the painter's fonts: every character is one em wide and a line 15 px high; a
// line break starts a line of its own.
TReportTextMeasure fixedMeasure(int* calls = nullptr)
{
    // perLine is the number of characters that fit the width at the style's font size, at least 1
    // so a narrow cell still advances. Each text line takes its length divided by perLine, rounded
    // up, in lines, and an empty line takes one, because the loop always runs for start 0.
    // lineStarts gets the offset, in the whole text, of every line after the first, with one
    // character counted per break. For example, 100 characters at 33 per line start at 0, 33, 66
    // and 99: 4 lines, 60 px.
    return [calls](TReportBandKind kind, const QString& text, double width) {
        if (calls)
            ++*calls;
        const int perLine = std::max(1, int(width / ReportCellStyle(kind).fontPx));
        TReportTextSize size{0, 0, {}};
        qsizetype at = 0;
        for (const QString& line : ReportTextLines(text)) {
            for (qsizetype start = 0; start == 0 || start < line.size(); start += perLine)
                if (size.lines++ > 0)
                    size.lineStarts << at + start;
            at += line.size() + 1;
        }
        size.height = size.lines * 15.0;
        return size;
    };
}

// A column of type int(11) with the given name and remark; the other members are left at their
// defaults.
TFieldInfo field(const QString& name, const QString& remark = {})
{
    TFieldInfo f;
    f.FieldName = name;
    f.FieldType = QStringLiteral("int(11)");
    f.FieldComment = remark;
    return f;
}
} // namespace

// A row is as tall as its tallest text, all its cells alike; rows whose texts fit keep the
// template's height, and their texts are not even measured.
void TestReportLayout::rowsGrowToTheirTexts()
{
    // Counts calls to the measure, to show which rows were measured.
    int calls = 0;
    TReportLayoutBuilder builder(QStringLiteral("doc"), {}, fixedMeasure(&calls));
    const QString remark = QString(QStringLiteral("很长的说明")).repeated(20);  // 100 em: 4 lines of 33
    builder.AddTable({0, QStringLiteral("t"), 0, QStringLiteral("表说明")},
                     {field(QStringLiteral("id"), QStringLiteral("编号")), field(QStringLiteral("note"), remark),
                      field(QStringLiteral("a_column_name_longer_than_its_cell")), field(QStringLiteral("two"), QStringLiteral("一\r\n二"))});
    const TReportLayout layout = builder.Take();
    // Four columns but only three measurements: the id row, whose texts fit, is never measured.
    QCOMPARE(calls, 3);
    const QList<TReportBand>& bands = layout.pages.constFirst().bands;
    // The bands are the title, table line and captions, then the four rows; band 3 (id) keeps
    // 18.9.
    QCOMPARE(bands.size(), 7);
    QCOMPARE(bands.at(1).height, ReportBandHeight(TReportBandKind::MasterData));
    QCOMPARE(bands.at(2).height, 18.9);
    QCOMPARE(bands.at(3).height, 18.9);
    // Each grown row is its line count times 15 px plus 2 px: the long remark takes 4 lines, the
    // long name 3, and the text with one break 2.
    const QList<double> expected{4 * 15.0 + 2, 3 * 15.0 + 2, 2 * 15.0 + 2};
    for (int i = 0; i < 3; ++i) {
        const TReportBand& row = bands.at(4 + i);
        QCOMPARE(row.height, expected.at(i));
        // Rows follow one another without gaps, and every cell is as tall as its row.
        QCOMPARE(row.top, bands.at(3 + i).top + bands.at(3 + i).height);
        for (const TReportCell& cell : row.cells)
            QCOMPARE(cell.rect.height(), row.height);
    }
    // A row that fits the page keeps its whole text in one cell.
    QCOMPARE(bands.at(4).cells.at(6).text, remark);

    // Without a measure every row keeps the template's height.
    TReportLayoutBuilder plain(QStringLiteral("doc"));
    plain.AddTable({0, QStringLiteral("t"), 0, {}}, {field(QStringLiteral("note"), remark)});
    QCOMPARE(plain.Take().pages.constFirst().bands.at(3).height, 18.9);
}

// Space for a table line and the caption row but not for the first row below them: the heading
// goes to the next page with its row, and the bookmark with it.
void TestReportLayout::headingStaysWithItsFirstRow()
{
    // Uses the fixed measure with no call counter.
    TReportLayoutBuilder builder(QStringLiteral("doc"), {}, fixedMeasure());
    QList<TFieldInfo> first;
    for (int i = 0; i < 31; ++i)
        first << field(QStringLiteral("c%1").arg(i));
    // Table a's 31 rows nearly fill page 1.
    builder.AddTable({0, QStringLiteral("a"), 0, {}}, first);
    // 48 + 41.57 + 18.9 + 31 * 18.9 = 694.37 of 718.1 px: a table line and captions would fit.
    builder.AddTable({0, QStringLiteral("b"), 0, {}}, {field(QStringLiteral("long"), QString(QStringLiteral("长")).repeated(100))});
    const TReportLayout layout = builder.Take();
    // b's one row of 100 characters does not fit the space left on page 1, so b starts page 2
    // rather than leaving its heading behind.
    QCOMPARE(layout.pages.size(), 2);
    // Page 1 ends with a's last row, not with an orphan heading or caption band.
    QCOMPARE(layout.pages.at(0).bands.constLast().kind, TReportBandKind::DetailData);
    const QStringList dump = DumpLayout(layout);
    QCOMPARE(dump.mid(34, 2), QStringList({"2 table 表\u3000b   ", "2 caption " + kCaptions}));
    // The bookmark moved with the heading: page index 1, at the very top.
    QCOMPARE(std::pair(layout.bookmarks.at(1).page, layout.bookmarks.at(1).top), std::pair(qsizetype(1), 0.0));
}

// A row taller than a page fills the rest of its page and goes on below the repeated heading of
// the next ones; its long text is divided between lines, nothing is left out, and no page holds
// more than it can. A table whose first row is that tall keeps its heading with the first lines.
void TestReportLayout::rowTallerThanAPageGoesOn()
{
    TReportLayoutBuilder builder(QStringLiteral("doc"), {}, fixedMeasure());
    QStringList numbered;
    for (int i = 1; i <= 100; ++i)
        numbered << QStringLiteral("第%1行").arg(i);
    const QString remark = numbered.join(QStringLiteral("\r\n"));  // 100 lines, 1,500 px
    // huge has both a 1,500 px remark and a type long enough to wrap, so two of its cells are
    // split across pages.
    TFieldInfo huge = field(QStringLiteral("huge"), remark);
    huge.FieldType = QStringLiteral("enum(") + QStringLiteral("'v',").repeated(100) + QStringLiteral("'w')");  // 405 em: 58 lines of 7
    builder.AddTable({0, QStringLiteral("t"), 0, {}}, {field(QStringLiteral("a")), huge, field(QStringLiteral("b"))});
    builder.AddTable({0, QStringLiteral("u"), 0, {}}, {field(QStringLiteral("first"), remark)});
    const TReportLayout layout = builder.Take();

    // Walks every DetailData band in page order. It collects names, type texts other than the
    // short columns' int(11), and non-empty remark fragments, and checks each page's total height.
    QStringList remarks, types, names;
    const QStringList dump = DumpLayout(layout);
    for (qsizetype p = 0; p < layout.pages.size(); ++p) {
        double y = 0;
        for (const TReportBand& band : layout.pages.at(p).bands) {
            y += band.height;
            if (band.kind != TReportBandKind::DetailData)
                continue;
            for (const TReportCell& cell : band.cells)
                QCOMPARE(cell.rect.height(), band.height);
            names << band.cells.at(0).text;
            if (!band.cells.at(1).text.isEmpty() && !band.cells.at(1).text.startsWith(QLatin1String("int")))
                types << band.cells.at(1).text;
            if (!band.cells.at(6).text.isEmpty())
                remarks << band.cells.at(6).text;
        }
        // 1e-6 absorbs floating-point error from summing band heights.
        QVERIFY2(y <= layout.UsableHeight() + 1e-6, qPrintable(QStringLiteral("page %1 holds %2 px").arg(p + 1).arg(y)));
    }
    // Page 1: title, heading, captions, a and 39 lines (590.7 px left); page 2: 43 lines below the
    // repeated heading; page 3: the last 18 lines of the remark, b, then u's heading with its first
    // row's first 20 lines; pages 4 and 5 the rest of that row.
    QCOMPARE(layout.pages.size(), 5);
    // Only the first fragment of a split row carries its name. huge spans three pages and first
    // spans three, hence the empty names.
    QCOMPARE(names, QStringList({"a", "huge", "", "", "b", "first", "", ""}));
    // The first three remark fragments are huge's remark and the rest are first's. Joined with
    // newlines, each gives back every line, so nothing is lost or doubled at a split.
    QCOMPARE(remarks.mid(0, 3).join(u'\n'), ReportTextLines(remark).join(u'\n'));
    QCOMPARE(remarks.mid(3).join(u'\n'), ReportTextLines(remark).join(u'\n'));
    QVERIFY(remarks.at(0).endsWith(QStringLiteral("第39行")));
    QVERIFY(remarks.at(1).startsWith(QStringLiteral("第40行")));
    // The type is split in two, and its fragments joined give back the full type.
    QCOMPARE(types.join(QString()), huge.FieldType);
    QCOMPARE(types.size(), 2);
    // Each later page that continues a table repeats its heading with (续).
    QVERIFY(dump.contains(QStringLiteral("2 table 表\u3000t(续)   ")));
    QVERIFY(dump.contains(QStringLiteral("3 table 表\u3000t(续)   ")));
    QVERIFY(dump.contains(QStringLiteral("5 table 表\u3000u(续)   ")));
    // u's bookmark is on page index 2, where its heading is, even though most of its row lies on
    // the pages after.
    QCOMPARE(layout.bookmarks.at(1).page, 2);
    const QList<TReportBand>& third = layout.pages.at(2).bands;
    QCOMPARE(third.constLast().cells.at(0).text, QStringLiteral("first"));
    // On page 3 the last three bands are u's heading, its captions and the first fragment of its
    // row.
    QCOMPARE(third.at(third.size() - 3).kind, TReportBandKind::MasterData);
}

void TestReportLayout::templateGeometry()
{
    TReportLayoutBuilder builder(QStringLiteral("shop"));
    TTableInfo table;
    table.TableName = QStringLiteral("t");
    TFieldInfo field;
    field.FieldName = QStringLiteral("id");
    builder.AddTable(table, {field});
    const TReportLayout layout = builder.Take();

    // 297 mm at 96 px per inch is 297 / 25.4 × 96 = 1122.52 px, and 210 mm gives 793.70 px.
    QVERIFY(qAbs(layout.pageWidth - 1122.52) < 0.01);  // A4 landscape, 297 x 210 mm
    QVERIFY(qAbs(layout.pageHeight - 793.70) < 0.01);
    // 37.80 px is 10 mm at the same resolution, and 1122.52 − 2 × 37.80 = 1046.92, the band width.
    QVERIFY(qAbs(layout.marginLeft - 37.80) < 0.01);
    QVERIFY(qAbs(layout.BandWidth() - 1046.920676) < 0.01);

    const QList<TReportBand>& bands = layout.pages.constFirst().bands;
    // One table with one column gives exactly four bands: title, table line, captions and the row.
    QCOMPARE(bands.size(), 4);
    QCOMPARE(bands.at(0).cells.constFirst().rect, QRectF(8, 12, 1032, 28));
    QCOMPARE(bands.at(1).cells.constFirst().rect, QRectF(6.7953, 11.33859, 1034.99258, 18.89765));
    // The caption band starts under the 48 px title band and the 41.57483 px table line.
    QCOMPARE(bands.at(2).top, 48 + 41.57483);

    const TReportCellStyle& title = ReportCellStyle(TReportBandKind::ReportTitle);
    QCOMPARE(std::tuple(title.fontFamily, title.fontPx, title.bold, title.filled, title.framed),
             std::tuple(QStringLiteral("Arial"), 19, true, false, false));
    QCOMPARE(title.align, Qt::AlignHCenter | Qt::AlignTop);
    const TReportCellStyle& line = ReportCellStyle(TReportBandKind::MasterData);
    QCOMPARE(std::tuple(line.fontFamily, line.fontPx, line.bold, line.filled, line.fillRgb, line.framed),
             std::tuple(QStringLiteral("Tahoma"), 14, true, true, 0xC0C0C0u, false));
    for (TReportBandKind kind : {TReportBandKind::Header, TReportBandKind::DetailData}) {
        const TReportCellStyle& grid = ReportCellStyle(kind);
        QCOMPARE(std::tuple(grid.fontFamily, grid.fontPx, grid.bold, grid.filled, grid.framed),
                 std::tuple(QStringLiteral("Arial"), 12, false, false, true));
        QCOMPARE(grid.align, Qt::AlignLeft | Qt::AlignVCenter);
    }

    // Captions and values share one ruled grid from 7 to 1042.65 px, neighbours sharing a border.
    for (int b : {2, 3}) {
        const QList<TReportCell>& cells = bands.at(b).cells;
        QCOMPARE(cells.size(), 7);
        QCOMPARE(cells.constFirst().rect.left(), 7.0);
        // The grid's last frame line is at 1042.65 px on both bands.
        QVERIFY(qAbs(ReportFrameRight(bands.at(b), 6) - 1042.65) < 1e-9);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(cells.at(i).rect.height(), 18.9);
            if (i < 6) {
                // Each cell's frame ends exactly where the next cell starts, while the cell
                // rectangle itself may stop up to 0.5 px short of that point or past it.
                QCOMPARE(ReportFrameRight(bands.at(b), i), cells.at(i + 1).rect.left());
                QVERIFY(qAbs(cells.at(i).rect.right() - cells.at(i + 1).rect.left()) <= 0.5);
            }
        }
    }
}

void TestReportLayout::readingFailureThrows()
{
    QTemporaryDir dir;
    // The file has a table row, but its FieldInfo table is dropped.
    const QString file = MakeReportFile(dir.path(), QStringLiteral("doc"), {TableRow("t"), "drop table FieldInfo"});
    TDM dm;
    QVERIFY(dm.ConnectFile(file));
    // The file still connects, but PrepareReport must throw ZorlinError rather than produce a
    // report without columns.
    QVERIFY_THROWS_EXCEPTION(ZorlinError, PrepareReport(dm, QStringLiteral("doc"), {}));
}

QTEST_GUILESS_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
