#include "RelationsFixture.h"

#include "relations/Relations.h"
#include "store/CommentFileDb.h"
#include "support/TestSupport.h"

#include <QSqlDatabase>

QString MakeRelationsShop(const QString& dir, const QString& name)
{
    const QString file = MakeCommentFile(dir, name);
    ExecSql(file, {
        QStringLiteral("insert into TableInfo (TableName, TableComment) values ('customers', '客户'), ('orders', '订单 & <备注>'),"
                       " ('order_lines', ''), ('products', '商品')"),
        QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, IsPK) values"
                       " ('customers', 1, 'id', 'int(11)', '√'), ('customers', 2, 'name', 'varchar(50)', ''),"
                       " ('orders', 1, 'id', 'int(11)', '√'), ('orders', 2, 'customer_id', 'int(11)', ''),"
                       " ('order_lines', 1, 'order_id', 'int(11)', '√'), ('order_lines', 2, 'line', 'int(11)', '√'),"
                       " ('order_lines', 3, 'product_code', 'varchar(20)', ''),"
                       " ('products', 1, 'code', 'varchar(20)', '√')"),
    });
    const QString conn = QStringLiteral("relations-fixture");
    {
        if (!OpenCommentFileConnection(conn, file))
            qFatal("cannot open %s", qPrintable(file));
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        TRelation declared;
        declared.TableName = QStringLiteral("order_lines");
        declared.ConstraintName = QStringLiteral("fk_lines_order");
        declared.FieldNames = {QStringLiteral("order_id")};
        declared.RefTableName = QStringLiteral("orders");
        declared.RefFieldNames = {QStringLiteral("id")};
        declared.UpdateRule = QStringLiteral("CASCADE");
        declared.DeleteRule = QStringLiteral("RESTRICT");
        ReplaceDeclaredRelations(db, {declared});
        AddUserRelation(db, QStringLiteral("order_lines"), QStringLiteral("product_code"), QStringLiteral("products"),
                        QStringLiteral("code"));
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return file;
}
