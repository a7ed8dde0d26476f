#pragma once
// The main window: the open comment file's identity, the file commands, the table list, the
// column grid, and the tool buttons of every other command.
#include "app/uCommon.h"

#include <QMainWindow>
#include <optional>

class TDM;
class TMRUFiles;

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

    void OpenCommentFile(const QString& path);
    void ClearSelectedTable();
    void ResetTableList();
    void FillTableList(const QString& search);

    // Commands of the other subsystems, each defined beside its subsystem.
    void btnSynDBStructClick();      // sync/MainSyncCommand.cpp
    void btnPrintClick();            // report/MainExportCommands.cpp
    void ToolButton6Click();
    void btnSaveHtmlAllClick();
    void btnSaveRtfAllClick();
    void btnSaveHtmlClick();
    void btnSaveRtfClick();
    void btnSqlMakeClick();          // codegen/MainCodeCommand.cpp
    void ToolButton2Click();         // app/MainShellCommands.cpp (about box)
    void InitRecentFiles();          // app/MainShellCommands.cpp: MRUFiles1 and its menu
    void AddRecentFile(const QString& path);
    bool RegisterFileAssociation();  // app/MainShellCommands.cpp: false after showing the error

    TMRUFiles* MRUFiles1 = nullptr;

private:
    TDM& m_dm;
};
