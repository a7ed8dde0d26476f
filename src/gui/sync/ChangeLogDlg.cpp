#include "sync/ChangeLogDlg.h"

#include "sync/ChangeLog.h"
#include "text/ZorlinError.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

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
        layout->insertWidget(1, error);
    }
    QTreeWidgetItem* run = nullptr;
    qint64 runId = -1;
    for (const TLoggedChange& l : log) {
        if (!run || l.runId != runId) {
            runId = l.runId;
            run = new QTreeWidgetItem(m_tree, {l.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        }
        const TSchemaChange& c = l.change;
        auto* item = new QTreeWidgetItem(run, {c.kind, c.table, c.column, c.oldValue, c.newValue});
        for (int i = 1; i < 5; ++i)
            item->setToolTip(i, item->text(i));
    }
    if (log.isEmpty() && m_tree->topLevelItemCount() == 0)
        new QTreeWidgetItem(m_tree, {QStringLiteral("尚无同步变更记录")});
    m_tree->expandAll();
    m_tree->header()->resizeSections(QHeaderView::ResizeToContents);
    connect(m_filter, &QLineEdit::textChanged, this, &TChangeLogDlg::applyFilter);
}

void TChangeLogDlg::applyFilter(const QString& text)
{
    const QString wanted = text.trimmed();
    for (int r = 0; r < m_tree->topLevelItemCount(); ++r) {
        QTreeWidgetItem* run = m_tree->topLevelItem(r);
        int shown = 0;
        for (int i = 0; i < run->childCount(); ++i) {
            const bool match = wanted.isEmpty() || run->child(i)->text(1).contains(wanted, Qt::CaseInsensitive);
            run->child(i)->setHidden(!match);
            shown += match ? 1 : 0;
        }
        run->setHidden(run->childCount() > 0 && shown == 0);
    }
}
