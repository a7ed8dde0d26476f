// The main window's synchronise command: connection dialog, progress dialog, then the table list
// reloaded from the file under the database name the file now records, whatever the run's
// outcome; the log of what the runs changed; and the remarks written back to the server.
#include "shell/MsgBox.h"
#include "store/DM.h"
#include "sync/ChangeLogDlg.h"
#include "sync/DBConnectDlg.h"
#include "sync/ProgressDlg.h"
#include "sync/SyncTarget.h"
#include "writeback/WriteBackDlg.h"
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
        const TSyncTarget target = ReadSyncTarget(m_dm);
        if (!ShowDBConnectDlg(config, this, &target))
            return;
        ShowProgressDlg(config, CurrentFile(), this);
        // Also after a failure or a cancellation: the list shows whatever the run wrote, under the
        // name the file holds now (a run that stored nothing left it as it was).
        TDbInfo stored;
        m_dm.ReadDbInfo(stored);
        if (!stored.FormDB.isEmpty())
            m_db.FormDB = stored.FormDB;
        ResetTableList();
        FillTableList({});
    });
}

void TMainForm::btnChangesClick()
{
    RunCommand(this, [this] {
        if (!CheckFileOpen())
            return;
        TChangeLogDlg dlg(m_dm.FilePath(), this);
        dlg.exec();
    });
}

void TMainForm::btnWriteBackClick()
{
    RunCommand(this, [this] {
        if (!CheckFileOpen())
            return;
        // The saved remarks are what is written back, and the closing synchronisation rewrites the
        // column rows the grid's changes were made against.
        if (!ConfirmUnsavedEdits())
            return;
        if (!ShowWriteBackDlg(CurrentFile(), this))
            return;
        ResetTableList();
        FillTableList({});
    });
}
