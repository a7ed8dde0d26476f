// zorlin-cli tables, columns, remark and class: what the main window lists, shows in its grid,
// saves from its remark dialog and writes as the table-as-class text.
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Runs the command-line program against fresh sample files and checks its exact output, its exit
// code and what ends up in the file. Each test calls shop() for a file of its own, so rows one
// test inserts never reach another. All those files sit in the one temporary directory. RunCli
// returns the exit code, stdout and stderr. ExecSql and QuerySql reach into a file directly to
// seed rows or to inspect the result.
class TestTableCli : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Numbers the files shop() makes, so that every test gets a distinct name inside the shared
    // m_dir.
    int m_files = 0;

    // The pre-increment makes the first file cli1.zlnx, the second cli2.zlnx, and so on.
    QString shop() { return MakeShopFile(m_dir.path(), QStringLiteral("cli%1.zlnx").arg(++m_files)); }

private slots:
    void cliTables()
    {
        const QString file = shop();
        // The remark holds a tab, a CR-LF and a backslash. The listing must print them as
        // backslash sequences, with the backslash itself doubled, so each table stays on one
        // tab-separated line.
        ExecSql(file, {QStringLiteral("insert into TableInfo (TableName, TableComment) values ('notes', 'a\tb\r\nc\\d')")});
        CliRun r = RunCli({QStringLiteral("tables"), file});
        QCOMPARE(r.exitCode, 0);
        // "Records" comes before the lowercase names, so the order is plain code-unit order, not
        // case-folded. The count of 5 is the four sample tables plus notes.
        QCOMPARE(r.out, QStringLiteral("Records\t记录 ord\ncustomers\t客户资料\nitems\to'brien 的商品\nnotes\ta\\tb\\r\\nc\\\\d\n"
                                       "orders\t订单\n表数量: 5\n"));
        r = RunCli({QStringLiteral("tables"), file, QStringLiteral("--search"), QStringLiteral("zzz")});
        // A search that matches nothing still prints the count line, with 0.
        QCOMPARE(r.out, QStringLiteral("表数量: 0\n"));

        // A file without a database name (an empty one gets the tables) is not searched, as in the window.
        const QString empty = QDir(m_dir.path()).filePath(QStringLiteral("empty.zlnx"));
        // Opening for writing creates a zero-byte file, one that exists but holds no database
        // name.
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
        // sqlite_master still lists only foo, so the refused file gained none of the program's
        // tables.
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
        // Each row holds position, name, type, two flag columns marked √, nullability, default and
        // remark. Empty fields stay as empty cells, so name's default leaves two tabs between null
        // and 姓名.
        QCOMPARE(r.out, QStringLiteral("1\tid\tint(11)\t√\t√\tnot null\t\t编号\n2\tname\tvarchar(50)\t\t\tnull\t\t姓名\n"
                                       "3\tcity\tvarchar(20)\t\t\tnull\t北京\t城市\n"));
        QCOMPARE(RunCli({QStringLiteral("columns"), file, QStringLiteral("items")}).out, QString());
        // A missing table name is a usage error and exits with 2, apart from the 1 used for
        // failures.
        QCOMPARE(RunCli({QStringLiteral("columns"), file}).exitCode, 2);
    }

    void cliRemark()
    {
        const QString file = shop();
        // The text is stored trimmed at both ends, with its inner newline turned into CR-LF and
        // the trailing space of the second line dropped.
        QCOMPARE(RunCli({QStringLiteral("remark"), file, QStringLiteral("\n  库的说明\n第二行 \n")}).exitCode, 0);
        QCOMPARE(QuerySql(file, QStringLiteral("select FormDB, DBComment from DbInfo")), QStringList{QStringLiteral("shop|库的说明\r\n第二行")});

        // 8,193 bytes: the cut at 8,192 would split a character, so that character goes too.
        const QString tooLong = u'a' + QString(4096, QChar(0x5907));
        QCOMPARE(RunCli({QStringLiteral("remark"), file, QStringLiteral("--table"), QStringLiteral("orders"), tooLong}).exitCode, 0);
        // The stored remark is 'a' plus 4,095 of the 4,096 copies, one character shorter than the
        // text given.
        QCOMPARE(QuerySql(file, QStringLiteral("select TableComment from TableInfo where TableName='orders'")),
                 QStringList{u'a' + QString(4095, QChar(0x5907))});

        const CliRun unknown = RunCli({QStringLiteral("remark"), file, QStringLiteral("--table"), QStringLiteral("nope"), QStringLiteral("x")});
        QCOMPARE(unknown.exitCode, 1);
        // Still 4 rows, so a remark for an unknown table creates no TableInfo row.
        QCOMPARE(QuerySql(file, QStringLiteral("select count(*) from TableInfo")), QStringList{QStringLiteral("4")});
    }

    void cliClass()
    {
        const QString file = shop();
        const CliRun r = RunCli({QStringLiteral("class"), file, QStringLiteral("orders")});
        QCOMPARE(r.exitCode, 0);
        // The class text ends its lines with CR-LF. The table name gets a T prefix and each field
        // an F prefix, with the field's remark on the line above it and its type after //.
        QCOMPARE(r.out, QStringLiteral("Torders = class\r\n       //订单号\r\n       Fid://int\r\n       //总额\r\n       Ftotal://decimal\r\nend;\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestTableCli)

#include "tst_tablecli.moc"
