// The relationship diagram window and the grid's relation menu, on the offscreen platform: the
// neighbourhood and its depth, a click that selects the table in the list, the whole database and
// a cancelled layout, the export, and a relation added and removed from the grid.
#include "support/RelationsFixture.h"
#include "mainwindow/MainForm.h"
#include "relations/RelationDiagram.h"
#include "relations/Relations.h"
#include "shell/AppInfo.h"
#include "store/DM.h"
#include "support/TestSupport.h"
#include "support/GuiTestKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <unistd.h>

namespace {
QStringList boxTitles(const TfrmRelationDiagram* w)
{
    QStringList titles;
    for (const TSvgBox& b : w->Shown().Boxes)
        titles << b.Title;
    titles.sort();
    return titles;
}

// Waits for the layout the last action started.
bool waitForLayout(TfrmRelationDiagram* w)
{
    if (!w->IsLayingOut())
        return true;
    QSignalSpy ended(w, &TfrmRelationDiagram::LayoutEnded);
    return ended.wait(30000);
}

// The diagram window as the main window's 关系图 command opens it on `table` (on its own
// selection when empty).
TfrmRelationDiagram* openDiagram(TMainForm& form, const QString& table = {})
{
    if (!table.isEmpty())
        form.SelectListedTable(table);
    form.btnDiagramClick();
    return form.RelationDiagram();
}

// Chooses the action `name` of the next popup menu, as a user with the keyboard would.
void chooseInNextMenu(const QString& name)
{
    QTimer::singleShot(0, [name] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* action = menu->findChild<QAction*>(name);
        if (!action || !action->isEnabled()) {
            menu->close();
            return;
        }
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
}
} // namespace

class TestRelationWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // Each test starts from the window's defaults, not from the depth an earlier one chose.
    void init() { QFile::remove(AppInfo().DbTreeFile()); }
    void neighbourhoodAndClick();
    void depthRefitsAndIsRemembered();
    void wholeDatabaseAndCancel();
    void cancelStopsGraphviz();
    void export_();
    void rejectFromDiagram();
    void nameFrame();
    void gridMenu();

private:
    QTemporaryDir m_dir;
    int m_files = 0;
    QString shop() { return MakeRelationsShop(m_dir.path(), QStringLiteral("w%1.zlnx").arg(++m_files)); }
};

void TestRelationWindow::neighbourhoodAndClick()
{
    TDM dm;
    MsgBoxRecorder unexpected;
    auto form = ShowMainForm(dm, {shop()});
    QTRY_VERIFY(form->IsFileOpen());
    form->SelectListedTable(QStringLiteral("orders"));
    QCOMPARE(form->SelectedTable(), QStringLiteral("orders"));
    form->findChild<QToolButton*>(QStringLiteral("btnDiagram"))->click();
    TfrmRelationDiagram* w = form->RelationDiagram();
    QVERIFY(w && w->isVisible());
    QVERIFY(waitForLayout(w));
    QCOMPARE(boxTitles(w), QStringList({"customers", "order_lines", "orders"}));
    QCOMPARE(w->Shown().Edges.size(), 2);

    w->findChild<QSpinBox*>(QStringLiteral("spnDepth"))->setValue(2);
    QVERIFY(waitForLayout(w));
    QCOMPARE(boxTitles(w), QStringList({"customers", "order_lines", "orders", "products"}));

    // A click on a box selects its table in the main window's list and loads its columns.
    TDiagramView* view = w->View();
    const QRectF box = w->BoxSceneRect(QStringLiteral("customers"));
    QVERIFY(!box.isEmpty());
    view->ensureVisible(box);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(box.center()));
    QCOMPARE(w->SelectedBox(), QStringLiteral("customers"));
    QCOMPARE(form->SelectedTable(), QStringLiteral("customers"));
    QCOMPARE(form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"))->currentItem()->text(0), QStringLiteral("customers"));

    // A double click draws the diagram around that table.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(w->BoxSceneRect(QStringLiteral("customers")).center()));
    QVERIFY(waitForLayout(w));
    QCOMPARE(w->Focus(), QStringLiteral("customers"));

    // Escape closes the window, as it would a dialog.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(!w->isVisible());
}

void TestRelationWindow::depthRefitsAndIsRemembered()
{
    // A deeper neighbourhood no longer fits the window at its own size: it is shown whole, and a
    // window opened later starts at the depth chosen last.
    TDM dm;
    MsgBoxRecorder unexpected;
    // A tree: t0001 at the root, four children under every table, 85 tables in all.
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("tree.zlnx"));
    ExecSql(file, {QString::fromUtf8(kRelationInfoCreateSql),
                   QStringLiteral("with recursive t(i) as (select 0 union all select i + 1 from t where i < 84) "
                                  "insert into TableInfo (TableName, TableComment) select printf('t%04d', i + 1), '' from t"),
                   QStringLiteral("with recursive t(i) as (select 0 union all select i + 1 from t where i < 84) "
                                  "insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldType, IsPK) "
                                  "select printf('t%04d', i + 1), 1, 'id', 'int', '√' from t union all "
                                  "select printf('t%04d', i + 1), 2, 'up', 'int', '' from t"),
                   QStringLiteral("with recursive t(i) as (select 1 union all select i + 1 from t where i < 84) "
                                  "insert into RelationInfo (Kind, TableName, ConstraintName, KeyOrder, FieldName, RefSchema, "
                                  "RefTableName, RefFieldName) select 'declared', printf('t%04d', i + 1), 'fk' || i, 1, 'up', '', "
                                  "printf('t%04d', (i - 1) / 4 + 1), 'id' from t")});
    auto form = ShowMainForm(dm, {file});
    QTRY_VERIFY(form->IsFileOpen());
    TfrmRelationDiagram* w = openDiagram(*form, QStringLiteral("t0001"));
    QVERIFY(waitForLayout(w));
    auto* depth = w->findChild<QSpinBox*>(QStringLiteral("spnDepth"));
    QCOMPARE(depth->value(), 1);
    const qsizetype near = w->Shown().Boxes.size();
    depth->setValue(3);
    QVERIFY(waitForLayout(w));
    QCOMPARE(near, 5);
    QCOMPARE(w->Shown().Boxes.size(), 85);
    TDiagramView* view = w->View();
    QVERIFY2(view->transform().m11() < 1, "shown at its own size, larger than the window");
    const QRectF visible = view->mapToScene(view->viewport()->rect()).boundingRect();
    for (const TSvgBox& b : w->Shown().Boxes)
        QVERIFY2(visible.contains(w->BoxSceneRect(b.Title)), qPrintable(b.Title));
    QCOMPARE(w->SelectedBox(), QStringLiteral("t0001"));

    const TfrmRelationDiagram again(dm);
    QCOMPARE(again.findChild<QSpinBox*>(QStringLiteral("spnDepth"))->value(), 3);
}

void TestRelationWindow::wholeDatabaseAndCancel()
{
    TDM dm;
    MsgBoxRecorder unexpected;
    auto form = ShowMainForm(dm, {shop()});
    QTRY_VERIFY(form->IsFileOpen());
    TfrmRelationDiagram* w = openDiagram(*form, QStringLiteral("products"));
    QVERIFY(waitForLayout(w));
    QCOMPARE(boxTitles(w), QStringList({"order_lines", "products"}));

    // Cancelled at once: the picture before stays and the window is free again.
    w->findChild<QRadioButton*>(QStringLiteral("rbAll"))->click();
    QVERIFY(w->IsLayingOut());
    QVERIFY(w->findChild<QPushButton*>(QStringLiteral("btnCancelLayout"))->isVisible());
    QSignalSpy ended(w, &TfrmRelationDiagram::LayoutEnded);
    w->findChild<QPushButton*>(QStringLiteral("btnCancelLayout"))->click();
    QCOMPARE(ended.size(), 1);
    QVERIFY(!w->IsLayingOut());
    QCOMPARE(boxTitles(w), QStringList({"order_lines", "products"}));
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lblDiagramTip"))->text(), QStringLiteral("已取消布局。"));
    // The abandoned layout ends without replacing the picture.
    QTest::qWait(200);
    QCOMPARE(boxTitles(w), QStringList({"order_lines", "products"}));

    w->ShowWholeDatabase();
    QVERIFY(waitForLayout(w));
    QCOMPARE(boxTitles(w), QStringList({"customers", "order_lines", "orders", "products"}));
    QStringList edges;
    for (const TSvgEdge& e : w->Shown().Edges)
        edges << QStringLiteral("%1->%2%3").arg(e.Tail, e.Head, e.Dashed ? QStringLiteral(" dashed") : QString());
    edges.sort();
    QCOMPARE(edges, QStringList({"order_lines->orders", "order_lines->products", "orders->customers dashed"}));

    // Without inferred links the dashed edge goes.
    w->findChild<QCheckBox*>(QStringLiteral("chkInferred"))->setChecked(false);
    QVERIFY(waitForLayout(w));
    QCOMPARE(w->Shown().Edges.size(), 2);

    // The search box finds a table, highlights and centres it; Esc closes the window.
    auto* find = w->findChild<QLineEdit*>(QStringLiteral("edtFindTable"));
    // At the window's first size the box has room for what is typed, beside the other controls.
    QVERIFY2(find->width() >= find->fontMetrics().horizontalAdvance(QStringLiteral("sys_user_log")),
             qPrintable(QString::number(find->width())));
    find->setFocus();
    QTest::keyClicks(find, QStringLiteral("CUST"));
    QCOMPARE(w->SelectedBox(), QStringLiteral("customers"));
    QVERIFY(w->View()->mapToScene(w->View()->viewport()->rect()).boundingRect().contains(w->BoxSceneRect(QStringLiteral("customers")).center()));
    QTest::keyClick(find, Qt::Key_Escape);
    QVERIFY(!w->isVisible());
}

void TestRelationWindow::cancelStopsGraphviz()
{
    // A layout Graphviz needs minutes for — 1,500 tables with their columns and 5,000 links —:
    // 取消 ends it, the window is free for the next one, and closing the window while a layout runs
    // does not wait for it either.
    TDM dm;
    MsgBoxRecorder unexpected;
    auto form = ShowMainForm(dm, {MakeTangledSchema(m_dir.path(), QStringLiteral("tangled.zlnx"), 1500, 6, 5000)});
    QTRY_VERIFY(form->IsFileOpen());
    TfrmRelationDiagram* w = openDiagram(*form, QStringLiteral("t0001"));
    QVERIFY(waitForLayout(w));
    // So many tables come as the overview, which Graphviz lays out quickly; the columns asked for
    // make the slow one.
    w->ShowWholeDatabase();
    QVERIFY(waitForLayout(w));
    auto* compact = w->findChild<QCheckBox*>(QStringLiteral("chkCompact"));
    QVERIFY(compact->isChecked());
    compact->setChecked(false);
    QTRY_VERIFY(!ChildProcesses(::getpid(), QStringLiteral("zorlin-layout")).isEmpty());
    QVERIFY(w->IsLayingOut());
    w->findChild<QPushButton*>(QStringLiteral("btnCancelLayout"))->click();
    QVERIFY(!w->IsLayingOut());
    QVERIFY(ChildProcesses(::getpid(), QStringLiteral("zorlin-layout")).isEmpty());
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lblDiagramTip"))->text(), QStringLiteral("已取消布局。"));

    w->ShowTable(QStringLiteral("t0002"));
    QVERIFY(waitForLayout(w));
    QCOMPARE(w->Focus(), QStringLiteral("t0002"));
    w->ShowWholeDatabase();
    QVERIFY(!compact->isChecked());
    QTRY_VERIFY(!ChildProcesses(::getpid(), QStringLiteral("zorlin-layout")).isEmpty());
    form.reset();
    QVERIFY(ChildProcesses(::getpid(), QStringLiteral("zorlin-layout")).isEmpty());
}

void TestRelationWindow::export_()
{
    TDM dm;
    MsgBoxRecorder unexpected;
    auto form = ShowMainForm(dm, {shop()});
    QTRY_VERIFY(form->IsFileOpen());
    TfrmRelationDiagram* w = openDiagram(*form, QStringLiteral("orders"));
    QVERIFY(waitForLayout(w));
    const QString svg = m_dir.filePath(QStringLiteral("orders.svg"));
    const QString png = m_dir.filePath(QStringLiteral("orders.png"));
    {
        FileDlgRecorder files;
        files.answers << svg << png;
        w->findChild<QPushButton*>(QStringLiteral("btnExportDiagram"))->click();
        w->findChild<QPushButton*>(QStringLiteral("btnExportDiagram"))->click();
        QCOMPARE(unexpected.texts(), QStringList({QStringLiteral("关系图已导出到 ") + svg, QStringLiteral("关系图已导出到 ") + png}));
    }
    QFile s(svg);
    QVERIFY(s.open(QIODevice::ReadOnly));
    QCOMPARE(ParseDiagramSvg(s.readAll()).Boxes.size(), 3);
    QFile p(png);
    QVERIFY(p.open(QIODevice::ReadOnly));
    QVERIFY(p.read(4) == QByteArray("\x89PNG"));
}

void TestRelationWindow::rejectFromDiagram()
{
    // Right button on the dashed edge rejects the inferred link; on the box it is taken back. A
    // declared edge offers nothing to reject.
    TDM dm;
    MsgBoxRecorder unexpected;
    auto form = ShowMainForm(dm, {shop()});
    QTRY_VERIFY(form->IsFileOpen());
    TfrmRelationDiagram* w = openDiagram(*form, QStringLiteral("orders"));
    QVERIFY(waitForLayout(w));
    TDiagramView* view = w->View();
    const auto rightClick = [&](const QPointF& scenePos, const QString& action) {
        view->ensureVisible(QRectF(scenePos, QSizeF(1, 1)));
        const QPoint at = view->mapFromScene(scenePos);
        chooseInNextMenu(action);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        return waitForLayout(w);
    };
    const auto rejected = [&] {
        QStringList out;
        for (const TRelation& r : ReadRejectedRelations(dm.Database()))
            out << QStringLiteral("%1.%2->%3.%4").arg(r.TableName, r.FieldNames.join(u','), r.RefTableName, r.RefFieldNames.join(u','));
        return out;
    };
    QCOMPARE(w->Shown().Edges.size(), 2);
    QSignalSpy changed(w, &TfrmRelationDiagram::RelationsChanged);
    QVERIFY(rightClick(w->EdgeScenePoint(QStringLiteral("order_lines"), QStringLiteral("orders")), QStringLiteral("actRejectRelation")));
    QCOMPARE(changed.size(), 0);
    QVERIFY(rightClick(w->EdgeScenePoint(QStringLiteral("orders"), QStringLiteral("customers")), QStringLiteral("actRejectRelation")));
    QCOMPARE(rejected(), QStringList({"orders.customer_id->customers.id"}));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(w->Shown().Edges.size(), 1);
    QVERIFY(w->EdgeScenePoint(QStringLiteral("orders"), QStringLiteral("customers")).isNull());

    QVERIFY(rightClick(w->BoxSceneRect(QStringLiteral("orders")).center(), QStringLiteral("actUnrejectRelation")));
    QCOMPARE(rejected(), QStringList());
    QCOMPARE(w->Shown().Edges.size(), 2);
    QCOMPARE(unexpected.texts(), QStringList());
}

void TestRelationWindow::nameFrame()
{
    // The right button on a frame of the whole database names its subject area; the frame shows
    // the name after the prefix.
    TDM dm;
    MsgBoxRecorder unexpected;
    auto form = ShowMainForm(dm, {MakePrefixedSchema(m_dir.path(), QStringLiteral("areas.zlnx"))});
    QTRY_VERIFY(form->IsFileOpen());
    TfrmRelationDiagram* w = openDiagram(*form);
    QVERIFY(waitForLayout(w));
    QCOMPARE(w->Focus(), QString());
    const QRectF frame = w->FrameSceneRect(QStringLiteral("pms_"));
    QVERIFY(!frame.isEmpty());
    TModalDriver driver([](QDialog* dlg) {
        QCOMPARE(dlg->objectName(), QStringLiteral("dlgNameArea"));
        auto* input = qobject_cast<QInputDialog*>(dlg);
        QVERIFY(input);
        input->setTextValue(QStringLiteral("商品"));
        dlg->accept();
    });
    TDiagramView* view = w->View();
    const QPointF corner = frame.topLeft() + QPointF(4, 4);
    view->ensureVisible(QRectF(corner, QSizeF(1, 1)));
    const QPoint at = view->mapFromScene(corner);
    chooseInNextMenu(QStringLiteral("actNameArea"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    QVERIFY(driver.Ran());
    QVERIFY(waitForLayout(w));
    QCOMPARE(ReadSubjectAreaNames(dm.Database()).value(QStringLiteral("pms_")), QStringLiteral("商品"));
    const QString svg = m_dir.filePath(QStringLiteral("areas.svg"));
    w->ExportTo(svg);
    QFile f(svg);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains(QStringLiteral(">pms_ 商品</text>").toUtf8()));
    QCOMPARE(unexpected.texts(), QStringList());
}

void TestRelationWindow::gridMenu()
{
    TDM dm;
    const QString file = shop();
    MsgBoxRecorder unexpected;
    auto form = ShowMainForm(dm, {file});
    QTRY_VERIFY(form->IsFileOpen());
    form->SelectListedTable(QStringLiteral("orders"));
    auto* grid = form->findChild<QTableView*>(QStringLiteral("cxGrid1"));
    grid->setCurrentIndex(grid->model()->index(1, 1));  // customer_id

    TModalDriver driver([](QDialog* dlg) {
        dlg->findChild<QComboBox*>(QStringLiteral("cboRefTable"))->setCurrentText(QStringLiteral("customers"));
        QCOMPARE(dlg->findChild<QComboBox*>(QStringLiteral("cboRefColumn"))->currentText(), QStringLiteral("id"));
        dlg->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    chooseInNextMenu(QStringLiteral("actAddRelation"));
    emit grid->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(driver.Ran());
    const auto userRelations = [&] {
        QStringList out;
        for (const TRelation& r : ReadStoredRelations(dm.Database()))
            if (r.Kind == TRelationKind::User)
                out << QStringLiteral("%1.%2->%3.%4").arg(r.TableName, r.FieldNames.join(u','), r.RefTableName, r.RefFieldNames.join(u','));
        return out;
    };
    QCOMPARE(userRelations(), QStringList({"order_lines.product_code->products.code", "orders.customer_id->customers.id"}));

    chooseInNextMenu(QStringLiteral("actRemoveRelation"));
    emit grid->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(userRelations(), QStringList({"order_lines.product_code->products.code"}));

    // Its link inferred from the name again: rejected from the same menu, and taken back.
    chooseInNextMenu(QStringLiteral("actRejectRelation"));
    emit grid->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(ReadRejectedRelations(dm.Database()).size(), 1);
    QCOMPARE(ReadRejectedRelations(dm.Database()).constFirst().RefTableName, QStringLiteral("customers"));
    chooseInNextMenu(QStringLiteral("actUnrejectRelation"));
    emit grid->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(ReadRejectedRelations(dm.Database()).isEmpty());
}

ZORLIN_GUI_TEST_MAIN(TestRelationWindow)
#include "tst_relationwindow.moc"
