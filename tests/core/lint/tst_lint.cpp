// The checks of a documented database: a file that trips every rule once and one that trips none,
// each rule's edge cases, the configuration's severities, limits and excludes, and the rules that
// need stored indexes and character sets.
#include "lint/Lint.h"
#include "store/CommentFileDb.h"
#include "support/LintFixture.h"
#include "support/TestSupport.h"
#include "text/ZorlinError.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

namespace {
TDocModel ReadFile(const QString& path)
{
    // Every call reuses one fixed connection name, which works because the connection is removed
    // before the function returns.
    const QString conn = QStringLiteral("lint-test");
    TDocModel model;
    {
        if (!OpenCommentFileConnection(conn, path))
            qFatal("cannot open %s", qPrintable(path));
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        // The model stays in use after the connection is closed and removed, as every caller
        // shows.
        model = ReadDocModel(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    return model;
}

// "rule table column" per finding, in the order reported.
QStringList Found(const TLintResult& r)
{
    QStringList out;
    for (const TLintFinding& f : r.Findings)
        out << QStringLiteral("%1 %2 %3").arg(f.Rule, f.Table, f.Column).trimmed();
    return out;
}

TDocColumn Column(const QString& name, const QString& type, const QString& remark, bool key = false)
{
    TDocColumn c;
    c.Name = name;
    c.Type = type;
    // DataType is the type cut at its first parenthesis and then at its first blank: double(10,3)
    // unsigned gives double, and int stays int.
    c.DataType = type.section(u'(', 0, 0).section(u' ', 0, 0);
    // Key columns are not null and carry the key mark. Every other column built here is nullable,
    // which the nullable-unique case in indexRules depends on.
    c.Null = key ? QStringLiteral("not null") : QStringLiteral("null");
    c.Key = key ? QStringLiteral("√") : QString();
    c.Remark = remark;
    return c;
}

// Two documented tables, t_main (id, and the column under test) and t_ref (id).
TDocModel TwoTables(const TDocColumn& tested, const QString& refType = QStringLiteral("int"))
{
    TDocModel m;
    // The braces leave the table's other members default-constructed; id is the key column of both
    // tables.
    TDocTable main{QStringLiteral("t_main"), QStringLiteral("主表"), {}, {}, {}, {}, {}, {}, {}};
    main.Columns = {Column(QStringLiteral("id"), QStringLiteral("int"), QStringLiteral("编号"), true), tested};
    TDocTable ref{QStringLiteral("t_ref"), QStringLiteral("参照表"), {}, {}, {}, {}, {}, {}, {}};
    // refType changes only t_ref.id, the target of Link, so a row can set up a type mismatch
    // across the relation.
    ref.Columns = {Column(QStringLiteral("id"), refType, QStringLiteral("编号"), true)};
    m.Tables = {main, ref};
    return m;
}

TRelation Link(const QString& column)
{
    TRelation r;
    // A user relation from t_main.column to t_ref.id, which is the shape columnCases and
    // indexRules need.
    r.Kind = TRelationKind::User;
    r.TableName = QStringLiteral("t_main");
    r.FieldNames = {column};
    r.RefTableName = QStringLiteral("t_ref");
    r.RefFieldNames = {QStringLiteral("id")};
    return r;
}
} // namespace

// m_dir is one temporary directory for the whole object, so fixture files need distinct names for
// each row and test.
class LintTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void everyRuleOnce_data();
    void everyRuleOnce();
    void cleanFileFindsNothing_data();
    void cleanFileFindsNothing();
    void columnCases_data();
    void columnCases();
    void indexRules();
    void charsetRules();
    void configErrors_data();
    void configErrors();
    void severitiesAndExcludes();
};

void LintTest::everyRuleOnce_data()
{
    // stored picks a fixture synchronised with indexes and character sets, or one from before they
    // were stored. found lists the findings in reported order, count is the summary text, and
    // notes is how many rules could not judge.
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("notes");
    // Twelve findings, each from a different rule, come from the broken fixture under its
    // configuration. Without stored indexes and character sets, the three rules that need them
    // drop out: 12 becomes 9, with two errors and one warning fewer.
    QTest::addRow("synchronised with indexes and character sets")
        << true
        << QStringList{QStringLiteral("remark-is-name customers name"), QStringLiteral("nullable-unique customers name"),
                       QStringLiteral("charset-mismatch customers name"), QStringLiteral("table-remark logs"),
                       QStringLiteral("unrelated-table logs"), QStringLiteral("column-remark logs message"),
                       QStringLiteral("no-primary-key order_notes"), QStringLiteral("relation-without-index order_notes order_id"),
                       QStringLiteral("naming-style order_notes noteTime"), QStringLiteral("wide-table orders"),
                       QStringLiteral("type-mismatch orders customer_id"), QStringLiteral("deprecated-type orders total")}
        << QStringLiteral("共 12 项: 错误 8, 警告 4") << 0;
    // The rules that need indexes and character sets say why they did not judge.
    QTest::addRow("from before indexes were stored")
        << false
        << QStringList{QStringLiteral("remark-is-name customers name"), QStringLiteral("table-remark logs"),
                       QStringLiteral("unrelated-table logs"), QStringLiteral("column-remark logs message"),
                       QStringLiteral("no-primary-key order_notes"), QStringLiteral("naming-style order_notes noteTime"),
                       QStringLiteral("wide-table orders"), QStringLiteral("type-mismatch orders customer_id"),
                       QStringLiteral("deprecated-type orders total")}
        << QStringLiteral("共 9 项: 错误 6, 警告 3") << 2;
}

void LintTest::everyRuleOnce()
{
    QFETCH(bool, stored);
    QFETCH(QStringList, found);
    QFETCH(QString, count);
    QFETCH(int, notes);
    // The file name carries stored, so the two rows write separate files in the shared directory.
    // false asks for the broken fixture, as true does for the clean one below.
    const QString file = MakeLintFixture(m_dir.path(), QStringLiteral("broken-%1.zlnx").arg(stored), false, stored);
    const TDocModel model = ReadFile(file);
    // The fixture's configuration text is parsed and drives this run.
    const TLintResult r = RunLint(model, ParseLintConfig(QString::fromLatin1(kLintFixtureConfig)));
    QCOMPARE(Found(r), found);
    QCOMPARE(LintCountText(r), count);
    // Returns the message of the first finding with the rule, or an empty string. A rule that
    // never reports therefore fails the contains checks and prints an empty message.
    const auto message = [&](const char* rule) {
        for (const TLintFinding& f : r.Findings)
            if (f.Rule == QLatin1String(rule))
                return f.Message;
        return QString();
    };
    // Under the fixture configuration the wide-table limit is 3, and orders has 4 columns.
    QCOMPARE(message("wide-table"), QStringLiteral("表有 4 列, 超过上限 3"));
    QVERIFY2(message("type-mismatch").contains(QStringLiteral("bigint(20) 与 int(11)")), qPrintable(message("type-mismatch")));
    // The window shows these sentences: the relation's kind is named in words, not by the CLI's identifier.
    static const QRegularExpression kindIdentifier(QStringLiteral("\\b(declared|user|inferred|rejected)\\b"));
    for (const TLintFinding& f : r.Findings)
        QVERIFY2(!f.Message.contains(kindIdentifier), qPrintable(f.Message));
    // Notes are expected only without stored indexes and character sets, with
    // relation-without-index first and charset-mismatch second.
    QCOMPARE(r.Notes.size(), notes);
    if (notes) {
        QVERIFY(r.Notes.at(0).startsWith(QStringLiteral("relation-without-index")));
        QVERIFY(r.Notes.at(1).startsWith(QStringLiteral("charset-mismatch")));
    } else {
        // The message must name both the column's and the table's character set and collation
        // pairs.
        QVERIFY2(message("charset-mismatch").contains(QStringLiteral("latin1/latin1_swedish_ci")), qPrintable(message("charset-mismatch")));
        QVERIFY2(message("charset-mismatch").contains(QStringLiteral("utf8mb4/utf8mb4_general_ci")), qPrintable(message("charset-mismatch")));
        QVERIFY2(message("nullable-unique").contains(QStringLiteral("uk_name")), qPrintable(message("nullable-unique")));
        // Display widths are judged on the version the synchronisation recorded: silent on
        // MariaDB, a finding for each int(11) on MySQL 8.
        QCOMPARE(model.ServerVersion, QStringLiteral("10.11.6-MariaDB"));
        // Rewrites the recorded version in the file and reads it again, running without the
        // fixture configuration.
        ExecSql(file, {QStringLiteral("update ServerInfo set Version = '8.0.36'")});
        QStringList widths;
        for (const TLintFinding& f : RunLint(ReadFile(file), {}).Findings)
            if (f.Rule == QLatin1String("deprecated-type"))
                widths << QStringLiteral("%1.%2").arg(f.Table, f.Column);
        // The rerun lists the deprecated-type findings as table.column, in reported order.
        QCOMPARE(widths, (QStringList{QStringLiteral("customers.id"), QStringLiteral("logs.id"), QStringLiteral("order_notes.order_id"),
                                      QStringLiteral("orders.id"), QStringLiteral("orders.customer_id"), QStringLiteral("orders.total"),
                                      QStringLiteral("orders.status")}));
    }

    // Only the table asked for; the database's majority still comes from every name.
    QCOMPARE(Found(RunLint(model, {}, QStringLiteral("order_notes"))).filter(QStringLiteral("naming-style")),
             QStringList{QStringLiteral("naming-style order_notes noteTime")});
}

void LintTest::cleanFileFindsNothing_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addRow("synchronised with indexes and character sets") << true;
    QTest::addRow("from before indexes were stored") << false;
}

void LintTest::cleanFileFindsNothing()
{
    QFETCH(bool, stored);
    // true asks for the clean fixture, written to its own file for each row.
    const TDocModel model = ReadFile(MakeLintFixture(m_dir.path(), QStringLiteral("clean-%1.zlnx").arg(stored), true, stored));
    TLintConfig every = ParseLintConfig(QString::fromLatin1(kLintFixtureConfig));
    const TLintResult r = RunLint(model, every);
    QCOMPARE(Found(r), QStringList());
    // Errors and Warnings are counts kept beside the findings list, so both are checked.
    QCOMPARE(r.Errors + r.Warnings, 0);
    // Without stored indexes and character sets, the two rules that need them still leave their
    // notes, even on a clean file.
    QCOMPARE(r.Notes.size(), stored ? 0 : 2);
    // The clean file carries three relations, so the relation rules had something to judge.
    QCOMPARE(model.Relations.size(), 3);
    // The sequence is part of the documented database, only not judged.
    QCOMPARE(bool(model.Find(QStringLiteral("order_seq"))), stored);
}

void LintTest::columnCases_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<QString>("serverVersion");
    QTest::addColumn<QString>("refType");  // a relation from the column to t_ref.id of this type
    QTest::addColumn<QStringList>("rules");

    // An empty refType means no relation, and t_ref.id stays int.
    const QString noRef;
    const QString v8 = QStringLiteral("8.0.36");
    // Turns C strings into a QStringList; rules({}) expects no finding at all.
    const auto rules = [](std::initializer_list<const char*> ids) {
        QStringList out;
        for (const char* id : ids)
            out << QString::fromLatin1(id);
        return out;
    };
    // The remark only spells the name again: apart from underscores as blanks and letter case,
    // User Name equals user_name.
    QTest::addRow("remark repeats snake name") << "user_name" << "varchar(20)" << "User Name" << "" << "" << noRef << rules({"remark-is-name"});
    QTest::addRow("remark repeats id") << "id2" << "int" << "ID2" << "" << "" << noRef << rules({"remark-is-name"});
    QTest::addRow("remark says more") << "user_name" << "varchar(20)" << "用户名" << "" << "" << noRef << rules({});
    // A remark made of blanks and a line break counts as missing.
    QTest::addRow("blank remark") << "user_name" << "varchar(20)" << " \n" << "" << "" << noRef << rules({"column-remark"});
    // float and double with (M,D) are flagged even when something follows, while plain float is
    // not.
    QTest::addRow("float(M,D)") << "price" << "float(7,2)" << "价格" << "" << "" << noRef << rules({"deprecated-type"});
    QTest::addRow("double(M,D) unsigned") << "price" << "double(10,3) unsigned" << "价格" << "" << "" << noRef << rules({"deprecated-type"});
    QTest::addRow("plain float") << "price" << "float" << "价格" << "" << "" << noRef << rules({});
    // A display width is flagged only for version 8.0.36. A version ending in -MariaDB, or an
    // empty one, is silent, and tinyint(1) is exempt even on 8.0.36.
    QTest::addRow("display width on MySQL 8") << "qty" << "int(11)" << "数量" << "" << v8 << noRef << rules({"deprecated-type"});
    QTest::addRow("display width on MariaDB") << "qty" << "int(11)" << "数量" << "" << "10.11.6-MariaDB" << noRef << rules({});
    QTest::addRow("display width, server unknown") << "qty" << "int(11)" << "数量" << "" << "" << noRef << rules({});
    QTest::addRow("tinyint(1) on MySQL 8") << "flag" << "tinyint(1)" << "标志" << "" << v8 << noRef << rules({});
    // A zero date default is reported as deprecated-type although the type itself is datetime.
    QTest::addRow("zero date default") << "born" << "datetime" << "生日" << "0000-00-00 00:00:00" << "" << noRef << rules({"deprecated-type"});
    QTest::addRow("camelCase among snake_case") << "userName" << "varchar(20)" << "用户名" << "" << "" << noRef << rules({"naming-style"});
    // Reserved words match in any letter case, and a name that mixes both styles is flagged too.
    QTest::addRow("reserved word") << "order" << "int" << "顺序" << "" << "" << noRef << rules({"naming-style"});
    QTest::addRow("reserved word in capitals") << "DESC" << "int" << "说明" << "" << "" << noRef << rules({"naming-style"});
    QTest::addRow("mixed in one name") << "user_Name" << "varchar(20)" << "用户名" << "" << "" << noRef << rules({"naming-style"});
    // Across the relation, display widths, the INTEGER spelling and letter case are ignored, but
    // signedness, length and base type are compared.
    QTest::addRow("display widths alone differ") << "ref_id" << "int(11)" << "参照" << "" << "" << "int" << rules({});
    QTest::addRow("INTEGER is INT") << "ref_id" << "integer" << "参照" << "" << "" << "INT(10)" << rules({});
    QTest::addRow("signedness differs") << "ref_id" << "int(11)" << "参照" << "" << "" << "int(10) unsigned" << rules({"type-mismatch"});
    QTest::addRow("length differs") << "ref_id" << "varchar(20)" << "参照" << "" << "" << "varchar(32)" << rules({"type-mismatch"});
    QTest::addRow("type differs") << "ref_id" << "char(32)" << "参照" << "" << "" << "varchar(32)" << rules({"type-mismatch"});
}

void LintTest::columnCases()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, remark);
    QFETCH(QString, defaultValue);
    QFETCH(QString, serverVersion);
    QFETCH(QString, refType);
    QFETCH(QStringList, rules);
    // Column is called without the key flag, so the tested column is nullable.
    TDocColumn c = Column(name, type, remark);
    c.Default = defaultValue;
    // An empty refType keeps t_ref.id as int.
    TDocModel m = TwoTables(c, refType.isEmpty() ? QStringLiteral("int") : refType);
    m.ServerVersion = serverVersion;
    // The relation links the tested column to t_ref.id only when a ref type is given.
    if (!refType.isEmpty())
        m.Relations << Link(name);
    QStringList found;
    // The empty config runs the rules without the fixture settings. Every finding must be on the
    // tested column, so the id columns and t_ref must stay silent.
    for (const TLintFinding& f : RunLint(m, {}).Findings) {
        QCOMPARE(f.Table, QStringLiteral("t_main"));
        QCOMPARE(f.Column, name);
        found << f.Rule;
    }
    QCOMPARE(found, rules);
}

void LintTest::indexRules()
{
    // t_main ends up with the columns id, ref_id and code, so Columns[2] below is code.
    TDocModel m = TwoTables(Column(QStringLiteral("ref_id"), QStringLiteral("int"), QStringLiteral("参照")));
    m.Tables[0].Columns << Column(QStringLiteral("code"), QStringLiteral("varchar(20)"), QStringLiteral("代码"));
    m.Relations << Link(QStringLiteral("ref_id"));
    // Before a synchronisation stored indexes the rules cannot judge, and say so.
    TLintResult r = RunLint(m, {});
    QCOMPARE(Found(r), QStringList());
    QCOMPARE(r.Notes.filter(QStringLiteral("relation-without-index 与 nullable-unique 未检查")).size(), 1);

    m.HasIndexes = true;
    // uk_code is flagged true over the nullable code column, and idx_code_ref has ref_id second,
    // so both rules fire, relation-without-index first.
    m.Tables[0].Indexes = {{QStringLiteral("PRIMARY"), true, QStringLiteral("BTREE"), {QStringLiteral("id")}, {}},
                           {QStringLiteral("uk_code"), true, QStringLiteral("BTREE"), {QStringLiteral("code")}, {}},
                           // ref_id is indexed, but not as the leading column.
                           {QStringLiteral("idx_code_ref"), false, QStringLiteral("BTREE"), {QStringLiteral("code"), QStringLiteral("ref_id")}, {}}};
    r = RunLint(m, {});
    QCOMPARE(Found(r), (QStringList{QStringLiteral("relation-without-index t_main ref_id"), QStringLiteral("nullable-unique t_main code")}));
    QCOMPARE(r.Notes.filter(QStringLiteral("relation-without-index")).size(), 0);
    // Findings.at(1) is the nullable-unique finding, and its message names the index.
    QVERIFY(r.Findings.at(1).Message.contains(QStringLiteral("uk_code")));

    // Leading the index with ref_id and making code not null clears both findings.
    m.Tables[0].Indexes[2].Columns = {QStringLiteral("ref_id"), QStringLiteral("code")};
    m.Tables[0].Columns[2].Null = QStringLiteral("not null");
    QCOMPARE(Found(RunLint(m, {})), QStringList());
}

void LintTest::charsetRules()
{
    TDocModel m = TwoTables(Column(QStringLiteral("title"), QStringLiteral("varchar(20)"), QStringLiteral("标题")));
    TDocTable third{QStringLiteral("t_third"), QStringLiteral("第三"), {}, {}, {}, {}, {}, {}, {}};
    third.Columns = {Column(QStringLiteral("id"), QStringLiteral("int"), QStringLiteral("编号"), true)};
    m.Tables << third;
    // HasCharsets lets the character set rule judge; all tables first share one character set and
    // one collation.
    m.HasCharsets = true;
    for (TDocTable& t : m.Tables) {
        t.Charset = QStringLiteral("utf8mb4");
        t.Collation = QStringLiteral("utf8mb4_general_ci");
    }
    // t_third differs only in collation, and title only in its column character set. title also
    // draws deprecated-type, listed after its charset-mismatch.
    m.Tables[2].Collation = QStringLiteral("utf8mb4_bin");
    m.Tables[0].Columns[1].Charset = QStringLiteral("utf8mb3");
    m.Tables[0].Columns[1].Collation = QStringLiteral("utf8mb3_general_ci");
    const TLintResult r = RunLint(m, {});
    QCOMPARE(Found(r), (QStringList{QStringLiteral("charset-mismatch t_main title"), QStringLiteral("deprecated-type t_main title"),
                                    QStringLiteral("charset-mismatch t_third")}));
    // The table-level message names the table's own character set and collation.
    QVERIFY2(r.Findings.at(2).Message.contains(QStringLiteral("utf8mb4/utf8mb4_bin")), qPrintable(r.Findings.at(2).Message));
    // With HasCharsets set, no charset-mismatch note remains.
    QCOMPARE(r.Notes.filter(QStringLiteral("charset-mismatch")).size(), 0);
}

void LintTest::configErrors_data()
{
    // Each bad text must throw, and the message must contain the offending part: the section,
    // rule, value or key.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");  // what the message must name
    QTest::addRow("unknown section") << "[rule]\ntable-remark=off\n" << "[rule]";
    QTest::addRow("misspelt rule") << "[rules]\ntable-remarks=off\n" << "table-remarks";
    QTest::addRow("unknown severity") << "[rules]\ntable-remark=warn\n" << "warn";
    QTest::addRow("limit not a number") << "[limits]\nwide-table=many\n" << "many";
    // A zero limit is refused, and the message names the limit instead of its value.
    QTest::addRow("limit zero") << "[limits]\nwide-table=0\n" << "wide-table";
    QTest::addRow("unknown limit") << "[limits]\nlong-name=30\n" << "long-name";
    QTest::addRow("unknown exclude key") << "[exclude]\ntable=sys_*\n" << "table";
}

void LintTest::configErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, named);
    // Any ZorlinError passes as long as its text names the offending part.
    try {
        ParseLintConfig(text);
        QFAIL("accepted");
    } catch (const ZorlinError& e) {
        QVERIFY2(e.text().contains(named), qPrintable(e.text()));
    }
}

void LintTest::severitiesAndExcludes()
{
    const TDocModel model = ReadFile(MakeLintFixture(m_dir.path(), QStringLiteral("excludes.zlnx"), false));
    // Section and rule names match in any letter case, blanks around = are allowed, and ; starts a
    // comment line. Excludes take globs: order_n* drops order_notes, orders.tot?l drops
    // orders.total, and *.NAME drops the name column of every table.
    const TLintConfig config = ParseLintConfig(QStringLiteral(
        "; comments and letter case as in the program's other settings\n"
        "[Rules]\nTABLE-REMARK = warning\ncolumn-remark=off\nnaming-style=error\n"
        "[exclude]\ntables = order_n*\ncolumns = orders.tot?l, *.NAME\n"));
    const TLintResult r = RunLint(model, config);
    // Only two findings remain. column-remark is off, order_notes and the excluded columns are
    // skipped, and wide-table and unrelated-table, reported under the fixture configuration, are
    // absent with this one.
    QCOMPARE(Found(r), (QStringList{QStringLiteral("table-remark logs"), QStringLiteral("type-mismatch orders customer_id")}));
    // table-remark is lowered to a warning. The naming-style error never shows, because its only
    // finding is in the excluded order_notes.
    QCOMPARE(r.Findings.at(0).Severity, TLintSeverity::Warning);
    // The counts follow the changed severities: one error for type-mismatch and one warning for
    // table-remark.
    QCOMPARE(r.Errors, 1);
    QCOMPARE(r.Warnings, 1);
}

// Builds main without a GUI application; the moc include is needed because LintTest is declared in
// this .cpp file.
QTEST_GUILESS_MAIN(LintTest)
#include "tst_lint.moc"
