// zorlin-cli lint and zorlin-cli diff between two comment files, run as CI runs them: the lines,
// the JSON (read back by Python), the Markdown review, and the exit codes of findings, differences
// and failures.
#include "relations/Relations.h"
#include "support/LintFixture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A write failure aborts the whole run through qFatal instead of failing one check, since every
// later step needs the file. The path is returned so calls can be nested.
QString WriteText(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.flush())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Runs a program on `input`; its stdout, or a failure with its stderr.
QString Pipe(const QString& program, const QStringList& args, const QString& input)
{
    QProcess p;
    p.start(program, args);
    p.write(input.toUtf8());
    // Closing the write channel gives the child end of input; json.load in the Python programs
    // reads until then.
    p.closeWriteChannel();
    // A timeout after 30 seconds or a nonzero exit aborts the run and shows the child's stderr.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString Python(const QString& program, const QString& input)
{
    // Python reads the output back, so the JSON is checked by a parser other than the one that
    // wrote it.
    return Pipe(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), program}, input);
}

// Two states of one small database, with each kind of difference once (and the database's, a
// table's and a column's remark).
void MakeDiffPair(const QString& dir, QString& a, QString& b)
{
    // The two database remarks differ; that is the first of the three remark differences.
    a = MakeCommentFile(dir, QStringLiteral("a.zlnx"), QStringLiteral("库"));
    b = MakeCommentFile(dir, QStringLiteral("b.zlnx"), QStringLiteral("商店库"));
    const QString columns = QStringLiteral(
        "insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, IsPK, IsIdent, WriteNull, DefValue, FieldComment) values ");
    const QString relations = QStringLiteral(
        "insert into RelationInfo (Kind, TableName, ConstraintName, KeyOrder, FieldName, RefSchema, RefTableName, RefFieldName,"
        " UpdateRule, DeleteRule) values ");
    // Against b, side a differs in keep's table remark, id's identity, a's type, b's default, c's
    // nullability and remark, and d's key flag. The column old_col gives way to new_col and the
    // table gone_t to new_t. fk_keep_d's delete rule changes, and the user relation moves from b
    // to c, while ref_t is the same on both sides. That makes 3 remark and 12 structure
    // differences, the 15 that diffFormats counts.
    ExecSql(a, {QString::fromUtf8(kRelationInfoCreateSql),
                QStringLiteral("insert into TableInfo (TableName, TableComment) values ('keep', '保留表'), ('gone_t', ''), ('ref_t', '参照')"),
                columns + QStringLiteral(
                    "('keep', 1, 'id', 'int(11)', '√', '√', 'not null', '', '编号'),"
                    " ('keep', 2, 'a', 'varchar(10)', '', '', 'null', '', '甲'),"
                    " ('keep', 3, 'b', 'int(11)', '', '', 'not null', '0', '乙'),"
                    " ('keep', 4, 'c', 'int(11)', '', '', 'null', '', '丙'),"
                    " ('keep', 5, 'd', 'int(11)', '', '', 'not null', '', '丁'),"
                    " ('keep', 6, 'old_col', 'int(11)', '', '', 'null', '', ''),"
                    " ('gone_t', 1, 'id', 'int(11)', '√', '', 'not null', '', ''),"
                    " ('ref_t', 1, 'id', 'int(11)', '√', '', 'not null', '', '编号')"),
                relations + QStringLiteral("('declared', 'keep', 'fk_keep_d', 1, 'd', '', 'ref_t', 'id', 'RESTRICT', 'RESTRICT'),"
                                           " ('user', 'keep', '', 1, 'b', '', 'ref_t', 'id', '', '')")});
    ExecSql(b, {QString::fromUtf8(kRelationInfoCreateSql),
                QStringLiteral("insert into TableInfo (TableName, TableComment) values ('keep', '保留的表'), ('new_t', ''), ('ref_t', '参照')"),
                columns + QStringLiteral(
                    "('keep', 1, 'id', 'int(11)', '√', '', 'not null', '', '编号'),"
                    " ('keep', 2, 'a', 'varchar(20)', '', '', 'null', '', '甲'),"
                    " ('keep', 3, 'b', 'int(11)', '', '', 'not null', '1', '乙'),"
                    " ('keep', 4, 'c', 'int(11)', '', '', 'not null', '', '丙列'),"
                    " ('keep', 5, 'd', 'int(11)', '√', '', 'not null', '', '丁'),"
                    " ('keep', 6, 'new_col', 'int(11)', '', '', 'null', '', ''),"
                    " ('new_t', 1, 'id', 'int(11)', '√', '', 'not null', '', ''),"
                    " ('ref_t', 1, 'id', 'int(11)', '√', '', 'not null', '', '编号')"),
                relations + QStringLiteral("('declared', 'keep', 'fk_keep_d', 1, 'd', '', 'ref_t', 'id', 'RESTRICT', 'CASCADE'),"
                                           " ('user', 'keep', '', 1, 'c', '', 'ref_t', 'id', '', '')")});
}

// Each line holds kind, table, column, old value and new value, joined by tabs; the database's
// remark has empty table and column fields.
const QStringList kRemarkLines = {
    QStringLiteral("remark\t\t\t库\t商店库"),
    QStringLiteral("remark\tkeep\t\t保留表\t保留的表"),
    QStringLiteral("remark\tkeep\tc\t丙\t丙列"),
};
// The structure differences in the order diff prints them; a table that is gone or added has empty
// column and value fields.
const QStringList kStructureLines = {
    QStringLiteral("table-gone\tgone_t\t\t\t"),
    QStringLiteral("identity\tkeep\tid\t√\t"),
    QStringLiteral("type\tkeep\ta\tvarchar(10)\tvarchar(20)"),
    QStringLiteral("default\tkeep\tb\t0\t1"),
    QStringLiteral("nullable\tkeep\tc\tnull\tnot null"),
    QStringLiteral("key\tkeep\td\t\t√"),
    QStringLiteral("column-added\tkeep\tnew_col\t\tint(11)"),
    QStringLiteral("column-gone\tkeep\told_col\tint(11)\t"),
    QStringLiteral("relation-changed\tkeep\td\t→ ref_t(id) declared fk_keep_d ON UPDATE RESTRICT ON DELETE RESTRICT\t"
                   "→ ref_t(id) declared fk_keep_d ON UPDATE RESTRICT ON DELETE CASCADE"),
    QStringLiteral("relation-added\tkeep\tc\t\t→ ref_t(id) user"),
    QStringLiteral("relation-gone\tkeep\tb\t→ ref_t(id) user\t"),
    QStringLiteral("table-added\tnew_t\t\t\t"),
};

// SkipEmptyParts drops the empty piece after the final newline, so the list holds only printed
// lines.
QStringList Lines(const QString& out) { return out.split(u'\n', Qt::SkipEmptyParts); }
} // namespace

class LintCliTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void lintLinesAndExit();
    void lintJson();
    void lintFailuresExitTwo_data();
    void lintFailuresExitTwo();
    void diffTwoFiles();
    void diffFormats();
    void diffUsage_data();
    void diffUsage();
};

void LintCliTest::lintLinesAndExit()
{
    // false builds the fixture with its faults; true builds the clean one used below.
    const QString broken = MakeLintFixture(m_dir.path(), QStringLiteral("broken.zlnx"), false);
    const QString config = WriteText(m_dir.filePath(QStringLiteral("lint.ini")), QString::fromLatin1(kLintFixtureConfig));
    CliRun r = RunCli({QStringLiteral("lint"), broken, QStringLiteral("--config"), config});
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = Lines(r.out);
    // Nine findings and the summary line. Each finding has five fields separated by tabs: rule,
    // severity, table, column and message.
    QCOMPARE(lines.size(), 10);
    QCOMPARE(lines.at(0), QStringLiteral("remark-is-name\terror\tcustomers\tname\t列的备注“Name”只重复了列名"));
    QCOMPARE(lines.at(6), QStringLiteral("wide-table\twarning\torders\t\t表有 4 列, 超过上限 3"));
    QCOMPARE(lines.last(), QStringLiteral("共 9 项: 错误 6, 警告 3"));
    for (const QString& line : lines.mid(0, 9))
        QCOMPARE(line.count(u'\t'), 4);
    // The rules that need stored indexes say on stderr why they did not judge.
    QVERIFY2(r.err.contains(QStringLiteral("relation-without-index")), qPrintable(r.err));

    // Warnings alone pass the gate; so does every rule turned down to a warning.
    const QString allWarnings = WriteText(m_dir.filePath(QStringLiteral("warn.ini")),
                                          QStringLiteral("[rules]\ntable-remark=warning\ncolumn-remark=warning\n"
                                                         "remark-is-name=warning\nno-primary-key=warning\ntype-mismatch=off\n"));
    // With the rules turned down and type-mismatch off, the nine findings become six warnings and
    // no errors. Exit becomes 0, since warnings alone pass.
    r = RunCli({QStringLiteral("lint"), broken, QStringLiteral("--config"), allWarnings});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(Lines(r.out).last(), QStringLiteral("共 6 项: 错误 0, 警告 6"));

    const QString clean = MakeLintFixture(m_dir.path(), QStringLiteral("clean.zlnx"), true);
    r = RunCli({QStringLiteral("lint"), clean, QStringLiteral("--config"), config});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("共 0 项: 错误 0, 警告 0\n"));

    // Without --config the default rules apply; limited to order_notes, the output is two findings
    // and the summary.
    r = RunCli({QStringLiteral("lint"), broken, QStringLiteral("--table"), QStringLiteral("order_notes")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(Lines(r.out).size(), 3);
}

void LintCliTest::lintJson()
{
    const QString broken = MakeLintFixture(m_dir.path(), QStringLiteral("json.zlnx"), false);
    const QString config = WriteText(m_dir.filePath(QStringLiteral("json.ini")), QString::fromLatin1(kLintFixtureConfig));
    CliRun r = RunCli({QStringLiteral("lint"), broken, QStringLiteral("--config"), config, QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(r.exitCode, 1);
    // The script checks that each finding has exactly the five keys, prints the count and whether
    // no rule appears twice, then prints the first finding's table, column and message.
    const QString summary = Python(QStringLiteral(
        "import json, sys\n"
        "d = json.load(sys.stdin)\n"
        "assert all(sorted(f) == ['column', 'message', 'rule', 'severity', 'table'] for f in d), d\n"
        "print(len(d), sorted(set(f['rule'] for f in d)) == sorted(f['rule'] for f in d))\n"
        "print(d[0]['table'], d[0]['column'], d[0]['message'])\n"), r.out);
    QCOMPARE(summary, QStringLiteral("9 True\ncustomers name 列的备注“Name”只重复了列名\n"));

    // The --format=json spelling is accepted as well, and a clean file gives an empty array with
    // exit 0.
    r = RunCli({QStringLiteral("lint"), MakeLintFixture(m_dir.path(), QStringLiteral("json-clean.zlnx"), true),
                QStringLiteral("--format=json")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(Python(QStringLiteral("import json, sys\nprint(json.load(sys.stdin))"), r.out), QStringLiteral("[]\n"));
}

void LintCliTest::lintFailuresExitTwo_data()
{
    QTest::addColumn<QStringList>("args");  // FILE stands for a good comment file, CONFIG for a config file
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("said");
    // Every row here exits 2 with nothing on stdout, whether the cause is the file, the config or
    // the arguments.
    QTest::addRow("no such file") << QStringList{QStringLiteral("lint"), QStringLiteral("/nonexistent/x.zlnx")} << QString() << "x.zlnx";
    // lint is pointed at the config file itself, which is not a comment file.
    QTest::addRow("not a comment file") << QStringList{QStringLiteral("lint"), QStringLiteral("CONFIG")} << "[rules]\n" << "lint";
    QTest::addRow("no such config") << QStringList{QStringLiteral("lint"), QStringLiteral("FILE"), QStringLiteral("--config"),
                                                    QStringLiteral("/nonexistent/lint.ini")} << QString() << "lint.ini";
    // A rule name the program does not know is refused, not ignored.
    QTest::addRow("misspelt rule") << QStringList{QStringLiteral("lint"), QStringLiteral("FILE"), QStringLiteral("--config"),
                                                  QStringLiteral("CONFIG")} << "[rules]\nno-primary-keys=off\n" << "no-primary-keys";
    QTest::addRow("unknown format") << QStringList{QStringLiteral("lint"), QStringLiteral("FILE"), QStringLiteral("--format"),
                                                   QStringLiteral("xml")} << QString() << "usage:";
    QTest::addRow("unknown table") << QStringList{QStringLiteral("lint"), QStringLiteral("FILE"), QStringLiteral("--table"),
                                                  QStringLiteral("nope")} << QString() << "nope";
    QTest::addRow("two files") << QStringList{QStringLiteral("lint"), QStringLiteral("FILE"), QStringLiteral("FILE")} << QString() << "usage:";
}

void LintCliTest::lintFailuresExitTwo()
{
    QFETCH(QStringList, args);
    QFETCH(QString, config);
    QFETCH(QString, said);
    // Each row gets its own fixture, named after its data tag with spaces turned into dashes.
    // fail.ini is rewritten for each row and is empty where the row sets no config.
    const QString file = MakeLintFixture(m_dir.path(), QStringLiteral("fail-%1.zlnx").arg(QTest::currentDataTag()).replace(u' ', u'-'), false);
    const QString configPath = WriteText(m_dir.filePath(QStringLiteral("fail.ini")), config);
    args.replaceInStrings(QStringLiteral("FILE"), file).replaceInStrings(QStringLiteral("CONFIG"), configPath);
    const CliRun r = RunCli(args);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
}

void LintCliTest::diffTwoFiles()
{
    QString a, b;
    MakeDiffPair(m_dir.path(), a, b);
    CliRun r = RunCli({QStringLiteral("diff"), a, b});
    QCOMPARE(r.exitCode, 1);
    // With both scopes the lines interleave. The database remark comes first, then the tables by
    // name, and within keep c's remark follows c's nullability line.
    QCOMPARE(Lines(r.out), (QStringList{kRemarkLines.at(0), kStructureLines.at(0), kRemarkLines.at(1)} + kStructureLines.mid(1, 4)
                            + QStringList{kRemarkLines.at(2)} + kStructureLines.mid(5)));
    QCOMPARE(r.err, QString());

    r = RunCli({QStringLiteral("diff"), a, b, QStringLiteral("--remarks-only")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(Lines(r.out), kRemarkLines);
    // Options may also come before the files.
    r = RunCli({QStringLiteral("diff"), QStringLiteral("--structure-only"), a, b});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(Lines(r.out), kStructureLines);

    // Each side against itself, and remarks alone between sides that differ only in structure.
    for (const QString& side : {a, b}) {
        r = RunCli({QStringLiteral("diff"), side, side});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QString());
    }
    const QString copy = m_dir.filePath(QStringLiteral("a-copy.zlnx"));
    QVERIFY(QFile::copy(a, copy));
    // Only a column type changes in the copy, so a remarks-only diff finds nothing and exits 0.
    ExecSql(copy, {QStringLiteral("update FieldInfo set FieldType = 'bigint(20)' where FieldName = 'b'")});
    r = RunCli({QStringLiteral("diff"), a, copy, QStringLiteral("--remarks-only")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString());
}

void LintCliTest::diffFormats()
{
    QString a, b;
    MakeDiffPair(m_dir.path(), a, b);
    CliRun r = RunCli({QStringLiteral("diff"), a, b, QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(r.exitCode, 1);
    // Every difference is an object with the same five keys. The count, 15, is the 3 remark and 12
    // structure differences, and the first object is the database remark.
    QCOMPARE(Python(QStringLiteral("import json, sys\n"
                                   "d = json.load(sys.stdin)\n"
                                   "assert all(sorted(c) == ['column', 'kind', 'new', 'old', 'table'] for c in d), d\n"
                                   "print(len(d), d[0]['kind'], d[0]['new'])\n"),
                   r.out),
             QStringLiteral("15 remark 商店库\n"));

    r = RunCli({QStringLiteral("diff"), a, b, QStringLiteral("--format=md")});
    QCOMPARE(r.exitCode, 1);
    // A review comment: both sides named, the count, a section per table with one item per difference.
    QVERIFY2(r.out.startsWith(QStringLiteral("## 对比 ")), qPrintable(r.out));
    // The three tables are keep, gone_t and new_t; the database section is not counted among them.
    QVERIFY(r.out.contains(QStringLiteral("共 15 处不同, 涉及 3 个表。")));
    QVERIFY(r.out.contains(QStringLiteral("\n### 数据库\n\n- 备注: “库” → “商店库”\n")));
    // An empty new value is written as (空) instead of being left blank, so the arrow never points
    // at nothing.
    QVERIFY2(r.out.contains(QStringLiteral("\n### 表 keep\n\n- 备注: “保留表” → “保留的表”\n- 列 id 的自增: “√” → (空)\n")), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("- 新增列 new_col: int(11)\n")));
    QVERIFY(r.out.contains(QStringLiteral("\n### 表 new_t\n\n- 新增表\n")));
    // Each difference is exactly one list item, so the list items starting a line number 15.
    QCOMPARE(r.out.count(QStringLiteral("\n- ")), 15);
    // What GitHub renders is what was written: the Markdown reader sees no stray markup.
    const QString html = Pipe(QStringLiteral("cmark-gfm"), {}, r.out);
    QVERIFY2(html.contains(QStringLiteral("<h3>表 new_t</h3>")), qPrintable(html));
    QVERIFY(html.contains(QStringLiteral("<li>新增列 new_col: int(11)</li>")));

    // Identical sides in Markdown still exit 0, and the text ends with the line saying both sides
    // are the same.
    r = RunCli({QStringLiteral("diff"), a, a, QStringLiteral("--format"), QStringLiteral("md")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.endsWith(QStringLiteral("两边相同。\n")));
}

void LintCliTest::diffUsage_data()
{
    QTest::addColumn<QStringList>("args");  // A stands for a comment file
    QTest::addColumn<QString>("said");
    QTest::addRow("one side") << QStringList{QStringLiteral("A")} << "expected two sides";
    QTest::addRow("three sides") << QStringList{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("A")} << "expected two sides";
    QTest::addRow("both scopes") << QStringList{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("--remarks-only"),
                                                QStringLiteral("--structure-only")} << "exclude each other";
    QTest::addRow("unknown format") << QStringList{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("--format"), QStringLiteral("html")}
                                    << "--format";
    QTest::addRow("unknown option") << QStringList{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("--last")} << "--last";
    // A missing second side is a usage failure with exit 2, and the message names the file.
    QTest::addRow("missing file") << QStringList{QStringLiteral("A"), QStringLiteral("/nonexistent/b.zlnx")} << "b.zlnx";
    QTest::addRow("unknown profile") << QStringList{QStringLiteral("A"), QStringLiteral("--profile"), QStringLiteral("nobody")} << "nobody";
    // Nothing is expected to listen on port 1 of the local host, and the password comes from a
    // variable set empty below. The connection failure still exits 2.
    QTest::addRow("server not there") << QStringList{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                                     QStringLiteral("1"), QStringLiteral("--database"), QStringLiteral("x"),
                                                     QStringLiteral("--password-env"), QStringLiteral("ZORLIN_DIFF_NO_PW"), QStringLiteral("A")}
                                      << "连接MySql数据库失败";
}

void LintCliTest::diffUsage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    const QString a = MakeCommentFile(m_dir.path(), QStringLiteral("usage.zlnx"));
    // The regular expression is anchored, so only an argument that is exactly A is replaced.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^A$")), a);
    // ZORLIN_DIFF_NO_PW= puts the variable into the child's environment with an empty value, for
    // the row that reads its password from it.
    const CliRun r = RunCli(QStringList{QStringLiteral("diff")} + args, {}, {QStringLiteral("ZORLIN_DIFF_NO_PW=")});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(LintCliTest)
#include "tst_lintcli.moc"
