// The main window's "代码": its guard, what it hands the generator, and the grid's current row
// afterwards.
#include "support/GuiTestKit.h"
#include "support/CodegenFixture.h"

#include "codegen/SqlCodeMake.h"
#include "store/DM.h"
#include "mainwindow/MainForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

namespace {
// Runs `inside` on the generator window once it is up, then closes it; `seen` tells whether a
// generator window appeared at all.
void whileGeneratorOpen(QObject* context, const std::function<void(TfrmSqlCodeMake*)>& inside, bool& seen)
{
    seen = false;
    // The flag is reset before the timer is queued, so a true left from an earlier call never
    // counts for this one.
    QTimer::singleShot(0, context, [&seen, inside] {
        // The zero-delay timer fires at the next pass of any event loop. When the click opens the
        // generator through a nested modal loop, that pass comes while the window is up. When no
        // window opens, the pass comes only once the caller processes events. `seen` is captured
        // by reference, so it must outlive the timer.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<TfrmSqlCodeMake*>(top); w && w->isVisible()) {
                seen = true;
                inside(w);
                // Rejecting closes the window and ends its modal loop, which lets the click that
                // opened it return.
                w->reject();
            }
    });
}
} // namespace

// Drives the main window's code button over the fixture comment file. It checks the no-table
// message and what the generator window receives.
class TestCodeCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void noTableSelected();
    void opensOnSelectedTableAndRestoresRow();

private:
    // Returns false if the window is never exposed or the fixture file is not left open, so each
    // test can stop at once with QVERIFY.
    bool openMain(TMainForm& main);
    QTemporaryDir m_dir;
    QString m_path;
};

void TestCodeCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The window keeps its own files (recent list, list layout) in the program folder.
    qputenv("ZORLIN_APP_DIR", m_dir.path().toUtf8());
    // One fixture file is built in the temporary folder and shared by both tests.
    m_path = MakeCodegenFixture(m_dir.path());
}

bool TestCodeCommand::openMain(TMainForm& main)
{
    // Empty arguments, so that only the fixture opened below is loaded.
    main.SetCommandLineArgs({});
    main.show();
    if (!QTest::qWaitForWindowExposed(&main))
        return false;
    main.OpenCommentFile(m_path);
    return main.IsFileOpen();
}

void TestCodeCommand::noTableSelected()
{
    TDM dm;
    TMainForm main(dm);
    QVERIFY(openMain(main));

    MsgBoxRecorder boxes;
    bool seen = false;
    // The callback does nothing; a generator window showing up at all would set `seen` and fail
    // the check below.
    whileGeneratorOpen(this, [](TfrmSqlCodeMake*) {}, seen);
    main.findChild<QToolButton*>(QStringLiteral("btnSqlMake"))->click();
    // The click returns without any modal loop here, so the queued timer runs only now. With no
    // table chosen it must find no generator window.
    QCoreApplication::processEvents();
    QCOMPARE(boxes.texts(), QStringList({"请选择一个表!"}));
    QVERIFY(!seen);
}

void TestCodeCommand::opensOnSelectedTableAndRestoresRow()
{
    TDM dm;
    TMainForm main(dm);
    QVERIFY(openMain(main));
    auto* tables = main.findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
    const QList<QTreeWidgetItem*> found = tables->findItems(QStringLiteral("user"), Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    tables->setCurrentItem(found.constFirst());
    // Setting the current item emits no click, so the handler is called directly to make the table
    // the selected one.
    main.tlistTableClick();
    QCOMPARE(main.SelectedTable(), QStringLiteral("user"));

    auto* grid = main.findChild<QTableView*>(QStringLiteral("cxGrid1"));
    // Row 2 and column 1 are chosen so that a grid reset to its first row or column would show in
    // the checks at the end.
    grid->setCurrentIndex(grid->model()->index(2, 1));
    QCOMPARE(grid->currentIndex().row(), 2);

    MsgBoxRecorder boxes;
    QString tableLine, remarkLine;
    QStringList names;
    bool seen = false;
    // The fields are read while the modal window is up, because the window is gone once the click
    // returns.
    whileGeneratorOpen(
        this,
        [&](TfrmSqlCodeMake* w) {
            tableLine = w->findChild<QLineEdit*>(QStringLiteral("edtTabName"))->text();
            remarkLine = w->findChild<QLineEdit*>(QStringLiteral("edtTabMark"))->text();
            for (int i = 0; i < w->ListSelect->topLevelItemCount(); ++i)
                names << w->ListSelect->topLevelItem(i)->text(TPickList::ColName);
            // Whatever moves the grid meanwhile, it comes back to where it was.
            grid->setCurrentIndex(grid->model()->index(0, 1));
        },
        seen);
    main.findChild<QToolButton*>(QStringLiteral("btnSqlMake"))->click();
    // `seen` is true right after the click, so the timer ran inside the modal loop the click
    // opened.
    QVERIFY(seen);
    // On failure, the unexpected message texts are joined into the report.
    QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join(u'\n')));
    QCOMPARE(tableLine, QStringLiteral("当前表:user"));
    QCOMPARE(remarkLine, QStringLiteral("用户表"));
    QCOMPARE(names, QStringList({"id", "name", "age"}));
    // The callback moved the grid to row 0, yet row 2 and column 1 are current again after the
    // window closes.
    QCOMPARE(grid->currentIndex().row(), 2);
    QCOMPARE(grid->currentIndex().column(), 1);
}

QTEST_MAIN(TestCodeCommand)
#include "tst_codecommand.moc"
