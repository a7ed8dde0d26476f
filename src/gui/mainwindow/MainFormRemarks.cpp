// The main window's commands that fill remarks in bulk: 补全备注…, 导出备注表格, 导入备注表格.
#include "mainwindow/MainForm.h"
#include "mainwindow/ColumnEditorPane.h"
#include "mainwindow/TableListPane.h"
#include "remarks/ImportRemarks.h"
#include "remarks/SuggestRemarks.h"
#include "shell/MsgBox.h"

void TMainForm::btnSuggestRemarksClick()
{
    RunCommand(this, [this] {
        if (CheckFileOpen() && ConfirmUnsavedEdits() && ShowSuggestRemarks(this, m_dm) > 0)
            ShowWrittenRemarks();
    });
}

void TMainForm::btnExportRemarksClick()
{
    RunCommand(this, [this] {
        if (CheckFileOpen())
            ExportRemarkSheetCommand(this, m_dm);
    });
}

void TMainForm::btnImportRemarksClick()
{
    RunCommand(this, [this] {
        if (CheckFileOpen() && ConfirmUnsavedEdits() && ImportRemarkSheetCommand(this, m_dm) > 0)
            ShowWrittenRemarks();
    });
}

void TMainForm::ShowWrittenRemarks()
{
    // Table remarks may have changed besides column remarks, so the list is filled again (its
    // marks and the coverage line with it) on the same search, and the shown table read again.
    const QString shown = m_editor->SelectedTable();
    ResetTableList();
    FillTableList(m_list->TakeSearchText());
    if (!shown.isEmpty() && m_list->MakeCurrent(shown))
        LoadFocusedTable();
}
