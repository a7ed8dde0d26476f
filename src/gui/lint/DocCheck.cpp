/*
 * Runs the documentation lint over the database behind TDM and shows the findings as a tree.
 * Recheck reads the document model, runs RunLint, and rebuilds the tree with one bold group per
 * rule that has findings, in LintRules order. It then sets the summary from the counts and notes.
 * The constructor does not call Recheck; the tree stays empty until it is called, for example from
 * "重新检查". Double-clicking or activating a finding row emits FindingActivated with the table and
 * column stored on that row.
 */
#include "lint/DocCheck.h"

#include "shell/MsgBox.h"
#include "store/DM.h"

#include <QColor>
#include <QDialogButtonBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Any severity other than Error is shown as a warning.
QString severityText(TLintSeverity s) { return s == TLintSeverity::Error ? QStringLiteral("错误") : QStringLiteral("警告"); }

// Both roles are stored on column 0 of finding rows only, which is where tlistFindingsDblClick
// reads them.
constexpr int kTableRole = Qt::UserRole;
constexpr int kColumnRole = Qt::UserRole + 1;
} // namespace

TfrmDocCheck::TfrmDocCheck(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmDocCheck"));
    setWindowTitle(QStringLiteral("文档检查"));
    resize(900, 560);
    auto* layout = new QVBoxLayout(this);
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    layout->addWidget(lblSummary);
    tlistFindings = new QTreeWidget(this);
    tlistFindings->setObjectName(QStringLiteral("tlistFindings"));
    tlistFindings->setHeaderLabels({QStringLiteral("规则 / 表"), QStringLiteral("列"), QStringLiteral("级别"), QStringLiteral("说明")});
    tlistFindings->setUniformRowHeights(true);
    tlistFindings->setRootIsDecorated(true);
    tlistFindings->header()->setStretchLastSection(true);
    layout->addWidget(tlistFindings, 1);
    connect(tlistFindings, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { tlistFindingsDblClick(item); });
    connect(tlistFindings, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { tlistFindingsDblClick(item); });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* recheck = buttons->addButton(QStringLiteral("重新检查"), QDialogButtonBox::ActionRole);
    recheck->setObjectName(QStringLiteral("btnRecheck"));
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(recheck, &QPushButton::clicked, this, [this] { RunCommand(this, [this] { Recheck(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TfrmDocCheck::Recheck()
{
    m_result = RunLint(ReadDocModel(m_dm.Database()), {});
    tlistFindings->clear();
    // Groups follow the order of LintRules. A finding whose Rule matches no listed rule is not
    // shown; if only such findings exist, the tree stays empty without the no-problem line.
    for (const TLintRuleInfo& rule : LintRules()) {
        QList<const TLintFinding*> found;
        for (const TLintFinding& f : m_result.Findings)
            if (f.Rule == QLatin1String(rule.Id))
                found << &f;
        if (found.isEmpty())
            continue;
        auto* group = new QTreeWidgetItem(tlistFindings, {QStringLiteral("%1  %2 (%3)").arg(QString::fromLatin1(rule.Id), QString::fromUtf8(rule.Title)).arg(found.size())});
        group->setFirstColumnSpanned(true);
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        for (const TLintFinding* f : found) {
            auto* item = new QTreeWidgetItem(group, {f->Table, f->Column, severityText(f->Severity), f->Message});
            item->setData(0, kTableRole, f->Table);
            item->setData(0, kColumnRole, f->Column);
            item->setToolTip(3, f->Message);
            if (f->Severity == TLintSeverity::Error)
                item->setForeground(2, QColor(0xC0, 0x20, 0x20));
        }
    }
    // The placeholder is a top-level item without a parent, so activating it is ignored.
    if (m_result.Findings.isEmpty())
        new QTreeWidgetItem(tlistFindings, {QStringLiteral("没有发现问题")});
    tlistFindings->expandAll();
    // The first three columns fit their contents; the message column takes the rest.
    for (int i = 0; i < 3; ++i)
        tlistFindings->resizeColumnToContents(i);
    QString summary = LintCountText(m_result);
    for (const QString& note : m_result.Notes)
        summary += u'\n' + note;
    lblSummary->setText(summary);
}

void TfrmDocCheck::tlistFindingsDblClick(QTreeWidgetItem* item)
{
    // Group rows and the placeholder have no parent and carry no table or column, so they emit
    // nothing.
    if (!item || !item->parent())
        return;
    emit FindingActivated(item->data(0, kTableRole).toString(), item->data(0, kColumnRole).toString());
}
