// The code generator window on the offscreen platform, over a real comment file.
#include "support/GuiTestKit.h"
#include "support/CodegenFixture.h"

#include "codegen/SqlCodeMake.h"
#include "store/DM.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QSplitter>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {
// These are the reference colours that rows are compared against after being read back from the
// screen.
const QColor kYellow(255, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// Each channel is compared separately, so one channel off by more than `tolerance` fails the
// match. For example, (200,0,0) against black with tolerance 90 fails on red.
bool near(const QColor& a, const QColor& b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// This is the sum of the channel differences, from 0 to 765. Black against white gives 765.
int distance(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// The colours a row is drawn in, read from the screen: the background beside the name, and the
// glyph pixel of the name that stands out most from it.
TRowColours shownColours(TPickList* list, int row)
{
    // The whole viewport is grabbed, so the row must be laid out and visible, which is why tests
    // show the list's page first.
    const QImage img = list->viewport()->grab().toImage();
    const QRect cell = list->visualRect(list->model()->index(row, TPickList::ColName));
    // The background is sampled 2 px inside the name cell's right edge at mid-height, where short
    // names leave no glyph.
    TRowColours c{img.pixelColor(cell.right() - 2, cell.center().y()), {}};
    int best = -1;
    // The scan skips the top and bottom edge rows and the left edge column, and covers only the
    // left half of the cell, where the name starts.
    for (int y = cell.top() + 1; y < cell.bottom(); ++y)
        for (int x = cell.left() + 1; x < cell.left() + cell.width() / 2; ++x) {
            const QColor px = img.pixelColor(x, y);
            // The comparison is strict, so among equally distant pixels the first one met is kept.
            // On a white background a pure black glyph pixel (distance 765) wins over grey
            // anti-aliased edges.
            if (distance(px, c.Background) > best) {
                best = distance(px, c.Background);
                c.Text = px;
            }
        }
    return c;
}

// Collects one column's text for every top-level row, in row order.
QStringList column(TPickList* list, int col)
{
    QStringList values;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        values << list->topLevelItem(i)->text(col);
    return values;
}

// Partially checked rows count as not ticked; only Qt::Checked gives true.
QList<bool> ticks(TPickList* list)
{
    QList<bool> values;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        values << (list->topLevelItem(i)->checkState(TPickList::ColChk) == Qt::Checked);
    return values;
}

// Ticks a row the way the user does: a click on its check box.
void clickCheck(TPickList* list, int row)
{
    // Scrolling first keeps the visual rect, and so the click point, inside the viewport.
    list->scrollToItem(list->topLevelItem(row));
    const QRect cell = list->visualRect(list->model()->index(row, TPickList::ColChk));
    // The option is filled as for a checkable item, so the style reports where it draws the check
    // indicator inside the cell. Clicking its centre toggles the box as a user click would.
    QStyleOptionViewItem opt;
    opt.initFrom(list);
    opt.rect = cell;
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

// Brings the list's page to the front, so that the list is laid out and drawn.
void showPageOf(TPickList* list)
{
    // All pages are checked, and the one holding the list becomes current. Nothing changes if no
    // page contains the list.
    auto* tabs = list->window()->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(list))
            tabs->setCurrentIndex(i);
}

int rowOf(TPickList* list, const QString& name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(TPickList::ColName) == name)
            return i;
    // -1 means no row has that name.
    return -1;
}
} // namespace

// Opens the generator window directly, over a real comment file, on the table "user" with columns
// id, name and age. It checks layout, marks, row colours and generated code.
class TestSqlCodeMake : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void windowLayout();
    void openingState_data();
    void openingState();
    void tickAllThenMark_data();
    void tickAllThenMark();
    void excludedRowTakesNoPart();
    void generate_data();
    void generate();
    void tableWithoutColumns();
    void whereWarningFollowsMarks();
    void sqlPage();
    void markButtonPostsOpenEditor();
    void enterNeverMarks();
    void pagesAlike();
    void loadErrorShownWindowOpens();
    void showSqlCodeMakeIsModalAndFreed();

private:
    std::unique_ptr<TfrmSqlCodeMake> open(const QString& table = QStringLiteral("user"));
    QTemporaryDir m_dir;
    QString m_path;
    // One data module is connected in initTestCase and is shared by every test.
    TDM m_dm;
};

void TestSqlCodeMake::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = MakeCodegenFixture(m_dir.path());
    QVERIFY(m_dm.ConnectFile(m_path));
}

// The field query is reopened on "user" before each test, because some tests open it on another
// table.
void TestSqlCodeMake::init() { m_dm.qryForField()->Open(QStringLiteral("user")); }

std::unique_ptr<TfrmSqlCodeMake> TestSqlCodeMake::open(const QString& table)
{
    // The field query must already be open on `table`, and init does this for "user". The owning
    // pointer frees the window when the test ends.
    auto w = std::make_unique<TfrmSqlCodeMake>(table, QStringLiteral("用户表"), m_dm.qryForField());
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("generator window not exposed");
    return w;
}

void TestSqlCodeMake::windowLayout()
{
    const auto w = open();
    QCOMPARE(w->windowTitle(), QStringLiteral("简单代码生成器"));
    QVERIFY(w->windowState() & Qt::WindowMaximized);
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("edtTabName"))->text(), QStringLiteral("当前表:user"));
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("edtTabMark"))->text(), QStringLiteral("用户表"));

    auto* tabs = w->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    QCOMPARE(captions, QStringList({"Select语句", "Insert语句", "Update语句", "Delete语句", "Sql语句转Delphi"}));
    QCOMPARE(tabs->currentIndex(), 0);

    for (const char* name : {"edtDataset1", "edtDataset_I", "edtDataset_U", "edtDataset_D", "edtDataset_Other"})
        QCOMPARE(w->findChild<QLineEdit*>(QLatin1String(name))->text(), QStringLiteral("AdoQuery1"));
    for (const char* name : {"MemoSelCode1", "MemoSelCode2", "Memo_I1", "Memo_I2", "Memo_U1", "Memo_U2", "Memo_D1",
                             "Memo_D2", "Memo_delphi"})
        QVERIFY2(w->findChild<TCodeMemo*>(QLatin1String(name))->Text().isEmpty(), name);
    // The SQL page opens with a sample statement already filled in, and the sqlPage test converts
    // that text.
    QCOMPARE(w->findChild<TCodeMemo*>(QStringLiteral("Memo_Sql"))->Text(),
             CrLf({"select * from Tab_Dict  where DictName='department'", "and IsDeleted= 0", "or ID>1"}));

    // The Insert page offers no where mark.
    QVERIFY(!w->findChild<QPushButton*>(QStringLiteral("btnWhere_I")));
    QStringList insertButtons;
    // Lists every push button beside the Insert list, in the order findChildren returns them.
    for (QPushButton* b : w->List_I->parentWidget()->findChildren<QPushButton*>())
        insertButtons << b->text();
    QCOMPARE(insertButtons, QStringList({"置Insert", "排除"}));
}

void TestSqlCodeMake::openingState_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("tickAll");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QColor>("background");
    QTest::addRow("Select") << "ListSelect" << "chk_S" << "select" << kWhite;
    QTest::addRow("Insert") << "List_I" << "chk_I" << "insert" << kWhite;
    QTest::addRow("Update") << "List_U" << "chk_U" << "update" << kWhite;
    // The Delete page starts with every row unmarked, and unmarked rows are drawn in yellow like
    // excluded rows.
    QTest::addRow("Delete") << "List_D" << "chk_D" << "" << kYellow;
}

void TestSqlCodeMake::openingState()
{
    QFETCH(QString, list);
    QFETCH(QString, tickAll);
    QFETCH(QString, mark);
    QFETCH(QColor, background);
    const auto w = open();
    auto* l = w->findChild<TPickList*>(list);
    QVERIFY(l);
    showPageOf(l);
    // Exposure is awaited after the page switch, so the grab in shownColours sees the drawn rows.
    QVERIFY(QTest::qWaitForWindowExposed(l));

    QStringList headers;
    for (int c = 0; c < l->columnCount(); ++c)
        headers << l->headerItem()->text(c);
    QCOMPARE(headers, QStringList({"选择", "标记", "字段名称", "类型", "注释"}));
    QCOMPARE(column(l, TPickList::ColName), QStringList({"id", "name", "age"}));
    QCOMPARE(column(l, TPickList::ColType), QStringList({"int", "varchar", "int"}));
    QCOMPARE(column(l, TPickList::ColMark), QStringList({"编号", "姓名", ""}));
    QCOMPARE(column(l, TPickList::ColFlag), QStringList({mark, mark, mark}));
    QCOMPARE(ticks(l), QList<bool>({false, false, false}));
    QVERIFY(!w->findChild<QCheckBox*>(tickAll)->isChecked());
    // Text may be anti-aliased, so it gets a wide tolerance of 90 per channel, while backgrounds
    // get only 2.
    for (int row = 0; row < 3; ++row) {
        const TRowColours c = shownColours(l, row);
        QVERIFY2(near(c.Background, background, 2), qPrintable(c.Background.name()));
        QVERIFY2(near(c.Text, kBlack, 90), qPrintable(c.Text.name()));
    }
    // The current row is drawn in the mark's colours too, not the selection's.
    l->setCurrentItem(l->topLevelItem(1));
    // Only the background is checked for the current row.
    QVERIFY(near(shownColours(l, 1).Background, background, 2));
}

void TestSqlCodeMake::tickAllThenMark_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("tickAll");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    QTest::addRow("Select where") << "ListSelect" << "chk_S" << "btnWhere_S" << "where" << kBlue << kWhite;
    QTest::addRow("Select exclude") << "ListSelect" << "chk_S" << "btnNone_S" << "" << kYellow << kBlack;
    QTest::addRow("Insert exclude") << "List_I" << "chk_I" << "btnNone_I" << "" << kYellow << kBlack;
    QTest::addRow("Update where") << "List_U" << "chk_U" << "btnWhere_U" << "where" << kBlue << kWhite;
    // Rows marked "where" on the Delete page keep the plain white background and black text,
    // unlike the Select and Update pages.
    QTest::addRow("Delete where") << "List_D" << "chk_D" << "btnWhere_D" << "where" << kWhite << kBlack;
}

void TestSqlCodeMake::tickAllThenMark()
{
    QFETCH(QString, list);
    QFETCH(QString, tickAll);
    QFETCH(QString, button);
    QFETCH(QString, mark);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    const auto w = open();
    auto* l = w->findChild<TPickList*>(list);
    auto* box = w->findChild<QCheckBox*>(tickAll);
    auto* btn = w->findChild<QPushButton*>(button);
    showPageOf(l);
    QVERIFY(QTest::qWaitForWindowExposed(l));
    const QStringList before = column(l, TPickList::ColFlag);

    // Nothing ticked: the button changes nothing.
    QTest::mouseClick(btn, Qt::LeftButton);
    QCOMPARE(column(l, TPickList::ColFlag), before);

    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(ticks(l), QList<bool>({true, true, true}));
    // Marking applies to the ticked rows and then unticks them.
    QTest::mouseClick(btn, Qt::LeftButton);
    QCOMPARE(column(l, TPickList::ColFlag), QStringList({mark, mark, mark}));
    QCOMPARE(ticks(l), QList<bool>({false, false, false}));
    QVERIFY(box->isChecked());  // marking never changes the box
    for (int row = 0; row < 3; ++row) {
        const TRowColours c = shownColours(l, row);
        QVERIFY2(near(c.Background, background, 2), qPrintable(c.Background.name()));
        QVERIFY2(near(c.Text, text, 90), qPrintable(c.Text.name()));
    }

    // Unticking the box unticks every row, also rows ticked one by one.
    clickCheck(l, 1);
    QCOMPARE(ticks(l), QList<bool>({false, true, false}));
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!box->isChecked());
    QCOMPARE(ticks(l), QList<bool>({false, false, false}));
}

void TestSqlCodeMake::excludedRowTakesNoPart()
{
    const auto w = open();
    TPickList* l = w->ListSelect;
    // The row is found by name rather than assumed to be row 0.
    clickCheck(l, rowOf(l, QStringLiteral("id")));
    QCOMPARE(ticks(l), QList<bool>({true, false, false}));  // the click posts at once
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnNone_S")), Qt::LeftButton);
    // Exclusion clears the mark to empty, and only that row turns yellow.
    QCOMPARE(column(l, TPickList::ColFlag), QStringList({"", "select", "select"}));
    QVERIFY(near(shownColours(l, 0).Background, kYellow, 2));
    QVERIFY(near(shownColours(l, 1).Background, kWhite, 2));

    QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("btnMake_S")), Qt::LeftButton);
    // The excluded column is left out of the column list and the code. With no where marks the
    // statement still ends in "where ".
    QCOMPARE(w->findChild<TCodeMemo*>(QStringLiteral("MemoSelCode1"))->Text(), QStringLiteral("select name,age from user where "));
    QCOMPARE(w->findChild<TCodeMemo*>(QStringLiteral("MemoSelCode2"))->Text(),
             CrLf({" name :=AdoQuery1.FieldByName('name').asString;", " age :=AdoQuery1.FieldByName('age').asString;", "", ""}));
}

void TestSqlCodeMake::generate_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("dataSetBox");
    QTest::addColumn<QString>("dataSet");
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("sqlBox");
    QTest::addColumn<QString>("codeBox");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("code");
    // These are the parameter lines the code box gets for each where or value column; each names
    // the typed dataset.
    const QString P_id = QStringLiteral(" AdoQuery1.Parameters.ParamByName('P_id').Value:= ? ; ");
    const QString P_name = QStringLiteral(" AdoQuery1.Parameters.ParamByName('P_name').Value:= ? ; ");
    const QString P_age = QStringLiteral(" AdoQuery1.Parameters.ParamByName('P_age').Value:= ? ; ");

    // The code holds one FieldByName line per selected column, then an empty line, then one
    // parameter line per where column.
    QTest::addRow("select, id where")
        << "ListSelect" << QStringList{"id"} << "btnWhere_S" << "edtDataset1" << "AdoQuery1" << "btnMake_S"
        << "MemoSelCode1" << "MemoSelCode2" << "select name,age from user where id=:P_id"
        << CrLf({" name :=AdoQuery1.FieldByName('name').asString;", " age :=AdoQuery1.FieldByName('age').asString;", "", P_id});
    QTest::addRow("select, id and age where, other dataset")
        << "ListSelect" << QStringList{"id", "age"} << "btnWhere_S" << "edtDataset1" << "qryUser" << "btnMake_S"
        << "MemoSelCode1" << "MemoSelCode2" << "select name from user where id=:P_id and age=:P_age"
        << CrLf({" name :=qryUser.FieldByName('name').asString;", "",
                 " qryUser.Parameters.ParamByName('P_id').Value:= ? ; ",
                 " qryUser.Parameters.ParamByName('P_age').Value:= ? ; "});
    // Insert needs no ticks or mark: every column goes into both lists, and the code holds
    // parameter lines only.
    QTest::addRow("insert as opened") << "List_I" << QStringList() << "" << "edtDataset_I" << "AdoQuery1" << "btnMake_I"
                                      << "Memo_I1" << "Memo_I2"
                                      << "INSERT INTO user ( id,name,age ) VALUES ( :P_id,:P_name,:P_age )"
                                      << CrLf({P_id, P_name, P_age});
    QTest::addRow("update, id where") << "List_U" << QStringList{"id"} << "btnWhere_U" << "edtDataset_U" << "AdoQuery1"
                                      << "btnMake_U" << "Memo_U1" << "Memo_U2"
                                      << "UPDATE user SET   name=:P_name, age=:P_age where id=:P_id"
                                      << CrLf({P_name, P_age, "", P_id});
    QTest::addRow("delete, id where") << "List_D" << QStringList{"id"} << "btnWhere_D" << "edtDataset_D" << "AdoQuery1"
                                      << "btnMake_D" << "Memo_D1" << "Memo_D2" << "delete from user where id=:P_id" << P_id;
    QTest::addRow("delete, id and name where")
        << "List_D" << QStringList{"id", "name"} << "btnWhere_D" << "edtDataset_D" << "AdoQuery1" << "btnMake_D"
        << "Memo_D1" << "Memo_D2" << "delete from user where id=:P_id and name=:P_name" << CrLf({P_id, P_name});
    // Delete with no where marks gives an empty code box and a statement ending in "where ".
    QTest::addRow("delete as opened") << "List_D" << QStringList() << "" << "edtDataset_D" << "AdoQuery1" << "btnMake_D"
                                      << "Memo_D1" << "Memo_D2" << "delete from user where " << "";
}

void TestSqlCodeMake::generate()
{
    QFETCH(QString, list);
    QFETCH(QStringList, ticked);
    QFETCH(QString, button);
    QFETCH(QString, dataSetBox);
    QFETCH(QString, dataSet);
    QFETCH(QString, make);
    QFETCH(QString, sqlBox);
    QFETCH(QString, codeBox);
    QFETCH(QString, sql);
    QFETCH(QString, code);
    const auto w = open();
    auto* l = w->findChild<TPickList*>(list);
    showPageOf(l);
    QVERIFY(QTest::qWaitForWindowExposed(l));
    for (const QString& name : ticked)
        clickCheck(l, rowOf(l, name));
    // Rows without a button only tick nothing and keep the marks they opened with.
    if (!button.isEmpty())
        QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
    auto* dsBox = w->findChild<QLineEdit*>(dataSetBox);
    // The box is cleared and typed into, so the generated text must use what the box holds. The
    // "qryUser" row proves this.
    dsBox->clear();
    QTest::keyClicks(dsBox, dataSet);
    const QStringList marks = column(l, TPickList::ColFlag);

    auto* sqlMemo = w->findChild<TCodeMemo*>(sqlBox);
    auto* codeMemo = w->findChild<TCodeMemo*>(codeBox);
    // Junk text is placed in the statement box first, to show that generating replaces the box
    // rather than appending to it.
    sqlMemo->setPlainText(QStringLiteral("whatever the user typed"));
    QTest::mouseClick(w->findChild<QToolButton*>(make), Qt::LeftButton);
    QCOMPARE(sqlMemo->Text(), sql);
    QCOMPARE(codeMemo->Text(), code);
    QCOMPARE(column(l, TPickList::ColFlag), marks);  // generating changes no marks

    // What the user copies out of the box is the text with its CR LF breaks.
    QGuiApplication::clipboard()->clear();
    codeMemo->selectAll();
    codeMemo->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), code);

    // A second click gives the same text, so nothing from the first run builds up.
    QTest::mouseClick(w->findChild<QToolButton*>(make), Qt::LeftButton);
    QCOMPARE(sqlMemo->Text(), sql);
    QCOMPARE(codeMemo->Text(), code);
}

// The Update and Delete pages warn beside their statement while no column is a where condition,
// from the opening on; generating keeps the statement as it always was.
void TestSqlCodeMake::whereWarningFollowsMarks()
{
    const auto w = open();
    auto shown = [&](const char* suffix) {
        auto* label = w->findChild<QLabel*>(QStringLiteral("lblWarning_") + QLatin1String(suffix));
        // A missing label and a hidden label both read as empty, so pages without a warning label
        // compare as "".
        return label && !label->isHidden() ? label->text() : QString();
    };
    const QString warning = QStringLiteral("未设置 Where 条件");
    QCOMPARE(QStringList({shown("S"), shown("I"), shown("U"), shown("D")}), QStringList({"", "", warning, warning}));

    TPickList* d = w->List_D;
    showPageOf(d);
    QVERIFY(QTest::qWaitForWindowExposed(d));
    // Generating Delete with no where condition keeps the warning.
    QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("btnMake_D")), Qt::LeftButton);
    QCOMPARE(w->findChild<TCodeMemo*>(QStringLiteral("Memo_D1"))->Text(), QStringLiteral("delete from user where "));
    QCOMPARE(shown("D"), warning);
    clickCheck(d, rowOf(d, QStringLiteral("id")));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnWhere_D")), Qt::LeftButton);
    QCOMPARE(shown("D"), QString());

    TPickList* u = w->List_U;
    showPageOf(u);
    QVERIFY(QTest::qWaitForWindowExposed(u));
    clickCheck(u, rowOf(u, QStringLiteral("id")));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnWhere_U")), Qt::LeftButton);
    QCOMPARE(shown("U"), QString());
    // Ticking id again and setting it back to "update" leaves no where column, so the warning
    // returns.
    clickCheck(u, rowOf(u, QStringLiteral("id")));
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnUpdate_U")), Qt::LeftButton);
    QCOMPARE(shown("U"), warning);
}

void TestSqlCodeMake::tableWithoutColumns()
{
    // The field query is switched here, and init reopens it on "user" for the next test.
    m_dm.qryForField()->Open(QStringLiteral("empty_t"));
    const auto w = open(QStringLiteral("empty_t"));
    for (TPickList* l : {w->ListSelect, w->List_I, w->List_U, w->List_D})
        QCOMPARE(l->topLevelItemCount(), 0);
    const struct {
        const char* make;
        const char* sqlBox;
        const char* codeBox;
        QString sql;
        QString code;
    } pages[] = {
        {"btnMake_S", "MemoSelCode1", "MemoSelCode2", QStringLiteral("select  from empty_t where "), QStringLiteral("\r\n\r\n")},
        {"btnMake_I", "Memo_I1", "Memo_I2", QStringLiteral("INSERT INTO empty_t (  ) VALUES (  )"), QString()},
        {"btnMake_U", "Memo_U1", "Memo_U2", QStringLiteral("UPDATE empty_t SET   where "), QStringLiteral("\r\n\r\n")},
        {"btnMake_D", "Memo_D1", "Memo_D2", QStringLiteral("delete from empty_t where "), QString()},
    };
    for (const auto& p : pages) {
        w->findChild<QToolButton*>(QLatin1String(p.make))->click();
        QCOMPARE(w->findChild<TCodeMemo*>(QLatin1String(p.sqlBox))->Text(), p.sql);
        QCOMPARE(w->findChild<TCodeMemo*>(QLatin1String(p.codeBox))->Text(), p.code);
    }
}

void TestSqlCodeMake::sqlPage()
{
    const auto w = open();
    auto* input = w->findChild<TCodeMemo*>(QStringLiteral("Memo_Sql"));
    auto* output = w->findChild<TCodeMemo*>(QStringLiteral("Memo_delphi"));
    auto* convert = w->findChild<QPushButton*>(QStringLiteral("SpeedButton1"));
    QCOMPARE(convert->text(), QStringLiteral("转成Delphi"));
    QTest::mouseClick(convert, Qt::LeftButton);
    // The first line is quoted after ":= ". Each later line becomes "+' " followed by the line and
    // a closing quote. Single quotes are doubled, as in ''department'''.
    QCOMPARE(output->Text(), CrLf({"AdoQuery1.Sql.Text:= 'select * from Tab_Dict  where DictName=''department'''",
                                   "+' and IsDeleted= 0'", "+' or ID>1';"}));

    // Typed lines are taken as they are; a final line break opens no line.
    input->clear();
    QTest::keyClicks(input, QStringLiteral("  a"));
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClicks(input, QStringLiteral("'"));
    QTest::keyClick(input, Qt::Key_Return);
    // With the dataset box empty, the output starts straight at ".Sql.Text".
    w->findChild<QLineEdit*>(QStringLiteral("edtDataset_Other"))->clear();
    QTest::mouseClick(convert, Qt::LeftButton);
    QCOMPARE(output->Text(), CrLf({".Sql.Text:= '  a'", "+' '", "+' ''';"}));

    input->clear();
    QTest::mouseClick(convert, Qt::LeftButton);
    // Empty input leaves nothing between ":=" and ";".
    QCOMPARE(output->Text(), QStringLiteral(".Sql.Text:=;"));
}

void TestSqlCodeMake::enterNeverMarks()
{
    const auto w = open();
    // A default or auto-default button would be pressed by Return in a line edit, accepting or
    // marking behind the user's back.
    for (QPushButton* b : w->findChildren<QPushButton*>())
        QVERIFY2(!b->autoDefault() && !b->isDefault(), qPrintable(b->objectName()));
    for (const char* name : {"edtDataset1", "edtDataset_U"}) {
        TPickList* l = QLatin1String(name) == QLatin1String("edtDataset1") ? w->ListSelect : w->List_U;
        showPageOf(l);
        // The first row is ticked so that an accidental mark press would change its mark and clear
        // its tick.
        l->topLevelItem(0)->setCheckState(TPickList::ColChk, Qt::Checked);
        auto* box = w->findChild<QLineEdit*>(QLatin1String(name));
        box->setFocus();
        // Both Return and keypad Enter are sent, because the two are separate keys.
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Enter);
        QVERIFY2(w->isVisible(), name);
        QCOMPARE(l->topLevelItem(0)->text(TPickList::ColFlag), l == w->ListSelect ? QStringLiteral("select") : QStringLiteral("update"));
        QCOMPARE(l->topLevelItem(0)->checkState(TPickList::ColChk), Qt::Checked);
    }
}

void TestSqlCodeMake::pagesAlike()
{
    const auto w = open();
    const QList<TPickList*> lists = {w->ListSelect, w->List_I, w->List_U, w->List_D};
    const QStringList makes = {"btnMake_S", "btnMake_I", "btnMake_U", "btnMake_D"};
    QList<QRect> places;
    QList<QList<int>> widths;
    for (int i = 0; i < lists.size(); ++i) {
        showPageOf(lists.at(i));
        auto* make = w->findChild<QToolButton*>(makes.at(i));
        QVERIFY(make);
        QTRY_VERIFY(make->isVisible());
        // The make button's place is taken in window coordinates, so the same place on every page
        // compares equal.
        places << QRect(make->mapTo(w.get(), QPoint(0, 0)), make->size());
        QList<int> sections;
        // Collects the section widths from ColChk up to ColMark, leaving out ColMark itself.
        for (int c = TPickList::ColChk; c < TPickList::ColMark; ++c)
            sections << lists.at(i)->header()->sectionSize(c);
        widths << sections;
        // The statement and code boxes line up by their blanks.
        for (TCodeMemo* memo : lists.at(i)->window()->findChildren<TCodeMemo*>())
            QVERIFY2(QFontInfo(memo->font()).fixedPitch(), qPrintable(memo->objectName()));
    }
    // Every page is compared with the Select page.
    for (int i = 1; i < lists.size(); ++i) {
        QCOMPARE(places.at(i), places.at(0));
        QCOMPARE(widths.at(i), widths.at(0));
    }
    // The marks' column is wide enough for the longest mark.
    QVERIFY(widths.at(0).at(TPickList::ColFlag) >= w->ListSelect->fontMetrics().horizontalAdvance(QStringLiteral("update")));

    // The split the user sets on one page holds on the others, and so do the columns.
    showPageOf(w->List_U);
    auto* split = w->findChild<QSplitter*>(QStringLiteral("List_U_Split"));
    QVERIFY(split);
    // Moves 40 px from the second pane to the first.
    const QList<int> sizes = {split->sizes().at(0) + 40, split->sizes().at(1) - 40};
    split->setSizes(sizes);
    // QSplitter::setSizes emits no splitterMoved, so the signal is sent by hand, as a user drag
    // would send it.
    emit split->splitterMoved(sizes.at(0), 1);
    const int nameWidth = w->List_U->header()->sectionSize(TPickList::ColName);
    // The name column must have changed with the split; otherwise the checks below would prove
    // nothing.
    QVERIFY(nameWidth != widths.at(2).at(TPickList::ColName));
    for (TPickList* l : lists) {
        showPageOf(l);
        QCOMPARE(w->findChild<QSplitter*>(l->objectName() + QStringLiteral("_Split"))->sizes(), split->sizes());
        // Columns on the other pages may settle only after events run, so this comparison is
        // retried.
        QTRY_COMPARE(l->header()->sectionSize(TPickList::ColName), nameWidth);
    }
}

void TestSqlCodeMake::markButtonPostsOpenEditor()
{
    const auto w = open();
    TPickList* l = w->ListSelect;
    QTreeWidgetItem* item = l->topLevelItem(0);

    // Only the type cell opens an editor.
    const QModelIndex nameCell = l->model()->index(0, TPickList::ColName);
    const QModelIndex typeCell = l->model()->index(0, TPickList::ColType);
    // editItem on the name cell must open no editor.
    l->editItem(item, TPickList::ColName);
    QVERIFY(!l->indexWidget(nameCell));
    l->editItem(item, TPickList::ColType);
    auto* editor = qobject_cast<QLineEdit*>(l->indexWidget(typeCell));
    QVERIFY(editor);
    editor->selectAll();
    // Typing replaces the whole text, because the editor's text was selected first.
    QTest::keyClicks(editor, QStringLiteral("bigint"));

    clickCheck(l, 1);
    // The mark button runs while the type editor is still open.
    w->findChild<QPushButton*>(QStringLiteral("btnWhere_S"))->click();
    // The editor is closed and its typed text is kept in the cell, while the marks apply to the
    // ticked row 1 only.
    QVERIFY(!l->indexWidget(typeCell));
    QCOMPARE(item->text(TPickList::ColType), QStringLiteral("bigint"));
    QCOMPARE(column(l, TPickList::ColFlag), QStringList({"select", "where", "select"}));
}

void TestSqlCodeMake::loadErrorShownWindowOpens()
{
    const QString foreign = m_dir.filePath(QStringLiteral("notype.zlnx"));
    // This FieldInfo table has no Data_type column; the error box checked below must name it.
    ExecSql(foreign, {QStringLiteral("create table FieldInfo (FieldID integer primary key, TableName, FieldOrderNum, "
                                     "FieldName, FieldComment)"),
                      QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName) values ('t', 1, 'a')")});
    TDM dm;
    QVERIFY(dm.ConnectFile(foreign));
    // Schema checking still succeeds for this file, so the failure comes when the generator loads
    // its columns.
    QVERIFY(dm.EnsureSchema());
    dm.qryForField()->Open(QStringLiteral("t"));

    MsgBoxRecorder boxes;
    TfrmSqlCodeMake w(QStringLiteral("t"), QString(), dm.qryForField());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Exactly one error box is shown, and the window still opens with empty lists.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.at(0).kind, TMsgKind::Error);
    QVERIFY2(boxes.boxes.at(0).text.contains(QStringLiteral("Data_type")), qPrintable(boxes.boxes.at(0).text));
    for (TPickList* l : {w.ListSelect, w.List_I, w.List_U, w.List_D})
        QCOMPARE(l->topLevelItemCount(), 0);
    // Generating still works, as for a table with no columns.
    w.findChild<QToolButton*>(QStringLiteral("btnMake_I"))->click();
    QCOMPARE(w.findChild<TCodeMemo*>(QStringLiteral("Memo_I1"))->Text(), QStringLiteral("INSERT INTO t (  ) VALUES (  )"));
}

void TestSqlCodeMake::showSqlCodeMakeIsModalAndFreed()
{
    QPointer<TfrmSqlCodeMake> seen;
    bool modal = false;
    int rows = -1;
    // The timer runs inside the modal loop that ShowSqlCodeMake starts; it records what it sees
    // and then rejects the window to end that loop.
    QTimer::singleShot(0, this, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<TfrmSqlCodeMake*>(top))
                seen = w;
        // If no generator window was found, the timer returns without rejecting anything, and the
        // checks below fail.
        if (!seen)
            return;
        modal = QApplication::activeModalWidget() == seen;
        rows = seen->ListSelect->topLevelItemCount();
        seen->reject();
    });
    ShowSqlCodeMake(QStringLiteral("user"), QStringLiteral("用户表"), m_dm.qryForField());
    QVERIFY(modal);
    QCOMPARE(rows, 3);
    // The QPointer turns null once the window is deleted, so this shows the window was freed, not
    // just hidden.
    QVERIFY(seen.isNull());  // freed when the modal loop ended
    // No generator window is left among the top-level widgets.
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TfrmSqlCodeMake*>(top));
}

QTEST_MAIN(TestSqlCodeMake)
#include "tst_sqlcodemake.moc"
