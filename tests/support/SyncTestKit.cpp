/*
 * Creates schemas on the test MariaDB and produces the CREATE statements the synchronisation tests
 * load into them. MakeSyncSchema drops and recreates the database before running the given DDL
 * against it, so each call starts from an empty schema. NumberedTables generates uniform tables
 * whose size the caller chooses. ProbeSchemaDdl returns one fixed schema of unusual objects, and
 * ProbeLongTableName gives tests the long table name used in it.
 */
#include "support/SyncTestKit.h"

#include "support/MariaDbServer.h"

void MakeSyncSchema(const QString& db, const QStringList& ddl)
{
    // Dropping first keeps tables from an earlier run out of this schema. The second call then
    // runs the caller's DDL against `db`.
    TestMariaDbExec({QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db),
                     QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(db)});
    TestMariaDbExec(ddl, db);
}

QStringList NumberedTables(int tables, int columns, const QString& columnType)
{
    QStringList ddl;
    for (int t = 1; t <= tables; ++t) {
        QStringList cols;
        // The first arg fills both %1 and the second fills %2: with c = 3 and INT, the column
        // reads c3 INT COMMENT '第3列'.
        for (int c = 1; c <= columns; ++c)
            cols << QStringLiteral("c%1 %2 COMMENT '第%1列'").arg(c).arg(columnType);
        // NumberedTables(2, 3) gives t1 and t2, each with c1..c3 joined by commas and no key.
        ddl << QStringLiteral("CREATE TABLE t%1 (%2) COMMENT '表%1'").arg(t).arg(cols.join(u','));
    }
    return ddl;
}

// The name is exactly 64 characters, the most MariaDB allows for a table name.
QString ProbeLongTableName() { return QStringLiteral("report_monthly_settlement_summary_by_merchant_and_channel_2024_x"); }

// The list order matters: pms_stock's foreign key, the triggers, the views and the routines refer
// to tables created earlier in the list.
QStringList ProbeSchemaDdl()
{
    // In the long-name table the four args fill the name (%1), a column of 64 'c's used both as
    // the column and in ix_long (%2), a 1,024-character column comment (%3) and a 2,048-character
    // table comment (%4).
    return {
        QStringLiteral("CREATE TABLE pms_product ("
                       " id INT NOT NULL AUTO_INCREMENT COMMENT '编号',"
                       " code VARCHAR(20) NOT NULL DEFAULT '' COMMENT '编码',"
                       " name VARCHAR(100) CHARACTER SET latin1 COLLATE latin1_bin NULL,"
                       " price DECIMAL(10,2) NOT NULL DEFAULT 0,"
                       " qty INT NOT NULL DEFAULT 0,"
                       " total DECIMAL(12,2) AS (price * qty) STORED,"
                       " label VARCHAR(120) AS (concat(code, '-', name)) VIRTUAL,"
                       " secret VARCHAR(10) INVISIBLE DEFAULT 'x',"
                       " attrs JSON,"
                       " body TEXT,"
                       " updated TIMESTAMP NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(),"
                       " PRIMARY KEY (id), UNIQUE KEY uk_code (code), KEY ix_name_price (name(10), price DESC),"
                       " FULLTEXT KEY ft_body (body), CONSTRAINT chk_price CHECK (price >= 0)"
                       ") ENGINE=InnoDB COMMENT '商品'"),
        QStringLiteral("CREATE TABLE pms_stock (id INT PRIMARY KEY, product_id INT NOT NULL, KEY ix_product (product_id),"
                       " CONSTRAINT fk_stock_product FOREIGN KEY (product_id) REFERENCES pms_product (id)) COMMENT '库存'"),
        QStringLiteral("CREATE TABLE `pms_50%_off_\"q\"` (id INT PRIMARY KEY, `we'ird_col` INT CHECK (`we'ird_col` > 0))"
                       " COMMENT '100% \"odd\" _name_'"),
        QStringLiteral("CREATE TABLE `订单_表` (id INT PRIMARY KEY, amount INT COMMENT '金额 😀') COMMENT '中文表 😀'"),
        QStringLiteral("CREATE TABLE oms_sales (id INT NOT NULL, d DATE NOT NULL, PRIMARY KEY (id, d))"
                       " PARTITION BY RANGE (year(d)) (PARTITION p2023 VALUES LESS THAN (2024),"
                       " PARTITION p2024 VALUES LESS THAN (2025), PARTITION pmax VALUES LESS THAN MAXVALUE)"),
        QStringLiteral("CREATE TABLE oms_history (id INT PRIMARY KEY, v INT) WITH SYSTEM VERSIONING"),
        QStringLiteral("CREATE TABLE oms_mem (id INT, KEY ix_h (id) USING HASH) ENGINE=MEMORY"),
        QStringLiteral("CREATE TABLE `%1` (id INT PRIMARY KEY, `%2` INT COMMENT '%3', KEY ix_long (`%2`)) COMMENT '%4'")
            .arg(ProbeLongTableName(), QStringLiteral("c").repeated(64), QStringLiteral("列").repeated(1024),
                 QStringLiteral("表").repeated(2048)),
        QStringLiteral("CREATE SEQUENCE seq_order START WITH 100 INCREMENT BY 5"),
        QStringLiteral("CREATE TRIGGER trg_product_bu BEFORE UPDATE ON pms_product FOR EACH ROW"
                       " SET NEW.qty = greatest(NEW.qty, 0)"),
        QStringLiteral("CREATE TRIGGER `trg_订单` AFTER INSERT ON `订单_表` FOR EACH ROW SET @last = NEW.id"),
        QStringLiteral("CREATE VIEW v_product AS SELECT id, code, price * qty AS amount FROM pms_product WHERE price > 0"),
        QStringLiteral("CREATE VIEW `v_订单` AS SELECT id, amount FROM `订单_表` WITH CHECK OPTION"),
        QStringLiteral("CREATE PROCEDURE p_restock(IN p_id INT, OUT p_qty INT) COMMENT '补货'"
                       " BEGIN SELECT qty INTO p_qty FROM pms_product WHERE id = p_id; END"),
        QStringLiteral("CREATE FUNCTION f_price(p_id INT) RETURNS DECIMAL(10,2) DETERMINISTIC READS SQL DATA COMMENT '价格'"
                       " RETURN (SELECT price FROM pms_product WHERE id = p_id)"),
    };
}
