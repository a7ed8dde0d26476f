// zorlin-cli suggest and remarks export/import, end to end: suggestions, sheets in GBK, rows the
// file does not know, conflicts, and remarks like formulas through LibreOffice. The round trip of
// an edited sheet through openpyxl and LibreOffice is tst_remarksroundtrip.
#include "support/RemarksFixture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QStringList lines(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }

QString remarkOf(const QString& file, const QString& table, const QString& field)
{
    const QStringList r = QuerySql(file, QStringLiteral("select FieldComment from FieldInfo where TableName='%1' and FieldName='%2'").arg(table, field));
    return r.value(0);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
    QVERIFY(f.flush());
}

} // namespace

class TestRemarksCli : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Repeated names, a tie, and a name only another file or the glossary knows; the glossary in
    // GBK as Excel on a Chinese Windows saves it.
    void suggestions()
    {
        QTemporaryDir dir;
        const QString file = MakeRemarksFile(dir.path());
        const QString other = MakeOtherRemarksFile(dir.path());
        const QString glossary = dir.filePath(QStringLiteral("glossary.csv"));
        writeFile(glossary, QStringEncoder("GB18030").encode(QStringLiteral("name,remark\r\nremark_x,扩展备注\r\nnote,备注说明\r\n")));
        const QStringList args{QStringLiteral("suggest"), file, QStringLiteral("--from"), other, QStringLiteral("--glossary"), glossary};
        CliRun r = RunCli(args);
        QCOMPARE(r.exitCode, 0);
        const QStringList expected{
            QStringLiteral("pms_order\tdel_flag\t删除标志\tfile\t1"),
            QStringLiteral("pms_order\tstatus\t状态 / 状态位\tconflict\t1"),
            QStringLiteral("pms_order\ttenant_id\t租户编号\tfile\t1"),
            QStringLiteral("pms_order\tremark_x\t扩展备注\tglossary\t1"),
            QStringLiteral("sys_dept\tid\t编号\tfile\t2"),
            QStringLiteral("sys_log\tstatus\t状态 / 状态位\tconflict\t1"),
            QStringLiteral("sys_log\tnote\t说明\tother.zlnx\t1"),
            QStringLiteral("sys_user\tCREATE_TIME\t创建时间\tfile\t2"),
            QStringLiteral("sys_user\tdel_flag\t删除标志\tfile\t1"),
        };
        QCOMPARE(lines(r.out), expected);

        // Without the other sources only the file speaks; --table keeps to one table.
        r = RunCli({QStringLiteral("suggest"), file, QStringLiteral("--table"), QStringLiteral("sys_log")});
        QCOMPARE(lines(r.out), QStringList(QStringLiteral("sys_log\tstatus\t状态 / 状态位\tconflict\t1")));
        r = RunCli({QStringLiteral("suggest"), file, QStringLiteral("--table"), QStringLiteral("nope")});
        QCOMPARE(r.exitCode, 1);

        // --apply writes all but the conflicts, into blank remarks only, and lists what it wrote.
        r = RunCli(args + QStringList(QStringLiteral("--apply")));
        QCOMPARE(r.exitCode, 0);
        QStringList written = expected;
        written.removeIf([](const QString& l) { return l.contains(u"\tconflict\t"); });
        QCOMPARE(lines(r.out), written);
        QVERIFY2(r.err.contains(QStringLiteral("wrote 7 remarks; 2 conflicts")), qPrintable(r.err));
        QCOMPARE(remarkOf(file, QStringLiteral("sys_user"), QStringLiteral("del_flag")), QStringLiteral("删除标志"));
        QCOMPARE(remarkOf(file, QStringLiteral("sys_log"), QStringLiteral("note")), QStringLiteral("说明"));
        QCOMPARE(remarkOf(file, QStringLiteral("pms_order"), QStringLiteral("status")), QString());
        QCOMPARE(remarkOf(file, QStringLiteral("sys_log"), QStringLiteral("create_time")), QStringLiteral("建立时间"));
        // Nothing is left but the conflicts.
        r = RunCli(args + QStringList(QStringLiteral("--apply")));
        QCOMPARE(r.out, QString());
        QVERIFY(r.err.contains(QStringLiteral("wrote 0 remarks; 2 conflicts")));
    }

    // Excel on a Chinese Windows saves CSV in GBK; a hand-made sheet has no exported remarks.
    void gbkCsv()
    {
        QTemporaryDir dir;
        const QString file = MakeRemarksFile(dir.path());
        const QString csv = dir.filePath(QStringLiteral("gbk.csv"));
        writeFile(csv, QStringEncoder("GB18030").encode(QStringLiteral("表名,字段名,备注\r\nsys_log,note,\"备注，含逗号\"\r\npms_order,,订单主表\r\n")));
        const CliRun r = RunCli({QStringLiteral("remarks"), QStringLiteral("import"), file, csv});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.contains(QStringLiteral("read as GB18030")), qPrintable(r.err));
        QCOMPARE(lines(r.out), (QStringList{QStringLiteral("sys_log\tnote\t\t备注，含逗号"), QStringLiteral("pms_order\t\t订单\t订单主表")}));
        QCOMPARE(remarkOf(file, QStringLiteral("sys_log"), QStringLiteral("note")), QStringLiteral("备注，含逗号"));
    }

    // Rows of tables or columns the file does not know never create anything; the rest is
    // written only with --partial, and the exit code says something was left out either way.
    void unknownRows()
    {
        QTemporaryDir dir;
        const QString file = MakeRemarksFile(dir.path());
        const QString csv = dir.filePath(QStringLiteral("unknown.csv"));
        writeFile(csv, QStringLiteral("表名,字段名,备注\nsys_log,note,说明\nno_table,id,编号\nsys_log,no_column,无\n,id,没有表名\n"
                                      "sys_user,STATUS,状态位\n").toUtf8());
        const auto counts = [&] {
            return QuerySql(file, QStringLiteral("select (select count(*) from TableInfo) || '/' || (select count(*) from FieldInfo)"));
        };
        const QStringList before = counts();
        CliRun r = RunCli({QStringLiteral("remarks"), QStringLiteral("import"), file, csv});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(lines(r.out), QStringList(QStringLiteral("sys_log\tnote\t\t说明")));
        QVERIFY2(r.err.contains(QStringLiteral("row 3\tno_table\tid\t")) && r.err.contains(QStringLiteral("row 4\tsys_log\tno_column\t")) &&
                     r.err.contains(QStringLiteral("row 5\t\tid\t")) && r.err.contains(QStringLiteral("nothing written")),
                 qPrintable(r.err));
        QCOMPARE(remarkOf(file, QStringLiteral("sys_log"), QStringLiteral("note")), QString());
        r = RunCli({QStringLiteral("remarks"), QStringLiteral("import"), file, csv, QStringLiteral("--partial")});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(remarkOf(file, QStringLiteral("sys_log"), QStringLiteral("note")), QStringLiteral("说明"));
        QCOMPARE(counts(), before);
    }

    // A remark changed in the file since the export is reported, not overwritten, unless --force;
    // one the sheet left as exported keeps the file's newer text.
    void conflicts()
    {
        QTemporaryDir dir;
        const QString file = MakeRemarksFile(dir.path());
        const QString csv = dir.filePath(QStringLiteral("r.csv"));
        QCOMPARE(RunCli({QStringLiteral("remarks"), QStringLiteral("export"), file, QStringLiteral("--output"), csv}).exitCode, 0);
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        text.replace(QStringLiteral("sys_dept,del_flag,char,是,,,删除标志,删除标志"), QStringLiteral("sys_dept,del_flag,char,是,,,删除标记,删除标志"));
        text.replace(QStringLiteral("sys_dept,tenant_id,bigint,是,,,租户编号,租户编号"), QStringLiteral("sys_dept,tenant_id,bigint,是,,,租户,租户编号"));
        writeFile(csv, text.toUtf8());
        ExecSql(file, {QStringLiteral("update FieldInfo set FieldComment='删除标志(0正常)' where FieldID in (12, 13)")});

        CliRun r = RunCli({QStringLiteral("remarks"), QStringLiteral("import"), file, csv});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(lines(r.out), QStringList(QStringLiteral("sys_dept\ttenant_id\t租户编号\t租户")));
        QVERIFY2(r.err.contains(QStringLiteral("conflict, row 12\tsys_dept\tdel_flag\t删除标志(0正常)\t删除标记")), qPrintable(r.err));
        QCOMPARE(remarkOf(file, QStringLiteral("sys_dept"), QStringLiteral("del_flag")), QStringLiteral("删除标志(0正常)"));
        QCOMPARE(remarkOf(file, QStringLiteral("sys_dept"), QStringLiteral("status")), QStringLiteral("删除标志(0正常)"));
        r = RunCli({QStringLiteral("remarks"), QStringLiteral("import"), file, csv, QStringLiteral("--force")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(lines(r.out), QStringList(QStringLiteral("sys_dept\tdel_flag\t删除标志(0正常)\t删除标记")));
        QCOMPARE(remarkOf(file, QStringLiteral("sys_dept"), QStringLiteral("del_flag")), QStringLiteral("删除标记"));
        QCOMPARE(remarkOf(file, QStringLiteral("sys_dept"), QStringLiteral("status")), QStringLiteral("删除标志(0正常)"));
    }
    // Remarks that start like a formula stay texts when LibreOffice opens the exported CSV with
    // formulas evaluated, and come back exactly, also after it saved the sheet as CSV again.
    void csvFormulasStayText()
    {
        QTemporaryDir dir;
        const QString file = MakeRemarksFile(dir.path());
        const QString link = QStringLiteral("=HYPERLINK(\"http://example.com\",\"点我\")");
        ExecSql(file, {QStringLiteral("update TableInfo set TableComment='%1' where TableName='sys_log'").arg(link),
                       QStringLiteral("update FieldInfo set FieldComment='-1 停用, 0 正常' where TableName='sys_user' and FieldName='status'"),
                       QStringLiteral("update FieldInfo set FieldComment='@负责人 张三' where TableName='sys_user' and FieldName='id'"),
                       QStringLiteral("update FieldInfo set FieldComment='''=1+1' where TableName='sys_user' and FieldName='name'")});
        const QString csv = dir.filePath(QStringLiteral("备注.csv"));
        QCOMPARE(RunCli({QStringLiteral("remarks"), QStringLiteral("export"), file, QStringLiteral("--output"), csv}).exitCode, 0);

        const QString outDir = dir.filePath(QStringLiteral("opened"));
        QVERIFY(QDir().mkpath(outDir) && QDir().mkpath(dir.filePath(QStringLiteral("resaved"))));
        QString error;
        // As a user opens it: columns as standard cells, formulas evaluated.
        const QString opened = ResaveWithLibreOffice(csv, outDir, QStringLiteral("xlsx:Calc MS Excel 2007 XML"), error,
                                                     QStringLiteral("CSV:44,34,76,1,,0,false,true,false,false,false,-1,true"));
        QVERIFY2(!opened.isEmpty(), qPrintable(error));
        const QString cells = RunPython(QStringLiteral("show_xlsx.py"), {opened}, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const QString& shown : {u'\'' + link, QStringLiteral("'-1 停用, 0 正常"), QStringLiteral("'@负责人 张三"), QStringLiteral("''=1+1")})
            QVERIFY2(cells.contains(u'|' + shown + u':'), qPrintable(shown + u'\n' + cells));
        QVERIFY2(!cells.contains(QStringLiteral("|=")), qPrintable(cells));

        const QString resaved = ResaveWithLibreOffice(opened, dir.filePath(QStringLiteral("resaved")),
                                                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true"), error);
        QVERIFY2(!resaved.isEmpty(), qPrintable(error));
        for (const QString& sheet : {csv, resaved}) {
            const CliRun r = RunCli({QStringLiteral("remarks"), QStringLiteral("import"), file, sheet, QStringLiteral("--dry-run")});
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            QCOMPARE(r.out, QString());
        }
    }
};

QTEST_GUILESS_MAIN(TestRemarksCli)
#include "tst_remarkscli.moc"
