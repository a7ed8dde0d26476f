// "补全备注…" and "导入备注表格" on the offscreen platform: what the lists show and tick, what
// 应用 writes, and what it leaves alone.
#include "support/GuiTestKit.h"
#include "support/RemarksFixture.h"

#include "remarks/ImportRemarks.h"
#include "remarks/SuggestRemarks.h"
#include "store/CommentFileOps.h"
#include "store/DM.h"
#include "mainwindow/MainForm.h"

#include <QAction>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Each row as its cells joined by '|', with "[x]", "[ ]" or "[-]" (not checkable) in front.
QStringList rows(QTreeWidget* tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree->topLevelItem(i);
        QStringList cells;
        // Every column is read, including empty trailing ones, so a row with no alternatives still
        // ends in '|', as the expected lists below show.
        for (int c = 0; c < tree->columnCount(); ++c)
            cells << item->text(c);
        // The checkable flag is tested before the check state, so an uncheckable row shows "[-]"
        // whatever state it holds, and a partially checked row falls through to "[ ]".
        const QString box = !(item->flags() & Qt::ItemIsUserCheckable) ? QStringLiteral("[-] ")
                            : item->checkState(0) == Qt::Checked      ? QStringLiteral("[x] ")
                                                                       : QStringLiteral("[ ] ");
        out << box + cells.join(u'|');
    }
    return out;
}

// Returns the first top-level item whose column tableColumn holds table and whose next column
// holds field, or nullptr when none does. The suggestion list keeps the table in column 0, while
// the import preview keeps it in column 1, after the id.
QTreeWidgetItem* rowOf(QTreeWidget* tree, const QString& table, const QString& field, int tableColumn)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(tableColumn) == table && tree->topLevelItem(i)->text(tableColumn + 1) == field)
            return tree->topLevelItem(i);
    return nullptr;
}

QString remarkOf(const QString& file, const QString& table, const QString& field)
{
    // Reads the remark straight from the file with a separate query, so the checks see what
    // reached the file rather than what a dialog shows. value(0) gives an empty QString when the
    // result list is empty, which the checks for unwritten remarks compare against.
    return QuerySql(file, QStringLiteral("select FieldComment from FieldInfo where TableName='%1' and FieldName='%2'").arg(table, field)).value(0);
}
} // namespace

// Each slot makes its own remark file in its own temporary directory and opens it with its own
// TDM, so no data carries from one slot to the next.
class TestRemarksWindows : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void suggestions()
    {
        QTemporaryDir dir;
        const QString file = MakeRemarksFile(dir.path());
        TDM dm;
        TDbInfo info;
        // The tree is read right after the dialog is constructed, without showing or running it,
        // so the suggestions come from dm at construction and the file must be open first.
        QCOMPARE(OpenCommentFile(dm, file, info), TFileOpResult::Ok);
        TfrmSuggestRemarks dlg(dm);
        auto* tree = Control<QTreeWidget>(&dlg, "tvSuggestions");
        // Conflict rows carry both candidates joined by " / ", show 冲突 as their source and cannot
        // be ticked; the last column lists the alternatives with their counts.
        QCOMPARE(rows(tree), (QStringList{
                                 QStringLiteral("[x] pms_order|del_flag|删除标志|本文件|1|"),
                                 QStringLiteral("[-] pms_order|status|状态 / 状态位|冲突|1|状态 (1); 状态位 (1)"),
                                 QStringLiteral("[x] pms_order|tenant_id|租户编号|本文件|1|"),
                                 QStringLiteral("[x] sys_dept|id|编号|本文件|2|"),
                                 QStringLiteral("[-] sys_log|status|状态 / 状态位|冲突|1|状态 (1); 状态位 (1)"),
                                 QStringLiteral("[x] sys_user|CREATE_TIME|创建时间|本文件|2|建立时间 (1)"),
                                 QStringLiteral("[x] sys_user|del_flag|删除标志|本文件|1|"),
                             }));
        // Seven rows: five ticked, and the two uncheckable conflicts counted apart, matching the
        // list above.
        QCOMPARE(Control<QLabel>(&dlg, "lblSuggestCount")->text(), QStringLiteral("共 7 条建议，已选 5 条；2 个冲突需要先选定备注（双击修改）"));

        // A glossary added as a source answers what the file cannot.
        const QString glossary = dir.filePath(QStringLiteral("g.csv"));
        {
            QFile f(glossary);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One CSV line pairs a field name with a remark. The QFile closes at the end of the
            // block, so the whole line is on disk before the dialog reads it.
            f.write("remark_x,扩展备注\n");
        }
        {
            // The recorder lives only for this block, around the one click that opens a file
            // dialog, and answers it with the queued glossary path.
            FileDlgRecorder files;
            files.answers << glossary;
            Control<QPushButton>(&dlg, "btnGlossary")->click();
        }
        // The glossary row comes ticked, with 词汇表 as its source and a count of 1.
        QVERIFY(rows(tree).contains(QStringLiteral("[x] pms_order|remark_x|扩展备注|词汇表|1|")));
        QVERIFY(Control<QLabel>(&dlg, "lblSources")->text().contains(QStringLiteral("词汇表 g.csv")));

        // A conflict settled by typing a remark is ticked; an unticked row is not written.
        rowOf(tree, QStringLiteral("pms_order"), QStringLiteral("status"), 0)->setText(2, QStringLiteral("订单状态"));
        // Typing a remark into column 2 of a conflict row makes the row checkable and ticks it.
        // Its source becomes 手工, and the alternatives column keeps both candidates.
        QVERIFY(rows(tree).contains(QStringLiteral("[x] pms_order|status|订单状态|手工|1|状态 (1); 状态位 (1)")));
        rowOf(tree, QStringLiteral("pms_order"), QStringLiteral("tenant_id"), 0)->setCheckState(0, Qt::Unchecked);
        // Someone fills a remark while the window is open: it is not overwritten.
        ExecSql(file, {QStringLiteral("update FieldInfo set FieldComment='删除' where TableName='sys_user' and FieldName='del_flag'")});
        // The summary after 应用 arrives in a message box, which the recorder captures.
        MsgBoxRecorder boxes;
        Control<QPushButton>(&dlg, "btnApply")->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // Five ticked rows are written: pms_order.del_flag, the typed status, remark_x,
        // sys_dept.id and sys_user.CREATE_TIME. tenant_id was unticked, and sys_user.del_flag was
        // filled in the meantime.
        QCOMPARE(dlg.WrittenCount(), 5);
        QCOMPARE(boxes.texts(), QStringList(QStringLiteral("已写入 5 条备注；1 个字段的备注在此期间已被填写，未覆盖。")));
        QCOMPARE(remarkOf(file, QStringLiteral("pms_order"), QStringLiteral("status")), QStringLiteral("订单状态"));
        QCOMPARE(remarkOf(file, QStringLiteral("pms_order"), QStringLiteral("tenant_id")), QString());
        QCOMPARE(remarkOf(file, QStringLiteral("pms_order"), QStringLiteral("remark_x")), QStringLiteral("扩展备注"));
        // The remark written by the update above survives; the suggested 删除标志 is not written over
        // it.
        QCOMPARE(remarkOf(file, QStringLiteral("sys_user"), QStringLiteral("del_flag")), QStringLiteral("删除"));
        // A conflict left without a chosen remark is not written.
        QCOMPARE(remarkOf(file, QStringLiteral("sys_log"), QStringLiteral("status")), QString());
    }

    // The preview lists changes (ticked), conflicts (unticked) and rows it cannot place; 应用
    // writes what is ticked.
    void importPreview()
    {
        QTemporaryDir dir;
        const QString file = MakeRemarksFile(dir.path());
        TDM dm;
        TDbInfo info;
        QCOMPARE(OpenCommentFile(dm, file, info), TFileOpResult::Ok);
        const QString sheet = dir.filePath(QStringLiteral("r.csv"));
        {
            FileDlgRecorder files;
            MsgBoxRecorder boxes;
            files.answers << sheet;
            // Exports the current remarks with no parent window, so the import below starts from
            // what the file holds now.
            ExportRemarkSheetCommand(nullptr, dm);
            // The proposed name ends in .xlsx, yet the queued answer is r.csv. The text edits
            // below rely on the sheet being written as comma-separated text at that path.
            QCOMPARE(files.seen.value(0).proposedName, QStringLiteral("remarks 备注.xlsx"));
            // Exactly one box, the export's report; its text is not checked.
            QCOMPARE(boxes.texts().size(), 1);
        }
        QFile f(sheet);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        // Rewrites the first remark cell of sys_dept.del_flag and keeps the final cell as
        // exported, so the import sees an edit of that field.
        text.replace(QStringLiteral("sys_dept,del_flag,char,是,,,删除标志,删除标志"), QStringLiteral("sys_dept,del_flag,char,是,,,删除标记,删除标志"));
        // Gives sys_log.note, exported without a remark, a new one; this becomes the plain 修改 row,
        // ticked by default.
        text.replace(QStringLiteral("sys_log,note,text,是,,,,"), QStringLiteral("sys_log,note,text,是,,,说明,"));
        // Adds a row for a table the file does not have. The preview lists it as not importable,
        // and the import must not create the table.
        text += QStringLiteral("sys_gone,id,bigint,否,,,,\r\n");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        // Changes the file after the export, so the sheet's edit of this field meets a remark it
        // never saw. The preview lists 12 against sys_dept.del_flag, with this new remark on the
        // left and the row unticked.
        ExecSql(file, {QStringLiteral("update FieldInfo set FieldComment='删除标志(0正常)' where FieldID=12")});

        FileDlgRecorder files;
        files.answers << sheet;
        QStringList shown;
        QString count;
        // Runs inside the modal preview. It records the rows as they first appear, ticks the
        // conflict, reads the count after that tick and presses 应用.
        TModalDriver driver([&](QDialog* dlg) {
            auto* tree = Control<QTreeWidget>(dlg, "tvImport");
            shown = rows(tree);
            rowOf(tree, QStringLiteral("sys_dept"), QStringLiteral("del_flag"), 1)->setCheckState(0, Qt::Checked);
            count = Control<QLabel>(dlg, "lblImportCount")->text();
            Control<QPushButton>(dlg, "btnApply")->click();
        });
        // 2 matches the two ticked rows, and both are found written below.
        QCOMPARE(ImportRemarkSheetCommand(nullptr, dm), 2);
        QVERIFY(driver.Ran());
        QCOMPARE(shown, (QStringList{
                            QStringLiteral("[x] 18|sys_log|note||说明|修改"),
                            QStringLiteral("[ ] 12|sys_dept|del_flag|删除标志(0正常)|删除标记|冲突：导出后文件中已改为左侧的备注"),
                            QStringLiteral("[-] 25|sys_gone|id|||不导入：文件中没有这个表"),
                        }));
        // The count is read after the conflict was ticked, so 已选 says 2 although only the change
        // started ticked.
        QCOMPARE(count, QStringLiteral("1 处修改，1 处冲突，1 行无法导入；已选 2 处"));
        QCOMPARE(remarkOf(file, QStringLiteral("sys_dept"), QStringLiteral("del_flag")), QStringLiteral("删除标记"));
        QCOMPARE(remarkOf(file, QStringLiteral("sys_log"), QStringLiteral("note")), QStringLiteral("说明"));
        QCOMPARE(QuerySql(file, QStringLiteral("select count(*) from TableInfo where TableName='sys_gone'")), QStringList(QStringLiteral("0")));
    }

    // From the main window: the command asks nothing more of a saved grid, and after 应用 the
    // coverage line, the marks of the list and the shown table follow.
    void fromTheMainWindow()
    {
        QTemporaryDir dir;
        const QString file = MakeRemarksFile(dir.path());
        TDM dm;
        std::unique_ptr<TMainForm> form = ShowMainForm(dm);
        form->OpenCommentFile(file);
        auto* status = Control<QLabel>(form.get(), "lblCoverage");
        // The coverage line can lag behind OpenCommentFile, so the check polls; 10 of 19 columns
        // gives 52.6%.
        QTRY_COMPARE(status->text(), QStringLiteral("备注完成度 52.6% (10/19 列)"));
        auto* list = Control<QTreeWidget>(form.get(), "tlistTable");
        const auto tip = [&](const QString& table) {
            const QList<QTreeWidgetItem*> found = list->findItems(table, Qt::MatchExactly | Qt::MatchRecursive);
            // Anything but exactly one match, nested items included, reads as "not listed", so a
            // missing or duplicated table fails the comparisons.
            return found.size() == 1 ? found.constFirst()->toolTip(0) : QStringLiteral("not listed");
        };
        QCOMPARE(tip(QStringLiteral("sys_user")), QStringLiteral("缺备注: 2/5 列无说明"));
        form->SelectListedTable(QStringLiteral("sys_user"));
        QVERIFY(form->Command(QStringLiteral("btnSuggestRemarks"))->isEnabled());

        // Presses 应用 with the dialog's default ticks, changing nothing in it.
        TModalDriver driver([](QDialog* dlg) { Control<QPushButton>(dlg, "btnApply")->click(); });
        form->Command(QStringLiteral("btnSuggestRemarks"))->trigger();
        QVERIFY(driver.Ran());
        // Five default ticks written on top of 10 filled columns gives 15/19, that is 78.9%.
        QTRY_COMPARE(status->text(), QStringLiteral("备注完成度 78.9% (15/19 列)"));
        // An empty tooltip means sys_user no longer lacks remarks.
        QCOMPARE(tip(QStringLiteral("sys_user")), QString());
        QCOMPARE(form->SelectedTable(), QStringLiteral("sys_user"));
        // The grid of the table that stays selected now shows a written remark, so it was reloaded
        // after 应用.
        QVERIFY(GridRows(Control<QTableView>(form.get(), "cxGrid1")).join(u'\n').contains(QStringLiteral("删除标志")));
    }
};

ZORLIN_GUI_TEST_MAIN(TestRemarksWindows)
#include "tst_remarkswindows.moc"
