/*
 * Builds the right-hand pane around the one field query that TDM owns. The grid shows that query's
 * rows through TFieldGridModel, and a stacked widget swaps the grid for a read-only text box while
 * a routine is shown. What is shown is held in m_selectedTable and m_shownView, and at most one of
 * them is non-empty: each Open or Show method clears the other before the query opens. Every
 * change signal of the query, and each edit in the grid's open cell editor, runs UpdateEditState.
 * That method enables the save action and shows the unsaved marker. Saving posts any open editor
 * first, then retries ApplyUpdates until no conflicts remain or the user cancels.
 */
#include "mainwindow/ColumnEditorPane.h"

#include "mainwindow/FieldGrid.h"
#include "mainwindow/KeyRelease.h"
#include "shell/MsgBox.h"
#include "shell/UiLook.h"
#include "store/DM.h"
#include "store/SchemaObjects.h"
#include "store/WindowRules.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Makes one of the two read-only header boxes; the object name lets it be found by name like the
// other widgets.
QLineEdit* headerLine(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    // The header lines only show the table; a click still lets their text be selected and copied.
    e->setFocusPolicy(Qt::ClickFocus);
    return e;
}
} // namespace

TColumnEditorPane::TColumnEditorPane(TDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("Panel1"));
    BuildWidgets();
}

void TColumnEditorPane::BuildWidgets()
{
    ToolBar1 = new QToolBar(QStringLiteral("ToolBar1"), this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    // The grey fill shows only because autoFillBackground is on; without it the palette's Window
    // colour is not painted.
    auto* Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setAutoFillBackground(true);
    QPalette grey = Panel3->palette();
    grey.setColor(QPalette::Window, QColor(212, 212, 212));
    Panel3->setPalette(grey);
    edtSelectedTabName = headerLine("edtSelectedTabName", Panel3);
    QFont bold = UiFont(TUiFontFamily::YaHei, 13);
    bold.setBold(true);
    edtSelectedTabName->setFont(bold);
    edtSelectedTabName->setFrame(false);
    // With a transparent background the title sits on the grey panel. Its fixed width leaves the
    // rest of the row to the remark box, which gets stretch 1 below.
    edtSelectedTabName->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    edtSelectedTabName->setFixedWidth(300);
    edtTableMark = headerLine("edtTableMark", Panel3);
    QFont large = UiFont(TUiFontFamily::YaHei, 16);
    large.setUnderline(true);
    edtTableMark->setFont(large);
    edtTableMark->setStyleSheet(QStringLiteral("QLineEdit { background: white; }"));
    lblModified = new QLabel(QStringLiteral("● 未保存"), Panel3);
    lblModified->setObjectName(QStringLiteral("lblModified"));
    lblModified->setToolTip(QStringLiteral("表格中有尚未保存的修改, 点击\"保存\"或按 Ctrl+S 保存"));
    lblModified->setStyleSheet(QStringLiteral("QLabel { color: #b54708; font-weight: bold; }"));
    // Stays hidden until UpdateEditState finds pending edits.
    lblModified->hide();
    auto* header = new QHBoxLayout(Panel3);
    header->setContentsMargins(8, 6, 8, 6);
    header->addWidget(edtSelectedTabName);
    header->addWidget(lblModified);
    header->addWidget(edtTableMark, 1);

    cxGrid1 = new TFieldGridView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    // The model is a proxy over the shared query and is owned by the grid. Proxy rows equal query
    // rows, so the other methods here read the query by the grid's row number.
    m_gridModel = new TFieldGridModel(m_dm.qryForField(), cxGrid1);
    m_gridModel->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1->setModel(m_gridModel);
    cxGrid1->setFont(UiFont(TUiFontFamily::YaHei, 12));
    QPalette colours = cxGrid1->palette();
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(g, QPalette::AlternateBase, QColor(240, 251, 255));
        colours.setColor(g, QPalette::Highlight, QColor(227, 197, 134));
        colours.setColor(g, QPalette::HighlightedText, Qt::black);
    }
    cxGrid1->setPalette(colours);
    // These are the triggers TFieldGridView set for itself. ShowWritableState switches to
    // NoEditTriggers for a read-only file and restores this saved set afterwards.
    m_gridEditTriggers = cxGrid1->editTriggers();
    // Proxy column i is entry i of FieldGridColumns, the same order the model maps, so widths and
    // hidden flags line up with the model's columns.
    const auto& columns = FieldGridColumns();
    for (int i = 0; i < columns.size(); ++i) {
        cxGrid1->setColumnWidth(i, columns.at(i).width);
        cxGrid1->setColumnHidden(i, columns.at(i).hidden);
    }
    // The remark column takes what the window has to spare, so the header ends at the grid's edge.
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the menu position arrives in viewport coordinates, so it is mapped from
    // the viewport, not from the grid itself.
    connect(cxGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { emit ColumnMenuRequested(cxGrid1->viewport()->mapToGlobal(at)); });

    // Ctrl+S is a key of its own rather than the action's: it also commits a cell still being
    // edited, and on a read-only file it leads to 另存为, while the button stays disabled.
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    saveKey->setObjectName(QStringLiteral("scSave"));
    connect(saveKey, &QShortcut::activated, this, [this] {
        // The key commits a cell still being edited, which may be the only change.
        if ((B4 && B4->isEnabled()) || HasUnsavedEdits())
            RunCommand(window(), [this] { Save(); });
    });
    // A reset, changed cells, or added or removed rows can each change whether anything is
    // pending. The grid's own signal covers typing in an open editor, which does not touch the
    // query until it is posted.
    TFieldQuery* query = m_dm.qryForField();
    connect(query, &QAbstractItemModel::modelReset, this, &TColumnEditorPane::UpdateEditState);
    connect(query, &QAbstractItemModel::dataChanged, this, &TColumnEditorPane::UpdateEditState);
    connect(query, &QAbstractItemModel::rowsInserted, this, &TColumnEditorPane::UpdateEditState);
    connect(query, &QAbstractItemModel::rowsRemoved, this, &TColumnEditorPane::UpdateEditState);
    connect(cxGrid1, &TFieldGridView::EditStateChanged, this, &TColumnEditorPane::UpdateEditState);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->addWidget(new QLabel(QStringLiteral("双击左侧列表中的数据库、表或视图可编辑备注; 在表格中修改字段后请点击\"保存\"."), StatusBar1));
    // A permanent widget sits at the right end of the status bar. ShowWritableState shows or hides
    // it.
    lblReadOnly = new QLabel(QStringLiteral("只读文件: 修改无法保存, 可用\"另存为\"保存到新文件"), StatusBar1);
    lblReadOnly->setObjectName(QStringLiteral("lblReadOnly"));
    lblReadOnly->setStyleSheet(QStringLiteral("QLabel { color: #b42318; font-weight: bold; }"));
    lblReadOnly->hide();
    StatusBar1->addPermanentWidget(lblReadOnly);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 4, 4, 0);
    layout->setSpacing(2);
    layout->addWidget(ToolBar1);
    layout->addWidget(Panel3);
    // A routine's text is shown unwrapped in a fixed font. Tab leaves the box rather than being
    // swallowed by it.
    memRoutineText = new QPlainTextEdit(this);
    memRoutineText->setObjectName(QStringLiteral("memRoutineText"));
    memRoutineText->setReadOnly(true);
    memRoutineText->setLineWrapMode(QPlainTextEdit::NoWrap);
    memRoutineText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memRoutineText->setTabChangesFocus(true);
    // The stack's order matters: index 0 is the grid and index 1 is the routine text, as ShowGrid
    // assumes.
    m_gridOrText = new QStackedWidget(this);
    m_gridOrText->addWidget(cxGrid1);
    m_gridOrText->addWidget(memRoutineText);
    // At first the splitter holds only the stack; SetDetailsPane adds the second child. Because
    // children cannot collapse, neither part can be dragged away entirely.
    Splitter3 = new QSplitter(Qt::Vertical, this);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    Splitter3->setChildrenCollapsible(false);
    Splitter3->addWidget(m_gridOrText);
    Splitter3->setStretchFactor(0, 1);
    layout->addWidget(Splitter3, 1);
    layout->addWidget(StatusBar1);

    // Enter released in either header box emits SearchRequested; other keys are ignored.
    auto* keys = new TKeyReleaseWatch(
        this, [](QObject*, int key) { return IsEnterKey(key); }, [this](QObject*, int) { emit SearchRequested(); });
    keys->Watch(edtSelectedTabName);
    keys->Watch(edtTableMark);
}

// Puts the details pane at splitter index 1. Stretch 0 there and 1 on the stack send any extra
// height to the grid.
void TColumnEditorPane::SetDetailsPane(QWidget* details)
{
    Splitter3->addWidget(details);
    Splitter3->setStretchFactor(1, 0);
    // The grid keeps most of the height; the details show a few rows.
    Splitter3->setSizes({460, 170});
}

// Refreshes at once so the new action's enabled state matches the grid's current changes.
void TColumnEditorPane::SetSaveAction(QAction* save)
{
    B4 = save;
    UpdateEditState();
}

QWidget* TColumnEditorPane::Grid() const { return cxGrid1; }

// Only a table counts. While a view or routine is shown this tells the user to choose a table, so
// AddRow and DeleteRow do nothing on a view.
std::optional<QString> TColumnEditorPane::GetSelectedTable()
{
    if (!m_selectedTable.isEmpty())
        return m_selectedTable;
    ShowInfoBox(window(), QStringLiteral("请选择一个表!"));
    return std::nullopt;
}

// Two sources count: changes the open query holds but has not applied, and an open line editor
// whose text differs from its cell.
bool TColumnEditorPane::HasUnsavedEdits() const
{
    return (m_dm.qryForField()->Active() && m_dm.qryForField()->HasPendingChanges()) || cxGrid1->EditorChanged();
}

// Returns true at once when nothing is pending. Otherwise Cancel means stay (false), No drops the
// edits (true), and Yes saves, so the result is whatever the save returned.
bool TColumnEditorPane::ConfirmUnsavedEdits()
{
    if (!HasPendingEdits())
        return true;
    // The question names the view when one is shown, otherwise the table.
    const QString question = m_shownView.isEmpty() ? QStringLiteral("是否保存对表 [%1] 的修改?").arg(m_selectedTable)
                                                   : QStringLiteral("是否保存对视图 [%1] 的修改?").arg(m_shownView);
    const int answer = ShowQuestionBox(window(), question, TDefaultButton::Cancel, true);
    if (answer == mrCancel)
        return false;
    if (answer == mrNo) {
        // The caller drops them; an editor still open must not post them back afterwards.
        cxGrid1->CancelEditor();
        return true;
    }
    // An error is shown here and ends only the save: the caller stays.
    bool saved = false;
    // saved stays false unless SaveEdits ran to the end and returned true.
    RunCommand(window(), [this, &saved] { saved = SaveEdits(); });
    return saved;
}

bool TColumnEditorPane::SaveEdits()
{
    // Posting first makes a value still being typed part of the query's changes before they are
    // applied.
    cxGrid1->PostEditor();
    TFieldQuery* query = m_dm.qryForField();
    // Cells someone else wrote since they were read are never overwritten unasked; after the
    // user's choice the save is tried again, as the file may have moved on meanwhile.
    for (;;) {
        QList<TFieldConflict> conflicts;
        try {
            conflicts = query->ApplyUpdates();
        } catch (const ZorlinError& e) {
            UpdateEditState();
            // Without a handler the failure just returns false. A handler's true means the changes
            // went elsewhere. Saved is not emitted on this path either way.
            return m_saveFailed && m_saveFailed(e);
        }
        if (conflicts.isEmpty())
            break;
        // The buttons map as follows: mrYes keeps the user's values, any other non-cancel answer
        // takes the file's values. Cancel returns false and leaves every change in the grid.
        const TMsgResult choice = ShowChoiceBox(window(), FieldConflictText(conflicts), FieldConflictDetails(conflicts),
                                                QStringLiteral("保留我的"), QStringLiteral("采用文件中的"),
                                                TDefaultButton::Cancel, true);
        if (choice == mrCancel) {
            UpdateEditState();
            return false;
        }
        // After resolving, the loop applies again. New conflicts can appear if the file changed in
        // the meantime.
        query->ResolveConflicts(conflicts, choice == mrYes ? TConflictChoice::KeepMine : TConflictChoice::TakeTheirs);
    }
    UpdateEditState();
    emit Saved();
    return true;
}

// Closing the query drops its pending changes, so callers ask ConfirmUnsavedEdits first. The
// header is not touched here; ShowTableHeader sets it separately.
void TColumnEditorPane::OpenTable(const QString& table)
{
    TFieldQuery* query = m_dm.qryForField();
    query->Close();
    m_shownView.clear();
    m_selectedTable = table;
    ShowGrid(true);
    query->Open(table);
}

// Reads the table's info from the file through TDM. For example, table "S1" with sequence true
// gets the title "当前序列 [S1]" beside the table's comment.
QString TColumnEditorPane::ShowTableHeader(const QString& table, bool sequence)
{
    TTableInfo info;
    m_dm.ReadTableInfo(table, info);
    ShowHeader((sequence ? QStringLiteral("当前序列 [") : QStringLiteral("当前表 [")) + table + u']', info.TableComment);
    return info.TableComment;
}

// Opens the query with the View source. The model and query then decide which cells stay editable.
void TColumnEditorPane::OpenView(const TViewInfo& view)
{
    TFieldQuery* query = m_dm.qryForField();
    query->Close();
    m_selectedTable.clear();
    m_shownView = view.ViewName;
    ShowGrid(true);
    query->Open(view.ViewName, TFieldSource::View);
    ShowViewHeader(view);
}

void TColumnEditorPane::ShowViewHeader(const TViewInfo& view)
{
    ShowHeader(QStringLiteral("当前视图 [") + view.ViewName + u']', view.Remark);
}

// Clearing both names makes HasPendingEdits false, and UpdateEditState is called directly here.
// The text is filled in before the stack switches to it.
void TColumnEditorPane::ShowRoutine(const TRoutineInfo& routine)
{
    m_dm.qryForField()->Close();
    m_selectedTable.clear();
    m_shownView.clear();
    UpdateEditState();
    ShowHeader(QStringLiteral("当前%1 [%2]").arg(routine.IsFunction() ? QStringLiteral("函数") : QStringLiteral("存储过程"),
                                                routine.RoutineName),
               routine.Comment);
    memRoutineText->setPlainText(RoutineText(routine));
    ShowGrid(false);
}

// setText leaves the cursor at the end, so it is moved back to 0 to show the start of a long title
// or remark. The tooltip carries the whole title, since its box is a fixed 300 pixels wide.
void TColumnEditorPane::ShowHeader(const QString& title, const QString& remark)
{
    edtSelectedTabName->setText(title);
    edtSelectedTabName->setCursorPosition(0);
    edtSelectedTabName->setToolTip(title);
    edtTableMark->setText(remark);
    edtTableMark->setCursorPosition(0);
}

// Leaving routine mode empties the text box, so no stale routine text is kept hidden behind the
// grid.
void TColumnEditorPane::ShowGrid(bool grid)
{
    m_gridOrText->setCurrentIndex(grid ? 0 : 1);
    if (grid)
        memRoutineText->clear();
}

// Column 1 is used because column 0 is the model's numbering column, which cannot be edited.
void TColumnEditorPane::GoToFirstRow()
{
    if (m_dm.qryForField()->RecordCount() > 0)
        cxGrid1->setCurrentIndex(m_gridModel->index(0, 1));
}

// The query is not closed here. Because both names are empty, any rows or changes it still holds
// no longer count as pending.
void TColumnEditorPane::ClearTable()
{
    m_selectedTable.clear();
    m_shownView.clear();
    ShowGrid(true);
    UpdateEditState();
    edtSelectedTabName->clear();
    edtTableMark->clear();
}

// A table wins over a view. With neither shown, nothing is opened.
void TColumnEditorPane::ReopenTable()
{
    if (!m_selectedTable.isEmpty())
        m_dm.qryForField()->Open(m_selectedTable);
    else if (!m_shownView.isEmpty())
        m_dm.qryForField()->Open(m_shownView, TFieldSource::View);
}

// Posting the editor before Append keeps a half-typed value on its own row. Append returns the new
// row's number, and the cursor goes to its first editable column.
void TColumnEditorPane::AddRow()
{
    if (!GetSelectedTable())
        return;
    cxGrid1->PostEditor();
    const int row = m_dm.qryForField()->Append();
    cxGrid1->setCurrentIndex(m_gridModel->index(row, 1));
    cxGrid1->setFocus();
}

// Deletes the current row. With no current cell it deletes row 0.
void TColumnEditorPane::DeleteRow()
{
    if (!GetSelectedTable())
        return;
    TFieldQuery* query = m_dm.qryForField();
    if (query->RecordCount() == 0)
        return;
    cxGrid1->PostEditor();
    const QModelIndex current = cxGrid1->currentIndex();
    query->Delete(current.isValid() ? current.row() : 0);
}

// A shown view is saved without the table check. Only when neither a view nor a table is shown
// does GetSelectedTable warn the user.
void TColumnEditorPane::Save()
{
    if (!m_shownView.isEmpty() || GetSelectedTable())
        SaveEdits();
}

void TColumnEditorPane::PostEditor() { cxGrid1->PostEditor(); }

QModelIndex TColumnEditorPane::CurrentCell() const { return cxGrid1->currentIndex(); }

// The row is checked because rows may have gone since the cell was taken. A column out of range
// gives an invalid index, so the cursor stays where it is.
void TColumnEditorPane::RestoreCell(const QModelIndex& at)
{
    if (at.isValid() && at.row() < m_gridModel->rowCount())
        cxGrid1->setCurrentIndex(m_gridModel->index(at.row(), at.column()));
}

// A linear search over the query's FieldName values. The first exact, case-sensitive match wins.
bool TColumnEditorPane::GoToColumn(const QString& name)
{
    TFieldQuery* fields = m_dm.qryForField();
    for (int row = 0; row < fields->RecordCount(); ++row) {
        if (fields->Value(row, QStringLiteral("FieldName")).toString() == name) {
            const QModelIndex at = m_gridModel->index(row, 1);
            cxGrid1->setCurrentIndex(at);
            cxGrid1->scrollTo(at);
            return true;
        }
    }
    return false;
}

QString TColumnEditorPane::CurrentColumnName() const
{
    const QModelIndex current = cxGrid1->currentIndex();
    if (!current.isValid())
        return {};
    return m_dm.qryForField()->Value(current.row(), QStringLiteral("FieldName")).toString();
}

// NoEditTriggers stops new edits from starting; writable mode restores the saved triggers.
void TColumnEditorPane::ShowWritableState(bool readOnly)
{
    lblReadOnly->setVisible(readOnly);
    cxGrid1->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers : m_gridEditTriggers);
    UpdateEditState();
}

// EditStateChanged is emitted on every call, whether or not the state changed.
void TColumnEditorPane::UpdateEditState()
{
    const bool pending = HasPendingEdits();
    // Changes typed before the file turned read-only can still go to a new file (另存为).
    if (B4)
        B4->setEnabled(pending && !m_dm.IsReadOnly());
    lblModified->setVisible(pending);
    emit EditStateChanged();
}
