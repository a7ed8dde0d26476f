/*
 * Shows a change log read from a file as a tree: one top-level row per synchronisation run,
 * labelled with its time, with that run's changes as children. The constructor reads and regroups
 * the log, then fills the tree. A read failure shows its message above the tree and leaves only a
 * placeholder row. Columns are fitted once on the first non-spontaneous show, when the viewport
 * has its real width. The filter drives applyFilter, which hides changes by table name.
 */
#include "sync/ChangeLogDlg.h"

#include "sync/ChangeLog.h"
#include "text/ZorlinError.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

TChangeLogDlg::TChangeLogDlg(const QString& filePath, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ChangeLogDlg"));
    setWindowTitle(QStringLiteral("变更记录"));
    resize(820, 520);
    auto* layout = new QVBoxLayout(this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("edtChangeFilter"));
    m_filter->setPlaceholderText(QStringLiteral("按表名筛选"));
    m_filter->setClearButtonEnabled(true);
    layout->addWidget(m_filter);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvChanges"));
    m_tree->setHeaderLabels({QStringLiteral("同步时间 / 变更"), QStringLiteral("表"), QStringLiteral("列"), QStringLiteral("原值"),
                             QStringLiteral("新值")});
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    layout->addWidget(m_tree, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    QList<TLoggedChange> log;
    try {
        log = ReadChangeLogFile(filePath, false);
    } catch (const ZorlinError& e) {
        auto* error = new QLabel(QStringLiteral("无法读取变更记录: %1").arg(e.text()), this);
        error->setWordWrap(true);
        // Index 1 puts the message between the filter and the tree. The log stays empty.
        layout->insertWidget(1, error);
    }
    // Newest run first, as the log is read; inside a run the changes of one table stand together,
    // tables in name order, each table's changes in the order the run made them.
    for (auto from = log.begin(); from != log.end();) {
        // The run ends at the first entry with another runId. Runs are taken as contiguous blocks
        // in read order.
        const auto to = std::find_if(from, log.end(), [&](const TLoggedChange& l) { return l.runId != from->runId; });
        // The sort is stable, so entries of one table keep their order within the run. Case is
        // ignored.
        std::stable_sort(from, to, [](const TLoggedChange& a, const TLoggedChange& b) {
            return a.change.table.compare(b.change.table, Qt::CaseInsensitive) < 0;
        });
        from = to;
    }
    QTreeWidgetItem* run = nullptr;
    qint64 runId = -1;
    for (const TLoggedChange& l : log) {
        // A new top-level row starts whenever runId changes, labelled with the time of the run's
        // first entry.
        if (!run || l.runId != runId) {
            runId = l.runId;
            run = new QTreeWidgetItem(m_tree, {l.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        }
        const TSchemaChange& c = l.change;
        auto* item = new QTreeWidgetItem(run, {ChangeKindText(c), c.table, c.column, c.oldValue, c.newValue});
        // The column shows the kind in words, and the tip keeps the raw kind.
        item->setToolTip(0, c.kind);
        // FitColumns may cut columns 1 to 4, so each tip repeats the full text.
        for (int i = 1; i < 5; ++i)
            item->setToolTip(i, item->text(i));
    }
    if (log.isEmpty() && m_tree->topLevelItemCount() == 0)
        new QTreeWidgetItem(m_tree, {QStringLiteral("尚无同步变更记录")});
    m_tree->expandAll();
    connect(m_filter, &QLineEdit::textChanged, this, &TChangeLogDlg::applyFilter);
}

void TChangeLogDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restore. m_fitted limits
    // fitting to the first show.
    if (!event->spontaneous() && !m_fitted) {
        m_fitted = true;
        FitColumns();
    }
}

void TChangeLogDlg::FitColumns()
{
    // Every column as wide as its texts when they all fit; otherwise the narrow ones stay whole
    // and the wide ones (long names, long types) share the rest equally, cut with their whole text
    // in the tip, so that the new value is always on screen.
    const int columns = m_tree->columnCount();
    const int available = m_tree->viewport()->width();
    QList<int> natural;
    for (int i = 0; i < columns; ++i) {
        m_tree->resizeColumnToContents(i);
        natural << m_tree->columnWidth(i);
    }
    QList<int> sorted = natural;
    std::sort(sorted.begin(), sorted.end());
    int cap = available;
    int left = available;
    for (int i = 0; i < columns; ++i) {
        // Take 600 px and sorted widths 50, 60, 80, 200, 400. The shares 120, 137, 163 and 205
        // each keep their column whole. The last share, 210, is below 400, so cap = 210 and the
        // widest column is cut to it.
        const int share = left / (columns - i);
        if (sorted.at(i) > share) {
            cap = share;
            break;
        }
        left -= sorted.at(i);
    }
    for (int i = 0; i < columns; ++i)
        m_tree->setColumnWidth(i, std::min(natural.at(i), cap));
    m_tree->header()->setStretchLastSection(true);
}

void TChangeLogDlg::applyFilter(const QString& text)
{
    const QString wanted = text.trimmed();
    for (int r = 0; r < m_tree->topLevelItemCount(); ++r) {
        QTreeWidgetItem* run = m_tree->topLevelItem(r);
        int shown = 0;
        for (int i = 0; i < run->childCount(); ++i) {
            // Only the table column (1) is matched, and a blank filter shows every change.
            const bool match = wanted.isEmpty() || run->child(i)->text(1).contains(wanted, Qt::CaseInsensitive);
            run->child(i)->setHidden(!match);
            shown += match ? 1 : 0;
        }
        // Rows without children, such as the placeholder, are never hidden.
        run->setHidden(run->childCount() > 0 && shown == 0);
    }
}
