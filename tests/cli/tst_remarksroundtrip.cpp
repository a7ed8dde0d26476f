// zorlin-cli remarks export and import around the programs colleagues edit the sheet with:
// openpyxl changing cells, LibreOffice re-saving it as .xlsx and as .csv.
#include "support/RemarksFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QStringList lines(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }

QString remarkOf(const QString& file, const QString& table, const QString& field)
{
    const QStringList r = QuerySql(file, QStringLiteral("select FieldComment from FieldInfo where TableName='%1' and FieldName='%2'").arg(table, field));
    return r.value(0);
}
} // namespace

class TestRemarksRoundTrip : public QObject {
    Q_OBJECT

private slots:
    // The spreadsheet edited by openpyxl and re-saved by LibreOffice (as .xlsx, and as .csv)
    // imports as exactly the edits; an unchanged export re-saved so imports as nothing.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("exported");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("edited");
        QTest::addRow("xlsx unchanged") << QStringLiteral("xlsx") << QStringLiteral("xlsx") << false;
        QTest::addRow("xlsx edited") << QStringLiteral("xlsx") << QStringLiteral("xlsx") << true;
        QTest::addRow("xlsx edited, saved as csv") << QStringLiteral("xlsx") << QStringLiteral("csv") << true;
        QTest::addRow("csv unchanged") << QStringLiteral("csv") << QStringLiteral("csv") << false;
    }
    void roundTrip()
    {
        QFETCH(QString, exported);
        QFETCH(QString, format);
        QFETCH(bool, edited);
        QTemporaryDir dir;
        const QString file = MakeRemarksFile(dir.path());
        const QString sheet = dir.filePath(QStringLiteral("备注.") + exported);
        CliRun r = RunCli({QStringLiteral("remarks"), QStringLiteral("export"), file, QStringLiteral("--output"), sheet});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, sheet + QStringLiteral(": 23 rows\n"));
        QString error;
        if (edited) {
            RunPython(QStringLiteral("edit_xlsx.py"),
                      {sheet, QStringLiteral("pms_order"), QStringLiteral("status"), QStringLiteral("订单状态\n0 待付 1 已付"),
                       QStringLiteral("sys_log"), QString(), QStringLiteral("操作日志"),
                       QStringLiteral("sys_user"), QStringLiteral("name"), QString()},
                      error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        const QString outDir = dir.filePath(QStringLiteral("resaved"));
        QVERIFY(QDir().mkpath(outDir));
        // LibreOffice writes the CSV as UTF-8 with every text quoted, and reads one with every
        // column as text, as a user imports it to keep "0012" a text.
        const QString resaved = format == u"xlsx"
            ? ResaveWithLibreOffice(sheet, outDir, QStringLiteral("xlsx:Calc MS Excel 2007 XML"), error)
            : ResaveWithLibreOffice(sheet, outDir, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true"), error,
                                    QStringLiteral("CSV:44,34,76,1,1/2/2/2/3/2/4/2/5/2/6/2/7/2/8/2"));
        QVERIFY2(!resaved.isEmpty(), qPrintable(error));

        r = RunCli({QStringLiteral("remarks"), QStringLiteral("import"), file, resaved, QStringLiteral("--dry-run")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList changes = edited ? QStringList{QStringLiteral("pms_order\tstatus\t\t订单状态\\n0 待付 1 已付"),
                                                         QStringLiteral("sys_log\t\t日志\t操作日志"),
                                                         QStringLiteral("sys_user\tname\t姓名\\n登录用\t")}
                                           : QStringList();
        QCOMPARE(lines(r.out), changes);
        if (format == u"csv")
            QVERIFY2(r.err.contains(QStringLiteral("read as UTF-8")), qPrintable(r.err));
        r = RunCli({QStringLiteral("remarks"), QStringLiteral("import"), file, resaved});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(lines(r.out), changes);
        if (edited) {
            QCOMPARE(remarkOf(file, QStringLiteral("pms_order"), QStringLiteral("status")), QStringLiteral("订单状态\r\n0 待付 1 已付"));
            QCOMPARE(QuerySql(file, QStringLiteral("select TableComment from TableInfo where TableName='sys_log'")),
                     QStringList(QStringLiteral("操作日志")));
            QCOMPARE(remarkOf(file, QStringLiteral("sys_user"), QStringLiteral("name")), QString());
        }
        // Imported once, the same sheet has nothing more to say.
        r = RunCli({QStringLiteral("remarks"), QStringLiteral("import"), file, resaved});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QString());
    }
};

QTEST_GUILESS_MAIN(TestRemarksRoundTrip)
#include "tst_remarksroundtrip.moc"
