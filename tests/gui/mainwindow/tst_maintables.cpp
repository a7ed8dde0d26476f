// The main window on an open file: search, table clicks and keys, the column grid's editing and
// saving, the remark dialog, and the CLI verbs printing what the window shows.
#include "support/GuiTestKit.h"

#include "store/DM.h"
#include "support/TestSupport.h"
#include "mainwindow/FieldGrid.h"
#include "mainwindow/MainForm.h"
#include "shell/AppInfo.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
// The list's expected order, which init checks against every freshly opened file; Records comes
// before the lowercase names.
const QStringList kAllTables = {QStringLiteral("Records"), QStringLiteral("customers"), QStringLiteral("items"),
                                QStringLiteral("orders")};
} // namespace

// Every test gets a new shop file and a new window from init, and cleanup closes that window;
// m_list and m_grid are looked up again each time and hold no state between tests.
class TestMainTables : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Counts the files made so far; it gives each test's copy a new number, so no test reuses a
    // file an earlier one changed.
    int m_files = 0;
    TMainWindowFixture m_win;
    QString m_file;
    QTreeWidget* m_list = nullptr;
    QTableView* m_grid = nullptr;

    template <typename T>
    T* widget(const char* name) const
    {
        return m_win.Widget<T>(name);
    }
    QTreeWidgetItem* dbNode() const { return m_list->topLevelItem(0); }
    QTreeWidgetItem* tableNode(const QString& name) const { return m_win.TableNode(name); }
    QStringList listedNames() const { return m_win.ListedNames(); }
    // A click with the mouse on the node's row.
    void clickTable(const QString& name) { QVERIFY(m_win.ClickTable(name)); }
    // A double click with the mouse on the node's row, as the system delivers it: a click, then
    // the double click.
    void doubleClick(QTreeWidgetItem* node)
    {
        // Centre of the node's row in viewport coordinates, which is where the mouse events below
        // are sent.
        const QPoint at = m_list->visualItemRect(node).center();
        // A real double click arrives as a whole click, then a second press that carries the
        // double-click event, then a release. Sending only mouseDClick would skip the first
        // click's selection.
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, at);
        QTest::mousePress(m_list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(m_list->viewport(), Qt::LeftButton, {}, at);
    }
    // The grid's open cell editor (closed ones linger hidden until deleted).
    QLineEdit* openEditor() const
    {
        // Closed editors stay hidden among the viewport's children until deleted, so the first
        // visible one is the open editor; nullptr means no editor is open.
        for (QLineEdit* e : m_grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    QVariant cell(int row, int column) const { return m_grid->model()->index(row, column).data(); }
    // Writes through the model as an edit would commit, with no cell editor opened; setData's
    // result is not checked.
    void setCell(int row, int column, const QString& text) { m_grid->model()->setData(m_grid->model()->index(row, column), text); }
    QStringList fileRows(const QString& sql) const { return QuerySql(m_file, sql); }

private slots:
    // Every test starts on a fresh copy of the shop file, opened in a fresh window.
    void init()
    {
        // ++ runs before the name is made, so the first test works on shop1.zlnx, the next on
        // shop2.zlnx, and so on.
        m_file = MakeShopFile(m_dir.path(), QStringLiteral("shop%1.zlnx").arg(++m_files));
        m_win.Open(m_file);
        m_list = m_win.List();
        m_grid = m_win.Grid();
        QCOMPARE(listedNames(), kAllTables);
    }

    void cleanup() { m_win.Close(); }

    // A table the last synchronisation no longer found stays listed, greyed, and its tip says so.
    void goneTableIsGreyed()
    {
        // Creates the sync bookkeeping tables and marks two things as gone: all of items, through
        // its empty FieldName, and only the id column of orders.
        ExecSql(m_file, {QStringLiteral("create table SyncSeen (TableName text not null, FieldName text not null default '', "
                                        "ServerComment text, GoneSince text, primary key (TableName, FieldName))"),
                         QStringLiteral("create table SyncRun (RunID integer primary key, RunTime text not null, Server text, "
                                        "Port integer, DbName text)"),
                         QStringLiteral("create table SyncChange (ChangeID integer primary key, RunID integer not null, Kind "
                                        "text not null, TableName text not null, FieldName text not null default '', "
                                        "OldValue text, NewValue text)"),
                         QStringLiteral("insert into SyncSeen (TableName, FieldName, GoneSince) values "
                                        "('items', '', '2026-12-01T09:30:00'), ('orders', 'id', '2026-12-01T09:30:00')")});
        // Opens the file again so the window reads the tables it did not have when init opened it.
        m_win.Form()->OpenCommentFile(m_file);
        QCOMPARE(listedNames(), kAllTables);
        QTreeWidgetItem* items = tableNode(QStringLiteral("items"));
        QTreeWidgetItem* orders = tableNode(QStringLiteral("orders"));
        QVERIFY(items && orders);
        // A whole gone table gets the tip; orders has only a gone column, so its node must stay
        // unmarked.
        QVERIFY(items->toolTip(0).startsWith(QStringLiteral("服务器上已不存在 (最后同步: 2026-12-01 09:30:00)")));
        QVERIFY(!orders->toolTip(0).contains(QStringLiteral("服务器上已不存在")));
        // Greyed means the palette's disabled text colour, and orders must be drawn differently.
        QCOMPARE(items->foreground(0).color(), QApplication::palette().color(QPalette::Disabled, QPalette::Text));
        QVERIFY(items->foreground(0) != orders->foreground(0));
        // In the grid the gone column's row is greyed and every cell's tip says so.
        clickTable(QStringLiteral("orders"));
        QAbstractItemModel* model = m_grid->model();
        // Finds the row that shows id in any cell after 序号 (column 0 holds only the row number);
        // otherRow ends on the last non-id row. orders has two rows, so each index gets one.
        int idRow = -1, otherRow = -1;
        for (int r = 0; r < model->rowCount(); ++r) {
            bool isId = false;
            for (int c = 1; c < model->columnCount(); ++c)
                isId = isId || model->index(r, c).data().toString() == QLatin1String("id");
            (isId ? idRow : otherRow) = r;
        }
        QVERIFY(idRow >= 0 && otherRow >= 0);
        // The check starts from column 0, so the 序号 cell carries the tip and grey as well.
        for (int c = 0; c < model->columnCount(); ++c) {
            QVERIFY(model->index(idRow, c).data(Qt::ToolTipRole).toString().startsWith(
                QStringLiteral("服务器上已不存在 (最后同步: 2026-12-01 09:30:00)")));
            QCOMPARE(model->index(idRow, c).data(Qt::ForegroundRole).value<QBrush>().color(),
                     QApplication::palette().color(QPalette::Disabled, QPalette::Text));
            QVERIFY(!model->index(otherRow, c).data(Qt::ToolTipRole).toString().contains(QStringLiteral("服务器上已不存在")));
        }

        // "变更记录" lists the run and its changes, filtered by table name.
        ExecSql(m_file, {QStringLiteral("insert into SyncRun values (1, '2026-12-01T09:30:00', 'h', 3306, 'shop')"),
                         QStringLiteral("insert into SyncChange values (1, 1, 'table-gone', 'items', '', '', ''), "
                                        "(2, 1, 'column-gone', 'orders', 'id', 'int(11)', '')")});
        bool checked = false;
        const TModalDriver driver([&](QDialog* dlg) {
            QCOMPARE(dlg->windowTitle(), QStringLiteral("变更记录"));
            auto* tree = dlg->findChild<QTreeWidget*>(QStringLiteral("tvChanges"));
            QCOMPARE(tree->topLevelItemCount(), 1);
            QTreeWidgetItem* run = tree->topLevelItem(0);
            QCOMPARE(run->text(0), QStringLiteral("2026-12-01 09:30:00"));
            QCOMPARE(run->childCount(), 2);
            // Filtering by ITEM in upper case hides the orders change and keeps the items one, so
            // the filter matches the table name whatever its case.
            dlg->findChild<QLineEdit*>(QStringLiteral("edtChangeFilter"))->setText(QStringLiteral("ITEM"));
            QVERIFY(!run->child(0)->isHidden());
            QVERIFY(run->child(1)->isHidden());
            checked = true;
        });
        widget<QToolButton>("btnChanges")->click();
        QVERIFY(checked);
    }

    // Each row gives the typed text, how the search is started, the table names expected
    // afterwards and what the box must hold afterwards, trimmed.
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("boxAfter");
        // ORD matches by name or remark in any case, giving Records and orders; the underscore row
        // shows that _ matches any single character, as % matches any text.
        QTest::addRow("ASCII letters in any case, name or remark")
            << "ORD" << "button" << QStringList{"Records", "orders"} << "ORD";
        QTest::addRow("single quote") << "o'brien" << "enter" << QStringList{"items"} << "o'brien";
        QTest::addRow("percent lists all") << "%" << "button" << kAllTables << "%";
        QTest::addRow("underscore matches one character") << "it_ms" << "button" << QStringList{"items"} << "it_ms";
        // Text made only of blanks is trimmed away, lists every table and leaves the box empty.
        QTest::addRow("only blanks lists all") << "   " << "enter" << kAllTables << "";
        QTest::addRow("blanks around the text") << "  orders \t" << "button" << QStringList{"orders"} << "orders";
        QTest::addRow("chinese remark") << "客户" << "header enter" << QStringList{"customers"} << "客户";
        QTest::addRow("no match") << "zzz" << "button" << QStringList{} << "zzz";
        // As long as the box takes, and longer than SQLite takes as a LIKE pattern.
        QTest::addRow("32,767 Chinese characters") << QString(32767, u'客') << "button" << QStringList{} << QString(32767, u'客');
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QString, how);
        QFETCH(QStringList, expected);
        QFETCH(QString, boxAfter);
        // A table is loaded first so that the last assertions can prove the search did not change
        // it.
        clickTable(QStringLiteral("customers"));
        auto* box = widget<QLineEdit>("edtTableName");
        box->setText(text);
        MsgBoxRecorder boxes;
        // The three ways to start a search: the find button, Return in the search box, and Return
        // in edtSelectedTabName (the header).
        if (how == QLatin1String("button"))
            widget<QToolButton>("btnFind")->click();
        else if (how == QLatin1String("enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else
            QTest::keyClick(widget<QLineEdit>("edtSelectedTabName"), Qt::Key_Return);
        // No input may bring up a message box, not even the longest one.
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(listedNames(), expected);
        QCOMPARE(box->text(), boxAfter);
        // The rebuilt list keeps exactly one database node, named shop, with only the matches
        // under it.
        QCOMPARE(m_list->topLevelItemCount(), 1);
        QCOMPARE(dbNode()->text(0), QStringLiteral("shop"));
        // lblCount counts the listed tables: for example 2 for ORD.
        QCOMPARE(widget<QLabel>("lblCount")->text(), QStringLiteral("表数量: %1").arg(expected.size()));
        // The search leaves the selected table as it was.
        QCOMPARE(m_win.Form()->SelectedTable(), QStringLiteral("customers"));
        QCOMPARE(m_grid->model()->rowCount(), 3);
    }

    void enterReleaseCountsOnlyAfterItsPress()
    {
        // The Enter that closes a message box is released in the search box: it must not search
        // again (and so show the box again).
        TDM dm;
        auto form = ShowMainForm(dm);
        auto* box = form->findChild<QLineEdit*>(QStringLiteral("edtTableName"));
        MsgBoxRecorder boxes;
        // A release with no press before it is ignored: no box.
        QTest::keyRelease(box, Qt::Key_Return);
        QVERIFY(boxes.boxes.isEmpty());
        // A full press and release starts a search, which must ask for a file first.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("请先新建或打开一个注释文件.")});
    }

    void tableClickLoadsTheTable()
    {
        clickTable(QStringLiteral("customers"));
        QCOMPARE(m_win.Form()->SelectedTable(), QStringLiteral("customers"));
        QCOMPARE(widget<QLineEdit>("edtSelectedTabName")->text(), QStringLiteral("当前表 [customers]"));
        QCOMPARE(widget<QLineEdit>("edtTableMark")->text(), QStringLiteral("客户资料"));
        // Rows in column order whatever their FieldIDs; 序号 counts the rows.
        QCOMPARE(GridRows(m_grid), (QStringList{
                                       QStringLiteral("1\tid\tint(11)\t√\t√\tnot null\t\t编号"),
                                       QStringLiteral("2\tname\tvarchar(50)\t\t\tnull\t\t姓名"),
                                       QStringLiteral("3\tcity\tvarchar(20)\t\t\tnull\t北京\t城市"),
                                   }));
        QStringList captions;
        for (int c = 0; c < m_grid->model()->columnCount(); ++c)
            captions << m_grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(captions, (QStringList{"序号", "字段名", "类型", "长度", "是否自增", "是否主键", "可空", "缺省值", "注释"}));
        // Column 3 (长度) is hidden, and the remark column starts 299 pixels wide.
        QVERIFY(m_grid->isColumnHidden(3));
        QCOMPARE(m_grid->columnWidth(8), 299);
        // The generated class text lists each column's remark as a comment line above its field.
        QCOMPARE(widget<QPlainTextEdit>("memTableAsText")->toPlainText(),
                 QStringLiteral("Tcustomers = class\n       //编号\n       Fid://int\n       //姓名\n       Fname://varchar\n"
                                "       //城市\n       Fcity://varchar\nend;\n"));

        // The database node loads nothing.
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, m_list->visualItemRect(dbNode()).center());
        QCOMPARE(m_win.Form()->SelectedTable(), QStringLiteral("customers"));
        QCOMPARE(m_grid->model()->rowCount(), 3);

        // The node shows the remark as the file holds it now.
        ExecSql(m_file, {QStringLiteral("update TableInfo set TableComment='新' where TableName='orders'")});
        clickTable(QStringLiteral("orders"));
        QCOMPARE(tableNode(QStringLiteral("orders"))->text(1), QStringLiteral("新"));
        QCOMPARE(widget<QLineEdit>("edtTableMark")->text(), QStringLiteral("新"));
    }

    void keysLoadTables()
    {
        // Down and Up load the table they reach; End and Home only move the current item and keep
        // Records loaded; PageDown loads orders, whose grid has two rows.
        m_list->setFocus();
        m_list->setCurrentItem(dbNode());
        QTest::keyClick(m_list, Qt::Key_Down);
        QCOMPARE(m_win.Form()->SelectedTable(), QStringLiteral("Records"));
        QTest::keyClick(m_list, Qt::Key_Down);
        QCOMPARE(m_win.Form()->SelectedTable(), QStringLiteral("customers"));
        QTest::keyClick(m_list, Qt::Key_Up);
        QCOMPARE(m_win.Form()->SelectedTable(), QStringLiteral("Records"));
        QTest::keyClick(m_list, Qt::Key_End);
        QCOMPARE(m_list->currentItem(), tableNode(QStringLiteral("orders")));
        QCOMPARE(m_win.Form()->SelectedTable(), QStringLiteral("Records"));
        QTest::keyClick(m_list, Qt::Key_Home);
        QCOMPARE(m_list->currentItem(), dbNode());
        QCOMPARE(m_win.Form()->SelectedTable(), QStringLiteral("Records"));
        QTest::keyClick(m_list, Qt::Key_PageDown);
        QCOMPARE(m_win.Form()->SelectedTable(), QStringLiteral("orders"));
        QCOMPARE(m_grid->model()->rowCount(), 2);
    }

    // Whatever would drop the grid's unsaved changes asks first: 是 saves and goes on, 否 lets
    // them go and goes on, 取消 (the default) stays with them.
    void unsavedEditsAreNeverDroppedSilently_data()
    {
        // Six actions times three answers give 18 rows.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("answer");
        for (const char* action : {"other table", "key down", "open", "new", "sync", "close"}) {
            QTest::addRow("%s, 取消", action) << QString::fromLatin1(action) << int(mrCancel);
            QTest::addRow("%s, 否", action) << QString::fromLatin1(action) << int(mrNo);
            QTest::addRow("%s, 是", action) << QString::fromLatin1(action) << int(mrYes);
        }
    }

    void unsavedEditsAreNeverDroppedSilently()
    {
        QFETCH(QString, action);
        QFETCH(int, answer);
        auto* save = widget<QToolButton>("B4");
        auto* marker = widget<QLabel>("lblModified");
        clickTable(QStringLiteral("customers"));
        QVERIFY(!save->isEnabled());
        QVERIFY(marker->isHidden());
        // A change to the remark of row 0 (id, FieldID 50, remark 编号) must enable the save button
        // and show the marker.
        setCell(0, 8, QStringLiteral("改了"));
        QVERIFY(save->isEnabled());
        QVERIFY(marker->isVisible());

        // A second shop file for the open action. Its name uses m_files without changing it, so
        // the next test's file number stays unused.
        const QString other = MakeShopFile(m_dir.path(), QStringLiteral("other%1.zlnx").arg(m_files));
        MsgBoxRecorder boxes;
        boxes.answers << answer;
        // New and 同步 open their dialog once the question lets them go on; it is closed unused.
        const TModalDriver driver([](QDialog* dlg) { dlg->reject(); });
        bool closed = false;
        if (action == QLatin1String("other table"))
            clickTable(QStringLiteral("orders"));
        else if (action == QLatin1String("key down")) {
            m_list->setFocus();
            QTest::keyClick(m_list, Qt::Key_Down);
        } else if (action == QLatin1String("open"))
            m_win.Form()->OpenCommentFile(other);
        else if (action == QLatin1String("new"))
            widget<QToolButton>("btnNew")->click();
        else if (action == QLatin1String("sync"))
            widget<QToolButton>("btnSynDBStruct")->click();
        else
            closed = m_win.Form()->close();

        // Whatever the action, exactly one question is asked about customers before anything is
        // dropped.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("是否保存对表 [customers] 的修改?")});
        QCOMPARE(boxes.boxes.at(0).defaultButton, 3);
        // Only Yes writes 改了; No and Cancel leave the file's 编号 in place.
        QCOMPARE(fileRows(QStringLiteral("select FieldComment from FieldInfo where FieldID=50")),
                 QStringList{answer == mrYes ? QStringLiteral("改了") : QStringLiteral("编号")});
        // close() succeeds only for the close action when the answer is not Cancel.
        QCOMPARE(closed, action == QLatin1String("close") && answer != mrCancel);
        // The dialog of New or sync may only open once the question lets the action go on.
        QCOMPARE(driver.Ran(), (action == QLatin1String("new") || action == QLatin1String("sync")) && answer != mrCancel);
        if (answer == mrCancel) {
            // Nothing moved: the same table, its change still in the grid and still marked.
            QCOMPARE(m_win.Form()->SelectedTable(), QStringLiteral("customers"));
            QCOMPARE(m_list->currentItem(), tableNode(QStringLiteral("customers")));
            QCOMPARE(cell(0, 8).toString(), QStringLiteral("改了"));
            QVERIFY(save->isEnabled());
            QVERIFY(marker->isVisible());
            QCOMPARE(m_win.Form()->windowTitle().endsWith(m_file), true);
        } else if (answer == mrNo && driver.Ran()) {
            // New and 同步 were closed unused: nothing took the changes' place, so they are still there.
            QCOMPARE(cell(0, 8).toString(), QStringLiteral("改了"));
            QVERIFY(marker->isVisible());
        } else {
            QVERIFY(!marker->isVisible());
        }
    }

    void aCellBeingTypedCountsAsAnEditAndCtrlSSavesIt()
    {
        clickTable(QStringLiteral("customers"));
        auto* save = widget<QToolButton>("B4");
        const QModelIndex remark = m_grid->model()->index(0, 8);
        m_grid->setCurrentIndex(remark);
        m_grid->setFocus();
        // F2 opens an editor on the current cell; opening it alone is no edit, but the first typed
        // character is.
        QTest::keyClick(m_grid, Qt::Key_F2);
        QLineEdit* editor = openEditor();
        QVERIFY(editor);
        QVERIFY(!save->isEnabled());
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClicks(editor, QStringLiteral("x"));
        QVERIFY(save->isEnabled());
        QVERIFY(m_win.Form()->HasUnsavedEdits());
        // The caption marks the unsaved change as well, and drops the mark once it is saved.
        QCOMPARE(m_win.Form()->windowTitle(), u'*' + kAppTitle + QStringLiteral(" - ") + m_file);
        // The shortcut only fires in the active window. Ctrl+S with the editor still open must
        // commit its text and save it, so 编号 becomes 编号x.
        m_win.Form()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_win.Form()));
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(fileRows(QStringLiteral("select FieldComment from FieldInfo where FieldID=50")), QStringList{QStringLiteral("编号x")});
        QVERIFY(!save->isEnabled());
        QVERIFY(!m_win.Form()->HasUnsavedEdits());
        QCOMPARE(m_win.Form()->windowTitle(), kAppTitle + QStringLiteral(" - ") + m_file);

        // Clicking the shown table again reads its header anew and keeps a change in the grid.
        setCell(1, 8, QStringLiteral("还没存"));
        MsgBoxRecorder boxes;
        clickTable(QStringLiteral("customers"));
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(cell(1, 8).toString(), QStringLiteral("还没存"));
        QVERIFY(save->isEnabled());
    }

    void addEditSaveWritesEachChangeOnce()
    {
        clickTable(QStringLiteral("customers"));
        MsgBoxRecorder boxes;
        widget<QToolButton>("B2")->click();
        // A fourth row is expected, current on its name cell and numbered 4.
        QCOMPARE(m_grid->model()->rowCount(), 4);
        QCOMPARE(m_grid->currentIndex(), m_grid->model()->index(3, 1));
        QCOMPARE(cell(3, 0).toString(), QStringLiteral("4"));
        setCell(3, 1, QStringLiteral("email"));
        setCell(3, 8, QStringLiteral("邮箱"));
        // IsIdent and DefValue are offered for editing, so Save keeps them.
        setCell(3, 4, QStringLiteral("√"));
        setCell(3, 7, QStringLiteral("none@example.com"));
        setCell(2, 7, QStringLiteral("上海"));
        // IsIdent takes any text, here x for FieldID 10 (name), and the file stores it as given.
        setCell(1, 4, QStringLiteral("x"));
        widget<QToolButton>("B4")->click();
        // A second click with nothing changed must add no row: the count of 4 proves the new
        // column was inserted once.
        widget<QToolButton>("B4")->click();
        QVERIFY(boxes.boxes.isEmpty());
        // The new row has no FieldOrderNum, which QuerySql shows as <NULL>.
        QCOMPARE(fileRows(QStringLiteral("select TableName, FieldOrderNum, FieldName, IsIdent, DefValue, FieldComment "
                                         "from FieldInfo where FieldName='email'")),
                 QStringList{QStringLiteral("customers|<NULL>|email|√|none@example.com|邮箱")});
        QCOMPARE(fileRows(QStringLiteral("select DefValue from FieldInfo where FieldID=30")), QStringList{QStringLiteral("上海")});
        QCOMPARE(fileRows(QStringLiteral("select IsIdent from FieldInfo where FieldID=10")), QStringList{QStringLiteral("x")});
        QCOMPARE(fileRows(QStringLiteral("select count(*) from FieldInfo where TableName='customers'")), QStringList{QStringLiteral("4")});

        // Loaded again, the new row (order NULL) comes first.
        clickTable(QStringLiteral("orders"));
        clickTable(QStringLiteral("customers"));
        QCOMPARE(cell(0, 1).toString(), QStringLiteral("email"));
    }

    void aCellBeingEditedIsPostedBySave()
    {
        clickTable(QStringLiteral("customers"));
        const QModelIndex remark = m_grid->model()->index(1, 8);
        m_grid->setCurrentIndex(remark);
        m_grid->edit(remark);
        auto* editor = openEditor();
        QVERIFY(editor);
        editor->setText(QStringLiteral("客户姓名"));
        // Enter keeps the value and moves on to the next cell.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(cell(1, 8).toString(), QStringLiteral("客户姓名"));
        QCOMPARE(m_grid->currentIndex().row(), 2);
        const QModelIndex type = m_grid->model()->index(2, 2);
        m_grid->setCurrentIndex(type);
        // The second editor is still open when the save button is clicked, and its text must be
        // posted and saved as well.
        m_grid->edit(type);
        editor = openEditor();
        QVERIFY(editor);
        editor->setText(QStringLiteral("varchar(40)"));
        widget<QToolButton>("B4")->click();
        QCOMPARE(fileRows(QStringLiteral("select FieldComment from FieldInfo where FieldID=10")), QStringList{QStringLiteral("客户姓名")});
        QCOMPARE(fileRows(QStringLiteral("select FieldType from FieldInfo where FieldID=30")), QStringList{QStringLiteral("varchar(40)")});
    }

    void deleteRemovesTheCurrentRow()
    {
        clickTable(QStringLiteral("customers"));
        MsgBoxRecorder boxes;
        m_grid->setCurrentIndex(m_grid->model()->index(1, 1));
        // Deletes row 1 (name, FieldID 10); the rows after it are numbered again, so city becomes
        // 2.
        widget<QToolButton>("B3")->click();
        QCOMPARE(GridRows(m_grid).size(), 2);
        QCOMPARE(cell(0, 0).toString(), QStringLiteral("1"));
        QCOMPARE(cell(1, 0).toString(), QStringLiteral("2"));
        QCOMPARE(cell(1, 1).toString(), QStringLiteral("city"));
        widget<QToolButton>("B4")->click();
        QCOMPARE(fileRows(QStringLiteral("select FieldID from FieldInfo where TableName='customers' order by FieldID")),
                 (QStringList{QStringLiteral("30"), QStringLiteral("50")}));

        // A table without columns: Delete does nothing and says nothing.
        clickTable(QStringLiteral("items"));
        widget<QToolButton>("B3")->click();
        widget<QToolButton>("B4")->click();
        QVERIFY(boxes.boxes.isEmpty());
    }

    void addKeepsALongTableNameWhole()
    {
        const QString longName = QString(30, QChar(0x8868));  // 30 Chinese characters, 60 bytes
        ExecSql(m_file, {QStringLiteral("insert into TableInfo (TableName) values ('%1')").arg(longName)});
        // The table was inserted behind the window's back; the list is reset and filled again with
        // no filter so that the table shows up.
        m_win.Form()->ResetTableList();
        m_win.Form()->FillTableList({});
        clickTable(longName);
        widget<QToolButton>("B2")->click();
        setCell(0, 1, QStringLiteral("c"));
        widget<QToolButton>("B4")->click();
        QCOMPARE(fileRows(QStringLiteral("select TableName from FieldInfo where FieldName='c'")), QStringList{longName});
    }

    void remarkDialogForTheDatabase()
    {
        // The database node is made current without a click, so only the double click below opens
        // the dialog.
        m_list->setCurrentItem(dbNode());
        bool onlyDbPage = false;
        QString shownName, shownRemark;
        const TModalDriver driver([&](QDialog* dlg) {
            auto* pages = dlg->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
            onlyDbPage = pages->isTabVisible(0) && !pages->isTabVisible(1) && pages->currentIndex() == 0;
            shownName = dlg->findChild<QLineEdit*>(QStringLiteral("edtDbName"))->text();
            auto* memo = dlg->findChild<QPlainTextEdit*>(QStringLiteral("mmDbMemo"));
            shownRemark = memo->toPlainText();
            // Blank lines and blanks at the ends are dropped, inner blank lines are kept and line
            // breaks are stored as CR LF, so this text is stored as 新的说明, an empty line, then 第二段.
            memo->setPlainText(QStringLiteral("\n \t\n新的说明\n\n第二段  \n\n"));
            dlg->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        });
        doubleClick(dbNode());
        QVERIFY(driver.Ran());
        QVERIFY(onlyDbPage);
        QCOMPARE(shownName, QStringLiteral("shop"));
        QCOMPARE(shownRemark, QStringLiteral("商店"));
        const QString stored = QStringLiteral("新的说明\r\n\r\n第二段");
        QCOMPARE(fileRows(QStringLiteral("select FormDB, DBComment from DbInfo")), QStringList{QStringLiteral("shop|") + stored});
        QCOMPARE(dbNode()->text(1), stored);
        QCOMPARE(m_win.Form()->CurrentFile().DBComment, stored);
        QCOMPARE(m_win.Form()->CurrentFile().FormDB, QStringLiteral("shop"));
    }

    void remarkDialogForATable()
    {
        clickTable(QStringLiteral("orders"));
        // 8,193 bytes: the cut at 8,192 would split a character, so that character goes too.
        const QString typed = QStringLiteral("\r\n  a") + QString(4096, QChar(0x5907)) + QStringLiteral("\n");
        const QString stored = u'a' + QString(4095, QChar(0x5907));
        bool onlyTablePage = false;
        QString shownName;
        const TModalDriver driver([&](QDialog* dlg) {
            auto* pages = dlg->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
            // Only the table page may show, and it must be the current page.
            onlyTablePage = !pages->isTabVisible(0) && pages->isTabVisible(1) && pages->currentIndex() == 1;
            shownName = dlg->findChild<QLineEdit*>(QStringLiteral("edtTableName"))->text();
            dlg->findChild<QPlainTextEdit*>(QStringLiteral("mmTableMemo"))->setPlainText(typed);
            dlg->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        });
        doubleClick(tableNode(QStringLiteral("orders")));
        QVERIFY(driver.Ran());
        QVERIFY(onlyTablePage);
        QCOMPARE(shownName, QStringLiteral("orders"));
        QCOMPARE(fileRows(QStringLiteral("select TableComment from TableInfo where TableName='orders'")), QStringList{stored});
        QCOMPARE(tableNode(QStringLiteral("orders"))->text(1), stored);
        QCOMPARE(widget<QLineEdit>("edtTableMark")->text(), stored);
        QCOMPARE(m_win.Form()->SelectedTable(), QStringLiteral("orders"));
    }

    void remarkOfATableWhoseRowHasGone()
    {
        // The row went away after the list was filled: the remark is saved under the listed name,
        // never under an empty one.
        ExecSql(m_file, {QStringLiteral("delete from TableInfo where TableName='items'")});
        m_list->setCurrentItem(tableNode(QStringLiteral("items")));
        QString shownName;
        const TModalDriver driver([&](QDialog* dlg) {
            shownName = dlg->findChild<QLineEdit*>(QStringLiteral("edtTableName"))->text();
            dlg->findChild<QPlainTextEdit*>(QStringLiteral("mmTableMemo"))->setPlainText(QStringLiteral("回来了"));
            dlg->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        });
        m_win.Form()->tlistTableDblClick();
        QVERIFY(driver.Ran());
        QCOMPARE(shownName, QStringLiteral("items"));
        // The saved remark brings back a row named items.
        QCOMPARE(fileRows(QStringLiteral("select TableName, TableComment from TableInfo where TableComment='回来了'")),
                 QStringList{QStringLiteral("items|回来了")});
        QCOMPARE(tableNode(QStringLiteral("items"))->text(1), QStringLiteral("回来了"));
    }

    // Tab walks the window as it reads and passes over the header's read-only lines; Enter or F2 on
    // a node opens its remark, which is typed and saved without the mouse.
    void keyboardWalkAndRemarkFromTheList_data()
    {
        QTest::addColumn<int>("key");
        QTest::addRow("Enter") << int(Qt::Key_Return);
        QTest::addRow("F2") << int(Qt::Key_F2);
    }

    void keyboardWalkAndRemarkFromTheList()
    {
        QFETCH(int, key);
        // The window must be active for Tab to move focus between its widgets.
        m_win.Form()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_win.Form()));
        clickTable(QStringLiteral("orders"));
        widget<QLineEdit>("edtTableName")->setFocus();
        QStringList walked;
        // Five Tabs from the search box must pass over the header's read-only lines
        // (edtSelectedTabName, edtTableMark) and reach the grid.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, (QStringList{"btnFind", "chkLackRemark", "tlistTable", "memTableAsText", "cxGrid1"}));

        m_list->setFocus();
        m_list->setCurrentItem(tableNode(QStringLiteral("items")));
        QStringList focused;
        QString title;
        const TModalDriver driver([&](QDialog* dlg) {
            title = dlg->windowTitle();
            const auto focus = [dlg] { return dlg->focusWidget(); };
            // The dialog must open with focus on the memo. Ctrl+End puts the cursor after the
            // existing remark, so the typed text is appended; Tab then reaches BitBtn1 and Return
            // presses it.
            focused << focus()->objectName();
            QTest::keyClick(focus(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(focus(), QStringLiteral(" by keys"));
            QTest::keyClick(focus(), Qt::Key_Tab);
            focused << focus()->objectName();
            QTest::keyClick(focus(), Qt::Key_Return);
        });
        QTest::keyClick(m_list, Qt::Key(key));
        QVERIFY(driver.Ran());
        QCOMPARE(title, QStringLiteral("属性"));
        QCOMPARE(focused, (QStringList{"mmTableMemo", "BitBtn1"}));
        // The remark items already had, with the typed text appended.
        QCOMPARE(fileRows(QStringLiteral("select TableComment from TableInfo where TableName='items'")),
                 QStringList{QStringLiteral("o'brien 的商品 by keys")});
    }

    // Esc, 关闭 and the window's close button ask before typed text is dropped, as the grid does.
    void remarkDialogAsksBeforeDroppingTypedText_data()
    {
        QTest::addColumn<int>("how");     // 0 关闭, 1 Esc, 2 the window's close button
        QTest::addColumn<bool>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");
        const QString before = QStringLiteral("o'brien 的商品");
        const char* const ways[] = {"关闭", "Esc", "close button"};
        for (int how = 0; how < 3; ++how) {
            // Each way of closing is tried with both No and Yes; Cancel is tried only with Esc,
            // and a last row types nothing.
            QTest::addRow("%s, 否", ways[how]) << how << true << int(mrNo) << before;
            QTest::addRow("%s, 是", ways[how]) << how << true << int(mrYes) << QStringLiteral("新备注");
        }
        QTest::addRow("Esc, 取消 stays") << 1 << true << int(mrCancel) << before;
        // -1 queues no answer, and no box may appear.
        QTest::addRow("Esc, nothing typed") << 1 << false << -1 << before;
    }

    void remarkDialogAsksBeforeDroppingTypedText()
    {
        QFETCH(int, how);
        QFETCH(bool, typed);
        QFETCH(int, answer);
        QFETCH(QString, stored);
        m_list->setCurrentItem(tableNode(QStringLiteral("items")));
        MsgBoxRecorder boxes;
        if (answer >= 0)
            boxes.answers << answer;
        bool stayed = false;
        const TModalDriver driver([&](QDialog* dlg) {
            if (typed)
                dlg->findChild<QPlainTextEdit*>(QStringLiteral("mmTableMemo"))->setPlainText(QStringLiteral("新备注"));
            if (how == 0)
                dlg->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
            else if (how == 1)
                QTest::keyClick(dlg, Qt::Key_Escape);
            else
                dlg->close();
            // Read at once: only Cancel may keep the dialog open.
            stayed = dlg->isVisible();
            // The driver's own close afterwards is answered with the default of the queue: 否.
        });
        m_win.Form()->tlistTableDblClick();
        QVERIFY(driver.Ran());
        QCOMPARE(stayed, answer == mrCancel);
        if (typed) {
            // value(0) gives an empty box when none was recorded, so a missing question fails the
            // compare instead of reading out of range.
            QCOMPARE(boxes.boxes.value(0).text, QStringLiteral("是否保存对表 [items] 备注的修改?"));
            QCOMPARE(boxes.boxes.value(0).defaultButton, int(TDefaultButton::Cancel));
        } else {
            QVERIFY(boxes.boxes.isEmpty());
        }
        QCOMPARE(fileRows(QStringLiteral("select TableComment from TableInfo where TableName='items'")), QStringList{stored});
        QCOMPARE(tableNode(QStringLiteral("items"))->text(1), stored);
    }

    // Saving, in the grid or in the remark dialog, leaves the cursor on the cell it was on.
    void saveKeepsTheCurrentCell()
    {
        clickTable(QStringLiteral("customers"));
        // Row 2's default (city), edited in an open editor and saved with Ctrl+S, which must post
        // the editor's text first.
        const QModelIndex at = m_grid->model()->index(2, 7);
        m_grid->setCurrentIndex(at);
        m_grid->edit(at);
        QLineEdit* editor = openEditor();
        QVERIFY(editor);
        editor->setText(QStringLiteral("上海"));
        m_win.Form()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_win.Form()));
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(fileRows(QStringLiteral("select DefValue from FieldInfo where FieldID=30")), QStringList{QStringLiteral("上海")});
        QCOMPARE(m_grid->currentIndex(), at);
        // A second save, with the button, must leave the current cell where it was too.
        setCell(2, 8, QStringLiteral("城市"));
        widget<QToolButton>("B4")->click();
        QCOMPARE(m_grid->currentIndex(), at);

        // A save in the remark dialog reloads the header, but the grid's current cell must not
        // move.
        const TModalDriver driver([&](QDialog* dlg) {
            dlg->findChild<QPlainTextEdit*>(QStringLiteral("mmTableMemo"))->setPlainText(QStringLiteral("客户"));
            dlg->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        });
        m_win.Form()->tlistTableDblClick();
        QVERIFY(driver.Ran());
        QCOMPARE(widget<QLineEdit>("edtTableMark")->text(), QStringLiteral("客户"));
        QCOMPARE(m_grid->currentIndex(), at);
    }

    // A name cut short in its cell shows whole in the cell's tip; the selected row is painted in
    // the grid's font, so it cuts no more than the others.
    void truncatedCellsHaveTips()
    {
        clickTable(QStringLiteral("customers"));
        // The grid in this window is a TFieldGridView, which gives CellTip.
        auto* grid = static_cast<TFieldGridView*>(m_grid);
        const QString longName = QStringLiteral("customer_preferred_delivery_address_line");
        setCell(1, 1, longName);
        setCell(2, 1, QStringLiteral("id"));
        // The tip holds the whole text only when the cell cuts it: the long name gets one, id does
        // not.
        QCOMPARE(grid->CellTip(m_grid->model()->index(1, 1)), longName);
        QCOMPARE(grid->CellTip(m_grid->model()->index(2, 1)), QString());
        m_grid->setCurrentIndex(m_grid->model()->index(2, 1));

        // The subclass only makes the protected initStyleOption callable from the test.
        struct TProbe : TFieldGridDelegate {
            using TFieldGridDelegate::initStyleOption;
        } probe;
        QStyleOptionViewItem selected;
        selected.font = m_grid->font();
        // The option is marked selected, and the delegate must leave the font's pixel size as the
        // grid's own.
        selected.state |= QStyle::State_Selected;
        probe.initStyleOption(&selected, m_grid->model()->index(2, 1));
        QCOMPARE(selected.font.pixelSize(), m_grid->font().pixelSize());
    }

    void cliPrintsWhatTheWindowShows()
    {
        // Splits the output into lines and drops the empty piece after the final newline.
        auto lines = [](const QString& out) {
            QStringList l = out.split(u'\n');
            if (!l.isEmpty() && l.constLast().isEmpty())
                l.removeLast();
            return l;
        };
        const CliRun tables = RunCli({QStringLiteral("tables"), m_file});
        QCOMPARE(tables.exitCode, 0);
        // The CLI prints the listed rows and then the line lblCount shows.
        QCOMPARE(lines(tables.out), TableRows(m_list) << widget<QLabel>("lblCount")->text());

        clickTable(QStringLiteral("customers"));
        const CliRun columns = RunCli({QStringLiteral("columns"), m_file, QStringLiteral("customers")});
        QCOMPARE(columns.exitCode, 0);
        QCOMPARE(lines(columns.out), GridRows(m_grid));

        const CliRun cls = RunCli({QStringLiteral("class"), m_file, QStringLiteral("customers")});
        QCOMPARE(cls.exitCode, 0);
        // The CLI may end lines with CR LF; they are made plain LF before comparing with the memo.
        QCOMPARE(QString(cls.out).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                 widget<QPlainTextEdit>("memTableAsText")->toPlainText());

        // The same text, blanks included, goes to the window's search and to the CLI's --search,
        // so both must trim it the same way.
        widget<QLineEdit>("edtTableName")->setText(QStringLiteral(" ord "));
        m_win.Form()->btnFindClick();
        const CliRun found = RunCli({QStringLiteral("tables"), m_file, QStringLiteral("--search"), QStringLiteral(" ord ")});
        QCOMPARE(lines(found.out), TableRows(m_list) << widget<QLabel>("lblCount")->text());
    }
};

ZORLIN_GUI_TEST_MAIN(TestMainTables)

#include "tst_maintables.moc"
