// zorlin-cli gen and sql2code: the boxes' texts byte for byte, and the errors.
#include "support/CodegenFixture.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// Parameter lines of the code part for the user columns with the default dataset AdoQuery1: a
// space at each end and ? where the value goes.
const QString P_id = QStringLiteral(" AdoQuery1.Parameters.ParamByName('P_id').Value:= ? ; ");
const QString P_name = QStringLiteral(" AdoQuery1.Parameters.ParamByName('P_name').Value:= ? ; ");
const QString P_age = QStringLiteral(" AdoQuery1.Parameters.ParamByName('P_age').Value:= ? ; ");

// What gen prints: the statement, a line "--", the code, each line ended by CR LF.
QString genOutput(const QString& sql, const QString& code) { return sql + "\r\n--\r\n" + code + "\r\n"; }
} // namespace

// Rows give the verb's arguments without the file. gen and genWarnsWithoutWhere insert the fixture
// path at index 1, so {"select", "user"} runs as gen select PATH user.
class TestCodegenCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void gen_data();
    void gen();
    void genWarnsWithoutWhere_data();
    void genWarnsWithoutWhere();
    void sql2code_data();
    void sql2code();
    void errors_data();
    void errors();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void TestCodegenCli::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The rows below expect the fixture to hold user, with columns id, name and age in that order,
    // and empty_t, with no columns.
    m_path = MakeCodegenFixture(m_dir.path());
}

void TestCodegenCli::gen_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    // Marking id as where moves it from the field list into the where clause. The code has a
    // FieldByName line per selected field, an empty line, then one parameter line per where
    // column.
    QTest::addRow("select, id where") << QStringList{"select", "user", "--mark", "where=id"}
                                      << genOutput("select name,age from user where id=:P_id",
                                                   CrLf({" name :=AdoQuery1.FieldByName('name').asString;",
                                                         " age :=AdoQuery1.FieldByName('age').asString;", "", P_id}));
    // With no marks every column is selected and the where clause stays empty; the two empty
    // strings make the code part end in two empty lines.
    QTest::addRow("select, as opened, other dataset")
        << QStringList{"select", "user", "--dataset", "Q"}
        << genOutput("select id,name,age from user where ",
                     CrLf({" id :=Q.FieldByName('id').asString;", " name :=Q.FieldByName('name').asString;",
                           " age :=Q.FieldByName('age').asString;", "", ""}));
    // The where columns come out in table order, id before age, not in the order the mark lists
    // them.
    QTest::addRow("select, id and age where, row order kept")
        << QStringList{"select", "user", "--mark", "where=age,id"}
        << genOutput("select name from user where id=:P_id and age=:P_age",
                     CrLf({" name :=AdoQuery1.FieldByName('name').asString;", "", P_id, P_age}));
    // Marks apply left to right: where=id,name puts both in the where clause, none=name takes name
    // back out, and none=age empties the field list. That leaves "select  from user where
    // id=:P_id".
    QTest::addRow("select, marks applied in order")
        << QStringList{"select", "user", "--mark", "where=id,name", "--mark", "none=name", "--mark", "none=age"}
        << genOutput("select  from user where id=:P_id", CrLf({"", "", P_id}));
    QTest::addRow("insert as opened") << QStringList{"insert", "user"}
                                      << genOutput("INSERT INTO user ( id,name,age ) VALUES ( :P_id,:P_name,:P_age )",
                                                   CrLf({P_id, P_name, P_age}));
    // With every column unmarked both lists and the code part are empty, so the output ends with
    // "--" and a single CR LF.
    QTest::addRow("insert, nothing marked") << QStringList{"insert", "user", "--mark", "none=id,name,age"}
                                            << genOutput("INSERT INTO user (  ) VALUES (  )", "");
    QTest::addRow("update, id where") << QStringList{"update", "user", "--mark", "where=id"}
                                      << genOutput("UPDATE user SET   name=:P_name, age=:P_age where id=:P_id",
                                                   CrLf({P_name, P_age, "", P_id}));
    QTest::addRow("delete as opened") << QStringList{"delete", "user"} << genOutput("delete from user where ", "");
    // NAME matches the column without regard to case, and the statement uses the column's own
    // spelling.
    QTest::addRow("delete, id where, name by other case")
        << QStringList{"delete", "user", "--mark", "where=id", "--mark", "where=NAME"}
        << genOutput("delete from user where id=:P_id and name=:P_name", CrLf({P_id, P_name}));
    // A table without columns still yields a statement; its code part is two empty lines.
    QTest::addRow("table without columns") << QStringList{"update", "empty_t"}
                                           << genOutput("UPDATE empty_t SET   where ", "\r\n\r\n");
}

void TestCodegenCli::gen()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    args.insert(1, m_path);
    const CliRun r = RunCli(QStringList{"gen"} + args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, out);
}

void TestCodegenCli::genWarnsWithoutWhere_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("err");
    const QString warning = QStringLiteral("zorlin-cli gen: 未设置 Where 条件\n");
    QTest::addRow("delete as opened") << QStringList{"delete", "user"} << warning;
    QTest::addRow("update as opened") << QStringList{"update", "user"} << warning;
    // update=id after where=id moves id back out of the where clause, so the warning returns.
    QTest::addRow("update, where taken back") << QStringList{"update", "user", "--mark", "where=id", "--mark", "update=id"} << warning;
    QTest::addRow("update, id where") << QStringList{"update", "user", "--mark", "where=id"} << QString();
    QTest::addRow("delete, id where") << QStringList{"delete", "user", "--mark", "where=id"} << QString();
    // select and insert are never warned about, even with nothing marked as where.
    QTest::addRow("select and insert have their own forms") << QStringList{"select", "user"} << QString();
    QTest::addRow("table without columns") << QStringList{"delete", "empty_t"} << warning;
}

// The statement on stdout stays as it is; the warning goes to stderr, and the run still succeeds.
void TestCodegenCli::genWarnsWithoutWhere()
{
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    args.insert(1, m_path);
    const CliRun r = RunCli(QStringList{"gen"} + args);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, err);
    // Even with the warning, stdout still holds the statement, the separator and the code.
    QVERIFY(r.out.contains(QStringLiteral("\r\n--\r\n")));
}

void TestCodegenCli::sql2code_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("out");
    // Each input line becomes one quoted piece: single quotes are doubled, each line after the
    // first starts with +' and a space that stands for the break, and the last piece ends with ;.
    const QString example = CrLf({"AdoQuery1.Sql.Text:= 'select * from Tab_Dict  where DictName=''department'''",
                                  "+' and IsDeleted= 0'", "+' or ID>1';"})
                            + "\r\n";
    // LF breaks, CR LF breaks and a missing final break all give the same text.
    QTest::addRow("LF input") << QStringList() << QByteArray("select * from Tab_Dict  where DictName='department'\nand IsDeleted= 0\nor ID>1\n")
                              << example;
    QTest::addRow("CR LF input, no final break")
        << QStringList() << QByteArray("select * from Tab_Dict  where DictName='department'\r\nand IsDeleted= 0\r\nor ID>1")
        << example;
    // Empty input with an empty dataset name still prints the assignment, with nothing on either
    // side of it.
    QTest::addRow("empty input, empty dataset name") << QStringList{"--dataset", ""} << QByteArray()
                                                     << QStringLiteral(".Sql.Text:=;\r\n");
    // A blank line becomes a piece holding only the space for its break, and leading spaces are
    // kept: "  from t" becomes +'   from t'.
    QTest::addRow("UTF-8, blank lines kept")
        << QStringList{"--dataset", "qry"} << QByteArray("select '名称'\n\n  from t\n")
        << CrLf({"qry.Sql.Text:= 'select ''名称'''", "+' '", "+'   from t';"}) + "\r\n";
}

void TestCodegenCli::sql2code()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QString, out);
    // The SQL reaches sql2code on stdin.
    const CliRun r = RunCli(QStringList{"sql2code"} + args, input);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, out);
}

void TestCodegenCli::errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // A column not in the table exits 1. A mark the statement does not offer, or one without
    // columns, exits 2 like other argument errors.
    QTest::addRow("unknown column") << QStringList{"gen", "select", "FILE", "user", "--mark", "where=idx"} << 1
                                    << "unknown column 'idx'";
    QTest::addRow("mark not on the page") << QStringList{"gen", "insert", "FILE", "user", "--mark", "where=id"} << 2
                                          << "mark 'where' is not offered for insert (use insert, none)";
    QTest::addRow("unknown mark") << QStringList{"gen", "select", "FILE", "user", "--mark", "key=id"} << 2
                                  << "mark 'key' is not offered for select";
    QTest::addRow("mark without columns") << QStringList{"gen", "select", "FILE", "user", "--mark", "where"} << 2
                                          << "MARK=COL";
    QTest::addRow("unknown table") << QStringList{"gen", "select", "FILE", "nosuch"} << 1 << "no table 'nosuch'";
    QTest::addRow("class of an unknown table") << QStringList{"class", "FILE", "nosuch"} << 1 << "no table 'nosuch'";
    QTest::addRow("columns of an unknown table") << QStringList{"columns", "FILE", "nosuch"} << 1 << "no table 'nosuch'";
    QTest::addRow("unknown statement") << QStringList{"gen", "merge", "FILE", "user"} << 2 << "unknown statement 'merge'";
    QTest::addRow("missing file") << QStringList{"gen", "select", "MISSING", "user"} << 1 << "文件不存在!";
    // sql2code reads its SQL only from standard input, so a file argument is refused.
    QTest::addRow("sql2code takes no file") << QStringList{"sql2code", "FILE"} << 2 << "standard input";
}

void TestCodegenCli::errors()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // MISSING and FILE are placeholders, replaced by a path that does not exist and by the fixture
    // path.
    args.replaceInStrings(QStringLiteral("MISSING"), m_dir.filePath(QStringLiteral("missing.zlnx")));
    args.replaceInStrings(QStringLiteral("FILE"), m_path);
    const CliRun r = RunCli(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Errors print only on stderr.
    QVERIFY(r.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestCodegenCli)
#include "tst_gencli.moc"
