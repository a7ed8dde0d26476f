// Declared foreign keys copied by the synchronisation from the private MariaDB: composite and
// self-referencing keys with their rules, a key to another schema, the inferred links beside them,
// and the user's own relations kept while the declared ones follow the server.
#include "GraphvizLayout.h"
#include "relations/DiagramDot.h"
#include "relations/Relations.h"
#include "store/CommentFileDb.h"
#include "support/MariaDbServer.h"
#include "support/TestSupport.h"
#include "sync/SchemaSync.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// rel_shop is synced; rel_other only holds the target of prices' key.
const QString kDb = QStringLiteral("rel_shop");
const QString kOther = QStringLiteral("rel_other");

// Both schemas are dropped and made again, so each run starts from the same server state.
void makeSchemas()
{
    TestMariaDbExec({QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(kDb), QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(kOther),
                     QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(kOther),
                     QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(kDb)});
    // rel_other and its currency table exist before rel_shop's tables, because prices declares a
    // key into them.
    TestMariaDbExec({QStringLiteral("CREATE TABLE currency (code CHAR(3) PRIMARY KEY) ENGINE=InnoDB")}, kOther);
    // emp.user_id has no declared key, so its link to users can only be inferred.
    TestMariaDbExec(
        {
            QStringLiteral("CREATE TABLE dept (id INT PRIMARY KEY) ENGINE=InnoDB COMMENT '部门'"),
            QStringLiteral("CREATE TABLE users (id INT PRIMARY KEY) ENGINE=InnoDB"),
            QStringLiteral("CREATE TABLE emp (id INT PRIMARY KEY, dept_id INT, manager_id INT, user_id INT,"
                           " CONSTRAINT fk_emp_dept FOREIGN KEY (dept_id) REFERENCES dept (id) ON DELETE SET NULL,"
                           " CONSTRAINT fk_emp_manager FOREIGN KEY (manager_id) REFERENCES emp (id)) ENGINE=InnoDB"),
            QStringLiteral("CREATE TABLE orders (id INT, region CHAR(2), PRIMARY KEY (id, region)) ENGINE=InnoDB"),
            // Key columns listed in another order than the table's, to see key order kept.
            QStringLiteral("CREATE TABLE order_lines (line INT, order_region CHAR(2), order_id INT,"
                           " PRIMARY KEY (order_id, order_region, line),"
                           " CONSTRAINT fk_lines_order FOREIGN KEY (order_id, order_region) REFERENCES orders (id, region)"
                           " ON UPDATE CASCADE) ENGINE=InnoDB"),
            QStringLiteral("CREATE TABLE prices (id INT PRIMARY KEY, currency_code CHAR(3),"
                           " CONSTRAINT fk_price_currency FOREIGN KEY (currency_code) REFERENCES rel_other.currency (code))"
                           " ENGINE=InnoDB"),
        },
        kDb);
}

// Syncs rel_shop into the given file, with the other arguments left empty.
TSyncResult sync(const QString& file)
{
    TDbInfo info;
    info.FilePath = file;
    return RunSchemaSync(TestMariaDbConfig(kDb), info, {}, {});
}

// On a failed run the error text is logged, and whatever output came back is still returned, so
// the comparison shows what was listed.
QStringList relationLines(const QString& file)
{
    const CliRun r = RunCli({QStringLiteral("relations"), file});
    if (r.exitCode != 0)
        qWarning("%s", qPrintable(r.err));
    return r.out.split(u'\n', Qt::SkipEmptyParts);
}
} // namespace

class TestRelationsSync : public QObject {
    Q_OBJECT
private slots:
    // Qt runs the slots in the order declared; the first three read the file synced here, and
    // userRelationsSurviveResync, last, changes both that file and the server.
    void initTestCase();
    void declaredKeys();
    void outsideBox();
    void readOnlyUser();
    void userRelationsSurviveResync();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void TestRelationsSync::initTestCase()
{
    QVERIFY(m_dir.isValid());
    makeSchemas();
    m_file = MakeCommentFile(m_dir.path(), QStringLiteral("rel.zlnx"));
    const TSyncResult r = sync(m_file);
    // Every later test needs this first sync to have succeeded.
    QVERIFY2(r.outcome == TSyncOutcome::Succeeded, qPrintable(r.detail));
}

void TestRelationsSync::declaredKeys()
{
    // The composite key is one relation with its columns comma-joined in key order; the key into
    // rel_other names its target schema.table; only emp.user_id is inferred.
    QCOMPARE(relationLines(m_file), QStringList({
                                        "emp\tdept_id\tdept\tid\tdeclared",
                                        "emp\tmanager_id\temp\tid\tdeclared",
                                        "emp\tuser_id\tusers\tid\tinferred",
                                        "order_lines\torder_id,order_region\torders\tid,region\tdeclared",
                                        "prices\tcurrency_code\trel_other.currency\tcode\tdeclared",
                                    }));
    // The rules come from REFERENTIAL_CONSTRAINTS, one row per key column in key order.
    QCOMPARE(QuerySql(m_file, QStringLiteral("select ConstraintName || ':' || KeyOrder || ':' || FieldName || ':' || UpdateRule || "
                                             "':' || DeleteRule from RelationInfo where TableName in ('emp', 'order_lines') "
                                             "order by ConstraintName, KeyOrder")),
             QStringList({"fk_emp_dept:1:dept_id:RESTRICT:SET NULL", "fk_emp_manager:1:manager_id:RESTRICT:RESTRICT",
                          "fk_lines_order:1:order_id:CASCADE:RESTRICT", "fk_lines_order:2:order_region:CASCADE:RESTRICT"}));
    // The file's own three tables are as they were; the relations, the change log and the schema's
    // other objects have tables of their own.
    QCOMPARE(QuerySql(m_file, QStringLiteral("select name from sqlite_master where type='table' order by name")),
             QStringList({"CheckInfo", "ColumnDetail", "DbInfo", "FieldInfo", "IndexInfo", "RelationInfo", "RoutineInfo",
                          "ServerInfo", "SyncChange", "SyncRun", "SyncSeen", "TableDetail", "TableInfo", "TriggerInfo", "ViewFieldInfo",
                          "ViewInfo"}));
}

void TestRelationsSync::outsideBox()
{
    const QString out = m_dir.filePath(QStringLiteral("prices.svg"));
    const CliRun r = RunCli({QStringLiteral("diagram"), m_file, QStringLiteral("--table"), QStringLiteral("prices"),
                             QStringLiteral("--output"), out});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const TDiagramSvg svg = ParseDiagramSvg(f.readAll());
    QStringList boxes;
    for (const TSvgBox& b : svg.Boxes)
        boxes << b.Title;
    // Not sorted: prices comes before rel_other.currency in the SVG.
    QCOMPARE(boxes, QStringList({"prices", "rel_other.currency"}));
    QCOMPARE(svg.Edges.size(), 1);
    QCOMPARE(svg.Edges.first().Tail, QStringLiteral("prices"));
    QCOMPARE(svg.Edges.first().Head, QStringLiteral("rel_other.currency"));

    // The self-reference and the composite key are drawn too, each once.
    const QString all = m_dir.filePath(QStringLiteral("all.svg"));
    QCOMPARE(RunCli({QStringLiteral("diagram"), m_file, QStringLiteral("--output"), all}).exitCode, 0);
    QFile g(all);
    QVERIFY(g.open(QIODevice::ReadOnly));
    QStringList edges;
    for (const TSvgEdge& e : ParseDiagramSvg(g.readAll()).Edges)
        edges << QStringLiteral("%1->%2%3").arg(e.Tail, e.Head, e.Dashed ? QStringLiteral(" dashed") : QString());
    edges.sort();
    // The self-reference is one emp->emp edge, the composite key one edge, and only the inferred
    // link is dashed.
    QCOMPARE(edges, QStringList({"emp->dept", "emp->emp", "emp->users dashed", "order_lines->orders", "prices->rel_other.currency"}));
}

void TestRelationsSync::readOnlyUser()
{
    // A user who may only read the tables sees the key columns but, on MariaDB, not the rules:
    // every key is still copied, and no rule is made up for it.
    TestMariaDbExec({QStringLiteral("DROP USER IF EXISTS 'rel_reader'@'%'"),
                     QStringLiteral("CREATE USER 'rel_reader'@'%' IDENTIFIED BY 'reader-pw'"),
                     QStringLiteral("GRANT SELECT ON `%1`.* TO 'rel_reader'@'%'").arg(kDb),
                     QStringLiteral("GRANT SELECT ON `%1`.* TO 'rel_reader'@'%'").arg(kOther)});
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("reader.zlnx"));
    TDBConnectConfig config = TestMariaDbConfig(kDb);
    config.UserName = QStringLiteral("rel_reader");
    config.Pass = QStringLiteral("reader-pw");
    TDbInfo info;
    info.FilePath = file;
    const TSyncResult r = RunSchemaSync(config, info, {}, {});
    QVERIFY2(r.outcome == TSyncOutcome::Succeeded, qPrintable(r.detail));
    // The reader's sync lists the same relations as the full sync.
    QCOMPARE(relationLines(file), relationLines(m_file));
    const QStringList rules = QuerySql(file, QStringLiteral("select coalesce(UpdateRule, '') || ':' || coalesce(DeleteRule, '') "
                                                            "from RelationInfo where ConstraintName = 'fk_emp_dept'"));
    // Either both rules are missing, shown as ":" by coalesce, or they are the real ones; any
    // other pair would be a made-up rule.
    QVERIFY2(rules == QStringList({":"}) || rules == QStringList({"RESTRICT:SET NULL"}), qPrintable(rules.join(u' ')));
}

void TestRelationsSync::userRelationsSurviveResync()
{
    // A user link from prices.id to users, and a rejection of the inferred emp.user_id link, made
    // before the server changes.
    QCOMPARE(RunCli({QStringLiteral("relations"), m_file, QStringLiteral("add"), QStringLiteral("prices"), QStringLiteral("id"),
                     QStringLiteral("users"), QStringLiteral("id")})
                 .exitCode,
             0);
    QCOMPARE(RunCli({QStringLiteral("relations"), m_file, QStringLiteral("reject"), QStringLiteral("emp"), QStringLiteral("user_id"),
                     QStringLiteral("users"), QStringLiteral("id")})
                 .exitCode,
             0);
    // The server drops one key and declares another; the next run follows it and keeps the user's
    // relations and rejections.
    TestMariaDbExec({QStringLiteral("ALTER TABLE emp DROP FOREIGN KEY fk_emp_manager"),
                     QStringLiteral("ALTER TABLE emp ADD CONSTRAINT fk_emp_user FOREIGN KEY (user_id) REFERENCES users (id)")},
                    kDb);
    const TSyncResult r = sync(m_file);
    QVERIFY2(r.outcome == TSyncOutcome::Succeeded, qPrintable(r.detail));
    // The manager link is gone, user_id is now declared, and the user link from prices is kept.
    QCOMPARE(relationLines(m_file), QStringList({
                                        "emp\tdept_id\tdept\tid\tdeclared",
                                        "emp\tuser_id\tusers\tid\tdeclared",
                                        "order_lines\torder_id,order_region\torders\tid,region\tdeclared",
                                        "prices\tcurrency_code\trel_other.currency\tcode\tdeclared",
                                        "prices\tid\tusers\tid\tuser",
                                    }));
    // The rejection stays stored even though the link it names is now declared.
    QCOMPARE(RunCli({QStringLiteral("relations"), m_file, QStringLiteral("--rejected")}).out, QStringLiteral("emp\tuser_id\tusers\tid\trejected\n"));
}

QTEST_GUILESS_MAIN(TestRelationsSync)
#include "tst_relationssync.moc"
