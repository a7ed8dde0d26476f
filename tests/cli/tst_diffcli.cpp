// zorlin-cli diff with a live side on the private MariaDB: a freshly synchronised file equals its
// server, and after the server and the file moved apart every kind of difference shows once (the
// indexes, table options and column details the synchronisation stores among them), from either
// side and between two connections.
#include "support/MariaDbServer.h"
#include "support/SyncTestKit.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// The server password travels in this variable, never in the argument lists.
const QString kPasswordVar = QStringLiteral("ZORLIN_DIFF_TEST_PW");
const QString kDb = QStringLiteral("cli_diff");

// Builds connection options for a database on the test server, with the password referenced by
// variable. Cli always sets that variable, so any argument list built here can connect.
QStringList Server(const QString& db = kDb)
{
    const TDBConnectConfig c = TestMariaDbConfig(db);
    return {QStringLiteral("--host"), c.Server, QStringLiteral("--port"), QString::number(c.Port), QStringLiteral("--database"),
            c.DBName, QStringLiteral("--user"), c.UserName, QStringLiteral("--password-env"), kPasswordVar};
}

CliRun Cli(const QStringList& args)
{
    return RunCli(args, {}, {kPasswordVar + u'=' + TestMariaDbConfig(kDb).Pass});
}

// Splits the output into lines, drops empty ones and sorts them, so comparisons do not depend on
// the order of the diff lines.
QStringList Sorted(const QString& out)
{
    QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}
} // namespace

class DiffCliTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void fileAgainstServer();
};

void DiffCliTest::fileAgainstServer()
{
    // Two foreign keys and two indexes on child, a keyless table and a table to be dropped give
    // every kind of difference something to act on.
    MakeSyncSchema(kDb, {
        QStringLiteral("CREATE TABLE parent (id INT PRIMARY KEY, name VARCHAR(20) COMMENT '名称') COMMENT '父表'"),
        QStringLiteral("CREATE TABLE child (id INT PRIMARY KEY AUTO_INCREMENT, parent_id INT, other_id INT, qty INT NOT NULL DEFAULT 0,"
                       " level INT DEFAULT 1, note VARCHAR(20) COMMENT '备注', code VARCHAR(10), old_col INT, KEY ix_level (level), KEY ix_note (note),"
                       " CONSTRAINT fk_child_parent FOREIGN KEY (parent_id) REFERENCES parent (id),"
                       " CONSTRAINT fk_child_other FOREIGN KEY (other_id) REFERENCES parent (id)) COMMENT '子表'"),
        QStringLiteral("CREATE TABLE nokey (k INT NOT NULL, v INT)"),
        QStringLiteral("CREATE TABLE doomed (id INT PRIMARY KEY)"),
    });
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("diff.zlnx"));
    // Synchronising fills the comment file from the server, so the diff right after it has nothing
    // to report.
    QCOMPARE(Cli(QStringList{QStringLiteral("sync"), file} + Server()).exitCode, 0);

    // Just synchronised: equal, whichever side comes first.
    CliRun r = Cli(QStringList{QStringLiteral("diff"), file} + Server());
    // Equal sides: exit 0 with empty stdout and stderr.
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, QString());
    QCOMPARE(r.exitCode, 0);
    r = Cli(QStringList{QStringLiteral("diff")} + Server() + QStringList{file});
    QCOMPARE(r.out, QString());
    QCOMPARE(r.exitCode, 0);

    // Only the file's remark on parent.name changes here. The server keeps 名称, so that column
    // yields a remark line, and the server-side changes below supply every other kind.
    ExecSql(file, {QStringLiteral("update FieldInfo set FieldComment = '名称(用户写)' where TableName = 'parent' and FieldName = 'name'")});
    // Each statement feeds the expected lines. Dropping AUTO_INCREMENT gives identity, widening
    // qty gives type, and the changes to level, note and code give default, comment/remark and
    // nullable. The new foreign key on extra brings its own index-added line. nokey's key and
    // charset give key, index-added and table-options, and parent.name's charset gives
    // column-detail.
    TestMariaDbExec({
        QStringLiteral("ALTER TABLE parent COMMENT '父表2'"),
        QStringLiteral("ALTER TABLE child MODIFY id INT NOT NULL, MODIFY qty BIGINT NOT NULL DEFAULT 0, MODIFY level INT DEFAULT 2,"
                       " MODIFY note VARCHAR(20) COMMENT '说明', MODIFY code VARCHAR(10) NOT NULL, DROP COLUMN old_col, ADD extra INT"),
        QStringLiteral("CREATE TABLE fresh (id INT PRIMARY KEY)"),
        QStringLiteral("ALTER TABLE child DROP FOREIGN KEY fk_child_other, DROP FOREIGN KEY fk_child_parent"),
        QStringLiteral("ALTER TABLE child ADD CONSTRAINT fk_child_parent FOREIGN KEY (parent_id) REFERENCES parent (id) ON DELETE CASCADE,"
                       " ADD CONSTRAINT fk_child_fresh FOREIGN KEY (extra) REFERENCES fresh (id)"),
        QStringLiteral("ALTER TABLE nokey ADD PRIMARY KEY (k), CHARACTER SET latin1"),
        QStringLiteral("ALTER TABLE child DROP INDEX ix_level, DROP INDEX ix_note, ADD INDEX ix_note (note, code)"),
        QStringLiteral("ALTER TABLE parent MODIFY name VARCHAR(20) CHARACTER SET latin1 COMMENT '名称'"),
        QStringLiteral("DROP TABLE doomed"),
    }, kDb);

    // Tab-separated fields: kind, table, column (empty for table-level lines), file value, server
    // value. A changed server comment appears both as comment and as remark, as note and parent
    // show.
    const QStringList expected = {
        QStringLiteral("column-added\tchild\textra\t\tint(11)"),
        QStringLiteral("column-detail\tparent\tname\t\tCHARACTER SET latin1 COLLATE latin1_swedish_ci"),
        QStringLiteral("column-gone\tchild\told_col\tint(11)\t"),
        QStringLiteral("comment\tchild\tnote\t备注\t说明"),
        QStringLiteral("default\tchild\tlevel\t1\t2"),
        QStringLiteral("identity\tchild\tid\t√\t"),
        QStringLiteral("index-added\tchild\tfk_child_fresh\t\tBTREE (extra)"),
        QStringLiteral("index-added\tnokey\tPRIMARY\t\tPRIMARY KEY BTREE (k)"),
        QStringLiteral("index-changed\tchild\tix_note\tBTREE (note)\tBTREE (note, code)"),
        QStringLiteral("index-gone\tchild\tix_level\tBTREE (level)\t"),
        QStringLiteral("key\tnokey\tk\t\t√"),
        QStringLiteral("nullable\tchild\tcode\tnull\tnot null"),
        QStringLiteral("relation-added\tchild\textra\t\t→ fresh(id) declared fk_child_fresh ON UPDATE RESTRICT ON DELETE RESTRICT"),
        QStringLiteral("relation-changed\tchild\tparent_id\t→ parent(id) declared fk_child_parent ON UPDATE RESTRICT ON DELETE RESTRICT\t"
                       "→ parent(id) declared fk_child_parent ON UPDATE RESTRICT ON DELETE CASCADE"),
        QStringLiteral("relation-gone\tchild\tother_id\t→ parent(id) declared fk_child_other ON UPDATE RESTRICT ON DELETE RESTRICT\t"),
        QStringLiteral("remark\tchild\tnote\t备注\t说明"),
        QStringLiteral("remark\tparent\t\t父表\t父表2"),
        QStringLiteral("remark\tparent\tname\t名称(用户写)\t名称"),
        QStringLiteral("table-added\tfresh\t\t\t"),
        QStringLiteral("table-comment\tparent\t\t父表\t父表2"),
        QStringLiteral("table-gone\tdoomed\t\t\t"),
        QStringLiteral("table-options\tnokey\t\tInnoDB, utf8mb4 / utf8mb4_general_ci, Dynamic\tInnoDB, latin1 / latin1_swedish_ci, Dynamic"),
        QStringLiteral("type\tchild\tqty\tint(11)\tbigint(20)"),
    };
    // Any difference makes diff exit 1.
    r = Cli(QStringList{QStringLiteral("diff"), file} + Server());
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(Sorted(r.out), expected);
    // The review comment words the stored objects' kinds too.
    r = Cli(QStringList{QStringLiteral("diff"), file} + Server() + QStringList{QStringLiteral("--format"), QStringLiteral("md")});
    QCOMPARE(r.exitCode, 1);
    for (const QString& item : {QStringLiteral("\n- 表选项: “InnoDB, utf8mb4 / utf8mb4_general_ci, Dynamic” → “InnoDB, latin1 / latin1_swedish_ci, Dynamic”\n"),
                                QStringLiteral("\n- 列 name 的属性: (空) → “CHARACTER SET latin1 COLLATE latin1_swedish_ci”\n"),
                                QStringLiteral("\n- 索引 ix_note: “BTREE (note)” → “BTREE (note, code)”\n")})
        QVERIFY2(r.out.contains(item), qPrintable(r.out));

    // The other way round, old and new change places.
    r = Cli(QStringList{QStringLiteral("diff")} + Server() + QStringList{file, QStringLiteral("--remarks-only")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(Sorted(r.out), (QStringList{QStringLiteral("remark\tchild\tnote\t说明\t备注"), QStringLiteral("remark\tparent\t\t父表2\t父表"),
                                         QStringLiteral("remark\tparent\tname\t名称\t名称(用户写)")}));

    // Two connections: the option a side already has starts the other side.
    MakeSyncSchema(QStringLiteral("cli_diff_b"), {QStringLiteral("CREATE TABLE parent (id INT PRIMARY KEY, name VARCHAR(20) COMMENT '名称') COMMENT '父表2'")});
    r = Cli(QStringList{QStringLiteral("diff")} + Server(QStringLiteral("cli_diff_b")) + Server() + QStringList{QStringLiteral("--structure-only")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(Sorted(r.out), (QStringList{QStringLiteral("column-detail\tparent\tname\t\tCHARACTER SET latin1 COLLATE latin1_swedish_ci"),
                                         QStringLiteral("table-added\tchild\t\t\t"), QStringLiteral("table-added\tfresh\t\t\t"),
                                         QStringLiteral("table-added\tnokey\t\t\t")}));
    // A connection compared with itself is equal.
    r = Cli(QStringList{QStringLiteral("diff")} + Server() + Server());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString());

    // A server that cannot be read is a failure, not a difference.
    r = Cli(QStringList{QStringLiteral("diff"), file} + Server(QStringLiteral("no_such_db")));
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(QStringLiteral("no_such_db")), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(DiffCliTest)
#include "tst_diffcli.moc"
