// The main window's shell commands: the recent-files menu of the Open button, the file-type
// association written at every start, and the about box.
#include "mainwindow/MainForm.h"

#include "shell/AppInfo.h"
#include "shell/MRUFiles.h"
#include "shell/MsgBox.h"
#include "shell/About.h"
#include "shell/FileAssoc.h"
#include "store/CommentFileOps.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QToolButton>

namespace {
const QString kHistorySection = QStringLiteral("history");
}

QStringList TMainForm::RecentFiles() const { return MRUFiles1->Items(); }

void TMainForm::ToolButton2Click()
{
    RunCommand(this, [] {
        // No owner, as the box centres itself on the desktop; it frees itself when closed.
        auto* about = new TfrmAbout();
        about->exec();
    });
}

void TMainForm::InitRecentFiles()
{
    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* anchor = popup->addAction(QStringLiteral("HistoryFile"));
    anchor->setObjectName(QStringLiteral("mitemHistoryFile1"));
    anchor->setVisible(false);
    popup->addSeparator()->setObjectName(QStringLiteral("N1"));
    QAction* clear = popup->addAction(QStringLiteral("清除历史"));
    clear->setObjectName(QStringLiteral("N111"));

    if (auto* open = findChild<QToolButton*>(QStringLiteral("btnOpen"))) {
        open->setMenu(popup);
        open->setPopupMode(QToolButton::MenuButtonPopup);
    }

    MRUFiles1 = new TMRUFiles(this);
    MRUFiles1->setObjectName(QStringLiteral("MRUFiles1"));
    MRUFiles1->SetMaxEntries(10);
    MRUFiles1->SetMenuItem(anchor);
    connect(MRUFiles1, &TMRUFiles::Click, this, &TMainForm::OpenRecentFile);
    connect(clear, &QAction::triggered, this, [this] {
        if (ShowQuestionBox(this, QStringLiteral("是否清除打开文件的历史记录?(Y/N)")) != mrYes)
            return;
        MRUFiles1->Clear();
        RunCommand(this, [this] { MRUFiles1->SaveToIni(AppInfo().FileListFile(), kHistorySection); });
    });
    MRUFiles1->LoadFromIni(AppInfo().FileListFile(), kHistorySection);
}

void TMainForm::OpenRecentFile(const QString& path)
{
    RunCommand(this, [this, &path] {
        if (QFileInfo(path).isFile()) {
            OpenFile(path);
            return;
        }
        // An entry whose file has gone would fail the same way every time.
        const QString text = FileOpMessage(TFileOpResult::NotFound, path) + QStringLiteral("\n是否从最近打开的文件列表中删除它?(Y/N)");
        if (ShowQuestionBox(this, text) != mrYes || !MRUFiles1->Remove(path))
            return;
        MRUFiles1->SaveToIni(AppInfo().FileListFile(), kHistorySection);
    });
}

void TMainForm::AddRecentFile(const QString& path)
{
    // Opening the file already on top again leaves the history file as it is.
    if (!MRUFiles1->Add(path))
        return;
    // A history that cannot be written is reported once; the menu keeps the entry for this run.
    RunCommand(this, [this] { MRUFiles1->SaveToIni(AppInfo().FileListFile(), kHistorySection); });
}

bool TMainForm::RegisterFileAssociation()
{
    if (!FileAssociationWanted(QGuiApplication::platformName()))
        return true;
    bool ok = false;
    RunCommand(this, [&] {
        RegisterFileType(QStringLiteral("zlnx"), QStringLiteral("Zorlin数据文件"),
                         QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
        ok = true;
    });
    return ok;
}
