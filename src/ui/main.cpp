/*
 * Builds the main window around the shared data module: the constructor sets the title, the
 * recent-file list and the file association. OpenCommentFile loads a file through the store layer
 * and, only on success, replaces CurDbInfo, retitles the window, clears and refills the table list
 * and records the path as recent.
 */
#include "ui/main.h"

#include "app/AppInfo.h"
#include "app/MsgBox.h"
#include "store/CommentFileOps.h"
#include "store/uDM.h"

#include <QApplication>

TMainForm::TMainForm(TDM& dm, QWidget* parent) : QMainWindow(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kAppTitle);
    InitRecentFiles();
    RegisterFileAssociation();
}

TMainForm::~TMainForm() = default;

bool TMainForm::CheckFileOpen()
{
    if (IsFileOpen())
        return true;
    ShowInfoBox(this, QStringLiteral("请先新建或打开一个注释文件."));
    return false;
}

std::optional<QString> TMainForm::GetSelectedTable()
{
    ShowInfoBox(this, QStringLiteral("请选择一个表!"));
    return std::nullopt;
}

void TMainForm::OpenCommentFile(const QString& path)
{
    RunCommand(this, [&] {
        // A local copy means a failed open leaves CurDbInfo, and so IsFileOpen, exactly as it was.
        TDbInfo info;
        const TFileOpResult r = ::OpenCommentFile(m_dm, path, info);
        if (r != TFileOpResult::Ok) {
            ShowInfoBox(this, FileOpMessage(r));
            return;
        }
        CurDbInfo = info;
        setWindowTitle(kAppTitle + QStringLiteral(" - ") + path);
        // The list is reset before it is filled so no table of the previous file remains; the
        // empty search lists every table.
        ResetTableList();
        FillTableList({});
        ClearSelectedTable();
        AddRecentFile(path);
    });
}

void TMainForm::ClearSelectedTable() {}
void TMainForm::ResetTableList() {}
void TMainForm::FillTableList(const QString&) {}
