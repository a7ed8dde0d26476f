/*
 * Builds three comment files for the relation tests with MakeCommentFile and ExecSql. One is a
 * shop whose relations are also added through the Relations functions on a named connection.
 * Another is a generated schema whose size is set by the arguments. The third is a set of prefixed
 * tables whose links are only implied by column names.
 */
#include "RelationsFixture.h"

#include "relations/Relations.h"
#include "store/CommentFileDb.h"
#include "support/TestSupport.h"

#include <QSqlDatabase>

QString MakeRelationsShop(const QString& dir, const QString& name)
{
    const QString file = MakeCommentFile(dir, name);
    // The orders remark contains '&' and angle brackets, and order_lines has an empty remark.
    // order_lines has a two-column key (order_id, line), and products is keyed by a varchar code.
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
    // The fixed connection name is removed again before returning, so a later call can reuse it.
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

// Table i, counting from 1, is named with four digits, such as t0001. The cross join of t and c
// gives each table `columns` fields. Field 1 is the key id and the rest are col02, col03 and so
// on, so the count includes id.
QString MakeTangledSchema(const QString& dir, const QString& name, int tables, int columns, int relations)
{
    const QString file = MakeCommentFile(dir, name);
    // RelationInfo is created first because the last statement inserts into it. In that statement,
    // .arg fills %1 with relations, %2 with tables and %3 with columns. For relations ≥ 1 the key
    // i runs from 0 to relations − 1. With tables 3 and columns 4, i = 1 gives source t0002,
    // column col03 (1 % 3 + 2) and target t0001 ((7919 + 13) % 3 = 0). The column formula needs
    // columns ≥ 2.
    ExecSql(file, {
        QString::fromUtf8(kRelationInfoCreateSql),
        QStringLiteral("with recursive t(i) as (select 1 union all select i + 1 from t where i < %1) "
                       "insert into TableInfo (TableName, TableComment) select printf('t%04d', i), '第' || i || '号表' from t")
            .arg(tables),
        QStringLiteral("with recursive t(i) as (select 1 union all select i + 1 from t where i < %1), "
                       "c(j) as (select 1 union all select j + 1 from c where j < %2) "
                       "insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, IsPK) "
                       "select printf('t%04d', i), j, case j when 1 then 'id' else printf('col%02d', j) end, 'int(11)', "
                       "case j when 1 then '√' else '' end from t, c")
            .arg(tables)
            .arg(columns),
        QStringLiteral("with recursive k(i) as (select 0 union all select i + 1 from k where i < %1 - 1) "
                       "insert into RelationInfo (Kind, TableName, ConstraintName, KeyOrder, FieldName, RefSchema, RefTableName, "
                       "RefFieldName, UpdateRule, DeleteRule) "
                       "select 'declared', printf('t%04d', i % %2 + 1), 'fk' || i, 1, printf('col%02d', i % (%3 - 1) + 2), '', "
                       "printf('t%04d', (i * 7919 + 13) % %2 + 1), 'id', '', '' from k")
            .arg(relations)
            .arg(tables)
            .arg(columns),
    });
    return file;
}

// sys_user.dept_id and sys_dept.parent_id share names with sys_dept's key dept_id.
// pms_product.brand_id and pms_sku.product_id refer by name to tables keyed by a plain id. notes
// has neither prefix.
QString MakePrefixedSchema(const QString& dir, const QString& name)
{
    const QString file = MakeCommentFile(dir, name);
    ExecSql(file, {
        QStringLiteral("insert into TableInfo (TableName, TableComment) values ('sys_user', '用户'), ('sys_dept', '部门'),"
                       " ('sys_role', '角色'), ('pms_product', '商品'), ('pms_brand', '品牌'), ('pms_sku', '库存单位'),"
                       " ('notes', '备忘')"),
        QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, IsPK) values"
                       " ('sys_user', 1, 'user_id', 'bigint', '√'), ('sys_user', 2, 'dept_id', 'bigint', ''),"
                       " ('sys_dept', 1, 'dept_id', 'bigint', '√'), ('sys_dept', 2, 'parent_id', 'bigint', ''),"
                       " ('sys_role', 1, 'role_id', 'bigint', '√'),"
                       " ('pms_product', 1, 'id', 'bigint', '√'), ('pms_product', 2, 'brand_id', 'bigint', ''),"
                       " ('pms_brand', 1, 'id', 'bigint', '√'),"
                       " ('pms_sku', 1, 'id', 'bigint', '√'), ('pms_sku', 2, 'product_id', 'bigint', ''),"
                       " ('notes', 1, 'id', 'int', '√'), ('notes', 2, 'body', 'text', '')"),
    });
    return file;
}
