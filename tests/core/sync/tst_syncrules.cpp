// The pure rules of a synchronisation: default values as the file stores them, which servers
// report defaults as expressions, the bar position, the change log's kinds in words, and which
// tables of a large schema the server is asked to open.
#include "sync/ChangeLog.h"
#include "sync/SchemaDetails.h"
#include "sync/SchemaSync.h"

#include <QTest>

// Checks the sync rules that need no server or file, one Qt data-driven case per rule:
// ColumnDefaultText, DefaultsAreExpressions, SyncPosition, ChangeKindText, InnoDbName and
// PlanTableObjects. Each *_data slot declares columns and adds named rows, and QtTest runs the
// matching slot once per row. There QFETCH reads that row's values and one QCOMPARE checks the
// rule's result. Only the last case builds state of its own: 302 tables as the server lists them,
// the file's stored copy of them, index info for both sides and an InnoDB dictionary. All of these
// agree except in the shapes PlanTableObjects must notice.
class SyncRulesTest : public QObject {
    Q_OBJECT
private slots:
    void columnDefault_data();
    void columnDefault();
    void expressionServers_data();
    void expressionServers();
    void position_data();
    void position();
    void changeKindWords_data();
    void changeKindWords();
    void innoDbNames_data();
    void innoDbNames();
    void largeSchemaPlan_data();
    void largeSchemaPlan();
};

void SyncRulesTest::columnDefault_data()
{
    QTest::addColumn<QVariant>("reported");
    QTest::addColumn<bool>("expression");
    QTest::addColumn<QString>("stored");
    // A null QVariant of type QString is a NULL from the server, meaning no default. It is stored
    // as empty text whatever the expression flag says.
    const QVariant sqlNull(QMetaType::fromType<QString>());
    // What MariaDB reports beside what MySQL reports for the same column: both end up the same.
    QTest::addRow("no default, MySQL") << sqlNull << false << "";
    QTest::addRow("no default, MariaDB") << sqlNull << true << "";
    // With expressions, an unquoted NULL is the SQL null and collapses to empty text like no
    // default. The quoted 'NULL' further down is the four-letter string.
    QTest::addRow("DEFAULT NULL, MariaDB") << QVariant("NULL") << true << "";
    QTest::addRow("empty string, MySQL") << QVariant("") << false << "";
    // A quoted literal loses its quotes, so '' gives the same empty text that MySQL reports
    // without quotes.
    QTest::addRow("empty string, MariaDB") << QVariant("''") << true << "";
    QTest::addRow("quote doubled") << QVariant("'it''s'") << true << "it's";
    // After the C++ escapes, the reported text holds a doubled backslash and a backslash-n. The
    // doubled backslash becomes one, and backslash-n becomes a real newline.
    QTest::addRow("backslash and newline") << QVariant("'back\\\\slash\\nnl'") << true << "back\\slash\nnl";
    // fromUtf16 takes an explicit length of 5 because the embedded \0 would end a plain literal
    // there. \Z becomes the character 0x1a.
    QTest::addRow("cr, nul, tab, ctrl-z, backspace") << QVariant("'\\r\\0\\t\\Z\\b'") << true << QString::fromUtf16(u"\r\0\t\x1a\b", 5);
    QTest::addRow("escaped quote") << QVariant("'a\\'b'") << true << "a'b";
    // \% and \_ are not unescaped. The backslash stays, so the stored text is the same four
    // characters that stand inside the quotes.
    QTest::addRow("like escapes keep the backslash") << QVariant("'\\%\\_'") << true << "\\%\\_";
    QTest::addRow("the string NULL") << QVariant("'NULL'") << true << "NULL";
    QTest::addRow("Chinese text") << QVariant("'未知'") << true << "未知";
    // Anything that is not one whole quoted literal is stored exactly as reported. This covers
    // numbers, functions, concatenations, adjacent literals and b'…' bit literals.
    QTest::addRow("number") << QVariant("5") << true << "5";
    QTest::addRow("decimal") << QVariant("1.50") << true << "1.50";
    QTest::addRow("function") << QVariant("current_timestamp()") << true << "current_timestamp()";
    QTest::addRow("expression with literals") << QVariant("concat('a','b')") << true << "concat('a','b')";
    QTest::addRow("two literals") << QVariant("'a' 'b'") << true << "'a' 'b'";
    QTest::addRow("bit literal") << QVariant("b'1'") << true << "b'1'";
    // Malformed literals fall back to the reported text unchanged: here the closing quote is
    // escaped, and in the next row the only quote is the opening one.
    QTest::addRow("unterminated escape") << QVariant("'abc\\'") << true << "'abc\\'";
    QTest::addRow("lone quote") << QVariant("'") << true << "'";
    // MySQL's own texts are taken as they are, quotes and the word NULL included.
    QTest::addRow("MySQL string NULL") << QVariant("NULL") << false << "NULL";
    QTest::addRow("MySQL quoted text") << QVariant("'x'") << false << "'x'";
    QTest::addRow("MySQL function") << QVariant("CURRENT_TIMESTAMP") << false << "CURRENT_TIMESTAMP";
}

void SyncRulesTest::columnDefault()
{
    QFETCH(QVariant, reported);
    QFETCH(bool, expression);
    QFETCH(QString, stored);
    QCOMPARE(ColumnDefaultText(reported, expression), stored);
}

// Defaults count as expressions only for MariaDB from 10.2.7 on: 10.2.6 and 10.1 are false, while
// 10.2.7, 10.11 and 11.4 are true. The "5.5.5-" prefix is skipped, so the real version after it
// (10.6.12) decides. MySQL versions and a text without a version number are false.
void SyncRulesTest::expressionServers_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("expressions");
    QTest::addRow("MariaDB 10.11") << "10.11.6-MariaDB-0+deb12u1" << true;
    QTest::addRow("MariaDB 10.2.7") << "10.2.7-MariaDB" << true;
    QTest::addRow("MariaDB 10.2.6") << "10.2.6-MariaDB-log" << false;
    QTest::addRow("MariaDB 10.1") << "10.1.48-MariaDB" << false;
    QTest::addRow("MariaDB 11.4") << "11.4.2-MariaDB" << true;
    QTest::addRow("MariaDB behind 5.5.5-") << "5.5.5-10.6.12-MariaDB" << true;
    QTest::addRow("MariaDB 5.5") << "5.5.68-MariaDB" << false;
    QTest::addRow("MySQL 8") << "8.0.36" << false;
    QTest::addRow("MySQL 5.7") << "5.7.44-log" << false;
    QTest::addRow("garbage") << "MariaDB" << false;
}

void SyncRulesTest::expressionServers()
{
    QFETCH(QString, version);
    QFETCH(bool, expressions);
    QCOMPARE(DefaultsAreExpressions(version), expressions);
}

// SyncPosition gives done/total as a whole percent rounded down: 2/3 is 66, not 67, and 1/1000 is
// 0. A total of 0 means nothing to do and counts as finished, giving 100.
void SyncRulesTest::position_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("position");
    QTest::addRow("1/3") << 1 << 3 << 33;
    QTest::addRow("2/3") << 2 << 3 << 66;
    QTest::addRow("3/3") << 3 << 3 << 100;
    // 0.29 * 100 is 28.999… in binary floating point.
    QTest::addRow("29/100") << 29 << 100 << 29;
    QTest::addRow("57/100") << 57 << 100 << 57;
    QTest::addRow("1/1000") << 1 << 1000 << 0;
    QTest::addRow("nothing to do") << 0 << 0 << 100;
}

void SyncRulesTest::position()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(int, position);
    QCOMPARE(SyncPosition(done, total), position);
}

// ChangeKindText maps each change kind to fixed Chinese words. The expected words contain neither
// the column value nor the table name.
void SyncRulesTest::changeKindWords_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("words");
    QTest::addRow("column type") << "type" << "state" << "修改类型";
    QTest::addRow("column details") << "column-detail" << "updated_at" << "修改列属性";
    QTest::addRow("table options") << "table-options" << "" << "修改表选项";
    QTest::addRow("index added") << "index-added" << "idx_name" << "新增索引";
    QTest::addRow("index gone") << "index-gone" << "idx_name" << "删除索引";
    QTest::addRow("index changed") << "index-changed" << "idx_name" << "修改索引";
    QTest::addRow("check changed") << "check-changed" << "chk_qty" << "修改检查约束";
    QTest::addRow("trigger added") << "trigger-added" << "trg_audit" << "新增触发器";
    QTest::addRow("trigger gone") << "trigger-gone" << "trg_audit" << "删除触发器";
    QTest::addRow("view definition") << "view-changed" << "" << "修改视图定义";
    QTest::addRow("view gone") << "view-gone" << "" << "删除视图";
    // A routine's change names its kind in the column's place.
    QTest::addRow("procedure added") << "routine-added" << "PROCEDURE" << "新增存储过程";
    // The noun follows the column value: PROCEDURE gives the procedure words and FUNCTION the
    // function words, for added, changed and gone alike.
    QTest::addRow("function changed") << "routine-changed" << "FUNCTION" << "修改函数";
    QTest::addRow("function gone") << "routine-gone" << "FUNCTION" << "删除函数";
    // A kind the mapping does not know comes back as its own text.
    QTest::addRow("unknown kind") << "partition-moved" << "" << "partition-moved";
}

void SyncRulesTest::changeKindWords()
{
    QFETCH(QString, kind);
    QFETCH(QString, column);
    QFETCH(QString, words);
    // The table is fixed to orders and the last two fields are left empty; only kind and column
    // vary from row to row.
    QCOMPARE(ChangeKindText(TSchemaChange{kind, QStringLiteral("orders"), column, {}, {}}), words);
}

// InnoDbName writes a name as the InnoDB dictionary stores it. ASCII letters, digits and
// underscores stay; other characters become @ followed by four lowercase hex digits of their code.
// So % is @0025, " is @0022 and 订 is @8ba2.
void SyncRulesTest::innoDbNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("innodb");
    QTest::addRow("plain") << "pms_Order_2024" << "pms_Order_2024";
    QTest::addRow("punctuation") << "pms_50%_off_\"q\"" << "pms_50@0025_off_@0022q@0022";
    QTest::addRow("Chinese") << "订单_表" << "@8ba2@5355_@8868";
    // Written with a table of the server's own: not asked about.
    QTest::addRow("accented letter") << "café" << "";
    QTest::addRow("full-width letter") << "Ａ" << "";
    QTest::addRow("beyond the first plane") << "t😀" << "";
}

void SyncRulesTest::innoDbNames()
{
    QFETCH(QString, name);
    QFETCH(QString, innodb);
    QCOMPARE(InnoDbName(name), innodb);
}

// known says whether the InnoDB dictionary could be read, and engine is given to every table. The
// engine is compared without regard to letter case. When the engine is not InnoDB or the
// dictionary is unknown, no table is asked for.
void SyncRulesTest::largeSchemaPlan_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("asked");
    // t5 is partitioned now; t7 got a FULLTEXT index in place of an ordinary one of the same name
    // and columns; t9 lost its FULLTEXT kind; t11 and 订单 keep theirs; 订单 is partitioned.
    QTest::addRow("InnoDB tables") << true << "InnoDB" << QStringList{"t5", "t7", "t9", "订单"};
    QTest::addRow("engine in other letter case") << true << "innodb" << QStringList{"t5", "t7", "t9", "订单"};
    QTest::addRow("another engine") << true << "MyISAM" << QStringList();
    QTest::addRow("dictionary not shown") << false << "InnoDB" << QStringList();
}

// Builds 302 tables (订单 and t1 to t301), each with a single varchar(20) column id that is
// identical on the server and in the stored copy. No table therefore differs in its columns, and
// any table asked for is asked for because of the InnoDB shapes alone.
void SyncRulesTest::largeSchemaPlan()
{
    QFETCH(bool, known);
    QFETCH(QString, engine);
    QFETCH(QStringList, asked);
    QList<TMySqlTableRow> tables;
    QHash<QString, QList<TMySqlFieldRow>> columns;
    TStoredObjects stored;
    QList<TIndexInfo> indexes;
    QStringList names{QStringLiteral("订单")};
    for (int i = 1; i <= 301; ++i)
        names << QStringLiteral("t%1").arg(i);
    for (const QString& name : std::as_const(names)) {
        tables << TMySqlTableRow{name, {}, QStringLiteral("BASE TABLE"), engine, QStringLiteral("utf8mb4_general_ci")};
        TMySqlFieldRow id;
        id.FieldName = QStringLiteral("id");
        id.FieldType = id.DATA_TYPE = QStringLiteral("varchar(20)");
        columns[name] << id;
        stored.columns[name] << TStoredColumn{QStringLiteral("id"), QStringLiteral("varchar(20)")};
        stored.details.insert(name, TTableDetail{name, QStringLiteral("table"), engine, {}, {}, {}, {}, {}, {}, false, {}});
    }
    // What the cheap reading of the indexes tells is the same on both sides.
    for (const QString& name : {QStringLiteral("t7"), QStringLiteral("t9"), QStringLiteral("t11")}) {
        const TIndexInfo ix{name, QStringLiteral("ix"), false, QString(), QString(), {TIndexColumn{QStringLiteral("id"), 0, false}}};
        indexes << ix;
        stored.indexes << ix;
    }
    // stored.indexes follows the loop order t7, t9, t11. The stored kinds are therefore BTREE for
    // t7 and FULLTEXT for t9 and t11.
    stored.indexes[0].IndexKind = QStringLiteral("BTREE");
    stored.indexes[1].IndexKind = QStringLiteral("FULLTEXT");
    stored.indexes[2].IndexKind = QStringLiteral("FULLTEXT");
    TInnoDbShapes innodb;
    innodb.known = known;
    innodb.database = QStringLiteral("shop");
    // A dictionary name is the database, a slash and the table's InnoDbName, so 订单 appears as
    // shop/@8ba2@5355.
    innodb.partitioned = {QStringLiteral("shop/t5"), QStringLiteral("shop/@8ba2@5355")};
    innodb.specialIndexes.insert(QStringLiteral("shop/t7"), {QStringLiteral("FULLTEXT ix")});
    innodb.specialIndexes.insert(QStringLiteral("shop/t11"), {QStringLiteral("FULLTEXT ix")});
    // beforeColumns must stay empty because no column differs; the tables to ask about land in
    // plan.other.
    const TTableObjectsPlan plan = PlanTableObjects(tables, columns, stored, indexes, innodb);
    QCOMPARE(plan.beforeColumns, QStringList());
    QStringList got = plan.other;
    // Both lists are sorted so that the order of plan.other plays no part in the comparison.
    got.sort();
    asked.sort();
    QCOMPARE(got, asked);
}

QTEST_GUILESS_MAIN(SyncRulesTest)
#include "tst_syncrules.moc"
