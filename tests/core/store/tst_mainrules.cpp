// The window's widget-free rules: the table-as-class text, remark trimming, and the CLI verbs
// tables, columns, remark and class.
#include "support/TestSupport.h"

#include "codegen/TableAsClass.h"
#include "store/DM.h"
#include "text/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestMainCore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_files = 0;

    QString shop() { return MakeShopFile(m_dir.path(), QStringLiteral("core%1.zlnx").arg(++m_files)); }

private slots:
    void tableAsClass_data()
    {
        QTest::addColumn<QStringList>("rows");  // FieldName|DATA_TYPE|FieldComment, in column order
        QTest::addColumn<QString>("expected");
        QTest::addRow("two columns") << QStringList{"id|int|编号", "name|varchar|姓名"}
                                     << "Tuser = class\r\n       //编号\r\n       Fid://int\r\n       //姓名\r\n"
                                        "       Fname://varchar\r\nend;\r\n";
        QTest::addRow("no columns") << QStringList{} << "Tuser = class\r\nend;\r\n";
        QTest::addRow("empty remark") << QStringList{"id|int|"} << "Tuser = class\r\n       //\r\n       Fid://int\r\nend;\r\n";
        QTest::addRow("empty data type") << QStringList{"id||编号"} << "Tuser = class\r\n       //编号\r\n       Fid://\r\nend;\r\n";
        // Each line of a remark stays inside a comment.
        QTest::addRow("remark of two lines") << QStringList{"id|int|编号\r\n自增"}
                                             << "Tuser = class\r\n       //编号\r\n       //自增\r\n       Fid://int\r\nend;\r\n";
        QTest::addRow("percent signs kept") << QStringList{"p%1|int|100%"} << "Tuser = class\r\n       //100%\r\n       Fp%1://int\r\nend;\r\n";
    }

    void tableAsClass()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, expected);
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("class%1.zlnx").arg(++m_files));
        QStringList inserts;
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList f = rows.at(i).split(u'|');
            inserts << QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, DATA_TYPE, FieldComment) "
                                      "values ('user', %1, '%2', '%3', '%4')")
                           .arg(i + 1)
                           .arg(f.at(0), f.at(1), f.at(2));
        }
        if (!inserts.isEmpty())
            ExecSql(file, inserts);
        TDM dm;
        QVERIFY(dm.ConnectFile(file));
        QVERIFY(MakeTableAsClass(QStringLiteral("user"), *dm.qryForField()).isEmpty());  // not open yet
        dm.qryForField()->Open(QStringLiteral("user"));
        QCOMPARE(MakeTableAsClass(QStringLiteral("user"), *dm.qryForField()), expected);
    }

    void trimBlanks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("blanks and line breaks at both ends") << "\r\n \t 备注 \r\n\r\n" << "备注";
        QTest::addRow("inner line breaks kept") << "a\r\n\r\nb" << "a\r\n\r\nb";
        QTest::addRow("control characters") << QStringLiteral("\x01\x1f" "x" "\x07") << "x";
        QTest::addRow("only blanks") << " \t\n " << "";
        QTest::addRow("ideographic space is text") << QStringLiteral("\u3000备注\u3000") << QStringLiteral("\u3000备注\u3000");
    }

    void trimBlanks()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TrimBlanks(text), expected);
    }

    void cliTables()
    {
        const QString file = shop();
        ExecSql(file, {QStringLiteral("insert into TableInfo (TableName, TableComment) values ('notes', 'a\tb\r\nc\\d')")});
        CliRun r = RunCli({QStringLiteral("tables"), file});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("Records\t记录 ord\ncustomers\t客户资料\nitems\to'brien 的商品\nnotes\ta\\tb\\r\\nc\\\\d\n"
                                       "orders\t订单\n表数量: 5\n"));
        r = RunCli({QStringLiteral("tables"), file, QStringLiteral("--search"), QStringLiteral("zzz")});
        QCOMPARE(r.out, QStringLiteral("表数量: 0\n"));

        // A file without a database name (an empty one gets the tables) is not searched, as in the window.
        const QString empty = QDir(m_dir.path()).filePath(QStringLiteral("empty.zlnx"));
        QVERIFY(QFile(empty).open(QIODevice::WriteOnly));
        r = RunCli({QStringLiteral("tables"), empty, QStringLiteral("--search"), QStringLiteral("a")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(QStringLiteral("请先新建或打开一个注释文件.")));
        // Another program's database is not made one.
        const QString foreign = QDir(m_dir.path()).filePath(QStringLiteral("foreign.db"));
        ExecSql(foreign, {QStringLiteral("create table foo (a)")});
        r = RunCli({QStringLiteral("tables"), foreign});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("不是注释文件")), qPrintable(r.err));
        QCOMPARE(QuerySql(foreign, QStringLiteral("select count(*) from sqlite_master")), QStringList(QStringLiteral("1")));
        r = RunCli({QStringLiteral("tables"), QDir(m_dir.path()).filePath(QStringLiteral("missing.zlnx"))});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(QStringLiteral("文件不存在!")));
    }

    void cliColumns()
    {
        const QString file = shop();
        const CliRun r = RunCli({QStringLiteral("columns"), file, QStringLiteral("customers")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("1\tid\tint(11)\t√\t√\tnot null\t\t编号\n2\tname\tvarchar(50)\t\t\tnull\t\t姓名\n"
                                       "3\tcity\tvarchar(20)\t\t\tnull\t北京\t城市\n"));
        QCOMPARE(RunCli({QStringLiteral("columns"), file, QStringLiteral("items")}).out, QString());
        QCOMPARE(RunCli({QStringLiteral("columns"), file}).exitCode, 2);
    }

    void cliRemark()
    {
        const QString file = shop();
        QCOMPARE(RunCli({QStringLiteral("remark"), file, QStringLiteral("\n  库的说明\n第二行 \n")}).exitCode, 0);
        QCOMPARE(QuerySql(file, QStringLiteral("select FormDB, DBComment from DbInfo")), QStringList{QStringLiteral("shop|库的说明\r\n第二行")});

        // 8,193 bytes: the cut at 8,192 would split a character, so that character goes too.
        const QString tooLong = u'a' + QString(4096, QChar(0x5907));
        QCOMPARE(RunCli({QStringLiteral("remark"), file, QStringLiteral("--table"), QStringLiteral("orders"), tooLong}).exitCode, 0);
        QCOMPARE(QuerySql(file, QStringLiteral("select TableComment from TableInfo where TableName='orders'")),
                 QStringList{u'a' + QString(4095, QChar(0x5907))});

        const CliRun unknown = RunCli({QStringLiteral("remark"), file, QStringLiteral("--table"), QStringLiteral("nope"), QStringLiteral("x")});
        QCOMPARE(unknown.exitCode, 1);
        QCOMPARE(QuerySql(file, QStringLiteral("select count(*) from TableInfo")), QStringList{QStringLiteral("4")});
    }

    void cliClass()
    {
        const QString file = shop();
        const CliRun r = RunCli({QStringLiteral("class"), file, QStringLiteral("orders")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("Torders = class\r\n       //订单号\r\n       Fid://int\r\n       //总额\r\n       Ftotal://decimal\r\nend;\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestMainCore)

#include "tst_mainrules.moc"
