// The main window on a file that holds more than tables: the groups of sequences, views and
// routines in the list, a table's details under the grid, a view's columns with only their remarks
// editable, a routine's text read-only.
#include "support/GuiTestKit.h"

#include "mainwindow/MainForm.h"
#include "store/DM.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// Qt Test runs the private slots in declaration order, with init before and cleanup after each
// one, so every test starts from its own data module, main form and objects file.
class TestMainObjects : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The form is built on this data module, so cleanup resets the form first and the module after
    // it.
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TMainForm> m_form;
    // Path of the current test's objects file; tests also read and write it directly with QuerySql
    // and ExecSql to see what the form stored.
    QString m_file;
    // Both pointers point into m_form and are valid only until cleanup resets it.
    QTreeWidget* m_list = nullptr;
    QTableView* m_grid = nullptr;

    // The top-level nodes' texts and, indented, their children's names.
    QStringList listOutline() const
    {
        // Children get two leading spaces, so one comparison checks group order, child order and
        // which group each child sits under.
        QStringList lines;
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* top = m_list->topLevelItem(i);
            lines << top->text(0);
            for (int j = 0; j < top->childCount(); ++j)
                lines << QStringLiteral("  ") + top->child(j)->text(0);
        }
        return lines;
    }
    // Matches groups by prefix because their texts carry a count, such as " (2)", and children by
    // exact name. Returns nullptr when nothing matches, which click then reports as a failure.
    QTreeWidgetItem* node(const QString& group, const QString& name) const
    {
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = m_list->topLevelItem(i);
            if (!top->text(0).startsWith(group))
                continue;
            for (int j = 0; j < top->childCount(); ++j)
                if (top->child(j)->text(0) == name)
                    return top->child(j);
        }
        return nullptr;
    }
    // A failing QVERIFY returns from this helper only; the test is marked failed, but the caller's
    // next lines still run.
    void click(QTreeWidgetItem* item)
    {
        QVERIFY(item);
        // Scrolling first keeps the item's rectangle inside the viewport, so the click lands on it
        // rather than outside the list.
        m_list->scrollToItem(item);
        // Item views take mouse events on their viewport, so the click goes there, at the centre
        // of the item's rectangle.
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, m_list->visualItemRect(item).center());
    }
    // Looked up by object name on every call, so it always finds the form's current tab widget.
    QTabWidget* details() const { return Control<QTabWidget>(m_form.get(), "PageControlDetails"); }
    QStringList tabTitles() const
    {
        QStringList titles;
        for (int i = 0; i < details()->count(); ++i)
            titles << details()->tabText(i);
        return titles;
    }
    // The rows of a details tab, cells joined by " | ".
    QStringList tabRows(int tab) const
    {
        QStringList rows;
        // A page that is not a QTreeWidget yields no rows, such as a page that holds only a text
        // editor.
        auto* list = qobject_cast<QTreeWidget*>(details()->widget(tab));
        if (!list)
            return rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < list->columnCount(); ++c)
                cells << list->topLevelItem(i)->text(c);
            // Every column is joined, even empty ones; an index without a remark gives "PRIMARY |
            // 主键 BTREE | id | ", with a trailing separator.
            rows << cells.join(QStringLiteral(" | "));
        }
        return rows;
    }
    QString header() const { return Control<QLineEdit>(m_form.get(), "edtSelectedTabName")->text(); }
    QString headerRemark() const { return Control<QLineEdit>(m_form.get(), "edtTableMark")->text(); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The counter gives each test a new file name, objects1.zlnx, objects2.zlnx and so on,
        // inside the one temporary directory that lives for the whole run. A test never opens a
        // file that an earlier test changed.
        static int files = 0;
        m_file = MakeObjectsFile(m_dir.path(), QStringLiteral("objects%1.zlnx").arg(++files));
        m_dm = std::make_unique<TDM>();
        m_form = ShowMainForm(*m_dm, {m_file});
        m_list = Control<QTreeWidget>(m_form.get(), "tlistTable");
        m_grid = Control<QTableView>(m_form.get(), "cxGrid1");
        // Waits, with events processed, until the first group has a child, so no test starts on an
        // empty list.
        QTRY_VERIFY(m_list->topLevelItemCount() > 0 && m_list->topLevelItem(0)->childCount() > 0);
    }
    void cleanup()
    {
        // The form goes first because it is built on the data module.
        m_form.reset();
        m_dm.reset();
    }

    // The file's own group comes first and holds the tables, including Records. The sequence, view
    // and routine groups follow, each with its count in brackets.
    void groupsOfTheList()
    {
        QCOMPARE(listOutline(), (QStringList{"shop", "  Records", "  customers", "  items", "  orders", "序列 (1)",
                                             "  seq_order_no", "视图 (2)", "  v_old", "  v_order_total", "存储过程与函数 (2)",
                                             "  p_close_orders", "  f_order_total"}));
        // A view the server no longer has stays listed, with its tip saying so.
        QCOMPARE(node(QStringLiteral("视图"), QStringLiteral("v_old"))->toolTip(0),
                 QStringLiteral("服务器上已不存在 (最后同步: 2026-12-01 09:30:00)"));
        // The sequence is no table: the count leaves it out.
        QCOMPARE(Control<QLabel>(m_form.get(), "lblCount")->text(), QStringLiteral("表数量: 4"));

        // The search finds views and routines by name or remark as it finds tables.
        Control<QLineEdit>(m_form.get(), "edtTableName")->setText(QStringLiteral("total"));
        // Calls the button's handler directly, with the pattern already typed into the search
        // field.
        m_form->btnFindClick();
        // Groups with no match drop out entirely. The top node stays even though none of its
        // tables matches.
        QCOMPARE(listOutline(), (QStringList{"shop", "视图 (1)", "  v_order_total", "存储过程与函数 (1)", "  f_order_total"}));
        // This text is in no object's name, so only the remark 关闭旧订单 of p_close_orders, seen in
        // routineTextReadOnly, can match it, with the trailing % not taken literally.
        Control<QLineEdit>(m_form.get(), "edtTableName")->setText(QStringLiteral("关闭旧%"));
        m_form->btnFindClick();
        QCOMPARE(listOutline(), (QStringList{"shop", "存储过程与函数 (1)", "  p_close_orders"}));
    }

    void tableDetailsUnderTheGrid()
    {
        // Child 3 is orders, by the outline above: Records, customers, items, orders.
        click(m_list->topLevelItem(0)->child(3));
        QCOMPARE(header(), QStringLiteral("当前表 [orders]"));
        // Each tab title carries its row count; the 6 options below match "表选项 (6)".
        QCOMPARE(tabTitles(), (QStringList{"表选项 (6)", "字段属性 (2)", "索引 (3)", "约束 (2)", "触发器 (1)"}));
        QCOMPARE(tabRows(0), (QStringList{"类型 | 表", "引擎 | InnoDB", "字符集 | utf8mb4", "排序规则 | utf8mb4_general_ci",
                                          "行格式 | DYNAMIC", "分区 | RANGE (year(`created`)): p2025, pmax"}));
        // The column tab lists only columns with extra attributes, not every column of the grid.
        QCOMPARE(tabRows(1), (QStringList{"updated_at | ON UPDATE current_timestamp()",
                                          "note | INVISIBLE CHARACTER SET latin1 COLLATE latin1_bin DEFAULT ''"}));
        QCOMPARE(tabRows(2), (QStringList{"PRIMARY | 主键 BTREE | id | ", "idx_customer_total | 普通 BTREE | customer_id, total DESC | 按客户查",
                                          "ft_note | 普通 FULLTEXT | note(10) | "}));
        QCOMPARE(tabRows(3), (QStringList{"chk_total | CHECK | `total` >= 0 and `total` < 10 | 2",
                                          "fk_orders_customer | 引用 · 外键 | orders(customer_id) → customers(id)"}));
        QCOMPARE(tabRows(4), (QStringList{"trg_orders_touch | BEFORE UPDATE | set new.note = concat('*', new.note)"}));
        // An empty default shows as '' in the grid, no default as nothing; json stays json.
        const QStringList rows = GridRows(m_grid);
        QVERIFY2(rows.at(4).contains(QStringLiteral("\tnote\tvarchar(200)\t")) && rows.at(4).contains(QStringLiteral("\t''\t")),
                 qPrintable(rows.at(4)));
        QVERIFY2(rows.at(5).contains(QStringLiteral("\tjson\t")) && !rows.at(5).contains(QStringLiteral("''")), qPrintable(rows.at(5)));
        // B2 is enabled on a table here, and disabled below on a sequence, a view and a routine.
        QVERIFY(m_form->Command(QStringLiteral("B2"))->isEnabled());

        // The parent sees its child.
        click(m_list->topLevelItem(0)->child(1));
        QCOMPARE(tabRows(3), (QStringList{"fk_orders_customer | 被引用 · 外键 | orders(customer_id) → customers(id)"}));
        QCOMPARE(tabRows(0), (QStringList{"类型 | 表", "引擎 | InnoDB", "字符集 | utf8mb4", "排序规则 | utf8mb4_general_ci",
                                          "系统版本 | WITH SYSTEM VERSIONING"}));

        // A sequence shows its options, no columns.
        click(node(QStringLiteral("序列"), QStringLiteral("seq_order_no")));
        QCOMPARE(header(), QStringLiteral("当前序列 [seq_order_no]"));
        // A sequence leaves the grid empty and the table-as-text editor blank.
        QCOMPARE(m_grid->model()->rowCount(), 0);
        QVERIFY(!m_form->Command(QStringLiteral("B2"))->isEnabled());
        QVERIFY(Control<QPlainTextEdit>(m_form.get(), "memTableAsText")->toPlainText().isEmpty());
        QCOMPARE(tabRows(0), (QStringList{"类型 | 序列", "引擎 | InnoDB",
                                          "序列选项 | START WITH 1000 INCREMENT BY 1 MINVALUE 1 MAXVALUE 9999999 CACHE 100 NOCYCLE"}));
        // Only the options tab is left. The check after the next click shows that the other four
        // tabs come back, not that they were removed for good.
        QCOMPARE(details()->count(), 1);
        // Back on a table, every tab is there again.
        click(node(QStringLiteral("shop"), QStringLiteral("orders")));
        QCOMPARE(details()->count(), 5);
    }

    void viewColumnsKeepOnlyTheirRemarksEditable()
    {
        click(node(QStringLiteral("视图"), QStringLiteral("v_order_total")));
        QCOMPARE(header(), QStringLiteral("当前视图 [v_order_total]"));
        QCOMPARE(headerRemark(), QStringLiteral("订单金额视图"));
        // Two rows: id and total, the same order that ViewFieldInfo is later read back in.
        QCOMPARE(m_grid->model()->rowCount(), 2);
        QCOMPARE(tabTitles(), QStringList{"视图定义"});
        QVERIFY(Control<QPlainTextEdit>(m_form.get(), "memDefinition")->toPlainText().startsWith(QStringLiteral("select `o`.`id`")));
        // The structure follows the server: no row to add or delete, only the remark to edit.
        QVERIFY(!m_form->Command(QStringLiteral("B2"))->isEnabled());
        QVERIFY(!m_form->Command(QStringLiteral("B3"))->isEnabled());
        QAbstractItemModel* model = m_grid->model();
        // The remark is the last column. The loop starts at 1, so column 0 is left unchecked; row
        // 1 is the total column.
        const int remark = model->columnCount() - 1;
        for (int c = 1; c < remark; ++c)
            QVERIFY2(!(model->flags(model->index(1, c)) & Qt::ItemIsEditable), qPrintable(QString::number(c)));
        QVERIFY(model->flags(model->index(1, remark)) & Qt::ItemIsEditable);

        // Edits through the model, not through a view editor, so only the flag rules are in play.
        QVERIFY(model->setData(model->index(1, remark), QStringLiteral("订单总额")));
        QVERIFY(m_form->Command(QStringLiteral("B4"))->isEnabled());
        // Leaving with the change asks about the view.
        MsgBoxRecorder boxes;
        boxes.answers << mrYes;
        // Leaving the view with an unsaved remark raises the save question; the queued yes saves
        // before the form moves on.
        click(m_list->topLevelItem(0)->child(3));
        QCOMPARE(boxes.texts(), QStringList{"是否保存对视图 [v_order_total] 的修改?"});
        // Only total's remark changed; id keeps the remark it already had.
        QCOMPARE(QuerySql(m_file, QStringLiteral("select FieldName || '=' || FieldComment from ViewFieldInfo order by FieldOrderNum")),
                 (QStringList{"id=订单号", "total=订单总额"}));
        // The tables' columns of the same names are untouched.
        QCOMPARE(QuerySql(m_file, QStringLiteral("select FieldComment from FieldInfo where TableName='orders' and FieldName='total'")),
                 QStringList{"总额"});
        // After the save, the click still reaches orders.
        QCOMPARE(header(), QStringLiteral("当前表 [orders]"));
    }

    // A view's own remark is edited in the remark dialog like a table's, on a page of its own,
    // with the same question when the file changed meanwhile; the grid's unsaved column remarks
    // stay while it is saved.
    void viewRemarkInTheDialog_data()
    {
        // An empty string means the file is left alone.
        QTest::addColumn<QString>("meanwhile");  // what another program does while the dialog is open
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");
        // With the file unchanged, no question is asked, so the queued yes is never used.
        QTest::addRow("file unchanged") << "" << int(mrYes) << "订单金额汇总";
        QTest::addRow("keep mine") << "update ViewInfo set Remark='别处写的' where ViewName='v_order_total'" << int(mrYes)
                                   << "订单金额汇总";
        QTest::addRow("take theirs") << "update ViewInfo set Remark='别处写的' where ViewName='v_order_total'" << int(mrNo)
                                     << "别处写的";
        // An empty stored value means no row is expected to remain.
        QTest::addRow("view gone") << "delete from ViewInfo where ViewName='v_order_total'" << int(mrYes) << "";
    }

    void viewRemarkInTheDialog()
    {
        QFETCH(QString, meanwhile);
        QFETCH(int, answer);
        QFETCH(QString, stored);
        QTreeWidgetItem* view = node(QStringLiteral("视图"), QStringLiteral("v_order_total"));
        click(view);
        QAbstractItemModel* model = m_grid->model();
        const int remark = model->columnCount() - 1;
        QVERIFY(model->setData(model->index(1, remark), QStringLiteral("订单总额")));

        MsgBoxRecorder boxes;
        QStringList pages;
        QString shownName;
        QString shownRemark;
        bool closed = false;
        // The lambda is run on the modal dialog that F2 opens; Ran reports afterwards whether it
        // ran at all.
        const TModalDriver driver([&](QDialog* dlg) {
            auto* tabs = Control<QTabWidget>(dlg, "PageControl1");
            // Only visible pages are counted, so hidden pages for other object kinds do not show
            // up.
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i))
                    pages << tabs->tabText(i);
            shownName = Control<QLineEdit>(dlg, "edtViewName")->text();
            auto* memo = Control<QPlainTextEdit>(dlg, "mmViewMemo");
            shownRemark = memo->toPlainText();
            // The change happens after the dialog has read its values, so the file changes under
            // the open dialog.
            if (!meanwhile.isEmpty())
                ExecSql(m_file, {meanwhile});
            // The padding checks trimming: every stored value is expected without the spaces.
            memo->setPlainText(QStringLiteral("  订单金额汇总 "));
            // Queued just before OK, so it answers the question about the changed file, if one
            // comes.
            boxes.answers << answer;
            Control<QPushButton>(dlg, "BitBtn1")->click();
            // If OK did not close the dialog, cancelling it lets the modal call return so that the
            // test goes on.
            closed = !dlg->isVisible();
            if (!closed)
                dlg->done(mrCancel);
        });
        // F2 on the list opens the remark dialog for the selected object.
        QTest::keyClick(m_list, Qt::Key_F2);
        QVERIFY(driver.Ran());
        QCOMPARE(pages, QStringList{"视图属性"});
        QCOMPARE(shownName, QStringLiteral("v_order_total"));
        QCOMPARE(shownRemark, QStringLiteral("订单金额视图"));
        QCOMPARE(QuerySql(m_file, QStringLiteral("select Remark from ViewInfo where ViewName='v_order_total'")),
                 stored.isEmpty() ? QStringList() : QStringList{stored});
        if (stored.isEmpty()) {
            // Nothing is stored for a view the file no longer holds, and the user is told so.
            QVERIFY(!closed);
            // The dialog stays open in this case, and the only box is the message saying the view
            // is gone.
            QCOMPARE(boxes.texts(), QStringList{"注释文件中没有视图 [v_order_total]"});
        } else {
            QVERIFY(closed);
            // The question comes only when the file changed meanwhile.
            QCOMPARE(boxes.boxes.size(), meanwhile.isEmpty() ? 0 : 1);
            // Column 1 of the list shows the object's remark, which is updated along with the
            // header.
            QCOMPARE(view->text(1), stored);
            QCOMPARE(headerRemark(), stored);
        }
        // The column remark typed before is still there to be saved.
        QCOMPARE(header(), QStringLiteral("当前视图 [v_order_total]"));
        // Saving the view's own remark neither drops nor saves the column remark still pending in
        // the grid.
        QCOMPARE(model->data(model->index(1, remark)).toString(), QStringLiteral("订单总额"));
        QVERIFY(m_form->Command(QStringLiteral("B4"))->isEnabled());
    }

    void routineTextReadOnly()
    {
        click(node(QStringLiteral("存储过程与函数"), QStringLiteral("f_order_total")));
        QCOMPARE(header(), QStringLiteral("当前函数 [f_order_total]"));
        auto* text = Control<QPlainTextEdit>(m_form.get(), "memRoutineText");
        // A routine swaps the grid for the text editor.
        QVERIFY(text->isVisible());
        QVERIFY(!m_grid->isVisible());
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->toPlainText(), QStringLiteral("FUNCTION f_order_total(p_id int(11)) RETURNS decimal(12,2) DETERMINISTIC "
                                                     "READS SQL DATA\nreturn (select total from orders where id = p_id)"));
        QVERIFY(!m_form->Command(QStringLiteral("B2"))->isEnabled());
        // A routine has no detail tabs at all, and the tab widget itself is hidden.
        QCOMPARE(details()->count(), 0);
        QVERIFY(!details()->isVisible());
        click(node(QStringLiteral("存储过程与函数"), QStringLiteral("p_close_orders")));
        QCOMPARE(header(), QStringLiteral("当前存储过程 [p_close_orders]"));
        QCOMPARE(headerRemark(), QStringLiteral("关闭旧订单"));
        // Back on a table, the grid is there again.
        click(m_list->topLevelItem(0)->child(3));
        QVERIFY(m_grid->isVisible());
        QVERIFY(details()->isVisible());
        // Six rows, the same six columns of orders that the grid showed in
        // tableDetailsUnderTheGrid.
        QCOMPARE(m_grid->model()->rowCount(), 6);
        QVERIFY(m_form->Command(QStringLiteral("B2"))->isEnabled());
    }
};

ZORLIN_GUI_TEST_MAIN(TestMainObjects)
#include "tst_mainobjects.moc"
