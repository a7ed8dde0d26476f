// zorlin-cli writeback against the private MariaDB: the script on stdout or in a file with what is
// not written back on stderr and the server untouched, --apply with the change log recording the
// comments, and the exit codes of wrong usage and of failures.
#include "support/MariaDbServer.h"
#include "support/SyncTestKit.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace {
// The program is given only this variable's name through --password-env, and PasswordEnv puts the
// value in the child's environment, so the password is not part of the argument list.
const QString kPasswordVar = QStringLiteral("ZORLIN_WB_TEST_PW");
const QString kDb = QStringLiteral("wb_cli");

// Builds the connection options from a config. failures() reuses it with copies whose user or
// password has been changed.
QStringList ConnectionArgs(const TDBConnectConfig& c)
{
    return {QStringLiteral("--host"), c.Server, QStringLiteral("--port"), QString::number(c.Port), QStringLiteral("--database"),
            c.DBName, QStringLiteral("--user"), c.UserName, QStringLiteral("--password-env"), kPasswordVar};
}

QStringList PasswordEnv(const TDBConnectConfig& c) { return {kPasswordVar + u'=' + c.Pass}; }

// Reads the comment from the live server, so a test can tell whether writeback really changed it.
QString ColumnComment(const QString& column)
{
    return TestMariaDbValue(QStringLiteral("SELECT COLUMN_COMMENT FROM information_schema.columns WHERE table_schema='%1' AND "
                                           "table_name='orders' AND column_name='%2'").arg(kDb, column));
}
} // namespace

class WriteBackCliTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    TDBConnectConfig m_config;
    int m_files = 0;

    // A fresh schema synchronised into a fresh file, with remarks typed for two columns.
    QString preparedFile()
    {
        // Recreating the schema resets the server comments to 'id', 'note' and 'icon', the
        // baseline that later checks compare against.
        MakeSyncSchema(kDb, {QStringLiteral("CREATE TABLE orders (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY COMMENT 'id', "
                                            "note VARCHAR(20) NOT NULL DEFAULT 'n/a' COMMENT 'note', icon INT COMMENT 'icon')")});
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("cli%1.zlnx").arg(++m_files));
        const CliRun sync = RunCli(QStringList{QStringLiteral("sync"), file} + ConnectionArgs(m_config), {}, PasswordEnv(m_config));
        // qFatal stops the whole run, since no later check means anything without a synchronised
        // file.
        if (sync.exitCode != 0)
            qFatal("sync failed: %s", qPrintable(sync.err));
        // The note remark holds a quote (doubled here for SQLite), a percent sign, an underscore
        // and a backslash to test escaping. The icon remark ends in an emoji, a 4-byte UTF-8
        // character.
        ExecSql(file, {QStringLiteral("update FieldInfo set FieldComment='订单号' where FieldName='id'"),
                       QStringLiteral("update FieldInfo set FieldComment='it''s 100%_\\备注' where FieldName='note'"),
                       QStringLiteral("update FieldInfo set FieldComment='图标 😀' where FieldName='icon'")});
        return file;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_config = TestMariaDbConfig(kDb);
    }
    void wrongUsage_data();
    void wrongUsage();
    void scriptThenApply();
    void failures();
};

void WriteBackCliTest::wrongUsage_data()
{
    QTest::addColumn<QStringList>("args");
    // The four rows are: no file, a file but no server, an unknown --force option, and --output
    // with an empty value.
    QTest::addRow("no file") << QStringList{QStringLiteral("--profile"), QStringLiteral("x")};
    QTest::addRow("no server") << QStringList{QStringLiteral("f.zlnx")};
    QTest::addRow("unknown option") << QStringList{QStringLiteral("f.zlnx"), QStringLiteral("--profile"), QStringLiteral("x"),
                                                   QStringLiteral("--force")};
    QTest::addRow("empty output") << QStringList{QStringLiteral("f.zlnx"), QStringLiteral("--profile"), QStringLiteral("x"),
                                                 QStringLiteral("--output=")};
}

void WriteBackCliTest::wrongUsage()
{
    QFETCH(QStringList, args);
    const CliRun r = RunCli(QStringList{QStringLiteral("writeback")} + args);
    // Every row must exit with 2 and print the usage line, whatever the fault.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("usage: zorlin-cli writeback FILE")), qPrintable(r.err));
}

void WriteBackCliTest::scriptThenApply()
{
    const QString file = preparedFile();
    const QStringList base = QStringList{QStringLiteral("writeback"), file} + ConnectionArgs(m_config);

    const CliRun script = RunCli(base, {}, PasswordEnv(m_config));
    QCOMPARE(script.exitCode, 0);
    QVERIFY(script.out.startsWith(QStringLiteral("-- Zorlin 回写备注")));
    // In the script the quote is doubled and the backslash doubled (four in the C++ literal).
    // MODIFY COLUMN repeats the type, NOT NULL and DEFAULT so they survive the change.
    QVERIFY2(script.out.contains(QStringLiteral(
                 "  MODIFY COLUMN `note` varchar(20) NOT NULL DEFAULT 'n/a' COMMENT 'it''s 100%_\\\\备注',\r\n")),
             qPrintable(script.out));
    // icon is skipped for its 4-byte character, which leaves 2 column remarks (id and note) on 1
    // table.
    QVERIFY(script.err.contains(QStringLiteral("未回写 orders.icon: 备注含 4 字节字符")));
    QVERIFY(script.err.contains(QStringLiteral("修改 1 张表: 2 列备注, 0 个表备注; 未执行")));
    // The server still holds the original comment, so a run without --apply changed nothing.
    QCOMPARE(ColumnComment(QStringLiteral("note")), QStringLiteral("note"));

    const QString out = m_dir.filePath(QStringLiteral("out.sql"));
    // --output sends the script to the file, which is why stdout must stay empty, and --apply runs
    // it on the server.
    const CliRun apply = RunCli(base + QStringList{QStringLiteral("--output"), out, QStringLiteral("--apply")}, {}, PasswordEnv(m_config));
    QCOMPARE(apply.exitCode, 0);
    QVERIFY2(apply.err.contains(QStringLiteral("回写完成: 已修改 1 张表, 2 列备注, 0 个表备注。")), qPrintable(apply.err));
    QVERIFY(apply.err.contains(QStringLiteral("正在回写表 [orders], 1/1")));
    QVERIFY(apply.out.isEmpty());
    QFile written(out);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(written.readAll()).contains(QStringLiteral("ALTER TABLE `wb_cli`.`orders`")));
    QCOMPARE(ColumnComment(QStringLiteral("id")), QStringLiteral("订单号"));
    QCOMPARE(ColumnComment(QStringLiteral("note")), QStringLiteral("it's 100%_\\备注"));
    // icon keeps its server comment because it was left out of the script.
    QCOMPARE(ColumnComment(QStringLiteral("icon")), QStringLiteral("icon"));

    const CliRun changes = RunCli({QStringLiteral("changes"), file, QStringLiteral("--last")});
    QCOMPARE(changes.exitCode, 0);
    QStringList kinds;
    for (const QString& line : changes.out.split(u'\n', Qt::SkipEmptyParts))
        kinds << line.section(u'\t', 1, 3);
    QCOMPARE(kinds, (QStringList{QStringLiteral("comment\torders\tid"), QStringLiteral("comment\torders\tnote")}));
}

void WriteBackCliTest::failures()
{
    const QString file = preparedFile();
    const QStringList apply = QStringList{QStringLiteral("writeback"), file, QStringLiteral("--apply")};

    // A file that cannot record the change is refused before the server is touched.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
    const CliRun readOnly = RunCli(apply + ConnectionArgs(m_config), {}, PasswordEnv(m_config));
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
    QCOMPARE(readOnly.exitCode, 1);
    QVERIFY2(readOnly.err.contains(QStringLiteral("read-only")), qPrintable(readOnly.err));
    QCOMPARE(ColumnComment(QStringLiteral("id")), QStringLiteral("id"));

    // The server refuses the statement: its words and the statement are shown.
    TestMariaDbExec({QStringLiteral("DROP USER IF EXISTS 'wb_cli_ro'@'127.0.0.1'"),
                     QStringLiteral("CREATE USER 'wb_cli_ro'@'127.0.0.1' IDENTIFIED BY 'pw'"),
                     QStringLiteral("GRANT SELECT ON wb_cli.* TO 'wb_cli_ro'@'127.0.0.1'")});
    TDBConnectConfig ro = m_config;
    ro.UserName = QStringLiteral("wb_cli_ro");
    ro.Pass = QStringLiteral("pw");
    const CliRun refused = RunCli(apply + ConnectionArgs(ro), {}, PasswordEnv(ro));
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("回写出错！表 [orders] 的语句 (第 1/1 条) 执行失败")), qPrintable(refused.err));
    QVERIFY(refused.err.contains(QStringLiteral("ALTER command denied")));
    // The error text must carry the program's message, the server's denial and the statement that
    // was not run.
    QVERIFY(refused.err.contains(QStringLiteral("statement not executed:\nALTER TABLE `wb_cli`.`orders`")));
    QCOMPARE(ColumnComment(QStringLiteral("id")), QStringLiteral("id"));

    // Connecting fails: the program's words and the server's.
    TDBConnectConfig wrong = m_config;
    // A wrong password fails at connect time, before any statement is built or sent.
    wrong.Pass = QStringLiteral("wrong");
    const CliRun denied = RunCli(apply + ConnectionArgs(wrong), {}, PasswordEnv(wrong));
    QCOMPARE(denied.exitCode, 1);
    QVERIFY2(denied.err.contains(QStringLiteral("连接MySql数据库失败！")) && denied.err.contains(QStringLiteral("Access denied")),
             qPrintable(denied.err));
}

QTEST_GUILESS_MAIN(WriteBackCliTest)
#include "tst_writebackcli.moc"
