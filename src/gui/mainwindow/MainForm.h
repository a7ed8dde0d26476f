#pragma once
// The main window: the open comment file, the tool bar, the menu bar and the file commands (New,
// Open, Save As), wired to its two panes: the table list (TableListPane) and the column editor
// (ColumnEditorPane). The window's state and how it shows it are in MainForm.cpp; the commands of
// each subsystem in MainForm<Topic>.cpp, which build on it; MainFormCommands.cpp puts the window
// together (panes, tool bars, menu bar, wiring) and is the only file that names every command.
//
// Errors: every public command (the handlers btn…Click, B…Click, tlist…Click, ToolButton…Click
// and OpenCommentFile, OpenRecentFile, SelectListedTable) runs its body inside RunCommand once,
// whoever calls it: an action, a pane's signal or another window. Actions and signals connect
// straight to them, and private helpers throw instead of wrapping again.
#include "store/Records.h"
#include "text/ZorlinError.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <optional>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QIcon;
class QSplitter;
class QToolBar;
class TColumnEditorPane;
class TDM;
class TFileInUseMark;
class TMRUFiles;
class TObjectDetailsPane;
class TTableListPane;
struct TListObject;
class TfrmRelationDiagram;
class TfrmDocCheck;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(TDM& dm, QWidget* parent = nullptr);
    ~TMainForm() override;

    TDM& DM() { return m_dm; }

    // The open file: the database it documents, its remark, and its path (the store's). A file
    // counts as open exactly when FormDB is not empty.
    TDbInfo CurrentFile() const;
    bool IsFileOpen() const { return !m_db.FormDB.isEmpty(); }
    // Guards: show their one message and return false (the command then ends).
    bool CheckFileOpen();
    std::optional<QString> GetSelectedTable();
    // The table whose columns the grid shows; empty when none. Asks nothing.
    QString SelectedTable() const;

    void OpenCommentFile(const QString& path);
    // The grid holds changes not yet saved (an open cell editor with a new text included).
    bool HasUnsavedEdits() const;
    // Before anything that would drop the grid's unsaved changes: asks whether to save them.
    // True when the caller may go on; false to stay.
    bool ConfirmUnsavedEdits();
    // The list with the database node alone.
    void ResetTableList();
    // Adds the tables whose name or remark contains `search` (all when empty) and sets the
    // count. Throws ZorlinError when the file cannot be read.
    void FillTableList(const QString& search);
    // Reads how much of the file is documented. Throws ZorlinError when the file cannot be read.
    void RefreshCoverage();

    // The arguments the first show looks at (the first names a comment file to open): the
    // program's command line unless set before the window is shown.
    void SetCommandLineArgs(const QStringList& args) { m_commandLineArgs = args; }
    // The recent-files list, newest first; a file put on top of it (and the history file written).
    QStringList RecentFiles() const;
    void AddRecentFile(const QString& path);

    // Commands of this window.
    void btnNewClick();
    void btnOpenClick();
    void btnSaveAsClick();        // a copy of the open file under a new name, with the grid's changes
    void btnFindClick();          // search
    void B2Click();               // add a column row
    void B3Click();               // delete the current column row
    void B4Click();               // save the grid's changes
    void tlistTableClick();       // load the focused table
    void tlistTableDblClick();    // remark dialog of the focused node

    // Commands of the other subsystems, each defined beside its subsystem.
    void btnChangesClick();          // MainFormSync.cpp
    void btnSynDBStructClick();      // MainFormSync.cpp
    void btnWriteBackClick();        // MainFormSync.cpp
    void btnPrintClick();            // MainFormExport.cpp
    void ToolButton6Click();
    void btnSaveHtmlAllClick();
    void btnSaveRtfAllClick();
    void btnSaveHtmlClick();
    void btnSaveRtfClick();
    void btnSaveMdAllClick();
    void btnSaveMdClick();
    void btnSavePdfAllClick();
    void btnSavePdfClick();
    void btnSaveDocxAllClick();
    void btnSaveDocxClick();
    // The status line says where an export went (nothing for a cancelled one).
    void ShowExported(const std::optional<QString>& path);
    void btnSqlMakeClick();          // MainFormCode.cpp
    void btnDiagramClick();          // MainFormRelations.cpp
    void btnSuggestRemarksClick();   // MainFormRemarks.cpp
    void btnExportRemarksClick();
    void btnImportRemarksClick();
    // Selects the listed table of that name and loads it, as a click in the list does.
    void SelectListedTable(const QString& table);
    TfrmRelationDiagram* RelationDiagram() const { return m_diagram; }
    // 文档检查: the checks' findings in a window of their own; a finding's table and column are
    // shown here on a double click there (ShowTableColumn).
    void btnDocCheckClick();         // MainFormLint.cpp
    void ShowTableColumn(const QString& table, const QString& column);
    TfrmDocCheck* DocCheck() const { return m_docCheck; }
    void ToolButton2Click();         // MainFormShell.cpp (about box)
    // A recent-files entry chosen: opens it, or offers to take an entry whose file is gone out of the list.
    void OpenRecentFile(const QString& path);
    bool RegisterFileAssociation();  // MainFormShell.cpp: false after showing the error

    // The command of a tool button or a menu entry by the button's name ("btnNew", "B4", ...) or
    // the entry's own name; every tool button and its menu entry share one action.
    QAction* Command(const QString& name) const;
    // Shows the window where and as large as it was when last closed; maximised the first time.
    void ShowAtStoredPlace();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A comment file dropped onto the window is opened (the question about unsaved changes first).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildWidgets();
    void WirePanes();
    // The command `name` (its action is "act" + name) and its tool button of that name.
    QAction* AddCommandButton(QToolBar* bar, const char* name, const QString& caption, const QIcon& icon,
                              void (TMainForm::*handler)());
    QAction* AddCommand(const char* name, const QString& caption, void (TMainForm::*handler)());
    void BuildMenuBar();
    void InitRecentFiles();        // MainFormFile.cpp: the recent-files list and its menu
    void ShowGridRelationMenu(const QPoint& globalPos);  // MainFormRelations.cpp
    // After remarks were written in bulk: the list, its marks, the coverage line and the shown table.
    void ShowWrittenRemarks();     // MainFormRemarks.cpp

    void OpenFile(const QString& path);
    void LoadFocusedTable();
    // The focused view or routine of the list, shown as the table click shows a table.
    void LoadFocusedObject(const TListObject& object);
    // 新增 and 删除 need a table shown in a writable file.
    void ShowGridCommands();
    // After the user chose to stay with unsaved changes: the list shows what the grid shows.
    void StayOnShownObject();
    void Search();
    // A file became the open one.
    void ShowFile(const TDbInfo& db);
    // The caption: "*" while the grid holds unsaved changes, then the title and the file, and the
    // read-only mark.
    void SetCaption(const QString& caption);
    void ShowCaption();
    // After a failed New or Open the store has let go of `shown`, the file the window shows:
    // attach it again, or show no file when that is impossible.
    void ReattachShownFile(const QString& shown);
    void ShowNoFile();
    void ClearSelectedTable();
    void RefreshDbRemark();
    // A copy of the open file under a name the user chooses becomes the open file, the grid's
    // unsaved changes saved into it. False when cancelled.
    bool SaveAs();
    // After a failed save: says why in the user's words and offers to save into a new file.
    bool OfferSaveAs(const ZorlinError& error);
    // Title, status line and editing follow whether the open file can be written.
    void ShowWritableState();
    // Marks the shown file as open in this window; tells when another window has it open.
    void MarkFileInUse(const QString& path);
    void RestoreLayout();
    void StoreLayout();

    TDM& m_dm;
    // The database the open file documents and its remark; the path is the store's.
    TDbInfo m_db;
    std::unique_ptr<TFileInUseMark> m_inUse;
    QStringList m_commandLineArgs;
    QString m_caption;
    bool m_shown = false;
    TTableListPane* m_list = nullptr;
    TColumnEditorPane* m_editor = nullptr;
    TObjectDetailsPane* m_details = nullptr;
    QSplitter* Splitter1 = nullptr;
    TMRUFiles* MRUFiles1 = nullptr;
    TfrmRelationDiagram* m_diagram = nullptr;
    TfrmDocCheck* m_docCheck = nullptr;
};
