/*
 * Lists remark suggestions for the open file, one tree row per TRemarkSuggestion, and writes the
 * ticked ones. Reload asks SuggestRemarks for the list using m_options, rebuilds the tree from
 * scratch and tags each row with its index into m_suggestions; it runs at start and after each
 * added source. itemChanged turns an edited suggestion into a tickable manual one, and m_filling
 * keeps it out of the programmatic changes. btnApplyClick turns the ticked rows into TRemarkChange
 * values that carry the cell text, then writes them with ApplyRemarkChanges.
 */
#include "remarks/SuggestRemarks.h"

#include "shell/FileDlg.h"
#include "shell/MsgBox.h"
#include "store/DM.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Header order; colTable also holds the check box and the row's index.
enum Column { colTable, colField, colSuggestion, colSource, colCount, colOthers };
// Index into m_suggestions; it stays valid because Reload rebuilds the list and the tree together.
constexpr int kIndexRole = Qt::UserRole;

// Display label for the three known source constants; any other source string is shown as it
// stands.
QString sourceText(const QString& source)
{
    if (source == QLatin1String(kSuggestSourceFile))
        return QStringLiteral("本文件");
    if (source == QLatin1String(kSuggestSourceGlossary))
        return QStringLiteral("词汇表");
    if (source == QLatin1String(kSuggestSourceConflict))
        return QStringLiteral("冲突");
    return source;
}

// The remarks that lost to the winner (or tied with each other), with their counts.
QString othersText(const TRemarkSuggestion& s)
{
    // For a conflict, every candidate is listed, the shown one too; otherwise only candidates that
    // differ from the suggestion are listed. Candidates 客户 (3) and 顾客 (1), with 客户 suggested and
    // no conflict, give "顾客 (1)".
    QStringList others;
    for (const TRemarkCandidate& c : s.Candidates)
        if (s.Conflict || c.Remark != s.Suggestion)
            others << QStringLiteral("%1 (%2)").arg(QString(c.Remark).replace(QStringLiteral("\r\n"), QStringLiteral(" ")), QString::number(c.Count));
    return others.join(QStringLiteral("; "));
}
} // namespace

TfrmSuggestRemarks::TfrmSuggestRemarks(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmSuggestRemarks"));
    setWindowTitle(QStringLiteral("补全备注"));
    resize(900, 560);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("为没有备注的字段推荐备注：取自本文件中同名字段最常用的备注；"
                                            "本文件没有时再查其他注释文件和词汇表。双击建议可以修改。"),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* sources = new QHBoxLayout;
    lblSources = new QLabel(this);
    lblSources->setObjectName(QStringLiteral("lblSources"));
    lblSources->setWordWrap(true);
    auto* btnAddFrom = new QPushButton(QStringLiteral("添加其他注释文件…"), this);
    btnAddFrom->setObjectName(QStringLiteral("btnAddFrom"));
    auto* btnGlossary = new QPushButton(QStringLiteral("词汇表…"), this);
    btnGlossary->setObjectName(QStringLiteral("btnGlossary"));
    sources->addWidget(lblSources, 1);
    sources->addWidget(btnAddFrom);
    sources->addWidget(btnGlossary);
    layout->addLayout(sources);

    tvSuggestions = new QTreeWidget(this);
    tvSuggestions->setObjectName(QStringLiteral("tvSuggestions"));
    tvSuggestions->setHeaderLabels({QStringLiteral("表名"), QStringLiteral("字段名"), QStringLiteral("建议备注"), QStringLiteral("来源"),
                                    QStringLiteral("次数"), QStringLiteral("其他备注")});
    tvSuggestions->setRootIsDecorated(false);
    tvSuggestions->setUniformRowHeights(true);
    // Any column can be edited, but only 建议备注 affects what is applied; table and field always come
    // from m_suggestions.
    tvSuggestions->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    tvSuggestions->header()->resizeSection(colTable, 160);
    tvSuggestions->header()->resizeSection(colField, 140);
    tvSuggestions->header()->resizeSection(colSuggestion, 240);
    tvSuggestions->header()->resizeSection(colSource, 90);
    tvSuggestions->header()->resizeSection(colCount, 50);
    layout->addWidget(tvSuggestions, 1);

    lblSuggestCount = new QLabel(this);
    lblSuggestCount->setObjectName(QStringLiteral("lblSuggestCount"));
    layout->addWidget(lblSuggestCount);
    auto* buttons = new QDialogButtonBox(this);
    btnApply = buttons->addButton(QStringLiteral("应用"), QDialogButtonBox::AcceptRole);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    QPushButton* btnCancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);

    connect(btnAddFrom, &QPushButton::clicked, this, &TfrmSuggestRemarks::btnAddFromClick);
    connect(btnGlossary, &QPushButton::clicked, this, &TfrmSuggestRemarks::btnGlossaryClick);
    connect(btnApply, &QPushButton::clicked, this, &TfrmSuggestRemarks::btnApplyClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tvSuggestions, &QTreeWidget::itemChanged, this, &TfrmSuggestRemarks::itemChanged);
    // Reload must come last: it fills lblSources and the tree, and its ShowCount uses
    // lblSuggestCount and btnApply.
    Reload();
}

void TfrmSuggestRemarks::Reload()
{
    // Sources are named in search order: this file, then the added files, then the glossary.
    QStringList names{QStringLiteral("本文件")};
    for (const QString& f : m_options.otherFiles)
        names << QFileInfo(f).fileName();
    if (!m_options.glossary.isEmpty())
        names << QStringLiteral("词汇表 %1").arg(QFileInfo(m_options.glossary).fileName());
    lblSources->setText(QStringLiteral("来源: %1").arg(names.join(QStringLiteral(" → "))));
    // Cleared first, so the tree stays empty unless the call assigns a new list.
    m_suggestions.clear();
    RunCommand(this, [&] { m_suggestions = SuggestRemarks(m_dm, m_options); });
    // Set while refilling, so itemChanged ignores the changes made here.
    m_filling = true;
    tvSuggestions->clear();
    QList<QTreeWidgetItem*> items;
    for (qsizetype i = 0; i < m_suggestions.size(); ++i) {
        const TRemarkSuggestion& s = m_suggestions.at(i);
        // "\r\n" is shown as "\n". The cell text is what apply writes, so an applied multi-line
        // remark has "\n" breaks.
        auto* item = new QTreeWidgetItem({s.TableName, s.FieldName, QString(s.Suggestion).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                                          sourceText(s.Source), QString::number(s.Count), othersText(s)});
        item->setData(colTable, kIndexRole, i);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | (s.Conflict ? Qt::NoItemFlags : Qt::ItemIsUserCheckable));
        // A conflict shows an empty box it cannot tick until a remark is chosen, so the rows align.
        item->setCheckState(colTable, s.Conflict ? Qt::Unchecked : Qt::Checked);
        if (s.Conflict)
            item->setForeground(colSource, QColor(0xC0, 0x39, 0x2B));
        items << item;
    }
    tvSuggestions->addTopLevelItems(items);
    m_filling = false;
    ShowCount();
}

void TfrmSuggestRemarks::ShowCount()
{
    qsizetype ticked = 0, conflicts = 0;
    for (int i = 0; i < tvSuggestions->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tvSuggestions->topLevelItem(i);
        ticked += item->checkState(colTable) == Qt::Checked;
        // Rows without a check box are counted as conflicts, and that includes a row whose
        // suggestion was edited to blank.
        conflicts += !(item->flags() & Qt::ItemIsUserCheckable);
    }
    lblSuggestCount->setText(m_suggestions.isEmpty()
                                 ? QStringLiteral("没有可推荐的备注")
                                 : QStringLiteral("共 %1 条建议，已选 %2 条；%3 个冲突需要先选定备注（双击修改）")
                                       .arg(m_suggestions.size())
                                       .arg(ticked)
                                       .arg(conflicts));
    btnApply->setEnabled(ticked > 0);
}

// Editing a suggestion makes it the user's own: a conflict settled so is ticked like any other.
void TfrmSuggestRemarks::itemChanged(QTreeWidgetItem* item, int column)
{
    if (m_filling)
        return;
    // Only an edit of the suggestion changes the row; a tick toggled in colTable just updates the
    // count.
    if (column == colSuggestion) {
        // setFlags, setCheckState and setText emit itemChanged again, and the flag keeps those
        // signals out.
        m_filling = true;
        // Whitespace-only text makes the row unticked and untickable, like a conflict; any other
        // text makes it tickable and ticked, with the source set to 手工 in the normal text colour.
        // A conflict given "客户编号" is thus ticked and will be applied.
        const bool blank = item->text(colSuggestion).trimmed().isEmpty();
        item->setFlags(blank ? item->flags() & ~Qt::ItemIsUserCheckable : item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(colTable, blank ? Qt::Unchecked : Qt::Checked);
        item->setText(colSource, QStringLiteral("手工"));
        item->setForeground(colSource, palette().text());
        m_filling = false;
    }
    ShowCount();
}

void TfrmSuggestRemarks::btnAddFromClick()
{
    TFileDlgOptions options;
    options.title = QStringLiteral("选择其他注释文件");
    options.filter = QStringLiteral("数据库注释文件(*.zlnx)");
    if (const std::optional<QString> path = ExecFileDialog(this, options)) {
        // Reload recomputes every suggestion with the added file, which drops any edits and ticks
        // made so far.
        m_options.otherFiles << *path;
        Reload();
    }
}

void TfrmSuggestRemarks::btnGlossaryClick()
{
    TFileDlgOptions options;
    options.title = QStringLiteral("选择词汇表（每行: 字段名,备注）");
    options.filter = QStringLiteral("词汇表 (*.csv *.txt);;所有文件 (*)");
    if (const std::optional<QString> path = ExecFileDialog(this, options)) {
        // One glossary at a time: a new choice replaces the old one before Reload.
        m_options.glossary = *path;
        Reload();
    }
}

void TfrmSuggestRemarks::btnApplyClick()
{
    QList<TRemarkChange> changes;
    for (int i = 0; i < tvSuggestions->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tvSuggestions->topLevelItem(i);
        if (item->checkState(colTable) != Qt::Checked)
            continue;
        // Change() supplies the table, the field and the rest; New is replaced by the cell text,
        // so an edit wins.
        TRemarkChange change = m_suggestions.at(item->data(colTable, kIndexRole).toInt()).Change();
        change.New = item->text(colSuggestion);
        changes << change;
    }
    // m_written is set before accept for WrittenCount. Fields filled in while the dialog was open
    // are reported as stale and not overwritten.
    RunCommand(this, [&] {
        const TRemarkApplyResult result = ApplyRemarkChanges(m_dm, changes);
        m_written = result.written.size();
        if (!result.stale.isEmpty())
            ShowInfoBox(this, QStringLiteral("已写入 %1 条备注；%2 个字段的备注在此期间已被填写，未覆盖。")
                                  .arg(result.written.size())
                                  .arg(result.stale.size()));
        accept();
    });
}

// Returns 0 when the dialog is cancelled, as only 应用 sets m_written.
qsizetype ShowSuggestRemarks(QWidget* owner, TDM& dm)
{
    TfrmSuggestRemarks dlg(dm, owner);
    dlg.exec();
    return dlg.WrittenCount();
}
