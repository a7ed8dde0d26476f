// What a browser makes of the files meant for one: the exported report (HTML) and the relation
// diagram (SVG) of a file whose names and remarks hold markup, entities, quotes, Chinese and emoji,
// read back by headless Chromium. The browser's own document must hold exactly the texts of the
// file, and no element that a text brought in.
#include "support/ReportFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A fixed path; initTestCase fails at once when the browser is not installed there.
const QString kBrowser = QStringLiteral("/usr/bin/chromium-headless-shell");

// The document as the browser built it, serialised again (scripts would have run by then).
QString BrowserDocument(const QString& path)
{
    // --dump-dom makes the browser print the DOM it built, after parsing and any scripts, rather
    // than the file's bytes.
    QProcess p;
    p.start(kBrowser, {QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"), QStringLiteral("--dump-dom"),
                       QUrl::fromLocalFile(path).toString()});
    // A failure returns a text starting "browser failed:", so the callers' contains checks fail
    // and print that text.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("browser failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Text content as the serialiser writes it: only these four are escaped outside attributes.
QString Unescaped(QString text)
{
    // &amp; is replaced last; otherwise "&amp;lt;" would become "&lt;" and then "<" instead of the
    // text "&lt;".
    return text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&nbsp;"), QStringLiteral("\u00A0"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// Collects each tag name that follows a '<', lowercased; closing tags start with '/' and are
// skipped, and escaped text such as &lt;b&gt; does not match.
QSet<QString> ElementNames(const QString& document)
{
    QSet<QString> names;
    static const QRegularExpression tag(QStringLiteral("<([A-Za-z][A-Za-z0-9:-]*)"));
    for (const QRegularExpressionMatch& m : tag.globalMatch(document))
        names.insert(m.captured(1).toLower());
    return names;
}

// Each first capture group of `pattern`, unescaped, in document order; dots match newlines so a
// multi-line remark is captured whole.
QStringList Captures(const QString& document, const QString& pattern)
{
    QStringList texts;
    const QRegularExpression re(pattern, QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch& m : re.globalMatch(document))
        texts << Unescaped(m.captured(1));
    return texts;
}
} // namespace

class TestBrowserRead : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void reportHtml();
    void diagramSvg();

private:
    QTemporaryDir m_dir;
    QString m_file;
    // A table name that already holds an entity, so escaping it once and escaping it twice give
    // different texts.
    const QString m_parent = QStringLiteral("t<b>&amp;");
    const QString m_child = QStringLiteral("o&<\"p'%_");
};

void TestBrowserRead::initTestCase()
{
    QVERIFY2(QFileInfo::exists(kBrowser), "chromium-headless-shell is needed (./run installs it)");
    // The remarks mix tags, CDATA, comment endings, entities, a tab, a newline and emoji, each of
    // which a writer might fail to escape.
    m_file = MakeReportFile(m_dir.path(), QStringLiteral("shop"),
                            {QStringLiteral("update DbInfo set FormDB='shop<&>'"),
                             TableRow(m_parent, QStringLiteral("<script>alert(1)</script> 订单 😀 100%_x \"q' </div>")),
                             FieldRow(m_parent, QStringLiteral("<img src=x onerror=alert(1)>"), 1,
                                      QStringLiteral("备注 <i>斜</i> &lt; ]]> --> 😀\n第二行")),
                             FieldRow(m_parent, QStringLiteral("a\tb"), 2, QStringLiteral("<![CDATA[x]]> <!-- c --> &#x41; &copy")),
                             TableRow(m_child, QStringLiteral("订单&<>\"' 😀")),
                             FieldRow(m_child, QStringLiteral("t<b>&amp;_id"), 1, QStringLiteral("外键 <b>"))});
}

void TestBrowserRead::reportHtml()
{
    const QString target = QDir(m_dir.path()).filePath(QStringLiteral("shop.html"));
    const CliRun run = RunCli({QStringLiteral("export"), m_file, QStringLiteral("--format"), QStringLiteral("html"),
                               QStringLiteral("--output"), target});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    const QString document = BrowserDocument(target);
    QVERIFY2(document.contains(QLatin1String("<body>")), qPrintable(document.left(500)));
    const QSet<QString> written{QStringLiteral("html"), QStringLiteral("head"), QStringLiteral("meta"), QStringLiteral("title"),
                                QStringLiteral("style"), QStringLiteral("body"), QStringLiteral("div")};
    // Every element the browser built must be one the writer itself uses; an element outside this
    // set came from a text.
    QCOMPARE(ElementNames(document) - written, QSet<QString>());

    const TReportLayout layout = LayoutOfFile(m_file, QStringLiteral("shop<&>"));
    // Cell texts hold no '<' after serialisation, so [^<]* takes each cell's whole text, and the
    // list must equal the layout's texts in order.
    QCOMPARE(Captures(document, QStringLiteral("<div class=\"cell [^\"]*\">([^<]*)</div>")), LayoutTexts(layout));
    QCOMPARE(Captures(document, QStringLiteral("<title>([^<]*)</title>")), QStringList{layout.title});
    // The group captures the page div itself, so the number of matches is the number of pages.
    QCOMPARE(Captures(document, QStringLiteral("(<div class=\"page\">)")).size(), layout.pages.size());
}

void TestBrowserRead::diagramSvg()
{
    const QString target = QDir(m_dir.path()).filePath(QStringLiteral("shop.svg"));
    const CliRun run = RunCli({QStringLiteral("diagram"), m_file, QStringLiteral("--columns"), QStringLiteral("--output"), target});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    // An SVG the XML parser refuses is shown as an error page instead of a drawing.
    const QString document = BrowserDocument(target);
    // If the XML parser rejects the SVG, the browser puts a parsererror element into the document
    // it shows.
    QVERIFY2(!document.contains(QLatin1String("parsererror")), qPrintable(document.left(2000)));
    QVERIFY2(document.contains(QLatin1String("<svg")), qPrintable(document.left(500)));
    const QSet<QString> drawn = ElementNames(document);
    // None of the element names that the texts spell out may appear as an element of the drawing.
    for (const char* brought : {"script", "img", "i", "b", "div"})
        QVERIFY2(!drawn.contains(QLatin1String(brought)), brought);

    // The names are compared after unescaping, so "t<b>&amp;" must come back with its literal
    // "&amp;".
    const QStringList texts = Captures(document, QStringLiteral("<text[^>]*>([^<]*)</text>"));
    for (const QString& name : {m_parent, m_child, QStringLiteral("<img src=x onerror=alert(1)>"), QStringLiteral("t<b>&amp;_id")})
        QVERIFY2(texts.contains(name), qPrintable(name + QStringLiteral(" not among ") + texts.join(u'|')));
    QVERIFY2(texts.contains(QStringLiteral("订单&<>\"' 😀")), qPrintable(texts.join(u'|')));
}

QTEST_GUILESS_MAIN(TestBrowserRead)
#include "tst_browserread.moc"
