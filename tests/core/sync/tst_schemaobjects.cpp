// The schema's objects besides tables and columns, synchronised from the private MariaDB into the
// comment file and read back through the store's readers: what lands, what a re-run logs, what an
// older file gains, and that the user's remarks on views survive.
#include "store/CommentFileDb.h"
#include "store/SchemaObjects.h"
#include "support/MariaDbServer.h"
#include "support/SyncTestKit.h"
#include "support/TestSupport.h"
#include "sync/ChangeLog.h"
#include "sync/SchemaDetails.h"
#include "sync/SchemaSync.h"

#include <QSqlDatabase>
#include <QTest>

namespace {
// The schema on the private server; init rebuilds it before every test function and data row.
const QString kDb = QStringLiteral("sync_objects");

// Only the file path is set in TDbInfo, and the other arguments are empty or nullptr. With dryRun
// the run returns the changes it finds; changesAreLoggedAndAnUnchangedServerLogsNothing shows that
// a real run returns the same list.
TSyncResult Sync(const QString& file, bool dryRun = false)
{
    TDbInfo info;
    info.FilePath = file;
    return RunSchemaSync(TestMariaDbConfig(kDb), info, {}, {}, nullptr, dryRun);
}

template <typename F>
auto WithFile(const QString& path, F f)
{
    const QString conn = NewConnectionName("objects_test");
    // Declared before db, so db is destroyed first and removeDatabase runs with no handle left, as
    // Qt requires; the destructor also runs when the open fails or f throws.
    struct Remove {
        QString name;
        ~Remove() { QSqlDatabase::removeDatabase(name); }
    } remove{conn};
    // Throwing before db exists still removes the connection name through remove.
    if (!OpenCommentFileConnection(conn, path))
        throw ZorlinError(QStringLiteral("cannot open ") + path);
    QSqlDatabase db = QSqlDatabase::database(conn, false);
    auto result = f(db);
    db.close();
    return result;
}

// Each change becomes kind|table|column|old|new. The lines are sorted, so comparisons do not
// depend on the order in which changes are reported.
QStringList Lines(const QList<TSchemaChange>& changes)
{
    QStringList out;
    for (const TSchemaChange& c : changes)
        out << QStringList{c.kind, c.table, c.column, c.oldValue, c.newValue}.join(u'|');
    out.sort();
    return out;
}

// Everything the readers give, one line per object, in the readers' order.
QStringList Objects(const QString& file)
{
    // Readers run in a fixed order (tables, columns, indexes, checks, triggers, views with their
    // fields, routines), and the expected list of everyEncodes that order.
    return WithFile(file, [](QSqlDatabase db) {
        QStringList out;
        for (const TTableDetail& d : ReadTableDetails(db))
            out << QStringLiteral("table %1: %2").arg(d.TableName, TableOptionsText(d));
        for (const TColumnDetail& d : ReadColumnDetails(db))
            out << QStringLiteral("column %1.%2: %3%4")
                       .arg(d.TableName, d.FieldName, ColumnDetailText(d), DefaultShown(QString(), &d));
        for (const TIndexInfo& i : ReadIndexes(db))
            out << QStringLiteral("index %1.%2: %3").arg(i.TableName, i.IndexName, IndexText(i));
        for (const TCheckInfo& c : ReadChecks(db))
            out << QStringLiteral("check %1.%2: %3").arg(c.TableName, c.CheckName, c.Expression);
        for (const TTriggerInfo& t : ReadTriggers(db))
            out << QStringLiteral("trigger %1.%2: %3 %4").arg(t.TableName, t.TriggerName, TriggerWhenText(t), t.Statement);
        for (const TViewInfo& v : ReadViews(db)) {
            QStringList fields;
            for (const TFieldInfo& f : ReadViewFields(db, v.ViewName))
                fields << QStringLiteral("%1 %2 %3").arg(f.FieldName, f.FieldType, f.FieldComment).trimmed();
            out << QStringLiteral("view %1 %2 %3: %4").arg(v.ViewName, v.CheckOption, fields.join(u','), v.Remark);
        }
        for (const TRoutineInfo& r : ReadRoutines(db))
            out << QStringLiteral("routine %1 /%2/").arg(RoutineSignature(r), r.Comment);
        return out;
    });
}
} // namespace

class SchemaObjectsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_files = 0;
    // Each call makes a new numbered file, so no test sees another's synchronised data.
    QString freshFile() { return MakeCommentFile(m_dir.path(), QStringLiteral("objects%1.zlnx").arg(++m_files)); }

private slots:
    // Runs before each test function and data row, undoing any ALTER of the previous one.
    void init() { MakeSyncSchema(kDb, ProbeSchemaDdl()); }
    void everyObjectIsStored();
    void changesAreLoggedAndAnUnchangedServerLogsNothing_data();
    void changesAreLoggedAndAnUnchangedServerLogsNothing();
    void anOlderFileGainsTheObjectsWithoutLoggingThem();
    void viewRemarksAreTheUsers();
    void aFileWithoutTheTablesReadsEmpty();
    void innoDbDictionaryShowsPartitionsAndFullText();
};

void SchemaObjectsTest::everyObjectIsStored()
{
    const QString file = freshFile();
    QCOMPARE(int(Sync(file).outcome), int(TSyncOutcome::Succeeded));
    // The long table name comes from the helper and is spliced into the expected lines.
    const QString longTable = ProbeLongTableName();
    const QStringList expected = {
        QStringLiteral("table oms_history: InnoDB, utf8mb4 / utf8mb4_general_ci, Dynamic, WITH SYSTEM VERSIONING"),
        QStringLiteral("table oms_mem: MEMORY, utf8mb4 / utf8mb4_general_ci, Fixed"),
        QStringLiteral("table oms_sales: InnoDB, utf8mb4 / utf8mb4_general_ci, Dynamic, PARTITION BY RANGE (year(`d`)): p2023, p2024, pmax"),
        QStringLiteral("table pms_50%_off_\"q\": InnoDB, utf8mb4 / utf8mb4_general_ci, Dynamic"),
        QStringLiteral("table pms_product: InnoDB, utf8mb4 / utf8mb4_general_ci, Dynamic"),
        QStringLiteral("table pms_stock: InnoDB, utf8mb4 / utf8mb4_general_ci, Dynamic"),
        QStringLiteral("table %1: InnoDB, utf8mb4 / utf8mb4_general_ci, Dynamic").arg(longTable),
        QStringLiteral("table seq_order: SEQUENCE, InnoDB, utf8mb4 / utf8mb4_general_ci, START WITH 100 INCREMENT BY 5 "
                       "MINVALUE 1 MAXVALUE 9223372036854775806 CACHE 1000 NOCYCLE"),
        QStringLiteral("table 订单_表: InnoDB, utf8mb4 / utf8mb4_general_ci, Dynamic"),
        QStringLiteral("column pms_product.code: ''"),
        QStringLiteral("column pms_product.name: CHARACTER SET latin1 COLLATE latin1_bin"),
        QStringLiteral("column pms_product.total: STORED GENERATED AS (`price` * `qty`)"),
        QStringLiteral("column pms_product.label: VIRTUAL GENERATED AS (concat(`code`,'-',convert(`name` using utf8mb4)))"),
        QStringLiteral("column pms_product.secret: INVISIBLE"),
        QStringLiteral("column pms_product.updated: ON UPDATE current_timestamp()"),
        QStringLiteral("index oms_history.PRIMARY: PRIMARY KEY BTREE (id)"),
        QStringLiteral("index oms_mem.ix_h: HASH (id)"),
        QStringLiteral("index oms_sales.PRIMARY: PRIMARY KEY BTREE (id, d)"),
        QStringLiteral("index pms_50%_off_\"q\".PRIMARY: PRIMARY KEY BTREE (id)"),
        QStringLiteral("index pms_product.PRIMARY: PRIMARY KEY BTREE (id)"),
        QStringLiteral("index pms_product.uk_code: UNIQUE BTREE (code)"),
        QStringLiteral("index pms_product.ix_name_price: BTREE (name(10), price DESC)"),
        QStringLiteral("index pms_product.ft_body: FULLTEXT (body)"),
        QStringLiteral("index pms_stock.PRIMARY: PRIMARY KEY BTREE (id)"),
        QStringLiteral("index pms_stock.ix_product: BTREE (product_id)"),
        QStringLiteral("index %1.PRIMARY: PRIMARY KEY BTREE (id)").arg(longTable),
        QStringLiteral("index %1.ix_long: BTREE (%2)").arg(longTable, QStringLiteral("c").repeated(64)),
        QStringLiteral("index 订单_表.PRIMARY: PRIMARY KEY BTREE (id)"),
        QStringLiteral("check pms_50%_off_\"q\".we'ird_col: `we'ird_col` > 0"),
        QStringLiteral("check pms_product.chk_price: `price` >= 0"),
        QStringLiteral("trigger pms_product.trg_product_bu: BEFORE UPDATE SET NEW.qty = greatest(NEW.qty, 0)"),
        QStringLiteral("trigger 订单_表.trg_订单: AFTER INSERT SET @last = NEW.id"),
        QStringLiteral("view v_product NONE id int(11) 编号,code varchar(20) 编码,amount decimal(20,2): "),
        QStringLiteral("view v_订单 CASCADED id int(11),amount int(11) 金额 ?: "),
        QStringLiteral("routine PROCEDURE p_restock(IN p_id int(11), OUT p_qty int(11)) /补货/"),
        QStringLiteral("routine FUNCTION f_price(p_id int(11)) RETURNS decimal(10,2) DETERMINISTIC /价格/"),
    };
    // The comment of v_订单.amount is read from the server and replaced by the fixed text, so the
    // line matches only if the file holds exactly what the server reports.
    QStringList objects = Objects(file);
    // MariaDB keeps a view column's comment as it keeps the table's, emoji replaced.
    for (QString& line : objects)
        if (line.startsWith(QLatin1String("view v_订单")))
            line.replace(TestMariaDbValue(QStringLiteral("select column_comment from information_schema.columns where "
                                                         "table_schema='%1' and table_name='v_订单' and column_name='amount'")
                                              .arg(kDb)),
                         QStringLiteral("金额 ?"));
    // Prints the actual lines on a mismatch, to ease updating the expected list.
    if (objects != expected)
        for (const QString& line : std::as_const(objects))
            qWarning("%s", qPrintable(line));
    QCOMPARE(objects, expected);
    // JSON is json; the json_valid check MariaDB adds for it is no check of the table's own.
    QCOMPARE(QuerySql(file, QStringLiteral("select FieldType, DATA_TYPE from FieldInfo where FieldName='attrs'")),
             QStringList(QStringLiteral("json|json")));
    // A sequence is listed as a table, not as a table of its inner columns.
    QCOMPARE(QuerySql(file, QStringLiteral("select count(*) from TableInfo where TableName='seq_order'")), QStringList("1"));
    // The sequence's inner columns are not stored as fields.
    QCOMPARE(QuerySql(file, QStringLiteral("select count(*) from FieldInfo where TableName='seq_order'")), QStringList("0"));
    // Views are no tables of the file.
    QCOMPARE(QuerySql(file, QStringLiteral("select count(*) from TableInfo where TableName like 'v%'")), QStringList("0"));
    // The dry run of the same server finds nothing to change.
    QCOMPARE(Lines(Sync(file, true).changes), QStringList());
}

void SchemaObjectsTest::changesAreLoggedAndAnUnchangedServerLogsNothing_data()
{
    QTest::addColumn<QStringList>("alter");
    QTest::addColumn<QStringList>("expected");
    // An empty alter list checks that an unchanged server logs nothing.
    QTest::addRow("nothing") << QStringList() << QStringList();
    QTest::addRow("index added, changed, removed")
        << QStringList{QStringLiteral("ALTER TABLE pms_product ADD INDEX ix_qty (qty), DROP INDEX uk_code, "
                                      "ADD UNIQUE INDEX uk_code (code, qty), DROP INDEX ft_body")}
        << QStringList{QStringLiteral("index-added|pms_product|ix_qty||BTREE (qty)"),
                       QStringLiteral("index-changed|pms_product|uk_code|UNIQUE BTREE (code)|UNIQUE BTREE (code, qty)"),
                       QStringLiteral("index-gone|pms_product|ft_body|FULLTEXT (body)|")};
    QTest::addRow("check and trigger")
        << QStringList{QStringLiteral("ALTER TABLE pms_product DROP CONSTRAINT chk_price"),
                       QStringLiteral("DROP TRIGGER trg_product_bu"),
                       QStringLiteral("CREATE TRIGGER trg_product_bu BEFORE UPDATE ON pms_product FOR EACH ROW SET NEW.qty = 0")}
        << QStringList{QStringLiteral("check-gone|pms_product|chk_price|`price` >= 0|"),
                       QStringLiteral("trigger-changed|pms_product|trg_product_bu|BEFORE UPDATE\nSET NEW.qty = "
                                      "greatest(NEW.qty, 0)|BEFORE UPDATE\nSET NEW.qty = 0")};
    QTest::addRow("view and routine")
        << QStringList{QStringLiteral("CREATE OR REPLACE VIEW v_product AS SELECT id FROM pms_product"),
                       QStringLiteral("DROP PROCEDURE p_restock"), QStringLiteral("CREATE VIEW v_new AS SELECT 1 AS one")}
        << QStringList{QStringLiteral("routine-gone|p_restock|PROCEDURE|PROCEDURE p_restock(IN p_id int(11), OUT p_qty "
                                      "int(11)) CONTAINS SQL\nCOMMENT '补货'\nBEGIN SELECT qty INTO p_qty FROM pms_product "
                                      "WHERE id = p_id; END|"),
                       QStringLiteral("view-added|v_new|||select 1 AS `one`"),
                       QStringLiteral("view-changed|v_product||select `%1`.`pms_product`.`id` AS `id`,`%1`.`pms_product`.`code` "
                                      "AS `code`,`%1`.`pms_product`.`price` * `%1`.`pms_product`.`qty` AS `amount` from "
                                      "`%1`.`pms_product` where `%1`.`pms_product`.`price` > 0|select "
                                      "`%1`.`pms_product`.`id` AS `id` from `%1`.`pms_product`")
                           .arg(kDb)};
    // Dropping INVISIBLE logs the old detail against an empty new one; switching to MyISAM also
    // changes the row format to Fixed in the options line.
    QTest::addRow("column details and table options")
        << QStringList{QStringLiteral("ALTER TABLE pms_product MODIFY secret VARCHAR(10) DEFAULT 'x'"),
                       QStringLiteral("ALTER TABLE `pms_50%_off_\"q\"` ENGINE=MyISAM")}
        << QStringList{QStringLiteral("column-detail|pms_product|secret|INVISIBLE|"),
                       QStringLiteral("table-options|pms_50%_off_\"q\"||table InnoDB, utf8mb4 / utf8mb4_general_ci, Dynamic|table "
                                      "MyISAM, utf8mb4 / utf8mb4_general_ci, Fixed")};
}

void SchemaObjectsTest::changesAreLoggedAndAnUnchangedServerLogsNothing()
{
    QFETCH(QStringList, alter);
    QFETCH(QStringList, expected);
    // Order: full sync, server change, dry run, real run, then another run. The dry run and the
    // real run must report the same list, and the last run must find nothing.
    const QString file = freshFile();
    QCOMPARE(int(Sync(file).outcome), int(TSyncOutcome::Succeeded));
    TestMariaDbExec(alter, kDb);
    QCOMPARE(Lines(Sync(file, true).changes), expected);
    const TSyncResult second = Sync(file);
    QCOMPARE(Lines(second.changes), expected);
    // What the run wrote is what the server has: the next run finds nothing.
    QCOMPARE(Lines(Sync(file).changes), QStringList());
}

void SchemaObjectsTest::anOlderFileGainsTheObjectsWithoutLoggingThem()
{
    const QString file = freshFile();
    QCOMPARE(int(Sync(file).outcome), int(TSyncOutcome::Succeeded));
    // Taken before the drop, to compare with what the next run restores.
    const QStringList objects = Objects(file);
    // A file of an older version: its three tables and the log, none of the objects' tables.
    QStringList drops;
    // Every table that holds objects is dropped, leaving the file as an older version would have
    // it.
    for (const QString& t : SchemaObjectTableNames())
        drops << QStringLiteral("drop table %1").arg(t);
    ExecSql(file, drops);
    // Readers return nothing for tables that are absent.
    QCOMPARE(Objects(file), QStringList());
    // Filling the new tables is not reported as changes.
    QCOMPARE(Lines(Sync(file).changes), QStringList());
    QCOMPARE(Objects(file), objects);    // The server's version comes with them, for the checks that depend on it.
    // Exactly one row holding the server's version.
    const QStringList version = QuerySql(file, QStringLiteral("select Version from ServerInfo"));
    QCOMPARE(version.size(), 1);
    QVERIFY2(version.at(0).contains(QStringLiteral("MariaDB"), Qt::CaseInsensitive), qPrintable(version.at(0)));
}

void SchemaObjectsTest::viewRemarksAreTheUsers()
{
    const QString file = freshFile();
    QCOMPARE(int(Sync(file).outcome), int(TSyncOutcome::Succeeded));
    // A user's remark on one view field, written straight into the file.
    ExecSql(file, {QStringLiteral("update ViewFieldInfo set FieldComment='用户的备注' where TableName='v_product' and FieldName='code'")});
    // The views' own remarks as the window writes them; a view the file does not hold gets none.
    const bool unknownRefused = WithFile(file, [](QSqlDatabase db) {
        WriteViewRemark(db, QStringLiteral("v_product"), QStringLiteral("视图备注"));
        WriteViewRemark(db, QStringLiteral("v_订单"), QStringLiteral("订单视图"));
        try {
            WriteViewRemark(db, QStringLiteral("v_none"), QStringLiteral("x"));
        } catch (const ZorlinError&) {
            return true;
        }
        return false;
    });
    QVERIFY(unknownRefused);
    // The server reorders v_product's columns and drops v_订单.
    TestMariaDbExec({QStringLiteral("CREATE OR REPLACE VIEW v_product AS SELECT code, id FROM pms_product"),
                     QStringLiteral("DROP VIEW `v_订单`")},
                    kDb);
    const TSyncResult r = Sync(file);
    QVERIFY(Lines(r.changes).contains(QStringLiteral("view-gone|v_订单||select `%1`.`订单_表`.`id` AS `id`,`%1`.`订单_表`."
                                                     "`amount` AS `amount` from `%1`.`订单_表` WITH CASCADED CHECK OPTION|")
                                          .arg(kDb)));
    // Each view with its remark, a here/gone mark and its fields as position:name:comment.
    const QStringList views = WithFile(file, [](QSqlDatabase db) {
        QStringList out;
        for (const TViewInfo& v : ReadViews(db)) {
            QStringList fields;
            for (const TFieldInfo& f : ReadViewFields(db, v.ViewName))
                fields << QStringLiteral("%1:%2:%3").arg(f.FieldOrderNum).arg(f.FieldName, f.FieldComment);
            out << QStringLiteral("%1|%2|%3|%4").arg(v.ViewName, v.Remark, v.GoneSince.isEmpty() ? "here" : "gone",
                                                     fields.join(u','));
        }
        return out;
    });
    QCOMPARE(views.size(), 2);
    // The user's remark on code follows the column to position 1, id keeps its comment, and amount
    // is still listed third with no comment.
    QCOMPARE(views.at(0), QStringLiteral("v_product|视图备注|here|1:code:用户的备注,2:id:编号,3:amount:"));
    // A view gone from the server keeps its remarks, marked as gone; the mark is logged once.
    QVERIFY(views.at(1).startsWith(QStringLiteral("v_订单|订单视图|gone|")));
    // A second run logs nothing, so the gone mark is logged only once.
    QCOMPARE(Lines(Sync(file).changes), QStringList());
}

void SchemaObjectsTest::aFileWithoutTheTablesReadsEmpty()
{
    const QString file = freshFile();
    // A fresh file that has never been synchronised: the object check is false, the table kind is
    // empty, every reader counts 0 and no remark is found.
    const QStringList empty = WithFile(file, [](QSqlDatabase db) {
        QStringList out;
        out << QString::number(HasSchemaObjects(db)) << ReadTableDetail(db, QStringLiteral("x")).Kind
            << QString::number(ReadIndexes(db).size() + ReadChecks(db).size() + ReadTriggers(db).size() +
                               ReadViews(db).size() + ReadRoutines(db).size() + ReadColumnDetails(db, QStringLiteral("x")).size() +
                               ReadViewFields(db).size());
        out << QString::number(ReadViewRemark(db, QStringLiteral("v")).has_value());
        try {
            // Writing a remark where no views exist throws, and the message names the view in
            // brackets.
            WriteViewRemark(db, QStringLiteral("v"), QStringLiteral("x"));
            out << QStringLiteral("written");
        } catch (const ZorlinError& e) {
            out << e.text();
        }
        return out;
    });
    QCOMPARE(empty, (QStringList{QStringLiteral("0"), QString(), QStringLiteral("0"), QStringLiteral("0"),
                                 QStringLiteral("注释文件中没有视图 [v]")}));
}

void SchemaObjectsTest::innoDbDictionaryShowsPartitionsAndFullText()
{
    // What a large schema's run learns of every table without the server opening one.
    TestMariaDbExec({QStringLiteral("ALTER TABLE `订单_表` ADD COLUMN note VARCHAR(20), ADD FULLTEXT KEY ft_note (note)"),
                     QStringLiteral("ALTER TABLE `pms_50%_off_\"q\"` PARTITION BY HASH (id) PARTITIONS 2")},
                    kDb);
    // Connects to the server directly, not to a comment file.
    TServerReader dm;
    QVERIFY(dm.ConnectMySQL(TestMariaDbConfig(kDb)));
    const TInnoDbShapes shapes = ReadInnoDbShapes(dm.db(), kDb);
    QVERIFY(shapes.known);
    // Keys have the form InnoDbName(schema)/InnoDbName(table).
    const auto name = [](const QString& table) { return InnoDbName(kDb) + u'/' + InnoDbName(table); };
    // The set is sorted as a list so that the comparison does not depend on the set's order.
    QStringList partitioned(shapes.partitioned.cbegin(), shapes.partitioned.cend());
    partitioned.sort();
    QCOMPARE(partitioned, QStringList({name(QStringLiteral("oms_sales")), name(QStringLiteral("pms_50%_off_\"q\""))}));
    // Only the two tables with FULLTEXT indexes appear, each under its own key.
    QCOMPARE(shapes.specialIndexes.size(), 2);
    QCOMPARE(shapes.specialIndexes.value(name(QStringLiteral("pms_product"))), QSet<QString>{QStringLiteral("FULLTEXT ft_body")});
    QCOMPARE(shapes.specialIndexes.value(name(QStringLiteral("订单_表"))), QSet<QString>{QStringLiteral("FULLTEXT ft_note")});
}

QTEST_GUILESS_MAIN(SchemaObjectsTest)
#include "tst_schemaobjects.moc"
