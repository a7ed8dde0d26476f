#include "mainwindow/TableMarks.h"

#include "shell/UiLook.h"
#include "sync/ChangeLog.h"

#include <QApplication>
#include <QDateTime>
#include <QPixmap>
#include <QTreeWidgetItem>

namespace {
// What a table lacks, kept on its node for the tips.
constexpr int kLackRole = Qt::UserRole + 1;
constexpr int kGoneRole = Qt::UserRole + 2;

void setNameTip(QTreeWidgetItem* node)
{
    const QString gone = node->data(0, kGoneRole).toString();
    const QString lack = node->data(1, kLackRole).toString();
    node->setToolTip(0, gone.isEmpty() || lack.isEmpty() ? gone + lack : gone + u'\n' + lack);
}
} // namespace

const QIcon& NoTableMarkIcon()
{
    static const QIcon none = [] {
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        return QIcon(blank);
    }();
    return none;
}

void SetTableRemarkTip(QTreeWidgetItem* node, const QString& remark)
{
    const QString lack = node->data(1, kLackRole).toString();
    node->setToolTip(1, lack.isEmpty() || remark.isEmpty() ? remark + lack : remark + u'\n' + lack);
}

// A table that lacks a remark carries a warning sign in its remark cell, the others an empty one
// of the same size, so that all remarks start in one column. The sign sits beside the remark
// rather than the name, which has the narrower column.
void MarkTableNode(QTreeWidgetItem* node, const TTableCoverage& coverage)
{
    static const QIcon warning = ThemeIcon(QStringLiteral("dialog-warning"), QStyle::SP_MessageBoxWarning);
    QStringList missing;
    if (!coverage.HasRemark)
        missing << QStringLiteral("表无备注");
    if (coverage.Documented < coverage.Columns)
        missing << QStringLiteral("%1/%2 列无说明").arg(coverage.Columns - coverage.Documented).arg(coverage.Columns);
    const QString lack = missing.isEmpty() ? QString() : QStringLiteral("缺备注: ") + missing.join(QStringLiteral(", "));
    // Every change of a listed node is a signal to the view.
    const QVariant before = node->data(1, kLackRole);
    if (before.isValid() && before.toString() == lack)
        return;
    node->setIcon(1, coverage.LacksRemarks() ? warning : NoTableMarkIcon());
    node->setData(1, kLackRole, lack);
    setNameTip(node);
    SetTableRemarkTip(node, node->text(1));
}

void MarkGoneTableNode(QTreeWidgetItem* node, const QDateTime& lastSync)
{
    const QBrush grey = QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    node->setForeground(0, grey);
    node->setForeground(1, grey);
    node->setData(0, kGoneRole, GoneTip(lastSync));
    setNameTip(node);
}
