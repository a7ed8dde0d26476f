// The main window's remark coverage on the offscreen platform: the status line, the marks of the
// tables that lack a remark, the filter "只看缺备注的表" with and without a search, and both kept
// up to date after a save.
#include "support/GuiTestKit.h"

#include "store/CommentFileOps.h"
#include "store/DM.h"
#include "support/TestSupport.h"
#include "mainwindow/MainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Whether an icon draws anything: the marked tables' sign does, the others' stand-in does not.
bool drawsSomething(const QIcon& icon)
{
    const QImage image = icon.pixmap(16, 16).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}
} // namespace

class TestMainCoverage : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_files = 0;
    TMainWindowFixture m_win;
    QString m_file;
    QTreeWidget* m_list = nullptr;

    template <typename T>
    T* widget(const char* name) const
    {
        return m_win.Widget<T>(name);
    }
    QStringList listedNames() const { return m_win.ListedNames(); }
    QTreeWidgetItem* tableNode(const QString& name) const { return m_win.TableNode(name); }
    // The listed tables that carry the mark, with the reason their tips give.
    QStringList marked() const
    {
        QStringList names;
        for (const QString& name : listedNames()) {
            QTreeWidgetItem* node = tableNode(name);
            const QString tip = node->toolTip(0);
            if (!node->toolTip(1).endsWith(tip))
                names << name + QStringLiteral(" remark tip without the reason: ") + node->toolTip(1);
            if (drawsSomething(node->icon(1)))
                names << name + u' ' + tip;
            else if (!tip.isEmpty())
                names << name + QStringLiteral(" unmarked but tipped ") + tip;
        }
        return names;
    }
    QString status() const { return widget<QLabel>("lblCoverage")->text(); }

private slots:
    // The shop file with the remark of items blanked: Records lacks a column remark, items its
    // table remark; customers and orders are complete.
    void init()
    {
        m_file = MakeShopFile(m_dir.path(), QStringLiteral("shop%1.zlnx").arg(++m_files));
        ExecSql(m_file, {QStringLiteral("update TableInfo set TableComment=' ' where TableName='items'")});
        m_win.Open(m_file);
        m_list = m_win.List();
    }

    void cleanup() { m_win.Close(); }

    void statusAndMarksOfTheOpenFile()
    {
        // Without the filter the list comes first; the counts follow from a thread of their own.
        QTRY_COMPARE(status(), QStringLiteral("备注完成度 83.3% (5/6 列)"));
        QCOMPARE(marked(), (QStringList{QStringLiteral("Records 缺备注: 1/1 列无说明"), QStringLiteral("items 缺备注: 表无备注")}));
        // The CLI counts the same file the same way.
        const CliRun run = RunCli({QStringLiteral("coverage"), m_file});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.endsWith(QStringLiteral("总计\t5\t6\t83.3\n")), qPrintable(run.out));
    }

    void aFileWithoutColumnsHasNoShare()
    {
        // A new file holds no column: nothing is documented and nothing is missing.
        const QString empty = QDir(m_dir.path()).filePath(QStringLiteral("empty%1.zlnx").arg(m_files));
        {
            TDM other;
            TDbInfo info;
            QCOMPARE(CreateCommentFile(other, empty, QStringLiteral("新库"), info), TFileOpResult::Ok);
        }
        m_win.Form()->OpenCommentFile(empty);
        QVERIFY(m_win.Form()->IsFileOpen());
        QTRY_COMPARE(status(), QStringLiteral("备注完成度 — (0/0 列)"));
    }

    void filter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("unfiltered");
        QTest::addRow("all tables") << "" << QStringList{"Records", "items"} << QStringList{"Records", "customers", "items", "orders"};
        QTest::addRow("with a search") << "ord" << QStringList{"Records"} << QStringList{"Records", "orders"};
        QTest::addRow("a search that finds only complete tables") << "客户" << QStringList{} << QStringList{"customers"};
    }

    void filter()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, unfiltered);
        auto* box = widget<QCheckBox>("chkLackRemark");
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("只看缺备注的表"));
        widget<QLineEdit>("edtTableName")->setText(search);
        MsgBoxRecorder boxes;
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        QVERIFY(box->isChecked());
        QCOMPARE(listedNames(), listed);
        QCOMPARE(widget<QLabel>("lblCount")->text(), QStringLiteral("表数量: %1").arg(listed.size()));
        // The share is the file's, whatever the list shows.
        QCOMPARE(status(), QStringLiteral("备注完成度 83.3% (5/6 列)"));

        // A search keeps the filter; switching it off lists what the search alone finds.
        widget<QToolButton>("btnFind")->click();
        QCOMPARE(listedNames(), listed);
        box->click();
        QVERIFY(!box->isChecked());
        QCOMPARE(listedNames(), unfiltered);
        QVERIFY(boxes.boxes.isEmpty());
    }

    void filterWithoutAFileWaitsForTheNextOpen()
    {
        TDM dm;
        auto form = ShowMainForm(dm);
        MsgBoxRecorder boxes;
        form->findChild<QCheckBox*>(QStringLiteral("chkLackRemark"))->click();
        QVERIFY(boxes.boxes.isEmpty());
        form->OpenCommentFile(m_file);
        QCOMPARE(TableRows(form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"))).size(), 2);
    }

    void aFileWhoseColumnsCannotBeCountedIsStillListed()
    {
        const QString foreign = MakeShopFile(m_dir.path(), QStringLiteral("foreign%1.zlnx").arg(++m_files));
        ExecSql(foreign, {QStringLiteral("drop table FieldInfo"),
                          QStringLiteral("create table FieldInfo (FieldID INTEGER PRIMARY KEY, TableName CHAR(50), FieldName CHAR(50))")});
        widget<QCheckBox>("chkLackRemark")->click();
        MsgBoxRecorder boxes;
        m_win.Form()->OpenCommentFile(foreign);
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(listedNames(), (QStringList{"Records", "customers", "items", "orders"}));
        QCOMPARE(marked(), QStringList{});
        QCOMPARE(status(), QStringLiteral("备注完成度 无法统计"));
        QVERIFY2(widget<QLabel>("lblCoverage")->toolTip().contains(QStringLiteral("FieldComment")),
                 qPrintable(widget<QLabel>("lblCoverage")->toolTip()));
        QCOMPARE(tableNode(QStringLiteral("orders"))->toolTip(1), QStringLiteral("订单"));
    }

    void savingUpdatesStatusAndMarks()
    {
        widget<QCheckBox>("chkLackRemark")->click();
        QCOMPARE(listedNames(), (QStringList{"Records", "items"}));

        // A column remark written in the grid and saved.
        QTreeWidgetItem* records = tableNode(QStringLiteral("Records"));
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, m_list->visualItemRect(records).center());
        QCOMPARE(m_win.Form()->SelectedTable(), QStringLiteral("Records"));
        // Loading the table shows its remark anew; the reason stays in the tip.
        QCOMPARE(records->toolTip(1), QStringLiteral("记录 ord\n缺备注: 1/1 列无说明"));
        auto* grid = widget<QTableView>("cxGrid1");
        grid->model()->setData(grid->model()->index(0, 8), QStringLiteral("备注"));
        QCOMPARE(status(), QStringLiteral("备注完成度 83.3% (5/6 列)"));  // not saved yet
        widget<QToolButton>("B4")->click();
        QCOMPARE(status(), QStringLiteral("备注完成度 100.0% (6/6 列)"));
        QCOMPARE(marked(), QStringList{QStringLiteral("items 缺备注: 表无备注")});

        // A table remark saved in the remark dialog.
        m_list->setCurrentItem(tableNode(QStringLiteral("items")));
        const TModalDriver driver([](QDialog* dlg) {
            dlg->findChild<QPlainTextEdit*>(QStringLiteral("mmTableMemo"))->setPlainText(QStringLiteral("商品"));
            dlg->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        });
        m_win.Form()->tlistTableDblClick();
        QVERIFY(driver.Ran());
        QCOMPARE(marked(), QStringList{});
        // What was listed stays until the list is filled again; then nothing lacks a remark.
        QCOMPARE(listedNames(), (QStringList{"Records", "items"}));
        widget<QToolButton>("btnFind")->click();
        QCOMPARE(listedNames(), QStringList{});
        QCOMPARE(widget<QLabel>("lblCount")->text(), QStringLiteral("表数量: 0"));
    }
};

ZORLIN_GUI_TEST_MAIN(TestMainCoverage)

#include "tst_maincoverage.moc"
