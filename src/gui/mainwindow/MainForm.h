#pragma once
// The main window: the open comment file's identity, the file commands, the table list, the
// column grid, and the tool buttons of every other command.
#include "text/ZorlinError.h"
#include "store/Records.h"

#include <QList>
#include <QAbstractItemView>
#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QIcon;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDM;
class TFieldGridModel;
class TFieldGridView;
class TMRUFiles;
class TfrmRelationDiagram;
class TFileInUseMark;
struct TRemarkCoverage;
class QThread;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(TDM& dm, QWidget* parent = nullptr);
    ~TMainForm() override;

    TDM& DM() { return m_dm; }

    // The open file; a file counts as open exactly when FormDB is not empty.
    TDbInfo CurDbInfo;
    bool IsFileOpen() const { return !CurDbInfo.FormDB.isEmpty(); }
    // Guards: show their one message and return false (the command then ends).
    bool CheckFileOpen();
    std::optional<QString> GetSelectedTable();
    // The table whose columns the grid shows; empty when none. Asks nothing.
    QString SelectedTable() const { return m_selectedTable; }

    void OpenCommentFile(const QString& path);
    // The grid holds changes not yet saved (an open cell editor with a new text included).
    bool HasUnsavedEdits() const;
    // Before anything that would drop the grid's unsaved changes: asks whether to save them.
    // True when the caller may go on (saved, or the user let them go); false to stay, also when
    // the save failed (its error has been shown).
    bool ConfirmUnsavedEdits();
    void ClearSelectedTable();
    // The list with the database node alone.
    void ResetTableList();
    // Adds the tables whose name or remark contains `search` (all when empty) under the database
    // node and sets the count. Throws ZorlinError when the file cannot be read.
    void FillTableList(const QString& search);
    // Shows the database remark as the file holds it on the database node.
    void RefreshDbRemark();
    // Reads how much of the file is documented: the status line's share and the marks of the
    // listed tables that lack a remark. Throws ZorlinError when the file cannot be read.
    void RefreshCoverage();

    // The arguments the first show looks at (the first names a comment file to open): the
    // program's command line unless the creator sets them before showing the window.
    QStringList CommandLineArgs;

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
    void btnChangesClick();          // mainwindow/MainFormSync.cpp
    void btnSynDBStructClick();      // sync/MainSyncCommand.cpp
    void btnPrintClick();            // report/MainExportCommands.cpp
    void ToolButton6Click();
    void btnSaveHtmlAllClick();
    void btnSaveRtfAllClick();
    void btnSaveHtmlClick();
    void btnSaveRtfClick();
    void btnSaveMdAllClick();
    void btnSaveMdClick();
    void btnSavePdfAllClick();
    void btnSavePdfClick();
    // The status line says where an export went (nothing for a cancelled one).
    void ShowExported(const std::optional<QString>& path);
    void btnSqlMakeClick();          // codegen/MainCodeCommand.cpp
    void btnDiagramClick();          // mainwindow/MainFormRelations.cpp
    // Selects the listed table of that name and loads it, as a click in the list does.
    void SelectListedTable(const QString& table);
    TfrmRelationDiagram* RelationDiagram() const { return m_diagram; }
    void ToolButton2Click();         // app/MainShellCommands.cpp (about box)
    void InitRecentFiles();          // app/MainShellCommands.cpp: MRUFiles1 and its menu
    void AddRecentFile(const QString& path);
    // A recent-files entry chosen: opens it, or offers to take an entry whose file is gone out of the list.
    void OpenRecentFile(const QString& path);
    bool RegisterFileAssociation();  // app/MainShellCommands.cpp: false after showing the error

    TMRUFiles* MRUFiles1 = nullptr;

    // The command of a tool button or a menu entry by the button's name ("btnNew", "B4", ...) or
    // the entry's own name; every tool button and its menu entry share one action.
    QAction* Command(const QString& name) const;
    // Shows the window where and as large as it was when last closed; maximised the first time.
    void ShowAtStoredPlace();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A comment file dropped onto the window is opened (the question about unsaved changes first).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildWidgets();
    // The command `name` (its action is "act" + name) and its tool button of that name.
    QAction* AddCommandButton(QToolBar* bar, const char* name, const QString& caption, const QIcon& icon,
                              void (TMainForm::*handler)());
    QAction* AddCommand(const char* name, const QString& caption, void (TMainForm::*handler)());
    void BuildMenuBar();
    // The caption: "*" while the grid holds unsaved changes, then the title and the file, and the
    // read-only mark.
    void SetCaption(const QString& caption);
    void ShowCaption();
    QString m_caption;
    QWidget* BuildLeftPane();
    QWidget* BuildRightPane();
    void RestoreTreeLayout();
    void StoreTreeLayout();
    // After a failed New or Open the store has let go of the file the window shows: attach it
    // again, or show no file when that is impossible.
    void ReattachShownFile();
    void ShowNoFile();
    std::optional<TRemarkCoverage> ReadCoverage();
    void ShowCoverage(const TRemarkCoverage& coverage);
    // Counting the remarks of every column takes longer than listing the tables of a large file,
    // so a list without the filter is shown first and counted on a thread of its own; the answer
    // is shown only if it still belongs to the list on screen.
    void CountCoverageInBackground();
    void CoverageCounted(quint64 request, const std::optional<TRemarkCoverage>& coverage, const QString& error);
    void ForgetCoverageRequests() { ++m_coverageRequest; }
    quint64 m_coverageRequest = 0;
    QList<QThread*> m_coverageThreads;
    // 保存 and the header's marker follow whether there is anything to save.
    void UpdateEditState();
    // False when the user stopped at a conflict; the changes then stay in the grid.
    bool SaveGridEdits();
    QTreeWidgetItem* SelectedTableNode() const;
    void InstallRelationCommands();
    void ShowGridRelationMenu(const QPoint& globalPos);
    QString CurrentGridColumnName() const;

    // A copy of the open file under a name the user chooses becomes the open file, the grid's
    // unsaved changes saved into it. False when cancelled.
    bool SaveAs();
    // After a failed save: says why in the user's words and offers to save into a new file.
    bool OfferSaveAs(const ZorlinError& error);
    // Title, status line and editing follow whether the open file can be written.
    void ShowWritableState();
    // Marks the shown file as open in this window; tells when another window has it open.
    void MarkFileInUse(const QString& path);

    TDM& m_dm;
    std::unique_ptr<TFileInUseMark> m_inUse;
    QString m_selectedTable;
    QTreeWidgetItem* m_dbNode = nullptr;
    bool m_shown = false;
    // A key release counts only after its press was seen in the same control, so that the Enter
    // that closes a message box does not start the command again.
    QObject* m_keyPressedIn = nullptr;
    int m_keyPressed = 0;

    QLineEdit* edtTableName = nullptr;
    QCheckBox* chkLackRemark = nullptr;
    QLabel* lblCoverage = nullptr;
    QTreeWidget* tlistTable = nullptr;
    QPlainTextEdit* memTableAsText = nullptr;
    QLabel* lblCount = nullptr;
    QSplitter* Splitter1 = nullptr;
    QSplitter* Splitter2 = nullptr;
    QLineEdit* edtSelectedTabName = nullptr;
    QLineEdit* edtTableMark = nullptr;
    QLabel* lblModified = nullptr;
    QLabel* lblReadOnly = nullptr;
    QFlags<QAbstractItemView::EditTrigger> m_gridEditTriggers;
    QStatusBar* StatusBar1 = nullptr;
    QAction* B4 = nullptr;
    TFieldGridView* cxGrid1 = nullptr;
    TFieldGridModel* m_gridModel = nullptr;
    TfrmRelationDiagram* m_diagram = nullptr;
};
