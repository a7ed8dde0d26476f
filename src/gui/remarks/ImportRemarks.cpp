/*
 * Shows a remark-sheet import plan as one flat list and writes only the rows left ticked. Changes
 * come first and are ticked, conflicts follow unticked, and problem rows come last and cannot be
 * ticked; each tickable row stores its index into m_rows, which holds the changes and conflicts in
 * that same order. ShowCount reruns on every itemChanged and enables or disables 应用, and
 * btnApplyClick maps the ticked rows back to TRemarkChange values for ApplyRemarkChanges. The two
 * command functions run the file dialogs, then export the sheet or build the plan and show this
 * dialog.
 */
#include "remarks/ImportRemarks.h"

#include "shell/FileDlg.h"
#include "shell/MsgBox.h"
#include "store/DM.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Column indexes in header order; colRow also carries each row's check box and its index into
// m_rows.
enum Column { colRow, colTable, colField, colOld, colNew, colWhat };

// Puts a possibly multi-line remark, as ComparableRemark returns it, on one tree line, with each
// line break shown as " ⏎ ".
QString oneLine(const QString& text) { return ComparableRemark(text).replace(u'\n', QStringLiteral(" ⏎ ")); }
} // namespace

TfrmImportRemarks::TfrmImportRemarks(TDM& dm, const QString& sheetPath, const TRemarkImportPlan& plan, QWidget* parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmImportRemarks"));
    setWindowTitle(QStringLiteral("导入备注表格"));
    resize(960, 560);
    auto* layout = new QVBoxLayout(this);
    QString intro = QStringLiteral("%1").arg(QFileInfo(sheetPath).fileName());
    if (plan.Format == u"csv")
        intro += QStringLiteral("（按 %1 编码读取）").arg(plan.Encoding);
    intro += QStringLiteral("：勾选的修改将在应用时一次写入。冲突是导出后文件中已被修改的备注，勾选则以表格为准。");
    // Without the exported-remark column, a change cannot be told apart from a conflict, so the
    // intro warns about it.
    if (!plan.HasExportedRemarks)
        intro += QStringLiteral("\n此表格没有“导出时备注”列，无法识别导出后文件中的修改。");
    auto* lblIntro = new QLabel(intro, this);
    lblIntro->setWordWrap(true);
    layout->addWidget(lblIntro);

    tvImport = new QTreeWidget(this);
    tvImport->setObjectName(QStringLiteral("tvImport"));
    tvImport->setHeaderLabels({QStringLiteral("行"), QStringLiteral("表名"), QStringLiteral("字段名"), QStringLiteral("原备注"),
                               QStringLiteral("新备注"), QStringLiteral("说明")});
    tvImport->setRootIsDecorated(false);
    tvImport->setUniformRowHeights(true);
    tvImport->header()->resizeSection(colRow, 70);
    tvImport->header()->resizeSection(colTable, 140);
    tvImport->header()->resizeSection(colField, 120);
    tvImport->header()->resizeSection(colOld, 200);
    tvImport->header()->resizeSection(colNew, 200);
    layout->addWidget(tvImport, 1);

    QList<QTreeWidgetItem*> items;
    // UserRole is m_rows.size() read before the change is appended, which is the row's own index:
    // with 3 changes and 2 conflicts, the conflicts get 3 and 4. Conflicts start unticked, so the
    // sheet overrides a remark edited after export only when the user ticks it.
    const auto add = [&](const TRemarkChange& c, bool conflict) {
        auto* item = new QTreeWidgetItem({QString::number(c.SheetRow), c.TableName, c.FieldName.isEmpty() ? QStringLiteral("（表备注）") : c.FieldName,
                                          oneLine(c.Old), oneLine(c.New),
                                          conflict ? QStringLiteral("冲突：导出后文件中已改为左侧的备注") : QStringLiteral("修改")});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(colRow, conflict ? Qt::Unchecked : Qt::Checked);
        item->setData(colRow, Qt::UserRole, int(m_rows.size()));
        if (conflict)
            item->setForeground(colWhat, QColor(0xC0, 0x39, 0x2B));
        m_rows << c;
        items << item;
    };
    for (const TRemarkChange& c : plan.Changes)
        add(c, false);
    for (const TRemarkChange& c : plan.Conflicts)
        add(c, true);
    // Problem rows get only ItemIsSelectable: they are disabled, have no check box or index and
    // are not in m_rows, so they are never applied.
    for (const TSheetProblem& p : plan.Problems) {
        auto* item = new QTreeWidgetItem({QString::number(p.SheetRow), p.TableName, p.FieldName, QString(), QString(),
                                          QStringLiteral("不导入：%1").arg(SheetProblemText(p.Problem))});
        item->setFlags(Qt::ItemIsSelectable);
        items << item;
    }
    tvImport->addTopLevelItems(items);

    lblImportCount = new QLabel(this);
    lblImportCount->setObjectName(QStringLiteral("lblImportCount"));
    layout->addWidget(lblImportCount);
    auto* buttons = new QDialogButtonBox(this);
    btnApply = buttons->addButton(QStringLiteral("应用"), QDialogButtonBox::AcceptRole);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    QPushButton* btnCancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    connect(btnApply, &QPushButton::clicked, this, &TfrmImportRemarks::btnApplyClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Ticking or unticking a row emits itemChanged, which keeps the totals and 应用 current.
    connect(tvImport, &QTreeWidget::itemChanged, this, &TfrmImportRemarks::ShowCount);
    ShowCount();
}

void TfrmImportRemarks::ShowCount()
{
    // A row without the checkable flag is a problem, and a checkable row whose 说明 is not exactly
    // "修改" is a conflict. Changes are m_rows.size() minus conflicts: 5 changes, 2 conflicts and 1
    // problem give an m_rows of 7 and "5 处修改，2 处冲突，1 行无法导入". A never-set check state reads as
    // unchecked, so problem rows add nothing to ticked.
    qsizetype ticked = 0, conflicts = 0, problems = 0;
    for (int i = 0; i < tvImport->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tvImport->topLevelItem(i);
        if (!(item->flags() & Qt::ItemIsUserCheckable))
            ++problems;
        else if (item->text(colWhat) != QStringLiteral("修改"))
            ++conflicts;
        ticked += item->checkState(colRow) == Qt::Checked;
    }
    lblImportCount->setText(QStringLiteral("%1 处修改，%2 处冲突，%3 行无法导入；已选 %4 处")
                                .arg(m_rows.size() - conflicts)
                                .arg(conflicts)
                                .arg(problems)
                                .arg(ticked));
    btnApply->setEnabled(ticked > 0);
}

void TfrmImportRemarks::btnApplyClick()
{
    QList<TRemarkChange> changes;
    // Ticked rows are resolved through their stored index, not their position in the tree.
    for (int i = 0; i < tvImport->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tvImport->topLevelItem(i);
        if (item->checkState(colRow) == Qt::Checked)
            changes << m_rows.at(item->data(colRow, Qt::UserRole).toInt());
    }
    // m_written is set before accept so ImportRemarkSheetCommand can read it once exec returns.
    // Stale entries, which are remarks changed after the preview was built, are reported and left
    // as they are.
    RunCommand(this, [&] {
        const TRemarkApplyResult result = ApplyRemarkChanges(m_dm, changes);
        m_written = result.written.size();
        if (!result.stale.isEmpty())
            ShowInfoBox(this, QStringLiteral("已写入 %1 条备注；%2 条备注在预览后又被修改，未覆盖，请重新导入查看。")
                                  .arg(result.written.size())
                                  .arg(result.stale.size()));
        accept();
    });
}

// Proposes "<FormDB> 备注.xlsx" from the open file's DbInfo. A cancelled dialog writes nothing, and
// the message reports the row count ExportRemarkSheet returns.
void ExportRemarkSheetCommand(QWidget* owner, TDM& dm)
{
    TDbInfo info;
    dm.ReadDbInfo(info);
    TFileDlgOptions options;
    options.title = QStringLiteral("导出备注表格");
    options.filter = QStringLiteral("Excel 工作簿 (*.xlsx);;CSV UTF-8 (*.csv)");
    options.defaultSuffix = QStringLiteral("xlsx");
    options.proposedName = QStringLiteral("%1 备注.xlsx").arg(info.FormDB);
    options.acceptLabel = QStringLiteral("导出");
    options.confirmOverwrite = true;
    options.save = true;
    const std::optional<QString> path = ExecFileDialog(owner, options);
    if (!path)
        return;
    const qsizetype rows = ExportRemarkSheet(dm, *path);
    ShowInfoBox(owner, QStringLiteral("已导出 %1 行到 %2。\n请在“备注”列中修改，然后用“导入备注表格”导回。").arg(rows).arg(*path));
}

// Returns 0 when the file dialog is cancelled, when the plan is empty, or when the preview is
// cancelled, since m_written then stays 0.
qsizetype ImportRemarkSheetCommand(QWidget* owner, TDM& dm)
{
    TFileDlgOptions options;
    options.title = QStringLiteral("导入备注表格");
    options.filter = QStringLiteral("备注表格 (*.xlsx *.csv *.txt);;所有文件 (*)");
    options.acceptLabel = QStringLiteral("导入");
    const std::optional<QString> path = ExecFileDialog(owner, options);
    if (!path)
        return 0;
    const TRemarkImportPlan plan = PlanRemarkImportFile(dm, *path);
    // The dialog is skipped only when all three lists are empty; a sheet with nothing but problem
    // rows still opens it, so those problems are shown.
    if (plan.Changes.isEmpty() && plan.Conflicts.isEmpty() && plan.Problems.isEmpty()) {
        ShowInfoBox(owner, QStringLiteral("表格中的备注与文件一致，没有需要导入的修改。"));
        return 0;
    }
    TfrmImportRemarks dlg(dm, *path, plan, owner);
    dlg.exec();
    return dlg.WrittenCount();
}
