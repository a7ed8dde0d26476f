// 文档检查 on the offscreen platform: opened from the 工具 menu's command on a file with one
// finding per rule, the findings grouped by rule with their counts and the notes of the rules that
// could not judge, a double click that shows the finding's table and column in the main window,
// and 重新检查 after a remark was written.
#include "lint/DocCheck.h"
#include "mainwindow/MainForm.h"
#include "store/DM.h"
#include "support/GuiTestKit.h"
#include "support/LintFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

class DocCheckTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void findingsGroupedAndShown();
};

void DocCheckTest::findingsGroupedAndShown()
{
    const QString file = MakeLintFixture(m_dir.path(), QStringLiteral("check.zlnx"), false);
    TDM dm;
    auto form = ShowMainForm(dm, {file});
    QTRY_VERIFY(!form->CurrentFile().FormDB.isEmpty());
    QAction* command = form->Command(QStringLiteral("btnDocCheck"));
    QVERIFY(command);
    QCOMPARE(command->text(), QStringLiteral("文档检查(&L)..."));
    command->trigger();
    TfrmDocCheck* check = form->DocCheck();
    QVERIFY(check && check->isVisible());
    QCOMPARE(check->windowTitle(), QStringLiteral("文档检查"));

    // The default rules: unrelated-table off, wide-table at 60, so seven findings in seven groups.
    auto* tree = Control<QTreeWidget>(check, "tlistFindings");
    QStringList groups;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        groups << tree->topLevelItem(i)->text(0);
    QCOMPARE(groups, (QStringList{QStringLiteral("table-remark  表没有备注 (1)"), QStringLiteral("column-remark  列没有备注 (1)"),
                                  QStringLiteral("remark-is-name  备注只重复了名称 (1)"), QStringLiteral("no-primary-key  表没有主键 (1)"),
                                  QStringLiteral("type-mismatch  关系两端类型不一致 (1)"),
                                  QStringLiteral("naming-style  命名风格不一致或用了保留字 (1)"),
                                  QStringLiteral("deprecated-type  已弃用的类型写法 (1)")}));
    const QString summary = Control<QLabel>(check, "lblSummary")->text();
    QVERIFY2(summary.startsWith(QStringLiteral("共 7 项: 错误 5, 警告 2\n")), qPrintable(summary));
    QVERIFY(summary.contains(QStringLiteral("relation-without-index")));

    // A double click on naming-style's finding shows order_notes with noteTime current in the grid.
    QTreeWidgetItem* finding = tree->topLevelItem(5)->child(0);
    QCOMPARE(finding->text(0), QStringLiteral("order_notes"));
    QCOMPARE(finding->text(1), QStringLiteral("noteTime"));
    QCOMPARE(finding->text(2), QStringLiteral("警告"));
    emit tree->itemDoubleClicked(finding, 0);
    QCOMPARE(form->SelectedTable(), QStringLiteral("order_notes"));
    auto* grid = Control<QTableView>(form.get(), "cxGrid1");
    QCOMPARE(GridRows(grid).value(grid->currentIndex().row()).section(u'\t', 1, 1), QStringLiteral("noteTime"));
    // A table's own finding selects the table alone.
    emit tree->itemDoubleClicked(tree->topLevelItem(0)->child(0), 0);
    QCOMPARE(form->SelectedTable(), QStringLiteral("logs"));

    // After a remark is written, 重新检查 finds one finding fewer.
    dm.WriteTableRemark({0, QStringLiteral("logs"), 0, QStringLiteral("日志")});
    Control<QPushButton>(check, "btnRecheck")->click();
    QCOMPARE(check->Result().Findings.size(), 6);
    QVERIFY(tree->topLevelItem(0)->text(0).startsWith(QStringLiteral("column-remark")));
}

ZORLIN_GUI_TEST_MAIN(DocCheckTest)
#include "tst_doccheck.moc"
