// Reading spreadsheets as other programs save them: CSV in the encodings and separators Excel, WPS
// and LibreOffice write, and .xlsx parts in the forms they use (shared or inline strings, rich text
// runs, phonetic guides, cells without references, prefixed namespaces, escaped characters).
#include "remarks/SheetFile.h"
#include "support/RemarksFixture.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using TRows = QList<QStringList>;
// Registers the row list type with Qt's meta-type system, which QTest::addColumn<TRows> and
// QFETCH(TRows, ...) need to keep expected rows in the data tables.
Q_DECLARE_METATYPE(TRows)

namespace {
// An empty Types element: the package holds the part but declares no content type. A passing read
// therefore finds the workbook and sheets through the relationships alone.
const QString kContentTypes = QString::fromUtf8(
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)");
// arg() fills %1 with the workbook path. xlsx() passes "book/wb.xml", so the workbook can be
// reached only by following this relationship.
const QString kRootRels = QString::fromUtf8(
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="%1"/></Relationships>)");
// A workbook whose first sheet in order is "data", stored under a name Excel would not give it.
const QString kWorkbook = QString::fromUtf8(
    R"(<?xml version="1.0" encoding="UTF-8"?><x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:sheets>)"
    R"(<x:sheet name="data" sheetId="2" r:id="rId7"/><x:sheet name="other" sheetId="1" r:id="rId1"/></x:sheets></x:workbook>)");
// rId1 is relative ("sheets/a.xml", resolved against book/) and rId7 is absolute from the package
// root ("/book/sheets/b.xml"), so both forms have to resolve. "data" comes first in the workbook
// yet has sheetId 2 and rId7, so the reader has to pick the sheet by its place in sheets, not by
// an id. a.xml holds "wrong sheet", which turns a wrong pick into a failed compare. rId9 names
// strings.xml, which xlsx() writes only for rows that supply shared strings.
const QString kWorkbookRels = QString::fromUtf8(
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="sheets/a.xml"/>)"
    R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/book/sheets/b.xml"/>)"
    R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/>)"
    R"(</Relationships>)");
// Unlike the workbook's x: prefix, the worksheet uses the default namespace, so one package makes
// the reader handle both forms.
const QString kSheetOpen = QString::fromUtf8(
    R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)");
// Each xlsx row's cell markup goes between kSheetOpen and this closing text.
const QString kSheetClose = QStringLiteral("</sheetData></worksheet>");
} // namespace

// A data-driven QtTest class: for each slot foo with a foo_data, QtTest calls foo once per row
// added in foo_data. m_dir holds the xlsx files written by several slots and is removed with the
// object.
class TestSheetFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Columns: the raw file bytes, the encoding name ReadCsvBytes must report, and the expected
    // cells. Most rows expect the same two-by-two table, so they differ only in encoding,
    // separator or line ends.
    void csv_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<TRows>("rows");
        const TRows plain{{QStringLiteral("表名"), QStringLiteral("备注")}, {QStringLiteral("sys_user"), QStringLiteral("用户")}};
        // The BOM is reported as "UTF-8 (BOM)", separate from plain "UTF-8". The final CRLF adds
        // no empty third row.
        QTest::addRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("表名,备注\r\nsys_user,用户\r\n").toUtf8()
                                        << QStringLiteral("UTF-8 (BOM)") << plain;
        // Without a trailing line break, the last row is still read in full.
        QTest::addRow("UTF-8, LF, no last break") << QStringLiteral("表名,备注\nsys_user,用户").toUtf8() << QStringLiteral("UTF-8") << plain;
        // "表名,备注 / sys_user,用户" in GBK, as bytes, so that the test does not lean on the decoder it tests.
        QTest::addRow("GBK") << QByteArray("\xB1\xED\xC3\xFB,\xB1\xB8\xD7\xA2\r\nsys_user,\xD3\xC3\xBB\xA7\r\n") << QStringLiteral("GB18030")
                             << plain;
        // The GBK bytes above are also reported as GB18030. Here the second cell is a character
        // outside the Basic Multilingual Plane, a surrogate pair in QString, which GB18030 writes
        // as four bytes.
        QTest::addRow("GB18030 four-byte character")
            << QByteArray(QStringEncoder("GB18030").encode(QStringLiteral("表名,备注\r\nt,𠀀\r\n"))) << QStringLiteral("GB18030")
            << TRows{{QStringLiteral("表名"), QStringLiteral("备注")}, {QStringLiteral("t"), QStringLiteral("𠀀")}};
        // QStringEncoder's default flags write no byte order mark, so the mark is prefixed by
        // hand. The tab separator has to be found from the content, since no option names it.
        QTest::addRow("UTF-16LE tab-separated (Unicode text)")
            << QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE).encode(QStringLiteral("表名\t备注\r\nsys_user\t用户\r\n"))
            << QStringLiteral("UTF-16LE") << plain;
        // Semicolons are taken as the separator with nothing saying so, and the result is the same
        // table as the comma rows.
        QTest::addRow("semicolons") << QStringLiteral("表名;备注\nsys_user;用户\n").toUtf8() << QStringLiteral("UTF-8") << plain;
        // Inside quotes, a doubled quote reads as one quote, the comma stays text and the CRLF is
        // kept as CRLF. A trailing separator gives an empty last cell, and a quoted "" gives an
        // empty cell; QString() compares equal to an empty string.
        QTest::addRow("quotes, separators and line breaks inside cells")
            << QStringLiteral("a,b,c\r\n\"x,\"\"y\"\"\",\"line 1\r\nline 2\",\r\n\"\",,\"tail\"\r\n").toUtf8() << QStringLiteral("UTF-8")
            << TRows{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                     {QStringLiteral("x,\"y\""), QStringLiteral("line 1\r\nline 2"), QString()},
                     {QString(), QString(), QStringLiteral("tail")}};
    }
    // ReadCsvBytes returns the encoding it detected together with the rows, and both are checked.
    void csv()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        QFETCH(TRows, rows);
        const TSheetCells sheet = ReadCsvBytes(bytes);
        QCOMPARE(sheet.encoding, encoding);
        QCOMPARE(sheet.rows, rows);
    }

    // The rows cover a cell holding a separator, a line break with quotes, a null cell and spaces
    // at both ends, written by CsvBytes and read back by ReadCsvBytes.
    void csvRoundTrip()
    {
        const TRows rows{{QStringLiteral("表名"), QStringLiteral("备注")},
                         {QStringLiteral("a,b"), QStringLiteral("第一行\r\n第二行 \"引号\"")},
                         {QString(), QStringLiteral(" 前后空格 ")}};
        const QByteArray bytes = CsvBytes(rows);
        // The written bytes start with the UTF-8 byte order mark, which the reader reports as
        // "UTF-8 (BOM)".
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        TRows back = rows;
        // The reader keeps CRLF inside quoted cells (see the last csv_data row), so this LF comes
        // from the writing side. Everything else reads back unchanged, leading and trailing spaces
        // included.
        back[1][1] = QStringLiteral("第一行\n第二行 \"引号\"");
        QCOMPARE(ReadCsvBytes(bytes).rows, back);
    }

    // A text a spreadsheet would run as a formula is written behind an apostrophe and read back
    // exactly, also when another program saved the cell without it.
    void csvFormulaGuard_data()
    {
        // The rule these rows show: a text starting with =, +, -, @ or a tab gets one apostrophe
        // in front. So does a text whose leading apostrophes are followed by one of those; for
        // example "''-2" becomes "'''-2". Apostrophes before other text, or standing alone, are
        // left as they are. Formula characters later in the text don't count, and an empty text
        // stays empty.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::addRow("formula") << "=HYPERLINK(\"http://x\",\"点我\")" << "'=HYPERLINK(\"http://x\",\"点我\")";
        QTest::addRow("plus") << "+86 电话" << "'+86 电话";
        QTest::addRow("minus") << "-1" << "'-1";
        QTest::addRow("at") << "@负责人" << "'@负责人";
        QTest::addRow("tab first") << "\t=1+1" << "'\t=1+1";
        QTest::addRow("apostrophe before a formula") << "'=1+1" << "''=1+1";
        QTest::addRow("apostrophes before a formula") << "''-2" << "'''-2";
        QTest::addRow("apostrophe before text") << "'引用'" << "'引用'";
        QTest::addRow("apostrophes alone") << "''" << "''";
        QTest::addRow("formula characters later") << "a=b-c" << "a=b-c";
        QTest::addRow("empty") << "" << "";
    }
    // Three checks per row: CsvGuardedCell gives the written form; a full write and read through
    // CsvBytes and ReadCsvBytes keeps that form, apostrophe included; and CsvPlainCell turns it
    // back into the text.
    void csvFormulaGuard()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(CsvGuardedCell(text), written);
        // The header row puts the guarded cell at row index 1. value() returns an empty string for
        // a missing row or cell, so a short result fails the compare instead of asserting.
        const TRows read = ReadCsvBytes(CsvBytes({{QStringLiteral("备注")}, {text}})).rows;
        QCOMPARE(read.value(1).value(0), written);
        QCOMPARE(CsvPlainCell(written), text);
        // A cell that another program saved without the apostrophe reads unchanged; for example,
        // "=1+1" stays "=1+1". Texts starting with an apostrophe are skipped here, because
        // CsvPlainCell removes one of theirs when a formula character follows.
        if (!text.startsWith(u'\''))
            QCOMPARE(CsvPlainCell(text), text);
    }

    // Each row must make ReadCsvBytes throw: a quote that never closes, bytes neither decoder
    // accepts, and a UTF-8 mark followed by bytes that are not valid UTF-8.
    void csvRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("unclosed quote") << QByteArray("a,b\r\n\"open,c\r\nd,e\r\n");
        QTest::addRow("neither UTF-8 nor GB18030") << QByteArray("a,\x80\xFF\r\n");
        QTest::addRow("UTF-8 BOM with broken bytes") << QByteArray("\xEF\xBB\xBF" "a,\xC3\x28\r\n");
    }
    void csvRefused()
    {
        QFETCH(QByteArray, bytes);
        // Only a ZorlinError passes; returning partial rows or an empty table fails the test.
        QVERIFY_THROWS_EXCEPTION(ZorlinError, ReadCsvBytes(bytes));
    }

    // strings is the shared-strings part, or empty to write none. cells is the markup placed
    // inside sheetData of the sheet that should be read.
    void xlsx_data()
    {
        QTest::addColumn<QString>("strings");
        QTest::addColumn<QString>("cells");
        QTest::addColumn<TRows>("rows");
        // Runs within one si are joined, the phonetic text is dropped, and xml:space="preserve"
        // keeps the trailing space. _x000D_ reads as CR, which forms CRLF with the newline after
        // it. _x005F_ is an escaped underscore, so "_x005F_x0041_" becomes the literal "_x0041_".
        // Row 2 is absent and reads as an empty row, and B3 and D3 land at indexes 1 and 3 with
        // empty cells before them.
        QTest::addRow("shared strings, rich text runs and phonetic guides")
            << QString::fromUtf8(R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>表名</t></si>)"
                              R"(<si><r><rPr><b/></rPr><t>创建</t></r><r><t xml:space="preserve">时间 </t></r><rPh sb="0" eb="1"><t>ふりがな</t></rPh></si>)"
                              "<si><t>第一行_x000D_\n第二行 _x005F_x0041_</t></si></sst>")
            << QString::fromUtf8(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="3"><c r="B3" t="s"><v>1</v></c>)"
                              R"(<c r="D3" t="s"><v>2</v></c></row>)")
            << TRows{{QStringLiteral("表名")}, {}, {QString(), QStringLiteral("创建时间 "), QString(), QStringLiteral("第一行\r\n第二行 _x0041_")}};
        // Without r attributes, each cell takes the next column and each row the next row. 12.5
        // stays as its text, boolean 1 reads as TRUE, an empty c is an empty cell, and t="str"
        // takes the value text. No strings part is written here, although the workbook
        // relationships name one.
        QTest::addRow("inline strings, numbers, booleans, cells without references")
            << QString()
            << QString::fromUtf8(R"(<row><c t="inlineStr"><is><t>a</t></is></c><c><v>12.5</v></c><c t="b"><v>1</v></c></row>)"
                              R"(<row><c/><c t="inlineStr"><is><r><t>富</t></r><r><t>文本</t></r></is></c><c t="str"><v>公式</v></c></row>)")
            << TRows{{QStringLiteral("a"), QStringLiteral("12.5"), QStringLiteral("TRUE")}, {QString(), QStringLiteral("富文本"), QStringLiteral("公式")}};
    }
    void xlsx()
    {
        QFETCH(QString, strings);
        QFETCH(QString, cells);
        QFETCH(TRows, rows);
        // The file is named after the data tag with spaces replaced, so each row writes its own
        // package into m_dir.
        const QString path = m_dir.filePath(QStringLiteral("%1.xlsx").arg(QTest::currentDataTag()).replace(u' ', u'_'));
        // zip_parts.py gets the output path first, then pairs of part name and content in that
        // order.
        QStringList parts{path,
                          QStringLiteral("[Content_Types].xml"), kContentTypes,
                          QStringLiteral("_rels/.rels"), kRootRels.arg(QStringLiteral("book/wb.xml")),
                          QStringLiteral("book/wb.xml"), kWorkbook,
                          QStringLiteral("book/_rels/wb.xml.rels"), kWorkbookRels,
                          QStringLiteral("book/sheets/a.xml"), kSheetOpen + QString::fromUtf8(R"(<row><c t="inlineStr"><is><t>wrong sheet</t></is></c></row>)") + kSheetClose,
                          QStringLiteral("book/sheets/b.xml"), kSheetOpen + cells + kSheetClose};
        // The strings part is added only when the row supplies one. In the other row, rId9 points
        // at a part that is not in the package.
        if (!strings.isEmpty())
            parts << QStringLiteral("book/strings.xml") << strings;
        QString error;
        // RunPython reports a failure through error, and QVERIFY2 prints that message if the check
        // fails.
        RunPython(QStringLiteral("zip_parts.py"), parts, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const TSheetCells sheet = ReadSheetFile(path);
        // Besides the rows, the result names the format that was read.
        QCOMPARE(sheet.format, QStringLiteral("xlsx"));
        QCOMPARE(sheet.rows, rows);
    }

    // What the export writes, read back by openpyxl: the header frozen, the hidden column hidden,
    // only the remark column open for edits, and the texts as they were.
    void xlsxWritten()
    {
        // "0012" checks that leading zeros survive, "=1+1" checks formula-looking text, and the
        // CRLF cell checks line breaks; all are compared both in openpyxl's view and on reading
        // back.
        const TRows rows{{QStringLiteral("表名"), QStringLiteral("备注"), QStringLiteral("导出时备注")},
                         {QStringLiteral("sys_user"), QStringLiteral("第一行\r\n第二行"), QStringLiteral("x")},
                         {QStringLiteral("0012"), QString(), QStringLiteral("=1+1")}};
        TXlsxLayout layout;
        layout.sheetName = QStringLiteral("备注");
        // editColumn and hiddenColumns are zero-based column indexes: 1 is 备注 and 2 is 导出时备注.
        layout.editColumn = 1;
        layout.hiddenColumns = {2};
        const QString path = m_dir.filePath(QStringLiteral("written.xlsx"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // XlsxBytes returns the whole package in memory, and the test writes it to disk so
        // openpyxl can open it.
        QVERIFY(f.write(XlsxBytes(rows, layout)) > 0);
        f.close();
        QString error;
        const QString out = RunPython(QStringLiteral("show_xlsx.py"), {path}, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The first line holds the sheet name, A2 and two flags. Then each row follows, with cells
        // joined by | and each cell followed by :0 or :1. Only the edit column shows 0, on the
        // header row as well. "=1+1" is shown with no apostrophe added, unlike the CSV writer.
        QCOMPARE(out, QStringLiteral("备注 A2 True True\n表名:1|备注:0|导出时备注:1\nsys_user:1|第一行\n第二行:0|x:1\n0012:1|:0|=1+1:1\n"));
        TRows back = rows;
        back[1][1] = QStringLiteral("第一行\n第二行");
        // As with CSV, the CRLF inside a cell comes back as LF, and every other text reads back
        // exactly.
        QCOMPARE(ReadSheetFile(path).rows, back);
    }

    // One row is an old binary workbook: a fixed eight-byte header followed by 504 zeros, 512
    // bytes in all. The other is a zip that stops after its first header bytes.
    void xlsxRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("old binary workbook") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(504, '\0');
        QTest::addRow("truncated zip") << QByteArray("PK\x03\x04\x14\x00\x00\x00");
    }
    // Every row writes to the same .xlsx name, hence Truncate. Both rows share that extension, so
    // the refusal depends on the bytes alone.
    void xlsxRefused()
    {
        QFETCH(QByteArray, bytes);
        const QString path = m_dir.filePath(QStringLiteral("refused.xlsx"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QVERIFY_THROWS_EXCEPTION(ZorlinError, ReadSheetFile(path));
    }
};

// Runs the tests under a QCoreApplication without a GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSheetFile)
#include "tst_sheetfile.moc"
