// The main window's remark coverage: the status line's share and the marks of the listed tables
// that lack a remark.
#include "mainwindow/MainForm.h"
#include "mainwindow/TableMarks.h"
#include "report/RemarkCoverage.h"
#include "store/DM.h"

#include "shell/UiLook.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QThread>
#include <QSignalBlocker>
#include <QTimer>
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
    node->setData(0, kGoneRole, QStringLiteral("服务器上已不存在 (最后同步: %1)")
                                    .arg(lastSync.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    setNameTip(node);
}

void TMainForm::RefreshCoverage()
{
    if (const std::optional<TRemarkCoverage> coverage = ReadCoverage())
        ShowCoverage(*coverage);
}

std::optional<TRemarkCoverage> TMainForm::ReadCoverage()
{
    // What is read now is newer than any count still on its way.
    ForgetCoverageRequests();
    // The share is a side note of the list: a file whose column rows cannot be counted (a foreign
    // FieldInfo without remarks) is still listed, unmarked and unfiltered, and the status line
    // says why in its tip.
    try {
        return ReadRemarkCoverage(m_dm);
    } catch (const ZorlinError& e) {
        lblCoverage->setText(QStringLiteral("备注完成度 无法统计"));
        lblCoverage->setToolTip(e.text());
        return std::nullopt;
    }
}

void TMainForm::ShowCoverage(const TRemarkCoverage& coverage)
{
    lblCoverage->setText(CoverageStatusText(coverage));
    lblCoverage->setToolTip({});
    if (!m_dbNode)
        return;
    // Every node of a large list changes at once: the view hears of them in one signal instead of
    // four per node, which kept the window from answering for a while after the count arrived.
    {
        const QSignalBlocker quiet(tlistTable->model());
        for (int i = 0; i < m_dbNode->childCount(); ++i) {
            QTreeWidgetItem* node = m_dbNode->child(i);
            MarkTableNode(node, coverage.Counts.Of(node->text(0), node->text(1)));
        }
    }
    if (const int count = m_dbNode->childCount(); count > 0)
        emit tlistTable->model()->dataChanged(tlistTable->indexFromItem(m_dbNode->child(0), 0),
                                             tlistTable->indexFromItem(m_dbNode->child(count - 1), 1));
}

void TMainForm::CountCoverageInBackground()
{
    const quint64 request = ++m_coverageRequest;
    const QString path = m_dm.FilePath();
    lblCoverage->setText(QStringLiteral("备注完成度 统计中…"));
    lblCoverage->setToolTip({});
    // Started once the list has been painted, so that the count does not compete with it.
    QTimer::singleShot(0, this, [this, request, path] {
        if (request != m_coverageRequest)
            return;
        QThread* thread = QThread::create([this, request, path] {
            std::optional<TRemarkCoverage> coverage;
            QString error;
            try {
                // A connection of this thread's own; a file gone meanwhile is not created anew.
                TDM dm;
                if (QFileInfo(path).isFile() && dm.ConnectFile(path))
                    coverage = ReadRemarkCoverage(dm);
                else
                    error = dm.LastError().isEmpty() ? QStringLiteral("文件不存在!") : dm.LastError();
            } catch (const ZorlinError& e) {
                error = e.text();
            }
            QMetaObject::invokeMethod(
                this, [this, request, coverage = std::move(coverage), error] { CoverageCounted(request, coverage, error); },
                Qt::QueuedConnection);
        });
        connect(thread, &QThread::finished, this, [this, thread] {
            m_coverageThreads.removeOne(thread);
            thread->deleteLater();
        });
        m_coverageThreads << thread;
        thread->start(QThread::LowPriority);
    });
}

void TMainForm::CoverageCounted(quint64 request, const std::optional<TRemarkCoverage>& coverage, const QString& error)
{
    if (request != m_coverageRequest)
        return;
    if (!coverage) {
        lblCoverage->setText(QStringLiteral("备注完成度 无法统计"));
        lblCoverage->setToolTip(error);
        return;
    }
    tlistTable->setUpdatesEnabled(false);
    ShowCoverage(*coverage);
    tlistTable->setUpdatesEnabled(true);
}
