// Relations without a server: the naming rules, the user's own relations, the DOT text of a small
// file against its golden copy, the SVG Graphviz draws of it read back, and the two CLI verbs.
#include "GraphvizLayout.h"
#include "support/RelationsFixture.h"
#include "relations/DiagramDot.h"
#include "relations/RelationInference.h"
#include "relations/Relations.h"
#include "store/CommentFileDb.h"
#include "text/ZorlinError.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
// "name:pk1,pk2" → a table with those key columns (and a plain column `label`).
TSchemaModel modelOf(const QStringList& tables, const QString& sourceColumn)
{
    // modelOf builds the model with "src" always first, holding key "sid" and the column under
    // test, and then each spec table in the order given; names that reach a relation's target
    // therefore come only from the specs.
    TSchemaModel m;
    // Index maps a table's name to its position in Tables, so the position is read as the current
    // size before the append; swapping the two steps would point every name one past its table.
    const auto add = [&](const TSchemaTable& t) {
        m.Index.insert(t.Name, m.Tables.size());
        m.Tables << t;
    };
    // The third field of a column is its key flag: "sid" is src's key, and the column under test
    // is a plain int, so every table it might point at has a key of the same int type.
    add({QStringLiteral("src"), {}, {{QStringLiteral("sid"), QStringLiteral("int"), true}, {sourceColumn, QStringLiteral("int"), false}}});
    for (const QString& spec : tables) {
        // "user:id,tenant" gives table "user" with keys "id" and "tenant"; "user:" gives no key at
        // all, because SkipEmptyParts drops the empty piece after the colon.
        const QString name = spec.section(u':', 0, 0);
        TSchemaTable t{name, {}, {}};
        for (const QString& k : spec.section(u':', 1).split(u',', Qt::SkipEmptyParts))
            t.Columns.append({k, QStringLiteral("int"), true});
        // The non-key `label` column keeps even a table with no key from being empty, so only its
        // missing key can stop a match.
        t.Columns.append({QStringLiteral("label"), QStringLiteral("varchar(20)"), false});
        add(t);
    }
    return m;
}

// Gives e.g. "orders(customer_id)->customers(id) user"; the target comes from RefTableTitle rather
// than RefTableName.
QString relationText(const TRelation& r)
{
    return QStringLiteral("%1(%2)->%3(%4) %5")
        .arg(r.TableName, r.FieldNames.join(u','), r.RefTableTitle(), r.RefFieldNames.join(u','), RelationKindText(r.Kind));
}

// A connection of the test's own to a fixture file, removed again at the end of the scope.
class FileConnection {
public:
    // Connection names are shared process-wide in Qt, so each test passes its own name; a file
    // that will not open ends the whole run, since every later step needs it.
    FileConnection(const QString& file, const QString& name) : m_name(name)
    {
        if (!OpenCommentFileConnection(name, file))
            qFatal("cannot open %s", qPrintable(file));
    }
    // Callers declare their QSqlDatabase copy after this object, so the copy is destroyed first
    // and no handle is still alive when the connection is removed.
    ~FileConnection() { QSqlDatabase::removeDatabase(m_name); }
    // The false argument returns the connection opened in the constructor without opening it
    // again.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};
} // namespace

// Each test that writes to a file gets a fresh copy from shopFile, so user relations or rejections
// made by one test never show up in another; the *_data slots feed rows to the test of the same
// name.
class TestRelations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void namingRules_data();
    void namingRules();
    void ownPrefixTypesAndTrees();
    void explicitRelationsWin();
    void userRelations();
    void goldenDot();
    void svgReadBack();
    void cliRelations();
    void rejectAndExplain();
    void subjectAreaNames();
    void cliDiagram_data();
    void cliDiagram();
    void cliDiagramCtrlC();
    void boundedLabels();
    void badRowsAndSizes();
    void gridOfUnlinkedTables_data();
    void gridOfUnlinkedTables();

private:
    QString shopFile();
    QTemporaryDir m_dir;
    // Counter behind shopFile's names, so no two tests share a file.
    int m_files = 0;
};

// The counter is raised before use, so the first file is shop1.zlnx, the second shop2.zlnx, and so
// on.
QString TestRelations::shopFile() { return MakeRelationsShop(m_dir.path(), QStringLiteral("shop%1.zlnx").arg(++m_files)); }

// Each row gives the table specs in modelOf's "name:keys" form, the column put into src, and the
// one "table.key" target expected, or an empty string when nothing may be inferred.
void TestRelations::namingRules_data()
{
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");
    QTest::addRow("user_id to user") << QStringList{"user:id"} << "user_id" << "user.id";
    QTest::addRow("user_id to users") << QStringList{"users:uid"} << "user_id" << "users.uid";
    // Both "user" and "users" would fit user_id; the singular name wins.
    QTest::addRow("singular preferred over plural") << QStringList{"users:id", "user:id"} << "user_id" << "user.id";
    QTest::addRow("userId to users") << QStringList{"users:id"} << "userId" << "users.id";
    QTest::addRow("userID to user") << QStringList{"user:id"} << "userID" << "user.id";
    QTest::addRow("letter case ignored") << QStringList{"User:ID"} << "USER_ID" << "User.ID";
    QTest::addRow("category_id to categories") << QStringList{"categories:id"} << "category_id" << "categories.id";
    QTest::addRow("box_id to boxes") << QStringList{"boxes:id"} << "box_id" << "boxes.id";
    QTest::addRow("orderItemId to order_items") << QStringList{"order_items:id"} << "orderItemId" << "order_items.id";
    QTest::addRow("no such table") << QStringList{"user:id"} << "dept_id" << "";
    QTest::addRow("not an id name") << QStringList{"user:id"} << "username" << "";
    // "UUID" ends in ID but is not read as table "UU" plus an id.
    QTest::addRow("upper-case word ending in ID") << QStringList{"UU:id"} << "UUID" << "";
    QTest::addRow("bare _id") << QStringList{"user:id"} << "_id" << "";
    // A target needs a single-column key: user_id cannot point at half of (id, tenant).
    QTest::addRow("composite key") << QStringList{"user:id,tenant"} << "user_id" << "";
    QTest::addRow("no key") << QStringList{"user:"} << "user_id" << "";
    // Prefixes, nearest first, and only a unique guess.
    QTest::addRow("shared prefix") << QStringList{"sys_dept:id", "sys_role:id"} << "dept_id" << "sys_dept.id";
    // dept_id fits both sys_dept and hr_dept, so the guess is not unique and nothing is inferred.
    QTest::addRow("two prefixed candidates") << QStringList{"sys_dept:id", "sys_role:id", "hr_dept:id", "hr_staff:id"} << "dept_id" << "";
    // A table named exactly "dept" beats the prefixed sys_dept, even though sys_dept would
    // otherwise be the one prefixed candidate.
    QTest::addRow("plain name before another prefix") << QStringList{"dept:id", "sys_dept:id", "sys_role:id"} << "dept_id" << "dept.id";
    // Role words in front.
    QTest::addRow("role word") << QStringList{"staff:id"} << "manager_staff_id" << "staff.id";
    // comment_post_ID drops the role word "comment", then "post" finds wp_posts through the wp_
    // prefix and the plural.
    QTest::addRow("role word and prefix") << QStringList{"wp_posts:ID", "wp_users:ID"} << "comment_post_ID" << "wp_posts.ID";
    QTest::addRow("role words, no table") << QStringList{"staff:id"} << "original_language_id" << "";
    // Names that are no X_id: another table's key, a table's name with its key, a key at the end.
    QTest::addRow("name of a key") << QStringList{"employees:emp_no"} << "emp_no" << "employees.emp_no";
    // emp_no is the key of two tables, so neither is chosen.
    QTest::addRow("name of two tables' keys") << QStringList{"employees:emp_no", "staff:emp_no"} << "emp_no" << "";
    QTest::addRow("generic key name") << QStringList{"offices:code"} << "code" << "";
    // A column named like one part of a composite key does not point at that table.
    QTest::addRow("part of a composite key") << QStringList{"titles:emp_no,title"} << "emp_no" << "";
    QTest::addRow("table and key") << QStringList{"country:Code"} << "CountryCode" << "country.Code";
    QTest::addRow("plural table and key") << QStringList{"countries:code"} << "country_code" << "countries.code";
    // "countryid" joined without a separator finds no target, while "country_code" and
    // "CountryCode" do.
    QTest::addRow("table and key id") << QStringList{"country:id"} << "countryid" << "";
    QTest::addRow("key at the end") << QStringList{"employees:employeeNumber"} << "salesRepEmployeeNumber" << "employees.employeeNumber";
    QTest::addRow("key at the end, snake case") << QStringList{"staff:staff_no"} << "manager_staff_no" << "staff.staff_no";
    // The key-at-the-end rule does not take the short key "u_no".
    QTest::addRow("short key at the end") << QStringList{"users:u_no"} << "owner_u_no" << "";
    QTest::addRow("key inside a word") << QStringList{"orders:ordernumber"} << "reordernumber" << "";
    QTest::addRow("generic word at the end") << QStringList{"parts:number"} << "serial_number" << "";
}

// Relations are inferred with no declared or user ones given; every result must be an Inferred
// relation starting from src's column, and only their targets are compared.
void TestRelations::namingRules()
{
    QFETCH(QStringList, tables);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    const QList<TRelation> found = InferRelations(modelOf(tables, column), {});
    QStringList got;
    for (const TRelation& r : found) {
        QCOMPARE(r.Kind, TRelationKind::Inferred);
        QCOMPARE(r.TableName, QStringLiteral("src"));
        QCOMPARE(r.FieldNames, QStringList{column});
        got << r.RefTableName + u'.' + r.RefFieldNames.join(u',');
    }
    // An empty expected value means no relation at all, so any extra guess fails the row too.
    QCOMPARE(got, expected.isEmpty() ? QStringList() : QStringList{expected});
}

void TestRelations::ownPrefixTypesAndTrees()
{
    // The source table's own prefix comes first; a key of another type family is no target; a
    // parent column points at its own table.
    TSchemaModel m;
    const auto add = [&](const QString& name, const QList<TSchemaColumn>& columns) {
        m.Index.insert(name, m.Tables.size());
        m.Tables.append({name, {}, columns});
    };
    // config_id could reach both config and infra_file_config; client_id is varchar against
    // client's bigint(20) key, and emp_no is varchar(10) against employees' int key.
    add(QStringLiteral("infra_file"),
        {{"id", "bigint", true}, {"config_id", "bigint", false}, {"client_id", "varchar(32)", false}, {"emp_no", "varchar(10)", false}});
    add(QStringLiteral("employees"), {{"emp_no", "int", true}});
    add(QStringLiteral("infra_file_config"), {{"id", "bigint", true}});
    add(QStringLiteral("config"), {{"id", "bigint", true}});
    add(QStringLiteral("client"), {{"id", "bigint(20)", true}});
    // parent_id has no "parent" table, and is expected to point at its own table's key menu_id.
    add(QStringLiteral("sys_menu"), {{"menu_id", "int", true}, {"parent_id", "int", false}});
    QStringList got;
    for (const TRelation& r : InferRelations(m, {}))
        got << QStringLiteral("%1.%2->%3.%4 %5").arg(r.TableName, r.FieldNames.join(u','), r.RefTableName, r.RefFieldNames.join(u','), r.Rule);
    // Exactly two links: config_id goes to infra_file_config by the shared "infra_file" prefix
    // rather than to plain config, and neither client_id nor emp_no gets one because their types
    // differ from the keys.
    QCOMPARE(got, QStringList({"infra_file.config_id->infra_file_config.id prefix", "sys_menu.parent_id->sys_menu.menu_id tree"}));
}

void TestRelations::explicitRelationsWin()
{
    // A table's own key is never linked to itself, and a column that a declared or user relation
    // starts from is not inferred a second time, even towards another table.
    TSchemaModel m = modelOf({QStringLiteral("user:user_id"), QStringLiteral("account:id")}, QStringLiteral("user_id"));
    // One relation: src.user_id to user.user_id.
    QCOMPARE(InferRelations(m, {}).size(), 1);
    TRelation user;
    user.Kind = TRelationKind::User;
    user.TableName = QStringLiteral("src");
    user.FieldNames = {QStringLiteral("user_id")};
    user.RefTableName = QStringLiteral("account");
    user.RefFieldNames = {QStringLiteral("id")};
    // Once a user relation starts from src.user_id, nothing is inferred for that column, even
    // though its target is account rather than user.
    QVERIFY(InferRelations(m, {user}).isEmpty());
}

void TestRelations::userRelations()
{
    const QString file = shopFile();
    // "user" is only this test's connection name.
    const FileConnection conn(file, QStringLiteral("user"));
    QSqlDatabase db = conn.db();
    const auto add = [&](const char* t, const char* c, const char* rt, const char* rc) {
        AddUserRelation(db, QString::fromUtf8(t), QString::fromUtf8(c), QString::fromUtf8(rt), QString::fromUtf8(rc));
    };
    // Each add is refused with a ZorlinError: unknown table, unknown column, unknown target
    // column, and a link the fixture file already holds.
    QVERIFY_THROWS_EXCEPTION(ZorlinError, add("nosuch", "id", "orders", "id"));
    QVERIFY_THROWS_EXCEPTION(ZorlinError, add("orders", "nosuch", "customers", "id"));
    QVERIFY_THROWS_EXCEPTION(ZorlinError, add("orders", "customer_id", "customers", "nosuch"));
    QVERIFY_THROWS_EXCEPTION(ZorlinError, add("order_lines", "product_code", "products", "code"));  // already there
    // The user's link replaces the inferred one of the same column.
    add("orders", "customer_id", "customers", "id");
    QStringList texts;
    // ReadRelations returns declared, user and inferred links together; the list is in table then
    // column order.
    for (const TRelation& r : ReadRelations(db, ReadSchemaModel(db)))
        texts << relationText(r);
    QCOMPARE(texts, QStringList({"order_lines(order_id)->orders(id) declared", "order_lines(product_code)->products(code) user",
                                 "orders(customer_id)->customers(id) user"}));
    // Only the user's own can go.
    QVERIFY_THROWS_EXCEPTION(ZorlinError, RemoveUserRelation(db, "order_lines", "order_id", "orders", "id"));
    RemoveUserRelation(db, QStringLiteral("orders"), QStringLiteral("customer_id"), QStringLiteral("customers"), QStringLiteral("id"));
    // Removing the same link twice fails, as nothing of the user's is left for it.
    QVERIFY_THROWS_EXCEPTION(ZorlinError, RemoveUserRelation(db, "orders", "customer_id", "customers", "id"));
    texts.clear();
    for (const TRelation& r : ReadRelations(db, ReadSchemaModel(db)))
        texts << relationText(r);
    // With the user link gone, the inferred one comes back, last in the list.
    QCOMPARE(texts.last(), QStringLiteral("orders(customer_id)->customers(id) inferred"));
}

void TestRelations::goldenDot()
{
    const QString file = shopFile();
    const FileConnection conn(file, QStringLiteral("golden"));
    QSqlDatabase db = conn.db();
    const TSchemaModel schema = ReadSchemaModel(db);
    // The diagram is centred on "orders" and reaches one step out.
    const QString dot = DiagramDot(BuildDiagramSpec(schema, ReadRelations(db, schema), QStringLiteral("orders"), 1));
    QFile golden(QStringLiteral(ZORLIN_RELATIONS_GOLDEN_DIR "/shop-orders.dot"));
    // With ZORLIN_UPDATE_GOLDEN set, the current output is first written over the golden file, so
    // the check below passes and the new text can be compared in the diff.
    if (qEnvironmentVariableIsSet("ZORLIN_UPDATE_GOLDEN")) {
        QVERIFY(golden.open(QIODevice::WriteOnly));
        golden.write(dot.toUtf8());
        golden.close();
    }
    QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(golden.fileName()));
    // The comparison is on exact text, so any change in node order, escaping or layout attributes
    // fails here.
    QCOMPARE(dot, QString::fromUtf8(golden.readAll()));
}

void TestRelations::svgReadBack()
{
    const QString file = shopFile();
    const FileConnection conn(file, QStringLiteral("svg"));
    QSqlDatabase db = conn.db();
    const TSchemaModel schema = ReadSchemaModel(db);
    // With no table and depth 0 the whole file is drawn, which the four boxes below bear out.
    const TDiagramSpec spec = BuildDiagramSpec(schema, ReadRelations(db, schema), {}, 0);
    // Graphviz turns the DOT text into SVG, and ParseDiagramSvg reads the boxes and edges back
    // from it.
    const TDiagramSvg svg = ParseDiagramSvg(RenderDiagram(DiagramDot(spec), TDiagramFormat::Svg));
    QStringList boxes;
    for (const TSvgBox& b : svg.Boxes)
        boxes << b.Title;
    // Sorted, so the test does not rely on the order Graphviz writes its groups in.
    boxes.sort();
    QCOMPARE(boxes, QStringList({"customers", "order_lines", "orders", "products"}));
    QStringList edges;
    for (const TSvgEdge& e : svg.Edges)
        edges << QStringLiteral("%1->%2%3").arg(e.Tail, e.Head, e.Dashed ? QStringLiteral(" dashed") : QString());
    edges.sort();
    // Only the inferred link is dashed; the declared and user links are solid.
    QCOMPARE(edges, QStringList({"order_lines->orders", "order_lines->products", "orders->customers dashed"}));
}

void TestRelations::cliRelations()
{
    const QString file = shopFile();
    // Each output line holds table, column, target table, target column and kind, separated by
    // tabs.
    CliRun r = RunCli({QStringLiteral("relations"), file});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("order_lines\torder_id\torders\tid\tdeclared\n"
                                   "order_lines\tproduct_code\tproducts\tcode\tuser\n"
                                   "orders\tcustomer_id\tcustomers\tid\tinferred\n"));
    // --table keeps the links that touch the table at either end; products shows up here only as a
    // target.
    r = RunCli({QStringLiteral("relations"), file, QStringLiteral("--table"), QStringLiteral("products")});
    QCOMPARE(r.out, QStringLiteral("order_lines\tproduct_code\tproducts\tcode\tuser\n"));
    r = RunCli({QStringLiteral("relations"), file, QStringLiteral("add"), QStringLiteral("orders"), QStringLiteral("customer_id"),
                QStringLiteral("nosuch"), QStringLiteral("id")});
    // A refused change exits with 1 and names the unknown table.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("nosuch")), qPrintable(r.err));
    r = RunCli({QStringLiteral("relations"), file, QStringLiteral("add"), QStringLiteral("orders"), QStringLiteral("customer_id"),
                QStringLiteral("customers"), QStringLiteral("id")});
    QCOMPARE(r.exitCode, 0);
    r = RunCli({QStringLiteral("relations"), file, QStringLiteral("--table"), QStringLiteral("customers")});
    // After the add, customers' only link is the user one; the inferred one is not listed beside
    // it.
    QCOMPARE(r.out, QStringLiteral("orders\tcustomer_id\tcustomers\tid\tuser\n"));
    r = RunCli({QStringLiteral("relations"), file, QStringLiteral("remove"), QStringLiteral("order_lines"), QStringLiteral("order_id"),
                QStringLiteral("orders"), QStringLiteral("id")});
    // The declared link cannot be removed: exit 1.
    QCOMPARE(r.exitCode, 1);
    r = RunCli({QStringLiteral("relations"), file, QStringLiteral("remove"), QStringLiteral("orders"), QStringLiteral("customer_id"),
                QStringLiteral("customers"), QStringLiteral("id")});
    QCOMPARE(r.exitCode, 0);
    r = RunCli({QStringLiteral("relations"), file, QStringLiteral("add"), QStringLiteral("orders")});
    // Too few arguments for add is a usage error, exit 2, not a refused change.
    QCOMPARE(r.exitCode, 2);
}

void TestRelations::rejectAndExplain()
{
    const QString file = shopFile();
    const auto cli = [&](const QStringList& args) { return RunCli(QStringList{QStringLiteral("relations"), file} + args); };
    // --explain appends the rule that made each link; an inferred link from its name shows "name".
    CliRun r = cli({QStringLiteral("--explain")});
    QCOMPARE(r.out, QStringLiteral("order_lines\torder_id\torders\tid\tdeclared\tdeclared\n"
                                   "order_lines\tproduct_code\tproducts\tcode\tuser\tuser\n"
                                   "orders\tcustomer_id\tcustomers\tid\tinferred\tname\n"));
    const QStringList link{QStringLiteral("orders"), QStringLiteral("customer_id"), QStringLiteral("customers"), QStringLiteral("id")};
    QCOMPARE(cli(QStringList{QStringLiteral("reject")} + link).exitCode, 0);
    // After the reject, no inferred link is listed at all.
    QCOMPARE(cli({}).out.count(QStringLiteral("inferred")), 0);
    // --rejected lists only rejected links, each with kind "rejected".
    QCOMPARE(cli({QStringLiteral("--rejected")}).out, QStringLiteral("orders\tcustomer_id\tcustomers\tid\trejected\n"));
    // --rejected, --explain and --table can be combined.
    QCOMPARE(cli({QStringLiteral("--rejected"), QStringLiteral("--explain"), QStringLiteral("--table"), QStringLiteral("customers")}).out,
             QStringLiteral("orders\tcustomer_id\tcustomers\tid\trejected\tname\n"));
    // The diagram leaves the rejected link out.
    const QString dot = m_dir.filePath(QStringLiteral("rejected.dot"));
    QCOMPARE(RunCli({QStringLiteral("diagram"), file, QStringLiteral("--output"), dot}).exitCode, 0);
    QFile f(dot);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The edge from orders to customers, in the form DiagramDot writes it, is absent.
    QVERIFY(!f.readAll().contains("\"orders\":o2:e -> \"customers\""));

    // Only a link inferred now can be rejected, and only a rejected one taken back.
    const QList<std::pair<QStringList, QString>> refused{
        {QStringList{QStringLiteral("reject")} + link, QStringLiteral("已经否决")},
        {{QStringLiteral("reject"), QStringLiteral("order_lines"), QStringLiteral("order_id"), QStringLiteral("orders"), QStringLiteral("id")},
         QStringLiteral("声明的外键")},
        {{QStringLiteral("reject"), QStringLiteral("order_lines"), QStringLiteral("product_code"), QStringLiteral("products"),
          QStringLiteral("code")},
         QStringLiteral("手工添加")},
        {{QStringLiteral("reject"), QStringLiteral("orders"), QStringLiteral("id"), QStringLiteral("customers"), QStringLiteral("id")},
         QStringLiteral("没有推断出")},
        {{QStringLiteral("unreject"), QStringLiteral("orders"), QStringLiteral("id"), QStringLiteral("customers"), QStringLiteral("id")},
         QStringLiteral("没有被否决")},
    };
    // All of them are refused with exit 1.
    for (const auto& [args, words] : refused) {
        r = cli(args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(words), qPrintable(r.err));
    }
    // A reject with too few arguments, or with the listing flag --explain, is a usage error, exit
    // 2.
    QCOMPARE(cli({QStringLiteral("reject"), QStringLiteral("orders")}).exitCode, 2);
    QCOMPARE(cli(QStringList{QStringLiteral("reject")} + link + QStringList{QStringLiteral("--explain")}).exitCode, 2);

    // After unreject the list of rejections is empty, and the inferred link is listed again at the
    // end.
    QCOMPARE(cli(QStringList{QStringLiteral("unreject")} + link).exitCode, 0);
    QCOMPARE(cli({QStringLiteral("--rejected")}).out, QString());
    QVERIFY(cli({}).out.endsWith(QStringLiteral("orders\tcustomer_id\tcustomers\tid\tinferred\n")));
}

void TestRelations::subjectAreaNames()
{
    const QString file = MakePrefixedSchema(m_dir.path(), QStringLiteral("areas.zlnx"));
    const auto areas = [&](const QStringList& args) { return RunCli(QStringList{QStringLiteral("areas"), file} + args); };
    // Each line gives a prefix, its number of tables, and its name, empty here.
    QCOMPARE(areas({}).out, QStringLiteral("pms_\t3\t\nsys_\t3\t\n"));
    // The name goes into the frame's label after the prefix, backslashes and quotes as typed.
    QCOMPARE(areas({QStringLiteral("pms_"), QStringLiteral(" 商品 \"a\\nb\" ")}).exitCode, 0);
    QCOMPARE(areas({}).out, QStringLiteral("pms_\t3\t商品 \"a\\\\nb\"\nsys_\t3\t\n"));
    const QString svgPath = m_dir.filePath(QStringLiteral("areas.svg"));
    QCOMPARE(RunCli({QStringLiteral("diagram"), file, QStringLiteral("--output"), svgPath}).exitCode, 0);
    QFile f(svgPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray svg = f.readAll();
    // In the SVG the frame reads prefix, space, name; the quotes become &quot; as XML needs, and
    // backslash-n stays two characters rather than a line break.
    QVERIFY2(svg.contains(QStringLiteral(">pms_ 商品 &quot;a\\nb&quot;</text>").toUtf8()), svg.constData());
    // An area with no name is labelled with its prefix alone.
    QVERIFY(svg.contains(">sys_</text>"));
    QStringList frames;
    for (const TSvgBox& b : ParseDiagramSvg(svg).Frames)
        frames << DiagramFramePrefix(b.Title);
    frames.sort();
    QCOMPARE(frames, QStringList({"pms_", "sys_"}));

    // An unknown prefix is refused with exit 1, and the error names it.
    CliRun r = areas({QStringLiteral("no_"), QStringLiteral("名字")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("no_")), qPrintable(r.err));
    // A 41-character name is refused.
    QCOMPARE(areas({QStringLiteral("sys_"), QString(41, u'名')}).exitCode, 1);
    // A prefix without a name is a usage error, exit 2.
    QCOMPARE(areas({QStringLiteral("sys_")}).exitCode, 2);
    // An empty name clears the area's name, as the listing after it shows.
    QCOMPARE(areas({QStringLiteral("pms_"), QString()}).exitCode, 0);
    QCOMPARE(areas({}).out, QStringLiteral("pms_\t3\t\nsys_\t3\t\n"));
}

void TestRelations::cliDiagram_data()
{
    // Each row gives the extra options, the output file whose extension sets the format, the first
    // bytes expected, and the sorted box titles.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QStringList>("boxes");
    QTest::addRow("whole file as SVG") << QStringList() << "all.svg" << QByteArray("<?xml")
                                       << QStringList({"customers", "order_lines", "orders", "products"});
    // Without --depth, only products' direct neighbour order_lines is drawn.
    QTest::addRow("a table's neighbours as DOT") << QStringList({"--table", "products"}) << "products.dot" << QByteArray("digraph")
                                                 << QStringList({"order_lines", "products"});
    // Depth 2 reaches orders through order_lines, but not customers, which is three steps away.
    QTest::addRow("depth 2") << QStringList({"--table", "products", "--depth", "2"}) << "deep.svg" << QByteArray("<?xml")
                             << QStringList({"order_lines", "orders", "products"});
    // customers is linked only by an inferred link, so with --no-inferred it stands alone.
    QTest::addRow("without inferred links") << QStringList({"--table", "customers", "--no-inferred"}) << "lone.svg"
                                            << QByteArray("<?xml") << QStringList({"customers"});
    // The upper-case extension still gives PNG; boxes are not checked for PNG.
    QTest::addRow("PNG") << QStringList({"--table", "orders"}) << "orders.PNG" << QByteArray("\x89PNG") << QStringList();
}

void TestRelations::cliDiagram()
{
    QFETCH(QStringList, options);
    QFETCH(QString, output);
    QFETCH(QByteArray, start);
    QFETCH(QStringList, boxes);
    const QString file = shopFile();
    const QString out = m_dir.filePath(output);
    const CliRun r = RunCli(QStringList{QStringLiteral("diagram"), file} + options + QStringList{QStringLiteral("--output"), out});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The first bytes show which format was written.
    QVERIFY(bytes.startsWith(start));
    // Boxes are read back from SVG, searched in DOT text, and not checked in PNG.
    if (output.endsWith(QLatin1String(".svg"))) {
        QStringList titles;
        for (const TSvgBox& b : ParseDiagramSvg(bytes).Boxes)
            titles << b.Title;
        titles.sort();
        QCOMPARE(titles, boxes);
    } else if (output.endsWith(QLatin1String(".dot"))) {
        for (const QString& b : boxes)
            QVERIFY(bytes.contains("\"" + b.toUtf8() + "\" [label=<"));
    }
}

void TestRelations::cliDiagramCtrlC()
{
    // Started as a shell starts a background job, with SIGINT ignored: the verb must still hear it.
    const QString file = MakeTangledSchema(m_dir.path(), QStringLiteral("tangled.zlnx"), 1500, 6, 5000);
    const QString out = m_dir.filePath(QStringLiteral("tangled.svg"));
    {
        // A file is already at the output path, so the test can see that a cancelled run leaves it
        // untouched.
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    }
    QProcess cli;
    // The shell ignores SIGINT and then execs the CLI in its own place, so the CLI starts with
    // SIGINT ignored and has the pid QProcess reports; $0 is the CLI path and $@ the rest.
    cli.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("trap '' INT; exec \"$0\" \"$@\""),
                                          QStringLiteral(ZORLIN_CLI_PATH), QStringLiteral("diagram"), file, QStringLiteral("--columns"),
                                          QStringLiteral("--output"), out});
    QVERIFY(cli.waitForStarted());
    QList<qint64> helpers;
    // For up to 20 s, look for a zorlin-layout child of the CLI, or stop early if the CLI has
    // ended; the found pids are kept for the last check.
    QTRY_VERIFY_WITH_TIMEOUT(!(helpers = ChildProcesses(cli.processId(), QStringLiteral("zorlin-layout"))).isEmpty() ||
                                 cli.state() == QProcess::NotRunning,
                             20000);
    QVERIFY2(cli.state() == QProcess::Running, "the diagram was finished before it could be interrupted");
    // The layout has now been running for a while when the signal comes.
    QTest::qWait(300);  // Graphviz is at work now
    QVERIFY(cli.state() == QProcess::Running);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(cli.processId()), SIGINT);
    // The verb must end within 3 s of the signal.
    QVERIFY(cli.waitForFinished(3000));
    qInfo("ended %lld ms after Ctrl-C", clock.elapsed());
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    // NormalExit with code 130, 128 plus SIGINT's 2: the verb ended itself instead of being killed
    // by the signal.
    QCOMPARE(cli.exitCode(), 130);
    QVERIFY2(QString::fromUtf8(cli.readAllStandardError()).contains(QStringLiteral("cancelled")), "no word about the cancel");
    QFile kept(out);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The cancelled run did not replace or truncate the earlier file.
    QCOMPARE(kept.readAll(), QByteArray("old"));
    // The helper went with the verb; nothing keeps laying out in the background.
    QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(helpers.constFirst())));
}

void TestRelations::boundedLabels()
{
    // A 2 MB table name, a long ENUM and a long remark: the labels stay short, the node gets a
    // stand-in name, and Graphviz still draws the box.
    TSchemaModel m;
    // A 2,000,000-character name, a 5000-character table comment, a 300-character column name and
    // a 4000-character enum type.
    const QString huge = QString(2'000'000, u'x');
    m.Tables.append({huge, QString(5000, u'注'), {{QStringLiteral("id"), QStringLiteral("int"), true},
                                                  {QString(300, u'c'), QStringLiteral("enum(") + QString(4000, u'a') + u')', false}}});
    // The table sits at position 0, and Index must say so for BuildDiagramSpec to find it.
    m.Index.insert(huge, 0);
    const TDiagramSpec spec = BuildDiagramSpec(m, {}, {}, 0);
    const QString dot = DiagramDot(spec);
    // The whole DOT text stays under 3000 characters, though its inputs are over 2 MB.
    QVERIFY2(dot.size() < 3000, qPrintable(QString::number(dot.size())));
    // The shown name is cut to 63 characters plus an ellipsis.
    QVERIFY(dot.contains(QString(63, u'x') + QStringLiteral("…")));
    // The node's id is a numbered one, not the huge name.
    QVERIFY(dot.contains(QStringLiteral("\"zorlin:table:1\"")));
    const TDiagramSvg svg = ParseDiagramSvg(RenderDiagram(dot, TDiagramFormat::Svg));
    // Graphviz still draws the one table.
    QCOMPARE(svg.Boxes.size(), 1);
}

void TestRelations::badRowsAndSizes()
{
    // Rows without a table or column name at one end are passed over; the rest is drawn.
    const QString file = shopFile();
    // Four bad rows: no table, no target table, an empty table name, and a declared row with no
    // target column.
    ExecSql(file, {QStringLiteral("insert into RelationInfo (Kind, TableName, FieldName, RefTableName, RefFieldName) values "
                                  "('user', NULL, 'x', 'orders', 'id'), ('user', 'orders', 'customer_id', NULL, 'id'), "
                                  "('user', '', 'x', 'orders', 'id'), ('declared', 'orders', 'customer_id', 'customers', NULL)")});
    const QString out = m_dir.filePath(QStringLiteral("bad.svg"));
    CliRun r = RunCli({QStringLiteral("diagram"), file, QStringLiteral("--output"), out});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The bad rows are skipped without a word on stderr.
    QCOMPARE(r.err, QString());
    r = RunCli({QStringLiteral("relations"), file});
    // Only the fixture's three links are listed.
    QCOMPARE(r.out.count(u'\n'), 3);

    // Far more relations than a layout can take are refused at once, in words, without Graphviz.
    const QString big = MakeTangledSchema(m_dir.path(), QStringLiteral("toomany.zlnx"), 100, 4, 40000);
    r = RunCli({QStringLiteral("diagram"), big, QStringLiteral("--output"), m_dir.filePath(QStringLiteral("toomany.svg"))});
    QCOMPARE(r.exitCode, 1);
    // The refusal gives the relation count; exit 1.
    QVERIFY2(r.err.contains(QStringLiteral("关系图太大")) && r.err.contains(QStringLiteral("40000")), qPrintable(r.err));
    // No output file is left behind.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("toomany.svg"))));
}

void TestRelations::gridOfUnlinkedTables_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addRow("with columns") << false;
    QTest::addRow("overview") << true;
}

void TestRelations::gridOfUnlinkedTables()
{
    // Tables without links form a grid, not one column: the picture is about as wide as tall, and
    // the tables of a prefix sit in a frame labelled with it.
    QFETCH(bool, compact);
    TSchemaModel m;
    // 90 tables: sys_table0 to sys_table19 share a prefix, t20 to t89 have none; each has an id
    // key plus i % 9 more columns, so boxes differ in height.
    for (int i = 0; i < 90; ++i) {
        const QString name = i < 20 ? QStringLiteral("sys_table%1").arg(i) : QStringLiteral("t%1").arg(i);
        TSchemaTable t{name, QStringLiteral("第%1号表").arg(i), {{QStringLiteral("id"), QStringLiteral("int"), true}}};
        for (int c = 0; c < i % 9; ++c)
            t.Columns.append({QStringLiteral("column%1").arg(c), QStringLiteral("varchar(20)"), false});
        m.Index.insert(name, m.Tables.size());
        m.Tables << t;
    }
    // No relations, so no table is linked; Compact is changed on the built spec before DiagramDot
    // reads it.
    TDiagramSpec spec = BuildDiagramSpec(m, {}, {}, 0);
    spec.Compact = compact;
    const QByteArray svg = RenderDiagram(DiagramDot(spec), TDiagramFormat::Svg);
    QCOMPARE(ParseDiagramSvg(svg).Boxes.size(), 90);
    // Reads the width and height in points from the SVG root element.
    static const QRegularExpression size(QStringLiteral("<svg width=\"(\\d+)pt\" height=\"(\\d+)pt\""));
    const QRegularExpressionMatch match = size.match(QString::fromUtf8(svg));
    QVERIFY(match.hasMatch());
    const double w = match.captured(1).toDouble(), h = match.captured(2).toDouble();
    qInfo("%.0f x %.0f pt", w, h);
    // Neither side may exceed three times the other: 900 x 300 passes, 901 x 300 fails.
    QVERIFY2(std::max(w, h) <= 3 * std::min(w, h), qPrintable(QStringLiteral("%1 x %2").arg(w).arg(h)));
    // Graphviz marks a frame as class "cluster"; the sys_ tables get one labelled with their
    // prefix.
    QVERIFY(svg.contains("class=\"cluster\""));
    QVERIFY(svg.contains(">sys_</text>"));
}

QTEST_GUILESS_MAIN(TestRelations)
#include "tst_relations.moc"
