// The generator's texts, compared byte for byte.
#include "support/CodegenFixture.h"

#include "text/ZorlinError.h"
#include "codegen/CodeBuilders.h"
#include "store/DM.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// Expected parameter lines for the dataset name AdoQuery1, one per column of the user table, with
// the leading and trailing blanks the builders write. Rows that use kDefaultDataSetName compare
// against these constants, so those rows pass only while that name gives AdoQuery1.
const QString P_id = QStringLiteral(" AdoQuery1.Parameters.ParamByName('P_id').Value:= ? ; ");
const QString P_name = QStringLiteral(" AdoQuery1.Parameters.ParamByName('P_name').Value:= ? ; ");
const QString P_age = QStringLiteral(" AdoQuery1.Parameters.ParamByName('P_age').Value:= ? ; ");
// Expected field-reading lines for the same dataset name. Each reads the column back by its name
// as a string into a variable spelled like the column.
const QString R_id = QStringLiteral(" id :=AdoQuery1.FieldByName('id').asString;");
const QString R_name = QStringLiteral(" name :=AdoQuery1.FieldByName('name').asString;");
const QString R_age = QStringLiteral(" age :=AdoQuery1.FieldByName('age').asString;");

// Rows of the table user (id, name, age) with the given marks.
TCodeRows userRows(const QStringList& marks)
{
    // Marks pair with names by position, so marks must hold at least three entries; any marks
    // after the third are ignored. For example, {W, S, S} marks id as a where column and marks
    // name and age as selected.
    const QStringList names = {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("age")};
    TCodeRows rows;
    for (int i = 0; i < names.size(); ++i)
        rows << TCodeRow{marks.at(i), names.at(i)};
    return rows;
}
} // namespace

// QtTest runs each slot once for every row its matching _data slot adds, and QFETCH reads that
// row's columns by name. Only pickFields works on a real database file.
class TestCodeBuilders : public QObject {
    Q_OBJECT
private slots:
    void joins_data();
    void joins();
    void nameHelpers_data();
    void nameHelpers();
    void statements_data();
    void statements();
    void namesReturnedBeside();
    void warningWithoutWhere_data();
    void warningWithoutWhere();
    void splitLines_data();
    void splitLines();
    void sqlToCode_data();
    void sqlToCode();
    void pickFields();
};

void TestCodeBuilders::joins_data()
{
    // The input is names separated by CR LF. The rows expect only the last break to be dropped
    // before joining, so a text ending in two CR LF pairs keeps one empty trailing name and ends
    // in a comma or in " and ".
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("comma");
    QTest::addColumn<QString>("andText");
    QTest::addRow("line text") << "id\r\nname\r\n" << "id,name" << "id and name";
    QTest::addRow("empty") << "" << "" << "";
    QTest::addRow("no final break") << "id\r\nname" << "id,name" << "id and name";
    QTest::addRow("only one comma dropped") << "a\r\n\r\n" << "a," << "a and ";
    QTest::addRow("comma inside a name") << "a,b\r\n" << "a,b" << "a and b";
    // A lone LF does not separate here, unlike SplitLines, which splits on CR, LF and CR LF alike.
    QTest::addRow("bare LF is no separator") << "a\nb\r\n" << "a\nb" << "a\nb";
}

void TestCodeBuilders::joins()
{
    QFETCH(QString, text);
    QFETCH(QString, comma);
    QFETCH(QString, andText);
    // Both joins take the same input, so each row shows the comma and the and forms splitting at
    // the same places.
    QCOMPARE(JoinWithComma(text), comma);
    QCOMPARE(JoinWithAnd(text), andText);
}

void TestCodeBuilders::nameHelpers_data()
{
    // One list of names drives five helpers; the dataset name matters only for the read code and
    // the parameter code.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("dataSet");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("readCode");
    QTest::addColumn<QString>("paramCode");

    // An empty list gives empty text from every helper, with no stray separator or blank.
    QTest::addRow("empty list") << QStringList() << "AdoQuery1" << "" << "" << "" << "" << "";
    // With one name, the where and values forms carry the P_ prefix, the set form starts with a
    // blank, and the code lines equal the shared constants.
    QTest::addRow("one name") << QStringList{"id"} << "AdoQuery1" << "id=:P_id" << ":P_id" << " id=:P_id" << R_id << P_id;
    QTest::addRow("two names") << QStringList{"id", "name"} << "AdoQuery1" << "id=:P_id and name=:P_name"
                               << ":P_id,:P_name" << " id=:P_id, name=:P_name" << CrLf({R_id, R_name})
                               << CrLf({P_id, P_name});
    // The dataset name is written exactly as given. An empty name leaves lines that start with a
    // dot instead of falling back to a default.
    QTest::addRow("empty dataset name") << QStringList{"id"} << "" << "id=:P_id" << ":P_id" << " id=:P_id"
                                        << " id :=.FieldByName('id').asString;"
                                        << " .Parameters.ParamByName('P_id').Value:= ? ; ";
    // Names go in as stored: no quoting, no case change, no placeholder expansion.
    QTest::addRow("names as stored") << QStringList{"Użytk%1", "a'b"} << "Q%1"
                                     << "Użytk%1=:P_Użytk%1 and a'b=:P_a'b" << ":P_Użytk%1,:P_a'b"
                                     << " Użytk%1=:P_Użytk%1, a'b=:P_a'b"
                                     << CrLf({" Użytk%1 :=Q%1.FieldByName('Użytk%1').asString;",
                                              " a'b :=Q%1.FieldByName('a'b').asString;"})
                                     << CrLf({" Q%1.Parameters.ParamByName('P_Użytk%1').Value:= ? ; ",
                                              " Q%1.Parameters.ParamByName('P_a'b').Value:= ? ; "});
    // The where and values joins run over the whole text, so a comma inside a name separates too.
    QTest::addRow("comma in a name") << QStringList{"a,b"} << "AdoQuery1" << "a and b=:P_a and b"
                                     << ":P_a,b" << " a,b=:P_a,b" << " a,b :=AdoQuery1.FieldByName('a,b').asString;"
                                     << " AdoQuery1.Parameters.ParamByName('P_a,b').Value:= ? ; ";
}

void TestCodeBuilders::nameHelpers()
{
    QFETCH(QStringList, names);
    QFETCH(QString, dataSet);
    QFETCH(QString, where);
    QFETCH(QString, values);
    QFETCH(QString, set);
    QFETCH(QString, readCode);
    QFETCH(QString, paramCode);
    QCOMPARE(MakeWhereText(names), where);
    QCOMPARE(MakeValuesText(names), values);
    QCOMPARE(MakeSetText(names), set);
    QCOMPARE(MakeFieldReadCode(dataSet, names), readCode);
    QCOMPARE(MakeParamCode(dataSet, names), paramCode);
}

void TestCodeBuilders::statements_data()
{
    // Each row gives the page, the marked rows of table user and the dataset name, then the
    // expected statement and the expected code.
    QTest::addColumn<TCodePage>("page");
    QTest::addColumn<TCodeRows>("rows");
    QTest::addColumn<QString>("dataSet");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("code");
    // Single-letter aliases keep the mark lists readable; N stands for a row left unmarked for the
    // page.
    const QString S = kMarkSelect, W = kMarkWhere, I = kMarkInsert, U = kMarkUpdate, N = kMarkNone;
    const QString ds = kDefaultDataSetName;

    // SELECT
    QTest::addRow("select: id where") << TCodePage::Select << userRows({W, S, S}) << ds
                                      << "select name,age from user where id=:P_id" << CrLf({R_name, R_age, "", P_id});
    QTest::addRow("select: id and age where")
        << TCodePage::Select << userRows({W, S, W}) << ds << "select name from user where id=:P_id and age=:P_age"
        << CrLf({R_name, "", P_id, P_age});
    // With nothing selected, the column list is empty and two blanks stay between select and from.
    // The empty separator line and the parameter line remain.
    QTest::addRow("select: nothing selected") << TCodePage::Select << userRows({W, N, N}) << ds
                                              << "select  from user where id=:P_id" << CrLf({"", "", P_id});
    // Without a where mark, the statement still ends in "where ", and the code ends in the empty
    // separator followed by an empty parameter part.
    QTest::addRow("select: as opened") << TCodePage::Select << userRows({S, S, S}) << ds
                                       << "select id,name,age from user where " << CrLf({R_id, R_name, R_age, "", ""});
    // With no marks at all, only the two line breaks between the empty sections remain.
    QTest::addRow("select: nothing marked") << TCodePage::Select << userRows({N, N, N}) << ds
                                            << "select  from user where " << "\r\n\r\n";
    // Only the select and where marks count on this page; insert and update marks act as no mark.
    QTest::addRow("select: marks of other pages skipped") << TCodePage::Select << userRows({I, U, S}) << ds
                                                          << "select age from user where " << CrLf({R_age, "", ""});
    QTest::addRow("select: empty dataset name")
        << TCodePage::Select << userRows({S, N, N}) << "" << "select id from user where "
        << CrLf({" id :=.FieldByName('id').asString;", "", ""});
    // An empty row list behaves like rows that have no marks.
    QTest::addRow("select: no columns") << TCodePage::Select << TCodeRows() << ds << "select  from user where "
                                        << "\r\n\r\n";
    // A line break inside a name separates like a row boundary, in the statement and in the code.
    QTest::addRow("select: line break in a name")
        << TCodePage::Select << TCodeRows{{S, "a\r\nb"}, {W, "c,d"}} << "Q" << "select a,b from user where c and d=:P_c and d"
        << CrLf({" a :=Q.FieldByName('a').asString;", " b :=Q.FieldByName('b').asString;", "",
                 " Q.Parameters.ParamByName('P_c,d').Value:= ? ; "});

    // INSERT
    QTest::addRow("insert: as opened") << TCodePage::Insert << userRows({I, I, I}) << ds
                                       << "INSERT INTO user ( id,name,age ) VALUES ( :P_id,:P_name,:P_age )"
                                       << CrLf({P_id, P_name, P_age});
    // Insert code holds only parameter lines, with no separator. With nothing marked it is empty,
    // and each pair of parentheses holds two blanks.
    QTest::addRow("insert: nothing marked") << TCodePage::Insert << userRows({N, N, N}) << ds
                                            << "INSERT INTO user (  ) VALUES (  )" << "";
    // An unmarked column is left out of the column list, the values list and the parameter code.
    QTest::addRow("insert: one excluded") << TCodePage::Insert << userRows({N, I, I}) << ds
                                          << "INSERT INTO user ( name,age ) VALUES ( :P_name,:P_age )"
                                          << CrLf({P_name, P_age});

    // UPDATE
    QTest::addRow("update: id where") << TCodePage::Update << userRows({W, U, U}) << ds
                                      << "UPDATE user SET   name=:P_name, age=:P_age where id=:P_id"
                                      << CrLf({P_name, P_age, "", P_id});
    // Update code is the parameter lines of the set columns, one empty line, then those of the
    // where columns. Here the set part is empty, so SET is followed by three blanks.
    QTest::addRow("update: nothing updated") << TCodePage::Update << userRows({W, N, N}) << ds
                                             << "UPDATE user SET   where id=:P_id" << CrLf({"", "", P_id});
    // Without a where mark, the statement ends in "where " with no condition. warningWithoutWhere
    // checks the warning that comes with it.
    QTest::addRow("update: no where") << TCodePage::Update << userRows({N, U, U}) << ds
                                      << "UPDATE user SET   name=:P_name, age=:P_age where "
                                      << CrLf({P_name, P_age, "", ""});
    // No rows still give SET, the empty where, and both empty code parts joined by the separator.
    QTest::addRow("update: no columns") << TCodePage::Update << TCodeRows() << ds << "UPDATE user SET   where "
                                        << "\r\n\r\n";

    // DELETE
    QTest::addRow("delete: as opened") << TCodePage::Delete << userRows({N, N, N}) << ds << "delete from user where "
                                       << "";
    // Delete code is only the where parameter lines. One where column gives exactly P_id with no
    // line break; with none, as in the row above, both the code and the condition are empty.
    QTest::addRow("delete: id where") << TCodePage::Delete << userRows({W, N, N}) << ds
                                      << "delete from user where id=:P_id" << P_id;
    QTest::addRow("delete: id and name where") << TCodePage::Delete << userRows({W, W, N}) << ds
                                               << "delete from user where id=:P_id and name=:P_name"
                                               << CrLf({P_id, P_name});
}

void TestCodeBuilders::statements()
{
    QFETCH(TCodePage, page);
    QFETCH(TCodeRows, rows);
    QFETCH(QString, dataSet);
    QFETCH(QString, sql);
    QFETCH(QString, code);
    // Every row uses the fixed table name user; the page decides which marks count.
    const TGeneratedCode g = GenerateCode(page, QStringLiteral("user"), rows, dataSet);
    QCOMPARE(g.Sql, sql);
    QCOMPARE(g.Code, code);
    // Same marks, same texts.
    const TGeneratedCode again = GenerateCode(page, QStringLiteral("user"), rows, dataSet);
    // The test requires a second call with the same inputs to give identical texts, so nothing may
    // carry over from one generation to the next.
    QCOMPARE(again.Sql, g.Sql);
    QCOMPARE(again.Code, g.Code);
}

void TestCodeBuilders::namesReturnedBeside()
{
    // There is one row per mark, and each page builder picks only its own marks. The names come
    // back beside the statement as lines each ending in CR LF.
    const TCodeRows rows{{kMarkWhere, "id"}, {kMarkSelect, "name"}, {kMarkUpdate, "age"}, {kMarkInsert, "x"}};
    const TSelectSql s = MakeSelectSql(QStringLiteral("t"), rows);
    QCOMPARE(s.SelectNames, QStringLiteral("name\r\n"));
    QCOMPARE(s.WhereNames, QStringLiteral("id\r\n"));
    // Only the insert mark counts for insert; the where and update rows are not used.
    const TInsertSql i = MakeInsertSql(QStringLiteral("t"), rows);
    QCOMPARE(i.InsertNames, QStringLiteral("x\r\n"));
    const TUpdateSql u = MakeUpdateSql(QStringLiteral("t"), rows);
    QCOMPARE(u.UpdateNames, QStringLiteral("age\r\n"));
    QCOMPARE(u.WhereNames, QStringLiteral("id\r\n"));
    // Two where rows give two names in row order, each followed by CR LF.
    const TDeleteSql d = MakeDeleteSql(QStringLiteral("t"), TCodeRows{{kMarkWhere, "a"}, {kMarkWhere, "b"}});
    QCOMPARE(d.WhereNames, QStringLiteral("a\r\nb\r\n"));
    // Marks compare with case.
    QCOMPARE(MakeDeleteSql(QStringLiteral("t"), TCodeRows{{QStringLiteral("WHERE"), "a"}}).Sql,
             QStringLiteral("delete from t where "));
}

void TestCodeBuilders::warningWithoutWhere_data()
{
    // The page is carried as an int and cast back with TCodePage(page) in the test.
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<QString>("warning");
    const QString warning = QStringLiteral("未设置 Where 条件");
    // Empty marks leave delete without a where column, which draws the warning.
    QTest::addRow("delete as opened") << int(TCodePage::Delete) << QStringList{"", "", ""} << warning;
    QTest::addRow("delete with a where") << int(TCodePage::Delete) << QStringList{"", "where", ""} << QString();
    QTest::addRow("update as opened") << int(TCodePage::Update) << QStringList{"update", "update", "update"} << warning;
    QTest::addRow("update with a where") << int(TCodePage::Update) << QStringList{"where", "update", "update"} << QString();
    // Where with a capital W is not the where mark, so this update still draws the warning.
    QTest::addRow("marks compared with case") << int(TCodePage::Update) << QStringList{"Where", "update", ""} << warning;
    // These pages expect no warning for the marks given.
    QTest::addRow("select has no warning") << int(TCodePage::Select) << QStringList{"select", "select", "select"} << QString();
    QTest::addRow("insert has no where") << int(TCodePage::Insert) << QStringList{"insert", "insert", "insert"} << QString();
}

// The warning comes beside the statement, which stays exactly as it was.
void TestCodeBuilders::warningWithoutWhere()
{
    QFETCH(int, page);
    QFETCH(QStringList, marks);
    QFETCH(QString, warning);
    const TCodeRows rows = userRows(marks);
    // The warning is checked through GenerateCode and also through CodeWarning, which takes only
    // the page and the rows; both must give the same text.
    const TGeneratedCode code = GenerateCode(TCodePage(page), QStringLiteral("user"), rows, QStringLiteral("AdoQuery1"));
    QCOMPARE(code.Warning, warning);
    QCOMPARE(CodeWarning(TCodePage(page), rows), warning);
    // A delete that warns still yields the bare statement ending in "where ".
    if (TCodePage(page) == TCodePage::Delete && !warning.isEmpty())
        QCOMPARE(code.Sql, QStringLiteral("delete from user where "));
}

void TestCodeBuilders::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // An empty text gives no lines at all, not one empty line.
    QTest::addRow("empty") << "" << QStringList();
    QTest::addRow("one") << "a" << QStringList{"a"};
    // A final break closes the last line without opening another. A text that is only one CR LF
    // gives a single empty line.
    QTest::addRow("final break opens no line") << "a\r\n" << QStringList{"a"};
    QTest::addRow("empty last line") << "a\r\n\r\n" << QStringList{"a", ""};
    QTest::addRow("only a break") << "\r\n" << QStringList{""};
    // CR, LF and CR LF each end a line, and a CR LF pair counts once.
    QTest::addRow("CR, LF and CR LF") << "a\nb\rc\r\nd" << QStringList{"a", "b", "c", "d"};
    // Blanks and tabs stay, and an empty line between two breaks is kept.
    QTest::addRow("blanks and tabs kept") << " a \n\t\n\nb " << QStringList{" a ", "\t", "", "b "};
}

void TestCodeBuilders::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitLines(text), lines);
}

void TestCodeBuilders::sqlToCode_data()
{
    // Each row gives SQL lines and a dataset name. The code assigns the dataset's Sql.Text: the
    // first line is quoted after :=, each later line follows +' with a blank before it, and the
    // last line closes with ;.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("dataSet");
    QTest::addColumn<QString>("code");
    // DefaultSqlText, split by SplitLines, becomes three code lines, with its single quotes
    // doubled inside the literals.
    QTest::addRow("initial input") << SplitLines(DefaultSqlText()) << "AdoQuery1"
                                   << CrLf({"AdoQuery1.Sql.Text:= 'select * from Tab_Dict  where DictName=''department'''",
                                            "+' and IsDeleted= 0'", "+' or ID>1';"});
    // With no lines there is no literal at all, only := followed directly by ;.
    QTest::addRow("no lines") << QStringList() << "AdoQuery1" << "AdoQuery1.Sql.Text:=;";
    // Single quotes inside a line are doubled, so 'x' becomes ''x''.
    QTest::addRow("one line") << QStringList{"select 'x' from t"} << "AdoQuery1"
                              << "AdoQuery1.Sql.Text:= 'select ''x'' from t';";
    QTest::addRow("empty first line") << QStringList{"", "a"} << "Q" << CrLf({"Q.Sql.Text:= ''", "+' a';"});
    // An empty later line still gets its leading blank, giving +' '; an empty first line gives the
    // empty literal ''.
    QTest::addRow("empty later line") << QStringList{"a", ""} << "Q" << CrLf({"Q.Sql.Text:= 'a'", "+' ';"});
    // A line that holds one quote becomes four quotes on the first line, the outer pair around one
    // doubled quote, and +' ''' on a later line.
    QTest::addRow("quote lines") << QStringList{"'", "'"} << "Q" << CrLf({"Q.Sql.Text:= ''''", "+' ''';"});
    QTest::addRow("empty dataset name") << QStringList{"a"} << "" << ".Sql.Text:= 'a';";
    // Leading blanks and tabs are kept; on the later line the added blank comes before its own
    // two.
    QTest::addRow("leading blanks and tabs kept") << QStringList{"  a", "  b\t "} << "Q"
                                                  << CrLf({"Q.Sql.Text:= '  a'", "+'   b\t ';"});
}

void TestCodeBuilders::sqlToCode()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, dataSet);
    QFETCH(QString, code);
    QCOMPARE(SqlToCode(lines, dataSet), code);
}

void TestCodeBuilders::pickFields()
{
    // The directory and the database files in it are removed when dir goes out of scope at the end
    // of the test.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TDM dm;
    // Builds the fixture database in the directory and connects the data module to it; q is the
    // field query that the module hands out.
    QVERIFY(dm.ConnectFile(MakeCodegenFixture(dir.path())));
    TFieldQuery* q = dm.qryForField();
    // Reading before the query is opened must throw instead of returning an empty list.
    QVERIFY_THROWS_EXCEPTION(ZorlinError, ReadPickFields(*q));  // not open yet

    // The fixture's user table gives three fields, in the order id, name, age.
    q->Open(QStringLiteral("user"));
    const QList<TPickField> fields = ReadPickFields(*q);
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields.at(0).Name, QStringLiteral("id"));
    QCOMPARE(fields.at(0).Type, QStringLiteral("int"));  // "Data_type" finds DATA_TYPE
    QCOMPARE(fields.at(0).Remark, QStringLiteral("编号"));
    QCOMPARE(fields.at(1).Name, QStringLiteral("name"));
    QCOMPARE(fields.at(2).Name, QStringLiteral("age"));
    // A field without a remark comes back as an empty remark.
    QCOMPARE(fields.at(2).Remark, QString());

    // A foreign FieldInfo without a type column is reported, not read as empty types.
    const QString foreign = dir.filePath(QStringLiteral("foreign.zlnx"));
    // The foreign file's FieldInfo has no type column and holds one field, a, for table t.
    ExecSql(foreign, {QStringLiteral("create table FieldInfo (FieldID integer primary key, TableName, FieldOrderNum, "
                                     "FieldName, FieldComment)"),
                      QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName) values ('t', 1, 'a')")});
    // The same data module reconnects to the foreign file. The test expects EnsureSchema to
    // succeed there, and the absent type column to surface only when the fields are read.
    QVERIFY(dm.ConnectFile(foreign));
    QVERIFY(dm.EnsureSchema());
    q->Open(QStringLiteral("t"));
    // try and catch are used instead of QVERIFY_THROWS_EXCEPTION so the message can be checked for
    // the column name.
    try {
        ReadPickFields(*q);
        QFAIL("no error for the missing column");
    } catch (const ZorlinError& e) {
        QVERIFY2(e.text().contains(QStringLiteral("Data_type")), qPrintable(e.text()));
    }
}

// Builds main without a GUI application; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCodeBuilders)
#include "tst_codebuilders.moc"
