#pragma once
// File pickers of the program. The dialog is Qt's own (not the platform's native one) so that its
// confirm button can be relabelled; tests answer it through a hook instead of the user.
#include <QFileDialog>
#include <QString>
#include <functional>
#include <optional>

struct TFileDlgOptions {
    QString title;
    QString filter;          // Qt filter text, e.g. "数据库注释文件(*.zlnx)"
    QString defaultSuffix;   // without dot; appended when the chosen name has no extension
    QString proposedName;    // file name proposed in the name box
    QString acceptLabel;     // caption of the confirm button; empty keeps Qt's
    bool confirmOverwrite = false;
    bool save = false;       // save mode (name need not exist) or open mode; a save dialog
                             // starts in the folder of the last file saved, an open dialog in
                             // that of the last file opened (else saved), also after a restart;
                             // the home folder before either
};

// Shows the dialog modally; the chosen full path, or nothing when cancelled.
std::optional<QString> ExecFileDialog(QWidget* parent, const TFileDlgOptions& options);

// The hook receives the configured dialog (not shown) and returns the path the "user" chose, or
// nothing for Cancel. An empty function removes the hook.
using TFileDlgHook = std::function<std::optional<QString>(QFileDialog& dialog)>;
void SetFileDlgHook(TFileDlgHook hook);
