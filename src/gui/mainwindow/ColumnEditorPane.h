#pragma once
// The main window's right pane: the tool bar of the grid's commands (its buttons are the window's
// actions), the header naming the shown table (or view, or routine) and its remark, the column
// grid with its unsaved changes and the guard that asks before they are dropped — a view's columns
// with only their remarks editable, a routine's text read-only in the grid's place — the details
// below it, and the status line.
#include "text/ZorlinError.h"

#include <QAbstractItemView>
#include <QModelIndex>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QToolBar;
class TDM;
class TFieldGridModel;
class TFieldGridView;
struct TRoutineInfo;
struct TViewInfo;

class TColumnEditorPane : public QWidget {
    Q_OBJECT
public:
    explicit TColumnEditorPane(TDM& dm, QWidget* parent = nullptr);

    // ToolBar1: the window puts the buttons of its commands here.
    QToolBar* ToolBar() const { return ToolBar1; }
    QStatusBar* StatusBar() const { return StatusBar1; }
    // 保存: enabled while there is something to save into a writable file.
    void SetSaveAction(QAction* save);
    // A save the file refused: `handler` says why and may save into a new file; true when the
    // changes were saved there.
    void SetSaveFailureHandler(std::function<bool(const ZorlinError&)> handler) { m_saveFailed = std::move(handler); }

    // The table whose columns the grid shows; empty when none (also while a view or routine is
    // shown). Asks nothing.
    QString SelectedTable() const { return m_selectedTable; }
    // The view whose columns the grid shows; empty when none.
    QString ShownView() const { return m_shownView; }
    // The shown table, or nullopt after telling the user to choose one.
    std::optional<QString> GetSelectedTable();
    // The grid holds changes not yet saved (an open cell editor with a new text included).
    bool HasUnsavedEdits() const;
    // A table or view is shown and its grid holds unsaved changes.
    bool HasPendingEdits() const { return (!m_selectedTable.isEmpty() || !m_shownView.isEmpty()) && HasUnsavedEdits(); }
    // Before anything that would drop the grid's unsaved changes: asks whether to save them.
    // True when the caller may go on (saved, or the user let them go); false to stay, also when
    // the save failed (its error has been shown).
    bool ConfirmUnsavedEdits();
    // Saves the grid's changes; false when the user stopped at a conflict or the save failed and
    // was not saved elsewhere. The changes then stay in the grid.
    bool SaveEdits();

    // Shows the columns of `table` (the previous table's unsaved changes are dropped).
    void OpenTable(const QString& table);
    // The header for `table` (a sequence's says so), read from the file; returns the table's remark.
    QString ShowTableHeader(const QString& table, bool sequence = false);
    // Shows the columns of `view` and its header; only their remarks can be edited.
    void OpenView(const TViewInfo& view);
    // Only the header of `view`, after its remark changed while the grid keeps unsaved edits.
    void ShowViewHeader(const TViewInfo& view);
    // Shows the text of `routine` read-only where the grid was (the grid is emptied).
    void ShowRoutine(const TRoutineInfo& routine);
    // The pane shown below the grid, which the user can make taller or shorter.
    void SetDetailsPane(QWidget* details);
    void GoToFirstRow();
    // No table shown.
    void ClearTable();
    // After the file was attached again: the rows of the table (or view) the header still names.
    void ReopenTable();

    // The commands of the grid's buttons: 新增, 删除, 保存.
    void AddRow();
    void DeleteRow();
    void Save();
    // Writes the cell being edited into the grid's rows.
    void PostEditor();
    QModelIndex CurrentCell() const;
    // Puts the cursor back on the cell of `at`, when the grid still has that row.
    void RestoreCell(const QModelIndex& at);
    // Puts the cursor on the row of column `name`, scrolled into view; false when the grid has none.
    bool GoToColumn(const QString& name);
    // The column name of the grid's current row; empty when none.
    QString CurrentColumnName() const;
    // Editing follows whether the open file can be written.
    void ShowWritableState(bool readOnly);

    // The header lines and the grid: where Tab walks after the table list.
    QWidget* Grid() const;

signals:
    // HasPendingEdits() may have changed.
    void EditStateChanged();
    // Changes were saved into the file.
    void Saved();
    // Enter in one of the header lines.
    void SearchRequested();
    // The grid's menu, at `globalPos`.
    void ColumnMenuRequested(const QPoint& globalPos);

private:
    void BuildWidgets();
    void ShowHeader(const QString& title, const QString& remark);
    void ShowGrid(bool grid);
    // 保存 and the header's marker follow whether there is anything to save.
    void UpdateEditState();

    TDM& m_dm;
    QString m_selectedTable;
    QString m_shownView;
    std::function<bool(const ZorlinError&)> m_saveFailed;
    QFlags<QAbstractItemView::EditTrigger> m_gridEditTriggers;
    QToolBar* ToolBar1 = nullptr;
    QAction* B4 = nullptr;
    QLineEdit* edtSelectedTabName = nullptr;
    QLineEdit* edtTableMark = nullptr;
    QLabel* lblModified = nullptr;
    QLabel* lblReadOnly = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    TFieldGridView* cxGrid1 = nullptr;
    QPlainTextEdit* memRoutineText = nullptr;
    QStackedWidget* m_gridOrText = nullptr;
    QSplitter* Splitter3 = nullptr;
    TFieldGridModel* m_gridModel = nullptr;
};
