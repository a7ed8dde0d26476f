// The byte-safe text cut, text in markup, and the start-up clean-up of temporary files.
#include "shell/AppInfo.h"
#include "text/Text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Tests text helpers and application paths: TruncateToBytes cuts text to a byte budget measured by
// GbkByteLength, AppendMarkupText appends escaped UTF-8 text to a std::string, ClearTempFiles
// removes temporary entries from the directory TMPDIR names, and AppInfo builds its files' paths
// from ZORLIN_APP_DIR. main sets that variable to a temporary directory before the application
// object and any slot exist, which appPathFromEnvironment relies on. Each truncation row checks
// both the exact result and that the cut stays within the limit.
class TestCommon : public QObject {
    Q_OBJECT
private slots:
    void truncate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        // Two double-byte characters, 4 bytes in all.
        const QString two = QStringLiteral("订单");
        QTest::addRow("ascii under the limit") << "abc" << 5 << "abc";
        QTest::addRow("ascii at the limit") << "abcde" << 5 << "abcde";
        QTest::addRow("ascii over the limit") << "abcdef" << 3 << "abc";
        // Limit 3 fits one 2-byte character; the second would need bytes 3 and 4, so it is dropped
        // whole rather than split, and limit 2 gives the same.
        QTest::addRow("two chinese cut to 3") << two << 3 << QStringLiteral("订");
        QTest::addRow("two chinese cut to 2") << two << 2 << QStringLiteral("订");
        // The first character plus 'a' take exactly 3 bytes, so the cut lands just after the ASCII
        // byte.
        QTest::addRow("cut falls on an ascii byte") << QStringLiteral("订a单") << 3 << QStringLiteral("订a");
        QTest::addRow("mixed keeps the whole character") << QStringLiteral("ab订单") << 5 << QStringLiteral("ab订");
        // An emoji is outside GBK: kept, counted as 4 bytes, never split or replaced.
        QTest::addRow("emoji fits") << QStringLiteral("a😀") << 5 << QStringLiteral("a😀");
        // 'a' (1) plus the 4-byte emoji would need 5 bytes, so only "a" fits in 4.
        QTest::addRow("emoji at the cut") << QStringLiteral("a😀b") << 4 << QStringLiteral("a");
        QTest::addRow("emoji alone too long") << QStringLiteral("😀") << 3 << QString();
        // 300 double-byte characters in 500 bytes keep 500 / 2 = 250.
        QTest::addRow("300 chinese at 500") << QString(300, QChar(0x5907)) << 500 << QString(250, QChar(0x5907));
        // Each check mark counts 2 bytes, so 5 fits two (4) but not three (6).
        QTest::addRow("check mark is double-byte") << QStringLiteral("√√√") << 5 << QStringLiteral("√√");
        QTest::addRow("empty") << QString() << 10 << QString();
    }

    void truncate()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        const QString cut = TruncateToBytes(text, limit);
        QCOMPARE(cut, expected);
        // Holds for every row, the empty one included.
        QVERIFY(GbkByteLength(cut) <= limit);
    }

    void byteLength()
    {
        QCOMPARE(GbkByteLength(QStringLiteral("abc")), 3);
        QCOMPARE(GbkByteLength(QStringLiteral("订单")), 4);
        QCOMPARE(GbkByteLength(QStringLiteral("😀")), 4);
        QCOMPARE(GbkByteLength(QStringLiteral("€")), 1);  // code page 936 keeps the euro sign in one byte
        // U+4DB6 is a CJK extension A ideograph that GBK does not hold (GB18030 4 bytes).
        QCOMPARE(GbkByteLength(QString(QChar(0x4DB6))), 4);
    }

    void markupText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("escapeQuote");
        QTest::addColumn<QByteArray>("expected");
        // Ampersands are escaped even where they already begin an entity, so "&amp;" becomes
        // "&amp;amp;".
        QTest::addRow("markup escaped") << QStringLiteral("<b>&amp;</b>") << true << QByteArray("&lt;b&gt;&amp;amp;&lt;/b&gt;");
        // With escapeQuote set only double quotes become &quot;; single quotes stay.
        QTest::addRow("quote in an attribute's reach") << QStringLiteral("\"a\" 'b'") << true << QByteArray("&quot;a&quot; 'b'");
        QTest::addRow("quote in element text") << QStringLiteral("\"a\"") << false << QByteArray("\"a\"");
        // CRLF and a lone CR both become LF.
        QTest::addRow("line breaks as LF, tab kept") << QStringLiteral("a\r\nb\rc\nd\te") << true << QByteArray("a\nb\nc\nd\te");
        // \x01, \x1f and the vertical tab \x0b are removed, unlike the tab kept above.
        QTest::addRow("control characters dropped") << QStringLiteral("a\x01" "b\x1f\x0b") << true << QByteArray("ab");
        QTest::addRow("Chinese and emoji as UTF-8") << QStringLiteral("订单😀") << true << QStringLiteral("订单😀").toUtf8();
        // A high surrogate with no low partner has no UTF-8 form and comes out as '?'.
        QTest::addRow("a lone surrogate as ?") << (QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b")) << true << QByteArray("a?b");
        QTest::addRow("empty") << QString() << true << QByteArray();
    }

    void markupText()
    {
        QFETCH(QString, text);
        QFETCH(bool, escapeQuote);
        QFETCH(QByteArray, expected);
        // Starts with text already in the buffer to show the call appends rather than replaces.
        std::string out = "<p>";
        AppendMarkupText(out, text, escapeQuote);
        QCOMPARE(QByteArray::fromStdString(out), QByteArray("<p>") + expected);
    }

    void clearTempFiles()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QByteArray oldTmp = qgetenv("TMPDIR");
        // ClearTempFiles works on the directory TMPDIR names, so it is pointed at a throwaway one.
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        const QDir dir(tmp.path());
        // A failing QVERIFY here returns from the lambda only, but the test is still marked
        // failed.
        auto touch = [&](const QString& name) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        };
        touch(QStringLiteral("~fs1.tmp"));
        touch(QStringLiteral("~fsnoext"));
        touch(QStringLiteral("fs1.tmp"));
        QVERIFY(dir.mkdir(QStringLiteral("~fsdata")));
        ClearTempFiles();
        // Restored before the checks, since a failing QVERIFY returns at once and would leave
        // TMPDIR on a deleted directory.
        qputenv("TMPDIR", oldTmp);
        // Entries starting with "~fs" go with or without an extension; a ".tmp" file without the
        // prefix and a "~fs" directory stay.
        QVERIFY(!dir.exists(QStringLiteral("~fs1.tmp")));
        QVERIFY(!dir.exists(QStringLiteral("~fsnoext")));
        QVERIFY(dir.exists(QStringLiteral("fs1.tmp")));
        QVERIFY(dir.exists(QStringLiteral("~fsdata")));
    }

    void appPathFromEnvironment()
    {
        // ZORLIN_APP_DIR is read once, when the one TAppInfo is made; this process set it first.
        QCOMPARE(AppInfo().AppPath(), QDir(qEnvironmentVariable("ZORLIN_APP_DIR")).absolutePath() + u'/');
        QCOMPARE(AppInfo().DbSourcesFile(), AppInfo().AppPath() + QStringLiteral("DbSources.xml"));
        QCOMPARE(AppInfo().FileListFile(), AppInfo().AppPath() + QStringLiteral("FileList.ini"));
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir appDir;
    // Must be set before QCoreApplication and before any AppInfo call, because the variable is
    // read only once; appDir lives until qExec returns.
    qputenv("ZORLIN_APP_DIR", QFile::encodeName(appDir.path()));
    QCoreApplication app(argc, argv);
    TestCommon t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_text.moc"
