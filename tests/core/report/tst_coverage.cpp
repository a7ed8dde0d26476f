// Remark coverage: what counts as a blank remark, the rounded share and the gate's comparison, and
// zorlin-cli coverage with its lines and exit codes on small comment files.
#include "support/ReportFixture.h"

#include "report/RemarkCoverage.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

// Each test slot has a matching _data slot, and QtTest runs the slot once per row added there.
class TestCoverage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void blankRemarks_data();
    void blankRemarks();
    void percent_data();
    void percent();
    void cli_data();
    void cli();

private:
    // Holds one comment file per cli row and is removed with the test object.
    QTemporaryDir m_dir;
    // Counter that names the files f1, f2, ..., so no cli row reuses another row's file.
    int m_files = 0;
};

// Stops the whole run if the temporary directory could not be created, before any cli row writes
// into it.
void TestCoverage::initTestCase() { QVERIFY(m_dir.isValid()); }

// Blank means more than ASCII spaces: the ideographic space, the no-break space, the zero-width
// space and the control characters 0x01 and 0x7F all count as blank. Any visible character makes
// the remark count, even a single full stop or an emoji that QString stores as a surrogate pair.
void TestCoverage::blankRemarks_data()
{
    QTest::addColumn<QString>("remark");
    QTest::addColumn<bool>("blank");
    QTest::addRow("empty") << QString() << true;
    QTest::addRow("blanks") << QStringLiteral("   ") << true;
    QTest::addRow("line breaks and a tab") << QStringLiteral("\r\n\t\n") << true;
    QTest::addRow("ideographic space") << QStringLiteral("\u3000\u3000") << true;
    QTest::addRow("no-break space and zero-width space") << QStringLiteral("\u00a0\u200b") << true;
    QTest::addRow("control characters") << QStringLiteral("\x01\x7f") << true;
    QTest::addRow("Chinese between blanks") << QStringLiteral(" 编号 ") << false;
    QTest::addRow("a full stop") << QStringLiteral(".") << false;
    QTest::addRow("an emoji") << QStringLiteral("😀") << false;
}

void TestCoverage::blankRemarks()
{
    QFETCH(QString, remark);
    QFETCH(bool, blank);
    QCOMPARE(IsBlankRemark(remark), blank);
}

// The text is the share cut to one decimal and never rounded up. For example, 2 of 3 is 66.666...
// and shows 66.6, and 999 of 1000 shows 99.9, so 100.0 never appears while a column is missing.
// With no columns the share is 100.0. A minimum equal to the share is not below it.
void TestCoverage::percent_data()
{
    QTest::addColumn<int>("documented");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<bool>("below");
    QTest::addRow("no columns") << 0 << 0 << "100.0" << 100.0 << false;
    QTest::addRow("none documented") << 0 << 5 << "0.0" << 0.0 << false;
    QTest::addRow("all documented") << 5 << 5 << "100.0" << 100.0 << false;
    QTest::addRow("two thirds rounded down") << 2 << 3 << "66.6" << 66.6 << false;
    QTest::addRow("two thirds under the next tenth") << 2 << 3 << "66.6" << 66.7 << true;
    QTest::addRow("one missing of a thousand is not 100") << 999 << 1000 << "99.9" << 100.0 << true;
    QTest::addRow("exactly the minimum") << 333 << 1000 << "33.3" << 33.3 << false;
    QTest::addRow("just under the minimum") << 332 << 1000 << "33.2" << 33.3 << true;
}

// Each row checks both the shown text and the gate against the same counts.
void TestCoverage::percent()
{
    QFETCH(int, documented);
    QFETCH(int, columns);
    QFETCH(QString, text);
    QFETCH(double, minimum);
    QFETCH(bool, below);
    QCOMPARE(CoveragePercentText(documented, columns), text);
    QCOMPARE(CoverageBelow(documented, columns, minimum), below);
}

// rows are the SQL lines of the comment file, and args follow the file on the command line. out is
// the expected stdout, where an empty list means no output at all. err is a fragment that stderr
// must contain, or empty for no stderr.
void TestCoverage::cli_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("args");  // after the file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out");
    QTest::addColumn<QString>("err");

    // Listed by name in binary order (upper case first); "lost" has column rows but no table row.
    const QStringList mixed{TableRow("orders", "订单"),   FieldRow("orders", "id", 1, "编号"), FieldRow("orders", "total", 2, "总额"),
                            FieldRow("orders", "note", 3), TableRow("Accounts"),             FieldRow("Accounts", "id", 1, "账户"),
                            TableRow("items", "商品"),     FieldRow("lost", "x", 1)};
    // Each line holds the table name, the documented columns, all columns, the share, and yes or
    // no for whether the table has a remark of its own (Accounts has none). 总计 sums only the
    // listed tables: 3 of 4, because "lost" has no table row and is left out. "items" has no
    // columns and shows 100.0.
    const QStringList mixedOut{"Accounts\t1\t1\t100.0\tno", "items\t0\t0\t100.0\tyes", "orders\t2\t3\t66.6\tyes", "总计\t3\t4\t75.0"};

    QTest::addRow("a table without columns") << QStringList{TableRow("t", "表")} << QStringList{} << 0
                                             << QStringList{"t\t0\t0\t100.0\tyes", "总计\t0\t0\t100.0"} << QString();
    // A table remark made only of blanks gives "no". The raw insert adds a fifth column with no
    // FieldComment, which counts like the blank ones, giving 0 of 5 and 0.0.
    QTest::addRow("blank-only remarks")
        << QStringList{TableRow("t", " \u3000 "), FieldRow("t", "a", 1), FieldRow("t", "b", 2, "   "), FieldRow("t", "c", 3, "\r\n\t"),
                       FieldRow("t", "d", 4, "\u3000"), "insert into FieldInfo (TableName, FieldOrderNum, FieldName) values ('t', 5, 'null')"}
        << QStringList{} << 0 << QStringList{"t\t0\t5\t0.0\tno", "总计\t0\t5\t0.0"} << QString();
    // Chinese, an emoji, a letter with an accent, a full stop: anything but blanks documents.
    QTest::addRow("all documented")
        << QStringList{TableRow("t", "表"), FieldRow("t", "a", 1, "甲"), FieldRow("t", "b", 2, "😀"), FieldRow("t", "c", 3, " é "),
                       FieldRow("t", "d", 4, ".")}
        << QStringList{"--min", "100"} << 0 << QStringList{"t\t4\t4\t100.0\tyes", "总计\t4\t4\t100.0"}
                                    << QString();
    // Exit codes: 0 when no gate is set or the gate passes; 1 when under the minimum or the table
    // is unknown; 2 for bad arguments, which also print nothing on stdout. A failed gate still
    // prints the full table.
    QTest::addRow("list order, no gate") << mixed << QStringList{} << 0 << mixedOut << QString();
    QTest::addRow("--min at the total") << mixed << QStringList{"--min", "75"} << 0 << mixedOut << QString();
    // --min also takes the name=value form with a trailing percent sign; 74.9 is under 75.0, so
    // the gate passes.
    QTest::addRow("--min under the total, with a percent sign") << mixed << QStringList{"--min=74.9%"} << 0 << mixedOut << QString();
    QTest::addRow("--min over the total") << mixed << QStringList{"--min", "75.1"} << 1 << mixedOut
                                          << "75.0% of the columns documented, under the minimum of 75.1%";
    // --table narrows both the listing and the total line to that one table.
    QTest::addRow("--table") << mixed << QStringList{"--table", "orders", "--min", "66.6"} << 0
                             << QStringList{"orders\t2\t3\t66.6\tyes", "总计\t2\t3\t66.6"} << QString();
    // The gate compares against 2 of 3, so 66.7 fails while 66.6 passes above.
    QTest::addRow("--table over the shown share") << mixed << QStringList{"--table", "orders", "--min", "66.7"} << 1
                                                  << QStringList{"orders\t2\t3\t66.6\tyes", "总计\t2\t3\t66.6"} << "under the minimum";
    QTest::addRow("--table of no listed table") << mixed << QStringList{"--table", "lost"} << 1 << QStringList{}
                                                << "no table named 'lost'";
    // A tab in a name is printed as a backslash and t, so the line keeps its five tab-separated
    // fields.
    QTest::addRow("a name with a tab stays on its line")
        << QStringList{TableRow("a\tb", "表"), FieldRow("a\tb", "x", 1, "说明")} << QStringList{} << 0
        << QStringList{"a\\tb\t1\t1\t100.0\tyes", "总计\t1\t1\t100.0"} << QString();
    QTest::addRow("--min not a number") << mixed << QStringList{"--min", "most"} << 2 << QStringList{} << "--min needs a percentage";
    QTest::addRow("--min over 100") << mixed << QStringList{"--min", "101"} << 2 << QStringList{} << "--min needs a percentage";
    QTest::addRow("--table without a name") << mixed << QStringList{"--table="} << 2 << QStringList{} << "--table needs a table name";
}

void TestCoverage::cli()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QFETCH(QString, err);
    const QString file = MakeReportFile(m_dir.path(), QStringLiteral("f%1").arg(++m_files), rows);
    const CliRun run = RunCli(QStringList{QStringLiteral("coverage"), file} + args);
    QCOMPARE(run.exitCode, exitCode);
    // stdout is compared whole: the expected lines are joined by newlines with a final newline, or
    // the output must be nothing at all.
    QCOMPARE(run.out, out.isEmpty() ? QString() : out.join(u'\n') + u'\n');
    // With no expected error, stderr must be empty. Otherwise it only has to contain the expected
    // text, so the wording around that text may change.
    if (err.isEmpty())
        QCOMPARE(run.err, QString());
    else
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestCoverage)
#include "tst_coverage.moc"
