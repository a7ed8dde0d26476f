// The report's layout read from comment files: which tables and columns, in which order, with
// which texts, on which page, and the template's geometry.
#include "support/ReportFixture.h"

#include "store/DM.h"
#include "text/Text.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kCaptions = QStringLiteral("字段名称|类型|主键|自增|可空|默认Value|字段说明");
}

class TestReportLayout : public QObject {
    Q_OBJECT
private slots:
    void contents_data();
    void contents();
    void tableRunsOverPageBreak();
    void longRemarkKeepsRowHeight();
    void templateGeometry();
    void readingFailureThrows();
};

void TestReportLayout::contents_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("dbName");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("expected");

    const QString caption = QStringLiteral("1 caption ") + kCaptions;
    QTest::addRow("empty TableInfo: title only") << QStringList{} << "shop" << "" << QStringList{"1 title shop数据库表结构文档"};
    QTest::addRow("table without columns left out")
        << QStringList{TableRow("bare", "无列"), TableRow("orders", "订单"), FieldRow("orders", "id", 1, "编号")} << "shop" << ""
        << QStringList{"1 title shop数据库表结构文档", "1 table 表\u3000orders   订单", caption, "1 field id|int(11)|√|√|not null||编号"};
    QTest::addRow("the one table asked has no columns")
        << QStringList{TableRow("bare"), TableRow("orders"), FieldRow("orders", "id")} << "shop" << "bare"
        << QStringList{"1 title shop数据库表结构文档"};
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
    QTest::addRow("column rows matched by exact letter case, among several tables")
        << QStringList{TableRow("Orders"), TableRow("x"), FieldRow("orders", "lower"), FieldRow("Orders", "exact"), FieldRow("x", "x1"),
                       FieldRow("ORDERS", "upper"), FieldRow("Orders ", "blank")}
        << "shop" << ""
        << QStringList{"1 title shop数据库表结构文档", "1 table 表\u3000Orders   ", caption, "1 field exact|int(11)|√|√|not null||",
                       "1 table 表\u3000x   ", caption, "1 field x1|int(11)|√|√|not null||"};
    QTest::addRow("a table listed twice shows its columns twice")
        << QStringList{TableRow("t"), TableRow("t", "again"), FieldRow("t", "id")} << "shop" << ""
        << QStringList{"1 title shop数据库表结构文档", "1 table 表\u3000t   ", caption, "1 field id|int(11)|√|√|not null||",
                       "1 table 表\u3000t   again", caption, "1 field id|int(11)|√|√|not null||"};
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
    const QString cutName = TruncateToBytes(longName, 50);
    QTest::addRow("long table name, one table")
        << QStringList{TableRow(longName), FieldRow(cutName, "c")} << "shop" << longName
        << QStringList{"1 title shop数据库表结构文档", "1 table 表\u3000" + longName + "   ", caption, "1 field c|int(11)|√|√|not null||"};
    QTest::addRow("long table name, among several tables")
        << QStringList{TableRow(longName), TableRow("x"), FieldRow(cutName, "c"), FieldRow("x", "x1")} << "shop" << ""
        << QStringList{"1 title shop数据库表结构文档", "1 table 表\u3000" + longName + "   ", caption, "1 field c|int(11)|√|√|not null||",
                       "1 table 表\u3000x   ", caption, "1 field x1|int(11)|√|√|not null||"};
    QTest::addRow("texts as stored, markup and line breaks included")
        << QStringList{TableRow("t", "a<b>&\"c\"\r\nnext"), FieldRow("t", "{x}\\y", 1, "第一行\r\n第二行")} << "库" << ""
        << QStringList{"1 title 库数据库表结构文档", "1 table 表\u3000t   a<b>&\"c\"\r\nnext", caption,
                       "1 field {x}\\y|int(11)|√|√|not null||第一行\r\n第二行"};
}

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
    QStringList rows{TableRow("big", "大表")};
    for (int i = 1; i <= 40; ++i)
        rows << FieldRow("big", QStringLiteral("c%1").arg(i), i);
    rows << TableRow("next", "下一个") << FieldRow("next", "n1");
    const TReportLayout layout = LayoutOfFile(MakeReportFile(dir.path(), QStringLiteral("doc"), rows), QStringLiteral("doc"));

    // Title 48 + table line 41.57 + captions 18.9 leave room for 32 rows of 18.9 on 718.1 px.
    QCOMPARE(layout.pages.size(), 2);
    const QStringList dump = DumpLayout(layout);
    QCOMPARE(dump.at(34), QStringLiteral("1 field c32|int(11)|||null|0|"));
    QCOMPARE(dump.at(35), QStringLiteral("2 field c33|int(11)|||null|0|"));
    QCOMPARE(dump.filter(QStringLiteral(" caption ")).size(), 2);  // big's and next's, none repeated
    QCOMPARE(dump.mid(43), QStringList({"2 table 表\u3000next   下一个", "2 caption " + kCaptions, "2 field n1|int(11)|√|√|not null||"}));
    for (const TReportPage& page : layout.pages) {
        QCOMPARE(page.bands.constFirst().top, 0.0);
        double y = 0;
        for (const TReportBand& band : page.bands) {
            QVERIFY(qFuzzyCompare(band.top + 1, y + 1));  // bands follow without gaps
            y += band.height;
        }
        QVERIFY(y <= layout.UsableHeight());
    }
}

void TestReportLayout::longRemarkKeepsRowHeight()
{
    QTemporaryDir dir;
    const QString remark = QString(QStringLiteral("很长的说明")).repeated(200);
    const TReportLayout layout = LayoutOfFile(
        MakeReportFile(dir.path(), QStringLiteral("doc"), {TableRow("t", remark), FieldRow("t", "a", 1, remark), FieldRow("t", "b", 2)}),
        QStringLiteral("doc"));
    const QList<TReportBand>& bands = layout.pages.constFirst().bands;
    QCOMPARE(bands.size(), 5);
    QCOMPARE(bands.at(1).height, ReportBandHeight(TReportBandKind::MasterData));
    QCOMPARE(bands.at(3).height, 18.9);
    QCOMPARE(bands.at(4).top, bands.at(3).top + 18.9);
    QCOMPARE(bands.at(3).cells.at(6).text, remark);  // kept whole; cut where it is drawn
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

    QVERIFY(qAbs(layout.pageWidth - 1122.52) < 0.01);  // A4 landscape, 297 x 210 mm
    QVERIFY(qAbs(layout.pageHeight - 793.70) < 0.01);
    QVERIFY(qAbs(layout.marginLeft - 37.80) < 0.01);
    QVERIFY(qAbs(layout.BandWidth() - 1046.920676) < 0.01);

    const QList<TReportBand>& bands = layout.pages.constFirst().bands;
    QCOMPARE(bands.size(), 4);
    QCOMPARE(bands.at(0).cells.constFirst().rect, QRectF(8, 12, 1032, 28));
    QCOMPARE(bands.at(1).cells.constFirst().rect, QRectF(6.7953, 11.33859, 1034.99258, 18.89765));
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
        QVERIFY(qAbs(ReportFrameRight(bands.at(b), 6) - 1042.65) < 1e-9);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(cells.at(i).rect.height(), 18.9);
            if (i < 6) {
                QCOMPARE(ReportFrameRight(bands.at(b), i), cells.at(i + 1).rect.left());
                QVERIFY(qAbs(cells.at(i).rect.right() - cells.at(i + 1).rect.left()) <= 0.5);
            }
        }
    }
}

void TestReportLayout::readingFailureThrows()
{
    QTemporaryDir dir;
    const QString file = MakeReportFile(dir.path(), QStringLiteral("doc"), {TableRow("t"), "drop table FieldInfo"});
    TDM dm;
    QVERIFY(dm.ConnectFile(file));
    QVERIFY_THROWS_EXCEPTION(ZorlinError, PrepareReport(dm, QStringLiteral("doc"), {}));
}

QTEST_GUILESS_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
