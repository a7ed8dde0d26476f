/*
 * TFieldGridModel is a proxy over a TFieldQuery that shows the columns FieldGridColumns lists, in
 * that order, each mapped to a query field index. Column 0 is filled by FieldGridCellText and
 * cannot be edited. The proxy forwards the query's reset, insert, remove and change signals. On
 * each reset it re-reads the column map, the gone-column marks, and which columns have an empty
 * default; these affect only colour, tips and displayed text. TFieldGridDelegate remembers its
 * line editor, skips writes that change nothing, and turns Enter into commit-and-next.
 * TFieldGridView uses it to post, cancel or compare the open edit, and to show tips for cut-off
 * cells.
 */
#include "mainwindow/FieldGrid.h"

#include "store/FieldQuery.h"
#include "store/SchemaObjects.h"
#include "store/WindowRules.h"
#include "sync/ChangeLog.h"
#include "text/ZorlinError.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

namespace {
// A column detail built once and handed to DefaultShown in cellData when an empty stored default
// is displayed.
const TColumnDetail kEmptyDefault{{}, {}, {}, {}, {}, false, {}, {}, true};
} // namespace

TFieldGridModel::TFieldGridModel(TFieldQuery* query, QObject* parent) : QAbstractProxyModel(parent), m_query(query)
{
    setSourceModel(query);
    mapColumns();
    // The proxy's reset stays open from the query's about-to-reset until the three re-reads
    // finish, so the view never sees a half-updated map.
    connect(query, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(query, &QAbstractItemModel::modelReset, this, [this] {
        mapColumns();
        readGoneColumns();
        readEmptyDefaults();
        endResetModel();
    });
    // Inserts and removals pass through with the same numbers, because proxy rows equal query
    // rows.
    connect(query, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(query, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(query, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    connect(query, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int) {
        endRemoveRows();
        // The rows below moved up: their numbers changed.
        if (first < rowCount())
            emit dataChanged(index(first, 0), index(rowCount() - 1, 0), {Qt::DisplayRole});
    });
    // A change to any source cell is widened to the whole proxy row. Column order differs from the
    // source, and the tips and colours are derived from the row's FieldName.
    connect(query, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), columnCount() - 1), roles);
            });
}

// Entry i holds the query's index for grid column i. mapToSource treats a negative entry as a
// column with no source cell.
void TFieldGridModel::mapColumns()
{
    m_sourceColumn.clear();
    for (const TFieldGridColumn& c : FieldGridColumns())
        m_sourceColumn << m_query->FieldIndex(c.field);
}

void TFieldGridModel::readGoneColumns()
{
    m_goneColumns.clear();
    if (!m_query->Active())
        return;
    // The marks only grey the grid: a file whose marks cannot be read is shown as it is.
    try {
        // Passing false looks up the connection by name without opening it; a closed connection
        // leaves the marks empty.
        QSqlDatabase db = QSqlDatabase::database(m_query->ConnectionName(), false);
        if (!db.isOpen())
            return;
        m_goneColumns = ReadGoneColumns(db, m_query->StoredTableName());
    } catch (const ZorlinError&) {
        m_goneColumns.clear();
    }
}

void TFieldGridModel::readEmptyDefaults()
{
    m_emptyDefaults.clear();
    // Views and inactive queries get no empty-default set, so their default cells are shown as
    // stored.
    if (!m_query->Active() || m_query->IsView())
        return;
    // Like the gone marks, only a help to the eye: a file whose details cannot be read shows its cells as stored.
    try {
        QSqlDatabase db = QSqlDatabase::database(m_query->ConnectionName(), false);
        if (!db.isOpen())
            return;
        for (const TColumnDetail& d : ReadColumnDetails(db, m_query->StoredTableName()))
            if (d.EmptyDefault)
                m_emptyDefaults.insert(d.FieldName);
    } catch (const ZorlinError&) {
        m_emptyDefaults.clear();
    }
}

// The marks are keyed by the row's FieldName. A row whose name has no mark gets an empty tip, and
// the caller then treats the row as normal.
QString TFieldGridModel::goneTip(int row) const
{
    if (m_goneColumns.isEmpty())
        return {};
    const auto it = m_goneColumns.constFind(m_query->Value(row, QStringLiteral("FieldName")).toString());
    if (it == m_goneColumns.cend())
        return {};
    return GoneTip(*it);
}

// A flat table: anything under a parent, or out of range, gives an invalid index.
QModelIndex TFieldGridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TFieldGridModel::parent(const QModelIndex&) const { return {}; }
int TFieldGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_query->rowCount(); }
int TFieldGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FieldGridColumns().size()); }

QModelIndex TFieldGridModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this)
        return {};
    // value() returns -1 for a column past the map, which is then treated as having no source.
    const int source = m_sourceColumn.value(proxyIndex.column(), -1);
    return source < 0 ? QModelIndex() : m_query->index(proxyIndex.row(), source);
}

QModelIndex TFieldGridModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    // A source column that no grid column shows maps to an invalid index.
    const int column = int(m_sourceColumn.indexOf(sourceIndex.column()));
    return column < 0 ? QModelIndex() : index(sourceIndex.row(), column);
}

QVariant TFieldGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // A column the server no longer has keeps its row and remark, greyed, its tip saying so.
    if (role == Qt::ForegroundRole || role == Qt::ToolTipRole) {
        // A gone column's own tip follows the gone tip on a new line; for example, a long remark
        // tip "x" becomes the gone tip, then a newline, then "x".
        if (const QString gone = goneTip(index.row()); !gone.isEmpty()) {
            if (role == Qt::ForegroundRole)
                return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
            const QString own = cellData(index, role).toString();
            return own.isEmpty() ? gone : gone + u'\n' + own;
        }
    }
    return cellData(index, role);
}

QVariant TFieldGridModel::cellData(const QModelIndex& index, int role) const
{
    if (index.column() == 0) {
        if (role == Qt::DisplayRole)
            return FieldGridCellText(*m_query, index.row(), 0);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    // Only the DefValue column's display text is changed. An empty but non-null value for a column
    // marked EmptyDefault is drawn through DefaultShown; a null value stays as it is.
    if (role == Qt::DisplayRole && !m_emptyDefaults.isEmpty() && FieldGridColumns().at(index.column()).field == u"DefValue") {
        const QVariant value = QAbstractProxyModel::data(index, role);
        if (value.toString().isEmpty() && !value.isNull()
            && m_emptyDefaults.contains(m_query->Value(index.row(), QStringLiteral("FieldName")).toString()))
            return DefaultShown(QString(), &kEmptyDefault);
        return value;
    }
    // The remark and the type are the texts that outgrow their cells (an ENUM with many values);
    // the tip shows them whole.
    if (role == Qt::ToolTipRole
        && (index.column() == columnCount() - 1 || FieldGridColumns().at(index.column()).field == u"FieldType"))
        return QAbstractProxyModel::data(index, Qt::DisplayRole);
    return QAbstractProxyModel::data(index, role);
}

// Column 0 refuses writes; every other column writes through to the query.
bool TFieldGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() == 0)
        return false;
    return QAbstractProxyModel::setData(index, value, role);
}

Qt::ItemFlags TFieldGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Column 0 and unmapped columns can be selected but not edited. For every other column the
    // query decides the flags, and with them what can be edited.
    if (index.column() == 0 || !mapToSource(index).isValid())
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return m_query->flags(mapToSource(index));
}

QVariant TFieldGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < columnCount()) {
        if (role == Qt::DisplayRole)
            return FieldGridColumns().at(section).caption;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    return QAbstractProxyModel::headerData(section, orientation, role);
}

// The last created editor is kept so the view can post, cancel or compare it. Only a line editor
// reports its text changes.
QWidget* TFieldGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    m_editor = TSingleLineDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(m_editor.data()))
        connect(line, &QLineEdit::textChanged, this, &TFieldGridDelegate::EditorTextChanged);
    return m_editor;
}

// Text equal to the cell's edit value is not written, so opening and leaving a cell creates no
// pending change.
void TFieldGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (const auto* line = qobject_cast<QLineEdit*>(editor); line && line->text() == index.data(Qt::EditRole).toString())
        return;
    TSingleLineDelegate::setModelData(editor, model, index);
}

// Multi-line values are drawn on one line, with each run of line breaks becoming one space; for
// example "a\r\nb" shows as "a b".
void TSingleLineDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    if (option->text.contains(u'\n') || option->text.contains(u'\r'))
        option->text.replace(lineBreaks, QStringLiteral(" "));
}


bool TFieldGridDelegate::eventFilter(QObject* object, QEvent* event)
{
    // Enter in a cell editor keeps the value and goes on to the next cell, as Tab does.
    auto* editor = qobject_cast<QWidget*>(object);
    // Multi-line text editors are left out, so Enter still breaks a line there.
    if (editor && event->type() == QEvent::KeyPress && !qobject_cast<QPlainTextEdit*>(editor)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
            return true;
        }
    }
    return TSingleLineDelegate::eventFilter(object, event);
}

TFieldGridView::TFieldGridView(QWidget* parent) : QTableView(parent), m_delegate(new TFieldGridDelegate(this))
{
    setItemDelegate(m_delegate);
    connect(m_delegate, &TFieldGridDelegate::EditorTextChanged, this, &TFieldGridView::EditStateChanged);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // These triggers are what TColumnEditorPane saves and later restores after a read-only spell.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setSortingEnabled(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(25);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
}

// The model's own tip comes first. Otherwise a cell's full text is offered only when the
// delegate's preferred width is wider than the cell, for example 300 pixels of text in a 120 pixel
// cell.
QString TFieldGridView::CellTip(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    if (const QString own = index.data(Qt::ToolTipRole).toString(); !own.isEmpty())
        return own;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty() || itemDelegateForIndex(index)->sizeHint(option, index).width() <= option.rect.width())
        return {};
    return text;
}

// Tooltips are handled here and the event is consumed. Passing the cell's rect keeps the tip up
// only while the mouse stays in that cell.
bool TFieldGridView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString tip = CellTip(index);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
    return true;
}

// Posting happens only while the view is in EditingState; otherwise there is no live editor to
// commit.
void TFieldGridView::PostEditor()
{
    QWidget* editor = m_delegate->Editor();
    if (!editor || state() != QAbstractItemView::EditingState)
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TFieldGridView::CancelEditor()
{
    QWidget* editor = m_delegate->Editor();
    if (!editor || state() != QAbstractItemView::EditingState)
        return;
    // RevertModelCache closes the editor without committing its text.
    closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// The editor's text is compared with the current cell's value, which is taken to be the cell being
// edited.
bool TFieldGridView::EditorChanged() const
{
    const auto* line = qobject_cast<const QLineEdit*>(m_delegate->Editor());
    if (!line || state() != QAbstractItemView::EditingState)
        return false;
    return line->text() != currentIndex().data(Qt::EditRole).toString();
}

void TFieldGridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // The signal comes after the base close, so listeners see the view out of EditingState when
    // they re-check.
    emit EditStateChanged();
}

// Enter outside editing moves to the next cell as Tab does. On the last cell the next index is
// invalid and the cursor stays.
void TFieldGridView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != QAbstractItemView::EditingState) {
        const QModelIndex next = moveCursor(QAbstractItemView::MoveNext, event->modifiers());
        if (next.isValid())
            setCurrentIndex(next);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
