// zorlin-cli export: the files match what the window's commands write, and each failure exits
// with its code and a message.
#include "support/ReportFixture.h"

#include "report/ReportWriters.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {
// All entries except . and .., hidden and special ones included, so any stray temporary or
// replaced file shows up.
constexpr QDir::Filters kAllEntries = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
} // namespace

// Report files built once. m_file has zeta and orders, m_unnamed has its database name cleared,
// and m_long has one table with 3000 columns.
class TestReportCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void writesWhatTheCommandsWrite_data();
    void writesWhatTheCommandsWrite();
    void longTextsGrowTheirRows();
    void failures_data();
    void failures();
    void specialTargets_data();
    void specialTargets();
    void readerThatGoesAway_data();
    void readerThatGoesAway();

private:
    QTemporaryDir m_dir;
    QString m_file;
    QString m_unnamed;
    QString m_long;  // a report far larger than a pipe holds
};

void TestReportCli::initTestCase()
{
    // orders gets id plus c1 to c40, 41 columns in all, each of c1 to c40 with its own remark.
    QStringList rows{TableRow("zeta", "末"), FieldRow("zeta", "z1", 1, "编号"), TableRow("orders", "订单"), FieldRow("orders", "id")};
    for (int i = 1; i <= 40; ++i)
        rows << FieldRow("orders", QStringLiteral("c%1").arg(i), i + 1, QStringLiteral("第%1列").arg(i));
    m_file = MakeReportFile(m_dir.path(), QStringLiteral("shop"), rows);
    // A recursive SQL query inserts 3000 FieldInfo rows into the table wide, column_1 to
    // column_3000, each with its own remark.
    m_long = MakeReportFile(m_dir.path(), QStringLiteral("long"),
                            {TableRow("wide", "宽表"),
                             QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                                            "insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, FieldSize, IsPK, "
                                            "IsIdent, WriteNull, DefValue, FieldComment, DATA_TYPE) "
                                            "select 'wide', i, 'column_' || i, 'int(11)', '', '', '', 'null', '0', "
                                            "'第' || i || '列的说明', 'int' from n")});
    // FormDB is blanked after creation, so the file has no database name.
    m_unnamed = MakeReportFile(m_dir.path(), QStringLiteral("unnamed"), {"update DbInfo set FormDB=''", TableRow("t"), FieldRow("t", "id")});
}

void TestReportCli::writesWhatTheCommandsWrite_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("table");
    // Every format runs for the whole file and for orders alone, and one more row uses the long
    // spelling Markdown.
    for (const char* format : {"html", "rtf", "pdf", "md"}) {
        QTest::addRow("%s, all tables", format) << QString::fromLatin1(format) << QString();
        QTest::addRow("%s, one table", format) << QString::fromLatin1(format) << QStringLiteral("orders");
    }
    QTest::addRow("markdown spelled out") << QStringLiteral("Markdown") << QString();
}

void TestReportCli::writesWhatTheCommandsWrite()
{
    QFETCH(QString, format);
    QFETCH(QString, table);
    QTemporaryDir out;
    const QString target = QDir(out.path()).filePath(QStringLiteral("dictionary.") + format);
    QStringList args{QStringLiteral("export"), m_file, QStringLiteral("--format"), format, QStringLiteral("--output"), target};
    if (!table.isEmpty())
        args << QStringLiteral("--table") << table;
    // An empty platform name must not stop PDF output on a machine without a display.
    const CliRun run = RunCli(args, {}, {QStringLiteral("QT_QPA_PLATFORM=")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    // The expectation is built in-process from the same file through the layout and writer
    // functions.
    const TReportLayout layout = LayoutOfFile(m_file, QStringLiteral("shop"), table);
    const QByteArray written = ReadFileBytes(target);
    if (format == QLatin1String("md") || format == QLatin1String("Markdown")) {
        // A Markdown document has no pages; the count is of its tables.
        QCOMPARE(run.out, QStringLiteral("%1: %2\n").arg(target, table.isEmpty() ? QStringLiteral("2 tables") : QStringLiteral("1 table")));
        QCOMPARE(written, ReportMarkdown(layout));
        return;
    }
    QCOMPARE(run.out, QStringLiteral("%1: %2 pages\n").arg(target).arg(layout.pages.size()));
    if (format == QLatin1String("html"))
        QCOMPARE(written, ReportHtml(layout));
    else if (format == QLatin1String("rtf"))
        QCOMPARE(written, ReportRtf(layout));
    else
        QCOMPARE(QString::fromLatin1(written).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b(?!s)"))), int(layout.pages.size()));
}

// The export starts without fonts and fetches them when a text may take more than one line: the
// row of a long remark grows in the HTML, the short rows keep the template's height.
void TestReportCli::longTextsGrowTheirRows()
{
    QTemporaryDir dir;
    const QString file = MakeReportFile(dir.path(), QStringLiteral("doc"),
                                        {TableRow("t"), FieldRow("t", "short", 1, "短"),
                                         FieldRow("t", "note", 2, QString(QStringLiteral("很长的说明")).repeated(40))});
    const QString target = dir.filePath(QStringLiteral("doc.html"));
    const CliRun run = RunCli({QStringLiteral("export"), file, QStringLiteral("--format"), QStringLiteral("html"), QStringLiteral("--output"), target});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QString html = QString::fromUtf8(ReadFileBytes(target));
    // Captures each field cell's row height and its name, so heights can be looked up by field.
    static const QRegularExpression row(QStringLiteral("height:([\\d.]+)px\"><div class=\"cell field b\\d+\">(\\w+)</div>"));
    QMap<QString, double> heights;
    for (const QRegularExpressionMatch& m : row.globalMatch(html))
        heights.insert(m.captured(2), m.captured(1).toDouble());
    QCOMPARE(heights.keys(), QStringList({"note", "short"}));
    // The short row must stay at 19 px or less, while note's long remark must push its row past 60
    // px.
    QVERIFY(heights.value(QStringLiteral("short")) <= 19);
    QVERIFY2(heights.value(QStringLiteral("note")) > 60, qPrintable(QString::number(heights.value(QStringLiteral("note")))));
}

void TestReportCli::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QString missing = QDir(m_dir.path()).filePath(QStringLiteral("nofile.zlnx"));
    const QString out = QDir(m_dir.path()).filePath(QStringLiteral("out.html"));
    const QString unwritable = QDir(m_dir.path()).filePath(QStringLiteral("missing/out.html"));
    QTest::addRow("file not there") << QStringList{"export", missing, "--format", "html", "--output", out} << 1 << missing + ": 文件不存在!";
    // orders exists but Orders is not found, so table names are matched case-sensitively.
    QTest::addRow("table without a row") << QStringList{"export", m_file, "--format", "html", "--table", "Orders", "--output", out} << 1
                                         << "no table named 'Orders'";
    QTest::addRow("no database name, as the window sees no open file")
        << QStringList{"export", m_unnamed, "--format", "html", "--output", out} << 1 << "请先新建或打开一个注释文件.";
    // The folder missing does not exist, so the output cannot be opened.
    QTest::addRow("output not writable") << QStringList{"export", m_file, "--format", "rtf", "--output", unwritable} << 1
                                         << "无法写入文件 " + unwritable;
    QTest::addRow("output is the comment file itself")
        << QStringList{"export", m_file, "--format", "html", "--output", m_file} << 1 << "不能用导出的文件覆盖正在使用的注释文件";
    QTest::addRow("unknown format") << QStringList{"export", m_file, "--format", "doc", "--output", out} << 2 << "unknown format 'doc'";
    QTest::addRow("Markdown over the comment file itself")
        << QStringList{"export", m_file, "--format", "md", "--output", m_file} << 1 << "不能用导出的文件覆盖正在使用的注释文件";
    QTest::addRow("no output") << QStringList{"export", m_file, "--format", "pdf"} << 2 << "--output is required";
    QTest::addRow("no format") << QStringList{"export", m_file, "--output", out} << 2 << "--format is required";
    // A device that takes nothing: the failed write must not pass for success.
    if (QFileInfo::exists(QStringLiteral("/dev/full")))
        for (const char* format : {"html", "pdf"})
            QTest::addRow("full device, %s", format) << QStringList{"export", m_file, "--format", format, "--output", "/dev/full"} << 1
                                                     << "无法写入文件 /dev/full";
}

void TestReportCli::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const CliRun run = RunCli(args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // Every row that names out.html must fail without creating it.
    QVERIFY(!QFileInfo::exists(QDir(m_dir.path()).filePath(QStringLiteral("out.html"))));
}

void TestReportCli::specialTargets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("format");
    QTest::addRow("FIFO, html") << "fifo" << "html";
    QTest::addRow("FIFO, pdf") << "fifo" << "pdf";
    QTest::addRow("/dev/null") << "/dev/null" << "rtf";
    QTest::addRow("device node made in a temp folder") << "node" << "pdf";
    QTest::addRow("symbolic link to a regular file") << "link" << "html";
    QTest::addRow("symbolic link to a FIFO") << "link to fifo" << "rtf";
    QTest::addRow("- for the standard output, html") << "-" << "html";
    QTest::addRow("- for the standard output, rtf") << "-" << "rtf";
    QTest::addRow("FIFO, md") << "fifo" << "md";
    QTest::addRow("- for the standard output, md") << "-" << "md";
}

// A target that is not a regular file is written in place and stays what it is; a link keeps
// being a link; "-" is the standard output, with the page count on stderr.
void TestReportCli::specialTargets()
{
    // Builds the target named by kind inside a fresh folder. Kinds that contain "fifo" also get a
    // reader attached to the pipe.
    QFETCH(QString, kind);
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    const QString node = dir.filePath(QStringLiteral("null"));
    const QString real = dir.filePath(QStringLiteral("real.") + format);
    const QString link = dir.filePath(QStringLiteral("link.") + format);
    std::unique_ptr<TFifoReader> reader;
    QString target = kind;
    if (kind.contains(QLatin1String("fifo"))) {
        // TFifoReader makes the FIFO and collects whatever is written to it. Take returns those
        // bytes after the run.
        reader = std::make_unique<TFifoReader>(fifo);
        QVERIFY(reader->Made());
        target = fifo;
    }
    if (kind == QLatin1String("node")) {
        // makedev(1, 3) with S_IFCHR makes a character node for the null device. Where nodes
        // cannot be created, the row is skipped.
        if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP(qPrintable(QStringLiteral("no device node can be made here: ") + QString::fromLocal8Bit(std::strerror(errno))));
        target = node;
    }
    if (kind.startsWith(QLatin1String("link"))) {
        QFile old(real);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // The link target is relative, either real.<format> or pipe, and it resolves inside dir.
        // The "link to fifo" kind also has the reader, since its name contains "fifo".
        QVERIFY(QFile::link(kind == QLatin1String("link") ? QStringLiteral("real.") + format : QStringLiteral("pipe"), link));
        target = link;
    }

    // Snapshot of the folder, compared at the end to show nothing was added or replaced.
    const QStringList before = QDir(dir.path()).entryList(kAllEntries);
    const CliRun run = RunCli({QStringLiteral("export"), m_file, QStringLiteral("--format"), format, QStringLiteral("--output"), target});
    const QByteArray read = reader ? reader->Take() : QByteArray();
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const TReportLayout layout = LayoutOfFile(m_file, QStringLiteral("shop"));
    const bool markdown = format == QLatin1String("md");
    const QString status = markdown ? QStringLiteral("%1: %2 tables\n").arg(target).arg(layout.content.tables.size())
                                    : QStringLiteral("%1: %2 pages\n").arg(target).arg(layout.pages.size());
    // PDF has no byte-exact expectation, so it maps to an empty array and is checked by page count
    // below.
    const QByteArray expected = format == QLatin1String("html") ? ReportHtml(layout)
                                : format == QLatin1String("rtf") ? ReportRtf(layout)
                                : markdown                       ? ReportMarkdown(layout)
                                                                 : QByteArray();

    // With -, the report itself is stdout, so the status line must end stderr.
    if (kind == QLatin1String("-")) {
        QVERIFY2(run.err.endsWith(status), qPrintable(run.err));
        QCOMPARE(run.out.toUtf8(), expected);
        return;
    }
    QCOMPARE(run.out, status);
    if (reader) {
        QVERIFY(IsSpecialFile(fifo, S_IFIFO));
        if (format == QLatin1String("pdf")) {
            QVERIFY(read.startsWith("%PDF-"));
            QCOMPARE(QString::fromLatin1(read).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b(?!s)"))), int(layout.pages.size()));
        } else {
            QCOMPARE(read, expected);
        }
    }
    if (kind == QLatin1String("/dev/null"))
        QVERIFY(IsSpecialFile(QStringLiteral("/dev/null"), S_IFCHR));
    if (kind == QLatin1String("node"))
        QVERIFY(IsSpecialFile(node, S_IFCHR));
    if (kind.startsWith(QLatin1String("link")))
        QVERIFY(QFileInfo(link).isSymLink());
    // Through a plain link, the report replaces real's old content while the link itself survives.
    if (kind == QLatin1String("link"))
        QCOMPARE(ReadFileBytes(real), expected);
    // Nothing was put beside the target (no temporary file left, no file made in its place).
    QCOMPARE(QDir(dir.path()).entryList(kAllEntries), before);
}

void TestReportCli::readerThatGoesAway_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("format");
    // Every format is written both through a FIFO and to standard output.
    for (const char* format : {"html", "rtf", "md", "pdf"}) {
        QTest::addRow("FIFO, %s", format) << "fifo" << format;
        QTest::addRow("standard output, %s", format) << "-" << format;
    }
}

// A reader that stops after the first bytes (head -c 100) fails the export with the system's
// reason, however much of a write had gone through when it went.
void TestReportCli::readerThatGoesAway()
{
    QFETCH(QString, target);
    QFETCH(QString, format);
    QTemporaryDir dir;
    CliRun run;
    if (target == u"fifo") {
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        // This reader takes exactly 100 bytes and then stops, like head -c 100 in the
        // standard-output rows.
        TFifoReader reader(fifo, 100);
        QVERIFY(reader.Made());
        // m_long is far larger than a pipe holds, so the CLI is still writing when the reader goes
        // away.
        run = RunCli({QStringLiteral("export"), m_long, QStringLiteral("--format"), format, QStringLiteral("--output"), fifo});
        QCOMPARE(reader.Take().size(), 100);
    } else {
        const QString status = dir.filePath(QStringLiteral("status"));
        const QString err = dir.filePath(QStringLiteral("err"));
        QProcess sh;
        // The pipeline's status is head's, so the CLI's exit code and stderr are saved to files
        // from inside the braces. $0 to $4 are the arguments that follow the script.
        sh.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                        QStringLiteral("{ \"$0\" export \"$1\" --format \"$2\" --output - 2>\"$3\"; echo $? >\"$4\"; } | head -c 100 >/dev/null"),
                                        QStringLiteral(ZORLIN_CLI_PATH), m_long, format, err, status});
        QVERIFY(sh.waitForFinished(120000));
        run.exitCode = ReadFileBytes(status).trimmed().toInt();
        run.err = QString::fromUtf8(ReadFileBytes(err));
    }
    QCOMPARE(run.exitCode, 1);
    // Exit 1, with stderr carrying the system's text for a write to a closed pipe.
    QVERIFY2(run.err.contains(QStringLiteral("Broken pipe")), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestReportCli)
#include "tst_exportcli.moc"
