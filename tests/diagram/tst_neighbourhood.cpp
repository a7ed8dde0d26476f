// One table's neighbourhood read from part of the file draws exactly what the whole file draws:
// every table of small files full of what can go wrong (prefixes, role words, camel case, keys
// named alike, trees, names beyond ASCII, a duplicated column, blank key marks, a table only
// FieldInfo knows, a cut table name, a rejected link, a key into another schema), at every depth,
// with and without the inferred links.
#include "relations/DiagramDot.h"
#include "relations/Neighbourhood.h"
#include "relations/Relations.h"
#include "store/CommentFileDb.h"
#include "store/FieldQuery.h"
#include "support/RelationsFixture.h"
#include "support/TestSupport.h"
#include "text/ZorlinError.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Builds the comment file with direct inserts instead of a sync, so it can hold what a server
// would not: categories.category_id twice with two types, key marks that are a blank or a tab
// before √, a ghost table known only to FieldInfo, and a table stored under a cut name.
QString trapsFile(const QString& dir)
{
    const QString file = MakeCommentFile(dir, QStringLiteral("traps.zlnx"));
    // The name is 7 + 50 + 8 = 65 characters long. FieldInfo rows use cutName while TableInfo
    // keeps the full name. If the name were not cut, the case would not be tested, so the run
    // stops.
    const QString longName = QStringLiteral("report_") + QString(50, u'x') + QStringLiteral("_archive");
    const QString cutName = FieldInfoOldTableName(longName);
    if (cutName == longName)
        qFatal("the long name is not cut");
    QStringList tables{"pms_product", "pms_sku_stock", "pms_category", "oms_order", "oms_order_item", "sys_user", "sys_dept",
                       "sys_menu", "categories", "employees", "country", "city", "staff", "用户", "订单", "shop_boxes", longName};
    // Each table becomes ('name', ''), and the rows are joined by commas, so every table remark is
    // empty.
    QString tableRows;
    for (const QString& t : tables)
        tableRows += QStringLiteral("%1('%2', '')").arg(tableRows.isEmpty() ? "" : ", ", t);
    // table, order, name, type, key mark
    const QList<QStringList> columns{
        {"pms_product", "1", "id", "bigint", "√"},          {"pms_product", "2", "category_id", "bigint", ""},
        {"pms_product", "3", "sku_stock_id", "bigint", ""}, {"pms_sku_stock", "1", "id", "bigint", "√"},
        {"pms_sku_stock", "2", "product_id", "bigint", ""}, {"pms_category", "1", "id", "bigint", "√"},
        {"pms_category", "2", "parent_id", "bigint", ""},   {"oms_order", "1", "id", "bigint", "√"},
        {"oms_order", "2", "member_user_id", "bigint", ""}, {"oms_order", "3", "boxId", "bigint", ""},
        {"oms_order_item", "1", "id", "bigint", "√"},       {"oms_order_item", "2", "order_id", "bigint", ""},
        {"oms_order_item", "3", "productId", "bigint", ""}, {"oms_order_item", "4", "OrderItemID", "bigint", ""},
        {"sys_user", "1", "user_id", "bigint", "√"},        {"sys_user", "2", "dept_id", "bigint", ""},
        {"sys_user", "3", "leader_user_id", "bigint", ""},  {"sys_dept", "1", "dept_id", "bigint", "√"},
        {"sys_menu", "1", "menu_id", "int", "√"},           {"sys_menu", "2", "parent_id", "int", ""},
        {"sys_menu", "3", "menu_parent", "int", ""},        {"categories", "1", "id", "int", "√"},
        {"categories", "2", "category_id", "varchar(20)", ""}, {"categories", "3", "category_id", "int", ""},
        {"employees", "1", "employeeNumber", "int", "√"},   {"employees", "2", "officeCode", "int", " "},
        {"employees", "3", "reportsTo", "int", ""},         {"country", "1", "Code", "char(3)", "\t√"},
        {"city", "1", "ID", "int", "√"},                    {"city", "2", "CountryCode", "char(3)", ""},
        {"city", "3", "salesRepEmployeeNumber", "int", ""}, {"staff", "1", "staff_id", "int", "√"},
        {"staff", "2", "manager_staff_id", "int", ""},      {"staff", "3", "employeenumber", "int", ""},
        {"用户", "1", "编号", "int", "√"},                  {"订单", "1", "编号", "int", "√"},
        {"订单", "2", "用户_id", "int", ""},                {"订单", "3", "ÜBER_ID", "int", ""},
        {"shop_boxes", "1", "id", "int", "√"},              {"shop_boxes", "2", "box_parent", "int", ""},
        {cutName, "1", "id", "int", "√"},                   {cutName, "2", "sys_user_id", "bigint", ""},
        {"ghost", "1", "ghost_id", "int", "√"},             {"ghost", "2", "dept_id", "bigint", ""},
        {"ghost", "3", "order_item_id", "bigint", ""},
    };
    // The order number is inserted without quotes, so it stays a number. The key mark goes in as
    // given, whitespace included.
    QString fieldRows;
    for (const QStringList& c : columns)
        fieldRows += QStringLiteral("%1('%2', %3, '%4', '%5', '%6')").arg(fieldRows.isEmpty() ? "" : ", ", c[0], c[1], c[2], c[3], c[4]);
    // RelationInfo is created with the shared statement. One declared key points into schema pay,
    // outside the file, and one rejected link names pms_product.sku_stock_id to pms_sku_stock.id.
    ExecSql(file, {QStringLiteral("insert into TableInfo (TableName, TableComment) values ") + tableRows,
                   QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, IsPK) values ") + fieldRows,
                   QString::fromUtf8(kRelationInfoCreateSql),
                   QStringLiteral("insert into RelationInfo (Kind, TableName, ConstraintName, KeyOrder, FieldName, RefSchema, "
                                  "RefTableName, RefFieldName, UpdateRule, DeleteRule) values "
                                  "('declared', 'oms_order', 'fk_pay', 1, 'id', 'pay', 'payment', 'order_id', '', ''), "
                                  "('rejected', 'pms_product', 'sku_stock_id', 1, 'sku_stock_id', '', 'pms_sku_stock', 'id', '', '')")});
    return file;
}

// The part and the whole go through the same spec and DOT rendering, so the comparison is of the
// drawn text and covers every node and edge that is drawn.
QString dotOf(const TSchemaModel& schema, const QList<TRelation>& relations, const QString& focus, int depth)
{
    return DiagramDot(BuildDiagramSpec(schema, relations, focus, depth));
}
} // namespace

class TestNeighbourhood : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void sameAsWholeFile_data();
    void sameAsWholeFile();

private:
    QTemporaryDir m_dir;
};

// The three files are: the traps above, the shop from MakeRelationsShop, and a tangle of declared
// keys from MakeTangledSchema.
void TestNeighbourhood::sameAsWholeFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addRow("prefixes, roles and traps") << trapsFile(m_dir.path());
    QTest::addRow("shop with declared and user links") << MakeRelationsShop(m_dir.path(), QStringLiteral("shop.zlnx"));
    QTest::addRow("declared tangle") << MakeTangledSchema(m_dir.path(), QStringLiteral("tangle.zlnx"), 60, 6, 90);
}

void TestNeighbourhood::sameAsWholeFile()
{
    QFETCH(QString, file);
    // The inner braces end the QSqlDatabase handle before removeDatabase, which Qt expects before
    // a connection is removed.
    const QString conn = NewConnectionName("neighbourhood");
    QVERIFY(OpenCommentFileConnection(conn, file));
    {
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        const TSchemaModel whole = ReadSchemaModel(db);
        QVERIFY(whole.Tables.size() >= 4);
        qsizetype linked = 0;
        // Inferred links are compared first, then declared and user links alone. Each pass reads
        // the whole file's relations once.
        for (const bool withInferred : {true, false}) {
            const QList<TRelation> relations = ReadRelations(db, whole, withInferred);
            for (const TSchemaTable& table : whole.Tables)
                for (int depth = 0; depth <= 3; ++depth) {
                    const TRelationsView part = ReadNeighbourhood(db, table.Name, depth, withInferred);
                    const QString expected = dotOf(whole, relations, table.Name, depth);
                    QCOMPARE(dotOf(part.Schema, part.Relations, table.Name, depth), expected);
                    // Counts depth-1 drawings with at least one edge over both passes, so it can
                    // reach twice the number of tables.
                    linked += depth == 1 && expected.contains(QLatin1String("->"));
                }
        }
        // The files link most of their tables, so the rings above are not empty ones.
        QVERIFY(linked >= whole.Tables.size());
        // A table name the file does not have must throw ZorlinError rather than draw an empty
        // diagram.
        QVERIFY_THROWS_EXCEPTION(ZorlinError, BuildDiagramSpec(ReadNeighbourhood(db, QStringLiteral("nothing"), 1).Schema, {},
                                                               QStringLiteral("nothing"), 1));
    }
    // Runs after the scope, once no handle to the connection remains.
    QSqlDatabase::removeDatabase(conn);
}

QTEST_GUILESS_MAIN(TestNeighbourhood)
#include "tst_neighbourhood.moc"
