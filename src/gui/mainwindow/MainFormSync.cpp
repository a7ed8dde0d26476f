// The main window's synchronise command: connection dialog, progress dialog, then the table list
// reloaded from the file under the MySQL database name, whatever the run's outcome; and the log
// of what the runs changed.
#include "shell/MsgBox.h"
#include "store/DM.h"
#include "sync/ChangeLogDlg.h"
#include "sync/DBConnectDlg.h"
#include "sync/ProgressDlg.h"
#include "mainwindow/MainForm.h"

void TMainForm::btnSynDBStructClick()
{
    RunCommand(this, [this] {
        if (!CheckFileOpen())
            return;
        // The run rewrites the column rows that the grid's changes were made against.
        if (!ConfirmUnsavedEdits())
            return;
        TDBConnectConfig config;
        if (!ShowDBConnectDlg(config, this))
            return;
        ShowProgressDlg(config, CurDbInfo, this);
        // Also after a failure or a cancellation: the list shows whatever the run wrote.
        CurDbInfo.FormDB = config.DBName;
        ResetTableList();
        FillTableList({});
    });
}

void TMainForm::btnChangesClick()
{
    if (!CheckFileOpen())
        return;
    TChangeLogDlg dlg(m_dm.FilePath(), this);
    dlg.exec();
}
