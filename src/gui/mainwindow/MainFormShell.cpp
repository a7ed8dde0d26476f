// The main window's shell commands: the file-type association written at every start, and the
// about box.
#include "mainwindow/MainForm.h"

#include "shell/About.h"
#include "shell/FileAssoc.h"
#include "shell/MsgBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

void TMainForm::ToolButton2Click()
{
    RunCommand(this, [] {
        // No owner, as the box centres itself on the desktop; it frees itself when closed.
        auto* about = new TfrmAbout();
        about->exec();
    });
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
