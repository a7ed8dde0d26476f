// Reading the server's CREATE TABLE text and restating a column with a new comment: the comment
// clause replaced in place or put where the parser expects it, nothing else of the definition
// touched, and string literals that the server reads back as exactly the remark.
#include "writeback/CreateTableText.h"

#include <QTest>

// Tests the CREATE TABLE text helpers: ParseCreateTable splits a statement into columns, each with
// a name and raw definition, plus the table comment literal; DefinitionWithComment restates one
// column definition with a new comment literal; SqlTextLiteral quotes a remark for the server;
// IsStoredGenerated tells stored generated columns from virtual ones. The rows pin that quoted
// strings, backquoted names, parenthesised expressions and executable comments are skipped whole,
// so words such as COMMENT or STORED inside them never match. Text that cannot be read comes back
// as an empty optional.
class CreateTableTextTest : public QObject {
    Q_OBJECT
private slots:
    void definitionWithComment_data();
    void definitionWithComment();
    void parseCreateTable();
    void unreadableTexts();
    void literals_data();
    void literals();
    void storedGenerated_data();
    void storedGenerated();
};

void CreateTableTextTest::definitionWithComment_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("definition");
    QTest::addColumn<bool>("mariaDb");
    QTest::addColumn<QString>("expected");
    const QString c = QStringLiteral("'新'");
    // Rows are given as UTF-8 C strings and converted here, so the non-ASCII comment text compares
    // exactly.
    const auto row = [&](const char* tag, const char* name, const char* def, bool mariaDb, const char* expected) {
        QTest::addRow("%s", tag) << QString::fromUtf8(name) << QString::fromUtf8(def) << mariaDb << QString::fromUtf8(expected);
    };
    // With no comment clause the new one is appended at the end.
    row("no comment yet", "b", "int(11) DEFAULT NULL", true, "int(11) DEFAULT NULL COMMENT '新'");
    // The DEFAULT literal holds the word COMMENT and doubled quotes; only the real clause after it
    // is replaced.
    row("comment replaced", "a", "varchar(20) NOT NULL DEFAULT 'COMMENT ''x''' COMMENT 'old'", true,
        "varchar(20) NOT NULL DEFAULT 'COMMENT ''x''' COMMENT '新'");
    // The old comment holds a backslash-escaped quote and backslash that the scan must skip to
    // find the literal's end; the trailing space after it is kept.
    row("escaped quote in old comment", "a", "int(11) COMMENT 'it\\'s \\\\' ", true, "int(11) COMMENT '新' ");
    // The new clause goes before a column CHECK rather than after it.
    row("before a column check", "i", "int(11) DEFAULT NULL CHECK (`i` > 0)", true,
        "int(11) DEFAULT NULL COMMENT '新' CHECK (`i` > 0)");
    row("comment beside a check", "i", "int(11) DEFAULT NULL COMMENT 'x' CHECK (`i` > 0)", true,
        "int(11) DEFAULT NULL COMMENT '新' CHECK (`i` > 0)");
    // `comment` is a backquoted name inside an expression, so no clause is found and the comment
    // is appended.
    row("word comment inside an expression", "g", "int(11) GENERATED ALWAYS AS (`comment` + 1) VIRTUAL", true,
        "int(11) GENERATED ALWAYS AS (`comment` + 1) VIRTUAL COMMENT '新'");
    row("on update and invisible", "c",
        "timestamp NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp() INVISIBLE", true,
        "timestamp NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp() INVISIBLE COMMENT '新'");
    row("executable comment kept", "j", "blob /*M!100301 COMPRESSED*/ DEFAULT NULL", true,
        "blob /*M!100301 COMPRESSED*/ DEFAULT NULL COMMENT '新'");
    // On MariaDB a longtext with utf8mb4_bin collation and a json_valid check on the same column
    // is restated as json: character set, collation and check go, and the old comment is replaced.
    row("mariadb json", "k", "longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL COMMENT 'k' CHECK (json_valid(`k`))",
        true, "json DEFAULT NULL COMMENT '新'");
    row("mariadb json, table in utf8mb4", "k", "longtext COLLATE utf8mb4_bin NOT NULL CHECK (json_valid(`k`))", true,
        "json NOT NULL COMMENT '新'");
    // The check names `x`, not the column `k`, so type and check stay.
    row("json check of another column stays", "k",
        "longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL CHECK (json_valid(`x`))", true,
        "longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL COMMENT '新' CHECK (json_valid(`x`))");
    // With mariaDb false the same shape is not turned into json.
    row("json check on mysql stays", "k", "longtext DEFAULT NULL CHECK (json_valid(`k`))", false,
        "longtext DEFAULT NULL COMMENT '新' CHECK (json_valid(`k`))");
}

void CreateTableTextTest::definitionWithComment()
{
    QFETCH(QString, name);
    QFETCH(QString, definition);
    QFETCH(bool, mariaDb);
    QFETCH(QString, expected);
    QCOMPARE(DefinitionWithComment(name, definition, QStringLiteral("'新'"), mariaDb).value_or(QStringLiteral("<none>")),
             expected);
}

void CreateTableTextTest::parseCreateTable()
{
    // The table name holds a parenthesis and a doubled backquote, the column comment a comma and
    // parentheses, and the enum values a comma and a doubled quote; splitting at any of them would
    // change the columns found.
    const QString sql = QStringLiteral(
        "CREATE TABLE `we(ird``name` (\n"
        "  `id` bigint(20) unsigned NOT NULL AUTO_INCREMENT COMMENT '编号, (主键)',\n"
        "  `a,b` enum('x,y','z''w') DEFAULT 'z''w',\n"
        "  `d` int(11) GENERATED ALWAYS AS (`id` * 2) VIRTUAL,\n"
        "  PRIMARY KEY (`id`),\n"
        "  KEY `ix` (`a,b`),\n"
        "  CONSTRAINT `c1` CHECK (`d` > 0)\n"
        ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='表, ''注释'''");
    const std::optional<TCreateTable> t = ParseCreateTable(sql);
    QVERIFY(t);
    // PRIMARY KEY, KEY and CONSTRAINT lines are not counted as columns.
    QCOMPARE(t->columns.size(), 3);
    QCOMPARE(t->columns.at(0).name, QStringLiteral("id"));
    // The definition is the text after the name up to the separating comma, without indentation or
    // the comma itself.
    QCOMPARE(t->columns.at(0).definition, QStringLiteral("bigint(20) unsigned NOT NULL AUTO_INCREMENT COMMENT '编号, (主键)'"));
    QCOMPARE(t->columns.at(1).name, QStringLiteral("a,b"));
    QCOMPARE(t->columns.at(1).definition, QStringLiteral("enum('x,y','z''w') DEFAULT 'z''w'"));
    QCOMPARE(t->columns.at(2).definition, QStringLiteral("int(11) GENERATED ALWAYS AS (`id` * 2) VIRTUAL"));
    // The table comment stays as its quoted literal, doubled quotes included.
    QCOMPARE(t->commentLiteral, QStringLiteral("'表, ''注释'''"));
    QVERIFY(t->Column(QStringLiteral("a,b")));
    // Lookup is by column name; an index name finds nothing.
    QVERIFY(!t->Column(QStringLiteral("ix")));
}

void CreateTableTextTest::unreadableTexts()
{
    // No column list, an unclosed literal and an unclosed list each give no result.
    QVERIFY(!ParseCreateTable(QStringLiteral("CREATE TABLE t")));
    QVERIFY(!ParseCreateTable(QStringLiteral("CREATE TABLE t (a int COMMENT 'open")));
    QVERIFY(!ParseCreateTable(QStringLiteral("CREATE TABLE t (a int, b varchar(3)")));
    // A COMMENT keyword with no literal after it makes DefinitionWithComment give up.
    QVERIFY(!DefinitionWithComment(QStringLiteral("a"), QStringLiteral("int COMMENT"), QStringLiteral("''"), true));
}

void CreateTableTextTest::literals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("backslashEscapes");
    QTest::addColumn<QString>("expected");
    // With backslash escapes on, the quote is doubled and the backslash doubled; % and _ are left
    // alone.
    QTest::addRow("quote and backslash") << QStringLiteral("it's C:\\%_") << true << QStringLiteral("'it''s C:\\\\%_'");
    QTest::addRow("without backslash escapes") << QStringLiteral("it's C:\\%_") << false << QStringLiteral("'it''s C:\\%_'");
    // CR, LF, tab, NUL and 0x1A become \r, \n, \t, \0 and \Z.
    QTest::addRow("control characters") << QStringLiteral("a\r\nb\tc") + QChar(0) + QChar(0x1A) << true
                                        << QStringLiteral("'a\\r\\nb\\tc\\0\\Z'");
    QTest::addRow("chinese") << QStringLiteral("订单号（主键）") << true << QStringLiteral("'订单号（主键）'");
    // An empty remark still gives a quoted empty literal.
    QTest::addRow("empty") << QString() << true << QStringLiteral("''");
}

void CreateTableTextTest::literals()
{
    QFETCH(QString, text);
    QFETCH(bool, backslashEscapes);
    QFETCH(QString, expected);
    QCOMPARE(SqlTextLiteral(text, backslashEscapes), expected);
}

void CreateTableTextTest::storedGenerated_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<bool>("stored");
    QTest::addRow("stored") << QStringLiteral("int(11) GENERATED ALWAYS AS (`b` + 1) STORED") << true;
    // PERSISTENT counts as stored, also when a comment follows it.
    QTest::addRow("persistent") << QStringLiteral("int(11) AS (`b` + 1) PERSISTENT COMMENT 'x'") << true;
    QTest::addRow("virtual") << QStringLiteral("int(11) GENERATED ALWAYS AS (`b` + 1) VIRTUAL") << false;
    // The word inside a string literal or a backquoted name does not count.
    QTest::addRow("word in default") << QStringLiteral("varchar(9) DEFAULT 'STORED'") << false;
    QTest::addRow("word in expression") << QStringLiteral("int(11) AS (`stored` + 1) VIRTUAL") << false;
}

void CreateTableTextTest::storedGenerated()
{
    QFETCH(QString, definition);
    QFETCH(bool, stored);
    QCOMPARE(IsStoredGenerated(definition), stored);
}

QTEST_GUILESS_MAIN(CreateTableTextTest)
#include "tst_createtabletext.moc"
