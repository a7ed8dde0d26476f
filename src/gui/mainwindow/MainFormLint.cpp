// The main window's 文档检查 (工具 menu): the checks' window, and the finding it shows here.
#include "lint/DocCheck.h"
#include "mainwindow/ColumnEditorPane.h"
#include "mainwindow/MainForm.h"
#include "shell/MsgBox.h"

void TMainForm::btnDocCheckClick()
{
    RunCommand(this, [this] {
        if (!CheckFileOpen())
            return;
        if (!m_docCheck) {
            m_docCheck = new TfrmDocCheck(m_dm, this);
            connect(m_docCheck, &TfrmDocCheck::FindingActivated, this,
                    [this](const QString& table, const QString& column) { ShowTableColumn(table, column); });
        }
        // Always the file as it is now: remarks may have been written since the last look.
        m_docCheck->Recheck();
        m_docCheck->show();
        m_docCheck->raise();
        m_docCheck->activateWindow();
    });
}

void TMainForm::ShowTableColumn(const QString& table, const QString& column)
{
    RunCommand(this, [&] {
        if (SelectedTable() != table)
            SelectListedTable(table);
        // The user may have chosen to stay with unsaved changes of another table.
        if (SelectedTable() == table && !column.isEmpty())
            m_editor->GoToColumn(column);
    });
}
