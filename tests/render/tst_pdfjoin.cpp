// A long report's PDF painted in parts on several threads and joined: it must read exactly like
// the same report painted in one piece, and the join must refuse documents it does not understand.
#include "support/ReportFixture.h"

#include "PdfJoin.h"
#include "ReportRender.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Texts that a text extractor or a PDF writer may trip on: Chinese, an emoji, markup, quotes and
// the characters that mean something to SQL's LIKE and to printf.
QStringList longReportRows()
{
    QStringList rows;
    for (int t = 0; t < 90; ++t) {
        const QString table = QStringLiteral("t_%1").arg(t, 3, 10, QLatin1Char('0'));
        rows << TableRow(table, QStringLiteral("第%1张表 😀 <b>&</b> \"引号\" 'q' 100% a_b").arg(t));
        for (int c = 1; c <= 20; ++c)
            rows << FieldRow(table, QStringLiteral("col_%1").arg(c), c, QStringLiteral("说明%1：%2% \"x\" <b>&</b> 𠀀").arg(c).arg(c * 5),
                             c == 1 ? QStringLiteral("int(11)") : QStringLiteral("varchar(64)"));
    }
    return rows;
}

QByteArray paintPages(const TReportLayout& layout, qsizetype first, qsizetype last)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setTitle(layout.title);
    pdf.setCreator(QStringLiteral("Zorlin"));
    pdf.setPageLayout(ReportPageLayout());
    PaintReportPages(pdf, layout, first, last);
    return bytes;
}

// What a poppler tool prints for the PDF `bytes`; fails the test when the tool reports an error.
QString poppler(const QString& tool, const QByteArray& bytes, const QStringList& options = {})
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QStringLiteral("cannot write ") + path;
    file.close();
    QProcess process;
    process.start(tool, QStringList(options) << path << (tool != QLatin1String("pdfinfo") ? QStringList{QStringLiteral("-")} : QStringList{}));
    if (!process.waitForFinished(60000))
        return tool + QStringLiteral(" did not finish");
    const QByteArray errors = process.readAllStandardError();
    if (process.exitCode() != 0 || !errors.isEmpty())
        return tool + QStringLiteral(" failed: ") + QString::fromUtf8(errors);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString infoField(const QString& info, const QString& field)
{
    for (const QString& line : info.split(u'\n'))
        if (line.startsWith(field + u':'))
            return line.mid(field.size() + 1).trimmed();
    return {};
}

// The outline as poppler reads it: "PAGE TITLE" per entry, pages from 1.
QStringList outline(const QByteArray& pdf)
{
    static const QRegularExpression item(QStringLiteral("<item page=\"(\\d+)\">([^<]*)</item>"));
    QStringList items;
    for (const QRegularExpressionMatch& m : item.globalMatch(poppler(QStringLiteral("pdftohtml"), pdf, {"-xml", "-i", "-stdout", "-q", "-f", "1", "-l", "1"})))
        items << m.captured(1) + u' '
                     + QString(m.captured(2)).replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"))
                           .replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&#34;"), QLatin1String("\"")).replace(QLatin1String("&apos;"), QLatin1String("'"))
                           .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return items;
}

// Every character that a text map may give as a radical or as its ideograph, made one.
QString withoutRadicals(QString text)
{
    for (QChar& c : text)
        if ((c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) || QStringLiteral("长文页自").contains(c))
            c = u'?';
    return text;
}

// One small document of one page, for the cases the join must refuse.
QByteArray onePage(const TReportLayout& layout) { return paintPages(layout, 0, 0); }

// `doc` after replacing `from` by `to`, with its cross-reference table made anew, so that the
// join sees the edit itself rather than objects that moved.
QByteArray edited(const QByteArray& doc, const QByteArray& from, const QByteArray& to)
{
    QByteArray body = doc.left(doc.lastIndexOf("\nxref\n") + 1);
    const QByteArray trailer = doc.mid(doc.lastIndexOf("trailer\n"));
    if (!body.contains(from) && !trailer.contains(from))
        return {};
    body.replace(from, to);
    QMap<int, qsizetype> offsets;
    const QString text = QString::fromLatin1(body);
    for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("\n(\\d+) 0 obj\n")).globalMatch(text))
        offsets.insert(m.captured(1).toInt(), m.capturedStart() + 1);
    QByteArray out = body + "xref\n0 " + QByteArray::number(offsets.lastKey() + 1) + "\n0000000000 65535 f \n";
    for (int n = 1; n <= offsets.lastKey(); ++n)
        out += QByteArray::number(offsets.value(n)).rightJustified(10, '0') + " 00000 n \n";
    QByteArray newTrailer = trailer.left(trailer.indexOf("startxref"));
    newTrailer.replace(from, to);
    return out.insert(out.size(), newTrailer) + "startxref\n" + QByteArray::number(body.size()) + "\n%%EOF\n";
}
} // namespace

class TestPdfJoin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void joinedPartsReadLikeOnePiece_data();
    void joinedPartsReadLikeOnePiece();
    void longReportReadsLikeOnePiece();
    void refusesWhatItDoesNotKnow_data();
    void refusesWhatItDoesNotKnow();

private:
    QTemporaryDir m_dir;
    TReportLayout m_layout;
    QByteArray m_whole;
    QString m_wholeText;
    QString m_wholeRaw;
    // The joins are shown on the report's first pages: a few parts of a short run of pages meet
    // the same seams as the parts of the whole report, at a fraction of the painting.
    static constexpr qsizetype kHeadPages = 9;
    QString m_headText;
    QString m_headRaw;
};

void TestPdfJoin::initTestCase()
{
    for (const char* tool : {"pdftotext", "pdfinfo", "pdftohtml"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP("poppler-utils are not installed");
    m_layout = LayoutOfFile(MakeReportFile(m_dir.path(), QStringLiteral("long"), longReportRows()), QStringLiteral("长报表"));
    QVERIFY(m_layout.pages.size() >= 50);
    m_whole = paintPages(m_layout, 0, m_layout.pages.size() - 1);
    m_wholeText = poppler(QStringLiteral("pdftotext"), m_whole);
    m_wholeRaw = poppler(QStringLiteral("pdftotext"), m_whole, {QStringLiteral("-raw")});
    QVERIFY(m_wholeText.contains(QStringLiteral("<b>&</b>")));
    QVERIFY(m_wholeText.contains(QStringLiteral("\"引号\" 'q' 100% a_b")));
    const QByteArray head = paintPages(m_layout, 0, kHeadPages - 1);
    m_headText = poppler(QStringLiteral("pdftotext"), head);
    m_headRaw = poppler(QStringLiteral("pdftotext"), head, {QStringLiteral("-raw")});
    QVERIFY(m_headText.contains(QStringLiteral("<b>&</b>")));
}

void TestPdfJoin::joinedPartsReadLikeOnePiece_data()
{
    QTest::addColumn<int>("parts");
    QTest::addRow("one") << 1;
    QTest::addRow("two") << 2;
    QTest::addRow("three, uneven") << 3;
    QTest::addRow("a page each at the start") << -1;
}

void TestPdfJoin::joinedPartsReadLikeOnePiece()
{
    QFETCH(int, parts);
    const qsizetype pages = kHeadPages;
    QList<qsizetype> starts;
    if (parts < 0)
        starts = {0, 1, 2, 3};
    else
        for (int i = 0; i < parts; ++i)
            starts << pages * i / parts;
    QList<QByteArray> documents;
    for (qsizetype i = 0; i < starts.size(); ++i)
        documents << paintPages(m_layout, starts.at(i), i + 1 < starts.size() ? starts.at(i + 1) - 1 : pages - 1);
    const std::optional<QByteArray> joined = JoinPdfDocuments(documents);
    QVERIFY(joined);
    const QString info = poppler(QStringLiteral("pdfinfo"), *joined);
    QCOMPARE(infoField(info, QStringLiteral("Pages")).toLongLong(), pages);
    QCOMPARE(infoField(info, QStringLiteral("Title")), m_layout.title);
    QCOMPARE(infoField(info, QStringLiteral("Creator")), QStringLiteral("Zorlin"));
    QCOMPARE(poppler(QStringLiteral("pdftotext"), *joined), m_headText);
    QCOMPARE(poppler(QStringLiteral("pdftotext"), *joined, {QStringLiteral("-raw")}), m_headRaw);
    // Every part brings its own font subsets; their names must still tell them apart.
    QSet<QByteArray> tags;
    qsizetype subsets = 0;
    for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("/FontName /([A-Z]{6})\\+")).globalMatch(QString::fromLatin1(*joined))) {
        tags.insert(m.captured(1).toLatin1());
        ++subsets;
    }
    QVERIFY(subsets >= documents.size());
    QCOMPARE(tags.size(), subsets);

    // The outline goes on the joined document and leads to the pages of all parts.
    QList<TPdfBookmark> bookmarks;
    QStringList expected;
    for (const TReportBookmark& b : m_layout.bookmarks) {
        if (b.page >= pages)
            break;
        bookmarks.append(TPdfBookmark{b.title, b.page, 500});
        expected << QString::number(b.page + 1) + u' ' + b.title;
    }
    QVERIFY(bookmarks.size() >= 3);
    QVERIFY(bookmarks.constLast().page >= pages - 2);
    const std::optional<QByteArray> outlined = AddPdfOutline(*joined, bookmarks);
    QVERIFY(outlined);
    QCOMPARE(outline(*outlined), expected);
    QCOMPARE(poppler(QStringLiteral("pdftotext"), *outlined), m_headText);
}

// The report's own PDF reads like the pages painted in one piece, except that the characters that
// Qt's text map gives as look-alike radicals (长 and 文 of the title among them) read as written.
void TestPdfJoin::longReportReadsLikeOnePiece()
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    WriteReportPdf(m_layout, buffer);
    QCOMPARE(infoField(poppler(QStringLiteral("pdfinfo"), pdf), QStringLiteral("Pages")).toLongLong(), m_layout.pages.size());
    const QString text = poppler(QStringLiteral("pdftotext"), pdf);
    QVERIFY(text.startsWith(QStringLiteral("长报表数据库表结构文档")));
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[\\x{2E80}-\\x{2FDF}]"))));
    QVERIFY(m_wholeText.contains(QRegularExpression(QStringLiteral("[\\x{2E80}-\\x{2FDF}]"))));
    QCOMPARE(withoutRadicals(text), withoutRadicals(m_wholeText));
    QCOMPARE(withoutRadicals(poppler(QStringLiteral("pdftotext"), pdf, {QStringLiteral("-raw")})), withoutRadicals(m_wholeRaw));
    QCOMPARE(outline(pdf).size(), m_layout.bookmarks.size());
}

void TestPdfJoin::refusesWhatItDoesNotKnow_data()
{
    QTest::addColumn<QByteArray>("broken");
    QTest::addColumn<bool>("refusedFirst");  // the first document's catalog is kept whole, outlines and all
    const QByteArray good = onePage(m_layout);
    const qsizetype startXref = good.lastIndexOf("startxref");
    const qsizetype xref = good.mid(startXref + 9).trimmed().split('\n').value(0).trimmed().toLongLong();
    QVERIFY(xref > 0);
    QByteArray wrongOffset = good;
    wrongOffset.replace(startXref, good.size() - startXref, "startxref\n" + QByteArray::number(xref + 3) + "\n%%EOF\n");
    QVERIFY(JoinPdfDocuments({good, edited(good, "/Creator", "/Creator")}));

    QTest::addRow("not a PDF") << QByteArrayLiteral("<html>no</html>") << true;
    QTest::addRow("cut short") << good.left(good.size() / 2) << true;
    QTest::addRow("no cross-reference table") << good.left(xref) << true;
    QTest::addRow("cross-reference offset off") << wrongOffset << true;
    QTest::addRow("encrypted") << edited(good, "/Root", "/Encrypt 1 0 R\n/Root") << true;
    QTest::addRow("catalog with outlines") << edited(good, "/Type /Catalog\n", "/Type /Catalog\n/Outlines 1 0 R\n") << false;
    // The first /Length is the one read, and it is far too short.
    QTest::addRow("stream length wrong") << edited(good, "/Length1 ", "/Length 7 /Length1 ") << true;
    QTest::addRow("page count off") << edited(good, "/Count 1\n", "/Count 2\n") << true;
    QTest::addRow("nested page tree") << edited(good, "/Type /Pages\n", "/Type /Pages\n/Parent 1 0 R\n") << true;
    QTest::addRow("a page outside the tree") << edited(good, "/Type /ExtGState\n", "/Type /Page\n") << true;
    QTest::addRow("object number off") << QByteArray(good).replace("\n4 0 obj\n", "\n9 0 obj\n") << true;
}

void TestPdfJoin::refusesWhatItDoesNotKnow()
{
    QFETCH(QByteArray, broken);
    QFETCH(bool, refusedFirst);
    QVERIFY(!broken.isEmpty());
    const QByteArray good = onePage(m_layout);
    QVERIFY(JoinPdfDocuments({good, good}));
    QVERIFY(!JoinPdfDocuments({good, broken}));
    QCOMPARE(!JoinPdfDocuments({broken, good}), refusedFirst);
}

QTEST_MAIN(TestPdfJoin)
#include "tst_pdfjoin.moc"
