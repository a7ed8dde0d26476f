/*
 * Builds a small four-table shop in a new comment file for the lint checks, either in a broken
 * form whose rows each trip one rule or in a clean form without those findings. The chosen rows
 * are gathered as SQL text. When `stored` is set, the schema-object tables and their rows for
 * indexes, character sets, table kinds and the server version follow. Everything is run on the
 * file in one ExecSql call, and the file's path is returned.
 */
#include "LintFixture.h"

#include "store/SchemaObjects.h"
#include "support/TestSupport.h"

QString MakeLintFixture(const QString& dir, const QString& name, bool clean, bool stored)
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
    // The clean shop differs from the broken one row by row. orders keeps three columns, and its
    // customer_id is an int like customers.id. total is a decimal. order_notes gains an int id
    // key, and its column is spelled note_time. customers.name and logs get real remarks. logs
    // trades message for a customer_id, which ties it to customers.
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
    // This conditional yields an array only because fixed and broken have the same type, two const
    // char* each. If one gained an element, both would decay to pointers and this range-for would
    // no longer compile.
    for (const char* s : clean ? fixed : broken)
        statements << QString::fromUtf8(s);
    if (stored) {
        // The same shop as a synchronisation stores it: every table utf8mb4, keys and the
        // relations' columns indexed, and a sequence without remark or columns that no rule judges.
        // Broken: orders.customer_id is indexed but order_notes.order_id is not
        // (relation-without-index), customers.name is a unique nullable column (nullable-unique)
        // in latin1 (charset-mismatch).
        for (const QString& table : SchemaObjectTableNames())
            statements << SchemaObjectCreateSql(table);
        statements << QStringLiteral("insert into ServerInfo (Version) values ('10.11.6-MariaDB')")
                   << QStringLiteral("insert into TableInfo (TableName, TableComment) values ('order_seq', '')")
                   << QStringLiteral("insert into TableDetail (TableName, Kind, Engine, Charset, Collation) values"
                                     " ('customers', 'table', 'InnoDB', 'utf8mb4', 'utf8mb4_general_ci'),"
                                     " ('orders', 'table', 'InnoDB', 'utf8mb4', 'utf8mb4_general_ci'),"
                                     " ('order_notes', 'table', 'InnoDB', 'utf8mb4', 'utf8mb4_general_ci'),"
                                     " ('logs', 'table', 'InnoDB', 'utf8mb4', 'utf8mb4_general_ci'),"
                                     " ('order_seq', 'sequence', 'InnoDB', 'latin1', 'latin1_swedish_ci')");
        // Each IndexInfo row is one column of one index. IndexOrder numbers the indexes of a
        // table, with PRIMARY at 0. ColumnOrder is the column's place inside its index.
        const QString index = QStringLiteral(
            "insert into IndexInfo (TableName, IndexName, IndexOrder, IsUnique, IndexKind, ColumnOrder, FieldName) values ");
        if (clean) {
            // Clean: every relation column leads an index, namely orders.customer_id,
            // order_notes.order_id and logs.customer_id. The last is position 0 of the two-column
            // idx_customer_time, with id at position 1.
            statements << index + QStringLiteral("('customers', 'PRIMARY', 0, 1, 'BTREE', 0, 'id'),"
                                                 " ('orders', 'PRIMARY', 0, 1, 'BTREE', 0, 'id'),"
                                                 " ('orders', 'idx_customer', 1, 0, 'BTREE', 0, 'customer_id'),"
                                                 " ('order_notes', 'PRIMARY', 0, 1, 'BTREE', 0, 'id'),"
                                                 " ('order_notes', 'idx_order', 1, 0, 'BTREE', 0, 'order_id'),"
                                                 " ('logs', 'PRIMARY', 0, 1, 'BTREE', 0, 'id'),"
                                                 " ('logs', 'idx_customer_time', 1, 0, 'BTREE', 0, 'customer_id'),"
                                                 " ('logs', 'idx_customer_time', 1, 0, 'BTREE', 1, 'id')");
        } else {
            // Broken: order_notes has no IndexInfo row at all, matching its missing key. uk_name
            // has IsUnique 1 on customers.name, whose broken FieldInfo row has WriteNull 'null'.
            // The ColumnDetail row exists only in this variant.
            statements << index + QStringLiteral("('customers', 'PRIMARY', 0, 1, 'BTREE', 0, 'id'),"
                                                 " ('customers', 'uk_name', 1, 1, 'BTREE', 0, 'name'),"
                                                 " ('orders', 'PRIMARY', 0, 1, 'BTREE', 0, 'id'),"
                                                 " ('orders', 'idx_customer', 1, 0, 'BTREE', 0, 'customer_id'),"
                                                 " ('logs', 'PRIMARY', 0, 1, 'BTREE', 0, 'id')")
                       << QStringLiteral("insert into ColumnDetail (TableName, FieldName, Charset, Collation) values"
                                         " ('customers', 'name', 'latin1', 'latin1_swedish_ci')");
        }
    }
    // The rows for the chosen variant come first, then the stored extras. They run in that order.
    ExecSql(file, statements);
    return file;
}
