#include "LintFixture.h"

#include "support/TestSupport.h"

QString MakeLintFixture(const QString& dir, const QString& name, bool clean)
{
    const QString file = MakeCommentFile(dir, name);
    // customers ← orders ← order_notes by their names; logs stands alone (unrelated-table) and
    // has no remark (table-remark). orders has four columns (wide-table at 3), a bigint link to an
    // int key (type-mismatch) and a float(M,D) (deprecated-type); order_notes has no key
    // (no-primary-key) and a camelCase column among snake_case names (naming-style); customers.name
    // is remarked "Name" (remark-is-name) and logs.message not at all (column-remark).
    const char* const broken[] = {
        "insert into TableInfo (TableName, TableComment) values ('customers', '客户'), ('orders', '订单'),"
        " ('order_notes', '订单备注'), ('logs', '')",
        "insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, DATA_TYPE, IsPK, IsIdent, WriteNull,"
        " DefValue, FieldComment) values"
        " ('customers', 1, 'id', 'int(11)', 'int', '√', '√', 'not null', '', '编号'),"
        " ('customers', 2, 'name', 'varchar(50)', 'varchar', '', '', 'null', '', 'Name'),"
        " ('orders', 1, 'id', 'bigint(20)', 'bigint', '√', '√', 'not null', '', '编号'),"
        " ('orders', 2, 'customer_id', 'bigint(20)', 'bigint', '', '', 'not null', '', '客户'),"
        " ('orders', 3, 'total', 'float(10,2)', 'float', '', '', 'null', '', '金额'),"
        " ('orders', 4, 'status', 'tinyint(4)', 'tinyint', '', '', 'not null', '0', '状态'),"
        " ('order_notes', 1, 'order_id', 'bigint(20)', 'bigint', '', '', 'not null', '', '订单'),"
        " ('order_notes', 2, 'note_text', 'varchar(200)', 'varchar', '', '', 'null', '', '内容'),"
        " ('order_notes', 3, 'noteTime', 'datetime', 'datetime', '', '', 'null', '', '时间'),"
        " ('logs', 1, 'id', 'int(11)', 'int', '√', '√', 'not null', '', '编号'),"
        " ('logs', 2, 'message', 'text', 'text', '', '', 'null', '', '')",
    };
    const char* const fixed[] = {
        "insert into TableInfo (TableName, TableComment) values ('customers', '客户'), ('orders', '订单'),"
        " ('order_notes', '订单备注'), ('logs', '日志')",
        "insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, DATA_TYPE, IsPK, IsIdent, WriteNull,"
        " DefValue, FieldComment) values"
        " ('customers', 1, 'id', 'int(11)', 'int', '√', '√', 'not null', '', '编号'),"
        " ('customers', 2, 'name', 'varchar(50)', 'varchar', '', '', 'null', '', '姓名'),"
        " ('orders', 1, 'id', 'bigint(20)', 'bigint', '√', '√', 'not null', '', '编号'),"
        " ('orders', 2, 'customer_id', 'int(11)', 'int', '', '', 'not null', '', '客户'),"
        " ('orders', 3, 'total', 'decimal(10,2)', 'decimal', '', '', 'null', '', '金额'),"
        " ('order_notes', 1, 'id', 'int(11)', 'int', '√', '√', 'not null', '', '编号'),"
        " ('order_notes', 2, 'order_id', 'bigint(20)', 'bigint', '', '', 'not null', '', '订单'),"
        " ('order_notes', 3, 'note_time', 'datetime', 'datetime', '', '', 'null', '', '时间'),"
        " ('logs', 1, 'id', 'int(11)', 'int', '√', '√', 'not null', '', '编号'),"
        " ('logs', 2, 'customer_id', 'int(11)', 'int', '', '', 'null', '', '客户')",
    };
    QStringList statements;
    for (const char* s : clean ? fixed : broken)
        statements << QString::fromUtf8(s);
    ExecSql(file, statements);
    return file;
}
