/*
 * Builds and runs the main window's left pane. The search box and the lacking-remark filter feed
 * Fill, which reads the tables through TDM and lists them as TTableNode children under the one
 * database node made by Reset. Below that node it adds top-level groups of sequences, views and
 * routines. Each node's kind is kept in a data role, or worked out from its place in the tree, so
 * CurrentObject, MakeCurrent and the menu can tell nodes apart. Remark coverage is read at once
 * when the filter needs it; otherwise it is counted on a background task, and the answer is used
 * only while its request number is still the latest.
 */
#include "mainwindow/TableListPane.h"

#include "mainwindow/FieldGrid.h"
#include "mainwindow/KeyRelease.h"
#include "mainwindow/TableMarks.h"
#include "report/RemarkCoverage.h"
#include "shell/UiLook.h"
#include "store/DM.h"
#include "store/SchemaObjects.h"
#include "store/WindowRules.h"
#include "sync/ChangeLog.h"
#include "text/Text.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// What a node stands for (TListNodeKind); the database node and tables carry none.
constexpr int kNodeKindRole = Qt::UserRole + 8;
// Holds a routine's kind text on column 0, so a procedure and a function with the same name stay
// apart in CurrentObject and MakeCurrent.
constexpr int kRoutineKindRole = Qt::UserRole + 9;

// Group nodes and the children of groups carry kNodeKindRole; table nodes and the database node do
// not. For those, the parent decides: a top-level node without the role is the database node, and
// any other such node is a table under it.
TListNodeKind nodeKind(const QTreeWidgetItem* node)
{
    const QVariant kind = node->data(0, kNodeKindRole);
    if (kind.isValid())
        return TListNodeKind(kind.toInt());
    return node->parent() ? TListNodeKind::Table : TListNodeKind::Database;
}

// The settings group and its per-column keys; the keys are in column order, so index 0 is the name
// column and index 1 is the remark column.
const QString kTreeLayoutGroup = QStringLiteral("tlistTable");
const char* const kTreeColumns[] = {"tlistCol_Name", "tlistCol_Mark"};
const QString kSplitterKey = QStringLiteral("Panes/Splitter2");
constexpr int kNameColumnWidth = 170;

// The keys that move the current node within the list; once they have acted, the pane emits
// TableActivated for the node they reached.
bool isListKey(int key)
{
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down;
}

// Enter or F2 on a node of the list opens its remark, as a double click does.
bool isRemarkKey(int key) { return IsEnterKey(key) || key == Qt::Key_F2; }

// Painting of the list stays off while it is refilled, and comes back however the refill ends.
class TPaintingSuspended {
public:
    // Copying is deleted so that one refill has exactly one guard, which turns painting back on.
    explicit TPaintingSuspended(QWidget* w) : m_w(w) { m_w->setUpdatesEnabled(false); }
    ~TPaintingSuspended() { m_w->setUpdatesEnabled(true); }
    TPaintingSuspended(const TPaintingSuspended&) = delete;
    TPaintingSuspended& operator=(const TPaintingSuspended&) = delete;

private:
    QWidget* m_w;
};

// A table's node. The remark's tip is the remark itself unless a mark set another; it is given
// when asked for instead of being stored with each of the thousands of nodes a large file lists.
class TTableNode : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Only the remark column's tip is computed here. A tip set on the node explicitly wins, and
    // every other role and column is passed straight to the base class.
    QVariant data(int column, int role) const override
    {
        if (role == Qt::ToolTipRole && column == 1) {
            const QVariant own = QTreeWidgetItem::data(column, role);
            return own.isValid() ? own : QTreeWidgetItem::data(column, Qt::DisplayRole);
        }
        return QTreeWidgetItem::data(column, role);
    }
};

// The tables the last synchronisation no longer found on the server. The marks only grey the
// list: a file whose marks cannot be read is listed as it is.
QHash<QString, QDateTime> goneTables(QSqlDatabase db)
{
    try {
        return ReadGoneMarks(db);
    } catch (const ZorlinError&) {
        return {};
    }
}

} // namespace

// Parses comma-separated sizes, skipping empty parts. "288,992" gives {288, 992}, and "288,,992"
// gives the same. "288,abc" gives {} because a part fails to parse, and "20,900" gives {} because
// 20 is below 40. An empty text also yields an empty list.
QList<int> SplitterSizesFromText(const QString& text)
{
    QList<int> sizes;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int size = part.trimmed().toInt(&ok);
        // A damaged file must not leave a pane too small to grab again.
        if (!ok || size < 40 || size > 8000)
            return {};
        sizes << size;
    }
    return sizes;
}

// The inverse of SplitterSizesFromText: {288, 992} becomes "288,992".
QString SplitterSizesToText(const QList<int>& sizes)
{
    QStringList parts;
    for (const int size : sizes)
        parts << QString::number(size);
    return parts.join(u',');
}

TTableListPane::TTableListPane(TDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    // The object name is used by tests and by lookups elsewhere that find the pane by name.
    setObjectName(QStringLiteral("Panel2"));
    BuildWidgets();
}

TTableListPane::~TTableListPane() = default;

void TTableListPane::BuildWidgets()
{
    setFont(UiFont(TUiFontFamily::YaHei));
    setMinimumWidth(160);

    auto* search = new QHBoxLayout;
    search->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("表名或备注:"), this);
    edtTableName = new QLineEdit(this);
    edtTableName->setObjectName(QStringLiteral("edtTableName"));
    edtTableName->setClearButtonEnabled(true);
    auto* btnFind = new QToolButton(this);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFind->setText(QStringLiteral("搜索"));
    btnFind->setIcon(ThemeIcon(QStringLiteral("edit-find"), QStyle::SP_FileDialogContentsView));
    btnFind->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnFind->setAutoRaise(true);
    connect(btnFind, &QToolButton::clicked, this, &TTableListPane::SearchRequested);
    search->addWidget(label);
    search->addWidget(edtTableName, 1);
    search->addWidget(btnFind);

    chkLackRemark = new QCheckBox(QStringLiteral("只看缺备注的表"), this);
    chkLackRemark->setObjectName(QStringLiteral("chkLackRemark"));
    chkLackRemark->setToolTip(QStringLiteral("只列出表备注为空或有字段缺少说明的表"));
    connect(chkLackRemark, &QCheckBox::toggled, this, &TTableListPane::FilterToggled);

    tlistTable = new QTreeWidget(this);
    tlistTable->setObjectName(QStringLiteral("tlistTable"));
    tlistTable->setColumnCount(2);
    tlistTable->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("备注")});
    tlistTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    tlistTable->setSelectionMode(QAbstractItemView::SingleSelection);
    tlistTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With expanding on double click turned off, a double click on the database node opens its
    // remark instead of collapsing the whole table list.
    tlistTable->setExpandsOnDoubleClick(false);
    tlistTable->setUniformRowHeights(true);
    tlistTable->setAllColumnsShowFocus(true);
    // Cells are never edited in place; remarks change only through the RemarkRequested path.
    tlistTable->setItemDelegate(new TSingleLineDelegate(tlistTable));
    tlistTable->header()->setStretchLastSection(true);
    tlistTable->header()->setSectionsMovable(false);
    // Room for common names such as order_items beside the node's icon; the remark takes the rest.
    tlistTable->header()->resizeSection(0, kNameColumnWidth);
    tlistTable->header()->resizeSection(1, 100);
    // Only a real click signals TableActivated. Programmatic changes to the current item, as in
    // MakeCurrent or Fill, do not.
    connect(tlistTable, &QTreeWidget::itemClicked, this, &TTableListPane::TableActivated);
    connect(tlistTable, &QTreeWidget::itemDoubleClicked, this, &TTableListPane::RemarkRequested);
    tlistTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tlistTable, &QWidget::customContextMenuRequested, this, &TTableListPane::ShowListMenu);

    memTableAsText = new QPlainTextEdit(this);
    memTableAsText->setObjectName(QStringLiteral("memTableAsText"));
    memTableAsText->setLineWrapMode(QPlainTextEdit::NoWrap);
    memTableAsText->setReadOnly(true);
    // The outline lines up by its blanks.
    memTableAsText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memTableAsText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memTableAsText->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memTableAsText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memTableAsText->setTabChangesFocus(true);

    Splitter2 = new QSplitter(Qt::Vertical, this);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    // With collapsing turned off, neither the list nor the class text can be dragged away to
    // nothing. The sizes below are only the first layout; RestoreLayout replaces them with the
    // saved split.
    Splitter2->setChildrenCollapsible(false);
    Splitter2->addWidget(tlistTable);
    Splitter2->addWidget(memTableAsText);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    Splitter2->setSizes({500, 178});

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    // Shown in the window's status line, beside the read-only note.
    lblCoverage = new QLabel(this);
    lblCoverage->setObjectName(QStringLiteral("lblCoverage"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 2, 4);
    layout->addLayout(search);
    layout->addWidget(chkLackRemark);
    layout->addWidget(Splitter2, 1);
    layout->addWidget(lblCount);

    // The first lambda decides which keys the watch reacts to for each control: Enter only in the
    // search box, and list keys plus Enter or F2 in the list. The second lambda maps a reacted key
    // to a signal, and a remark key is checked before the list keys.
    auto* keys = new TKeyReleaseWatch(
        this,
        [this](QObject* control, int key) {
            return control == tlistTable ? isListKey(key) || isRemarkKey(key) : IsEnterKey(key);
        },
        [this](QObject* control, int key) {
            if (control != tlistTable)
                emit SearchRequested();
            else if (isRemarkKey(key))
                emit RemarkRequested();
            else
                emit TableActivated();
        });
    keys->Watch(edtTableName);
    keys->Watch(tlistTable);
}

QList<QWidget*> TTableListPane::TabOrder() const
{
    // The search button is not kept as a member, so it is found by the object name given in
    // BuildWidgets.
    return {edtTableName, findChild<QToolButton*>(QStringLiteral("btnFind")), chkLackRemark, tlistTable, memTableAsText};
}

void TTableListPane::ShowListMenu(const QPoint& at)
{
    QTreeWidgetItem* node = tlistTable->itemAt(at);
    // The diagram is of tables.
    if (!node || (nodeKind(node) != TListNodeKind::Table && nodeKind(node) != TListNodeKind::Database))
        return;
    // A right click on a node other than the current one first makes it current and announces it.
    // The rest of the window then shows that node before the diagram is asked for.
    if (node != tlistTable->currentItem()) {
        tlistTable->setCurrentItem(node);
        emit TableActivated();
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PopupTableList"));
    QAction* diagram = menu.addAction(QStringLiteral("关系图"));
    diagram->setObjectName(QStringLiteral("actTableDiagram"));
    // The diagram signal is emitted only when that action is chosen; dismissing the menu returns
    // another value and nothing is emitted.
    if (menu.exec(tlistTable->viewport()->mapToGlobal(at)) == diagram)
        emit DiagramRequested();
}

void TTableListPane::Reset(const TDbInfo& db)
{
    // Clearing deletes every node, including groups from an earlier FillGroups. Fill only appends,
    // so each refill starts from a Reset.
    tlistTable->clear();
    m_dbNode = new QTreeWidgetItem(tlistTable, {db.FormDB, db.DBComment});
    m_dbNode->setIcon(0, DatabaseIcon());
    m_dbNode->setIcon(1, NoTableMarkIcon());
    m_dbNode->setToolTip(1, db.DBComment);
}

// Without a prior Reset, an empty database node is made so the tables always have a parent.
void TTableListPane::Fill(const QString& search)
{
    if (!m_dbNode)
        Reset({});
    const QList<TTableInfo> tables = m_dm.ListTables(search);
    const QHash<QString, QDateTime> gone = goneTables(m_dm.Database());
    // A sequence is listed as one, in its group, not among the tables.
    QSet<QString> sequences;
    // Sequences appear in ListTables like tables; collecting their names here lets the loop divert
    // them into listedSequences, in list order.
    for (const TTableDetail& d : ReadTableDetails(m_dm.Database()))
        if (d.IsSequence())
            sequences.insert(d.TableName);
    QStringList listedSequences;
    // The filter needs the counts before it can list; otherwise they follow the list.
    const bool filtered = chkLackRemark->isChecked();
    // The coverage is read synchronously only for the filter. Without the filter it stays empty,
    // so no table is skipped or marked here, and the marks arrive later from
    // CountCoverageInBackground.
    const std::optional<TRemarkCoverage> coverage = filtered ? ReadCoverage() : std::nullopt;
    const bool onlyLacking = coverage && filtered;
    qsizetype listed = 0;
    {
        const TPaintingSuspended suspended(tlistTable);
        QList<QTreeWidgetItem*> nodes;
        nodes.reserve(tables.size());
        for (const TTableInfo& table : tables) {
            const QString& name = table.TableName;
            const QString& remark = table.TableComment;
            if (sequences.contains(name)) {
                listedSequences << name;
                continue;
            }
            // Without coverage, a default TTableCoverage is used, but it is never consulted,
            // because both onlyLacking and the marking need coverage.
            const TTableCoverage tableCoverage = coverage ? coverage->Counts.Of(name, remark) : TTableCoverage{};
            if (onlyLacking && !tableCoverage.LacksRemarks())
                continue;
            auto* node = new TTableNode({name, remark});
            if (const auto g = gone.constFind(name); g != gone.cend())
                MarkGoneTableNode(node, *g);
            // Marked before it is listed, which costs the view nothing.
            if (coverage)
                MarkTableNode(node, tableCoverage);
            nodes << node;
        }
        // The count excludes sequences and any tables the filter skipped. With 10 tables, 2 of
        // them sequences and 3 fully documented under the filter, it shows 5.
        listed = nodes.size();
        // Adding the collected nodes in one call keeps the model to a single insertion instead of
        // one per table.
        m_dbNode->addChildren(nodes);
        if (coverage)
            ShowCoverage(*coverage);
        // Only the database node has children; expanding it alone spares a walk over every table.
        tlistTable->expandItem(m_dbNode);
    }
    if (!filtered)
        FillGroups(search, listedSequences, tables);
    // The first top-level node is always the database node, so after a refill the database is
    // current rather than a table.
    if (tlistTable->topLevelItemCount() > 0)
        tlistTable->setCurrentItem(tlistTable->topLevelItem(0));
    lblCount->setText(TableCountText(listed));
    if (!filtered)
        CountCoverageInBackground();
}

void TTableListPane::FillGroups(const QString& search, const QStringList& sequences, const QList<TTableInfo>& tables)
{
    // Makes a top-level group whose caption carries its size, such as "视图 (3)". The caption spans
    // both columns, since a group has no remark.
    const auto group = [this](const QString& caption, const QString& tip, qsizetype count, const QIcon& icon) {
        auto* node = new QTreeWidgetItem(tlistTable, {QStringLiteral("%1 (%2)").arg(caption).arg(count)});
        node->setData(0, kNodeKindRole, int(TListNodeKind::Group));
        node->setIcon(0, icon);
        node->setToolTip(0, tip);
        node->setFirstColumnSpanned(true);
        return node;
    };
    // Children are TTableNode, so their remark column also gets its tip from the remark text. Each
    // child carries its kind in the role that nodeKind reads.
    const auto child = [](QTreeWidgetItem* parent, TListNodeKind kind, const QString& name, const QString& remark) {
        auto* node = new TTableNode(parent, {name, remark});
        node->setData(0, kNodeKindRole, int(kind));
        node->setIcon(1, NoTableMarkIcon());
        return node;
    };
    QSqlDatabase db = m_dm.Database();
    if (!sequences.isEmpty()) {
        QTreeWidgetItem* g = group(QStringLiteral("序列"), QStringLiteral("数据库中的序列 (SEQUENCE)"), sequences.size(),
                                   ThemeIcon(QStringLiteral("view-sort-ascending"), QStyle::SP_ArrowUp));
        // Walking `tables` rather than `sequences` keeps the list order and supplies each
        // sequence's remark. These names already matched `search` in ListTables.
        for (const TTableInfo& t : tables)
            if (sequences.contains(t.TableName))
                child(g, TListNodeKind::Sequence, t.TableName, t.TableComment)->setToolTip(0, QStringLiteral("序列"));
        tlistTable->expandItem(g);
    }
    QList<TViewInfo> views = ReadViews(db);
    // A view stays when its name or its remark matches the search.
    views.removeIf([&](const TViewInfo& v) { return !MatchesListSearch(v.ViewName, search) && !MatchesListSearch(v.Remark, search); });
    if (!views.isEmpty()) {
        QTreeWidgetItem* g = group(QStringLiteral("视图"), QStringLiteral("视图: 字段结构只读, 字段备注可编辑"), views.size(),
                                   ThemeIcon(QStringLiteral("folder"), QStyle::SP_DirIcon));
        for (const TViewInfo& v : std::as_const(views)) {
            QTreeWidgetItem* node = child(g, TListNodeKind::View, v.ViewName, v.Remark);
            // A view with a GoneSince time is greyed in both columns with the palette's disabled
            // text brush, and its name's tip says since when it has been gone.
            if (!v.GoneSince.isEmpty()) {
                const QBrush grey = QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
                node->setForeground(0, grey);
                node->setForeground(1, grey);
                node->setToolTip(0, GoneTip(QDateTime::fromString(v.GoneSince, Qt::ISODate)));
            }
        }
        tlistTable->expandItem(g);
    }
    QList<TRoutineInfo> routines = ReadRoutines(db);
    routines.removeIf([&](const TRoutineInfo& r) {
        return !MatchesListSearch(r.RoutineName, search) && !MatchesListSearch(r.Comment, search);
    });
    if (!routines.isEmpty()) {
        QTreeWidgetItem* g = group(QStringLiteral("存储过程与函数"), QStringLiteral("存储过程与函数: 只读"), routines.size(),
                                   ThemeIcon(QStringLiteral("folder"), QStyle::SP_DirIcon));
        for (const TRoutineInfo& r : std::as_const(routines)) {
            QTreeWidgetItem* node = child(g, TListNodeKind::Routine, r.RoutineName, r.Comment);
            // The kind stored here is what CurrentObject returns and what MakeCurrent compares
            // against for routines.
            node->setData(0, kRoutineKindRole, r.Kind);
            node->setToolTip(0, RoutineSignature(r));
        }
        tlistTable->expandItem(g);
    }
}

void TTableListPane::ShowNoFile()
{
    tlistTable->clear();
    // clear() has deleted the database node, so the pointer is reset. Fill then rebuilds it, and
    // ShowDbRemark and ShowCoverage skip it.
    m_dbNode = nullptr;
    lblCount->clear();
    // A count still running for the closed file must not mark anything later.
    ForgetCoverageRequests();
    lblCoverage->clear();
    memTableAsText->clear();
}

void TTableListPane::SetCountText(const QString& text) { lblCount->setText(text); }

QString TTableListPane::TakeSearchText()
{
    // The trimmed text is written back into the box, so what the user sees matches the search that
    // is run.
    edtTableName->setText(TrimBlanks(edtTableName->text()));
    return edtTableName->text();
}

void TTableListPane::ClearSearch() { edtTableName->clear(); }

void TTableListPane::ShowDbRemark(const QString& remark)
{
    if (!m_dbNode)
        return;
    m_dbNode->setText(1, remark);
    m_dbNode->setToolTip(1, remark);
}

std::optional<QString> TTableListPane::CurrentTable() const
{
    const std::optional<TListObject> object = CurrentObject();
    // Sequences count as tables here, while views and routines do not.
    if (!object || (object->Kind != TListNodeKind::Table && object->Kind != TListNodeKind::Sequence))
        return std::nullopt;
    return object->Name;
}

std::optional<TListObject> TTableListPane::CurrentObject() const
{
    const QTreeWidgetItem* node = tlistTable->currentItem();
    if (!node)
        return std::nullopt;
    const TListNodeKind kind = nodeKind(node);
    if (kind == TListNodeKind::Database || kind == TListNodeKind::Group)
        return std::nullopt;
    // For anything but a routine the kind role is unset, so RoutineKind comes out empty.
    return TListObject{kind, node->text(0), node->data(0, kRoutineKindRole).toString()};
}

bool TTableListPane::DatabaseIsCurrent() const
{
    const QTreeWidgetItem* node = tlistTable->currentItem();
    return node && nodeKind(node) == TListNodeKind::Database;
}

bool TTableListPane::MakeCurrent(const QString& table)
{
    // A name is first looked for as a table and then as a sequence, since both answer to
    // CurrentTable.
    return MakeCurrent(TListObject{TListNodeKind::Table, table, {}}) ||
           MakeCurrent(TListObject{TListNodeKind::Sequence, table, {}});
}

bool TTableListPane::MakeCurrent(const TListObject& object)
{
    if (!m_dbNode || object.Name.isEmpty())
        return false;
    // Only one level below each top-level node is searched. That covers the tables under the
    // database node and the members of each group. Making a node current this way emits none of
    // the pane's signals.
    for (int top = 0; top < tlistTable->topLevelItemCount(); ++top) {
        QTreeWidgetItem* parent = tlistTable->topLevelItem(top);
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* node = parent->child(i);
            if (nodeKind(node) == object.Kind && node->text(0) == object.Name
                && (object.Kind != TListNodeKind::Routine || node->data(0, kRoutineKindRole).toString() == object.RoutineKind)) {
                tlistTable->setCurrentItem(node);
                tlistTable->scrollToItem(node);
                return true;
            }
        }
    }
    return false;
}

void TTableListPane::ShowTable(const QString& remark, const QString& classText)
{
    // Only a node with a parent, meaning a table or a group member, takes the remark; the database
    // node and the group headers are left as they are.
    if (QTreeWidgetItem* node = tlistTable->currentItem(); node && node->parent()) {
        node->setText(1, remark);
        SetTableRemarkTip(node, remark);
    }
    memTableAsText->setPlainText(classText);
}

void TTableListPane::ClearTableText() { memTableAsText->clear(); }

void TTableListPane::FocusList() { tlistTable->setFocus(); }

void TTableListPane::FocusSearch()
{
    edtTableName->setFocus(Qt::ShortcutFocusReason);
    edtTableName->selectAll();
}

void TTableListPane::RestoreLayout(QSettings& ini, int paneWidth)
{
    // Saved splitter sizes are used only when they parse to exactly two values; anything else
    // keeps the current split.
    const QList<int> inner = SplitterSizesFromText(ini.value(kSplitterKey).toString());
    if (inner.size() == 2)
        Splitter2->setSizes(inner);
    // The columns share the pane; a file from an older layout without the pane's width must not
    // push the remark out of sight.
    ini.beginGroup(kTreeLayoutGroup);
    // Widths outside 20..4000 are ignored. The name column is capped at the pane's width less 80,
    // but never below 60. A saved width of 300 in a 250-wide pane gives min(300, max(60, 170)) =
    // 170, and in a 100-wide pane it gives 60.
    for (int i = 0; i < int(std::size(kTreeColumns)); ++i) {
        bool ok = false;
        const int width = ini.value(QLatin1String(kTreeColumns[i])).toInt(&ok);
        if (ok && width >= 20 && width <= 4000)
            tlistTable->header()->resizeSection(i, i == 0 ? qMin(width, qMax(60, paneWidth - 80)) : width);
    }
    ini.endGroup();
}

void TTableListPane::StoreLayout(QSettings& ini) const
{
    // Removing the group first drops keys no longer written, so only the current columns remain.
    ini.remove(kTreeLayoutGroup);
    ini.beginGroup(kTreeLayoutGroup);
    for (int i = 0; i < int(std::size(kTreeColumns)); ++i)
        ini.setValue(QLatin1String(kTreeColumns[i]), tlistTable->header()->sectionSize(i));
    ini.endGroup();
    ini.setValue(kSplitterKey, SplitterSizesToText(Splitter2->sizes()));
}

void TTableListPane::RefreshCoverage()
{
    if (const std::optional<TRemarkCoverage> coverage = ReadCoverage())
        ShowCoverage(*coverage);
}

std::optional<TRemarkCoverage> TTableListPane::ReadCoverage()
{
    // What is read now is newer than any count still on its way.
    ForgetCoverageRequests();
    // The share is a side note of the list: a file whose column rows cannot be counted (a foreign
    // FieldInfo without remarks) is still listed, unmarked and unfiltered, and the status line
    // says why in its tip.
    try {
        // Reads synchronously on the GUI thread through the window's own connection.
        return ReadRemarkCoverage(m_dm);
    } catch (const ZorlinError& e) {
        lblCoverage->setText(QStringLiteral("备注完成度 无法统计"));
        lblCoverage->setToolTip(e.text());
        return std::nullopt;
    }
}

void TTableListPane::ShowCoverage(const TRemarkCoverage& coverage)
{
    lblCoverage->setText(CoverageStatusText(coverage));
    lblCoverage->setToolTip({});
    if (!m_dbNode)
        return;
    // Every node of a large list changes at once: the view hears of them in one signal instead of
    // four per node, which kept the window from answering for a while after the count arrived.
    {
        // MarkTableNode's changes reach the model with its signals blocked. The dataChanged
        // emitted below, covering the first to the last child and both columns, then tells the
        // view of all of them at once.
        const QSignalBlocker quiet(tlistTable->model());
        for (int i = 0; i < m_dbNode->childCount(); ++i) {
            QTreeWidgetItem* node = m_dbNode->child(i);
            // Each node is looked up by the name and remark it currently shows, so a remark just
            // edited through ShowTable counts with its new text.
            MarkTableNode(node, coverage.Counts.Of(node->text(0), node->text(1)));
        }
    }
    if (const int count = m_dbNode->childCount(); count > 0)
        emit tlistTable->model()->dataChanged(tlistTable->indexFromItem(m_dbNode->child(0), 0),
                                             tlistTable->indexFromItem(m_dbNode->child(count - 1), 1));
}

void TTableListPane::CountCoverageInBackground()
{
    // The request number is taken before the timer is scheduled. Any Fill, ReadCoverage or
    // ShowNoFile that runs before the timer fires raises m_coverageRequest, and the stale callback
    // then returns without starting a count.
    const quint64 request = ++m_coverageRequest;
    // Only the path is captured for the worker thread, never m_dm, whose connection belongs to the
    // GUI thread.
    const QString path = m_dm.FilePath();
    lblCoverage->setText(QStringLiteral("备注完成度 统计中…"));
    lblCoverage->setToolTip({});
    // Started once the list has been painted, so that the count does not compete with it.
    QTimer::singleShot(0, this, [this, request, path] {
        if (request != m_coverageRequest)
            return;
        m_coverageTask.Start<TRemarkCoverage>(
            [path] {
                // A connection of this thread's own; a file gone meanwhile is not created anew.
                TDM dm;
                if (!QFileInfo(path).isFile() || !dm.ConnectFile(path))
                    throw ZorlinError(dm.LastError().isEmpty() ? QStringLiteral("文件不存在!") : dm.LastError());
                return ReadRemarkCoverage(dm);
            },
            [this](const TTaskResult<TRemarkCoverage>& counted) { CoverageCounted(counted); });
    });
}

void TTableListPane::ForgetCoverageRequests()
{
    // Raising the number voids a scheduled start, and dropping the task discards a count already
    // running.
    ++m_coverageRequest;
    m_coverageTask.Drop();
}

void TTableListPane::CoverageCounted(const TTaskResult<TRemarkCoverage>& counted)
{
    // A count that failed leaves the list as it is and explains itself only in the status line's
    // tip.
    if (!counted.value) {
        lblCoverage->setText(QStringLiteral("备注完成度 无法统计"));
        lblCoverage->setToolTip(counted.error);
        return;
    }
    // Updates are turned off around ShowCoverage so the marks and the status text appear in one
    // repaint.
    tlistTable->setUpdatesEnabled(false);
    ShowCoverage(*counted.value);
    tlistTable->setUpdatesEnabled(true);
}
