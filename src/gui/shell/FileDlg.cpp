#include "shell/FileDlg.h"

#include "shell/AppInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
TFileDlgHook& hook()
{
    static TFileDlgHook h;
    return h;
}

// Kept in the program's layout file beside the window's other remembered places.
const QString kLastSaveFolderKey = QStringLiteral("Folders/LastSave");

QString lastSaveFolder()
{
    const QString folder = QSettings(AppInfo().DbTreeFile(), QSettings::IniFormat).value(kLastSaveFolderKey).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void rememberSaveFolder(const QString& chosenFile)
{
    const QString folder = QFileInfo(chosenFile).absolutePath();
    if (!QFileInfo(folder).isDir())
        return;
    QSettings ini(AppInfo().DbTreeFile(), QSettings::IniFormat);
    ini.setValue(kLastSaveFolderKey, folder);
    ini.sync();
}

QString withSuffix(const QString& path, const QString& suffix)
{
    if (suffix.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + u'.' + suffix;
}
} // namespace

void SetFileDlgHook(TFileDlgHook h) { hook() = std::move(h); }

std::optional<QString> ExecFileDialog(QWidget* parent, const TFileDlgOptions& o)
{
    QFileDialog dlg(parent, o.title);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setOption(QFileDialog::ReadOnly, false);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !o.confirmOverwrite);
    dlg.setAcceptMode(o.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A name that does not exist yet is a valid answer in both modes.
    dlg.setFileMode(QFileDialog::AnyFile);
    if (!o.filter.isEmpty())
        dlg.setNameFilter(o.filter);
    if (!o.defaultSuffix.isEmpty())
        dlg.setDefaultSuffix(o.defaultSuffix);
    if (o.save) {
        if (const QString folder = lastSaveFolder(); !folder.isEmpty())
            dlg.setDirectory(folder);
    }
    if (!o.proposedName.isEmpty())
        dlg.selectFile(o.proposedName);
    if (!o.acceptLabel.isEmpty())
        dlg.setLabelText(QFileDialog::Accept, o.acceptLabel);
    dlg.setSizeGripEnabled(true);

    std::optional<QString> chosen;
    if (hook()) {
        chosen = hook()(dlg);
    } else if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) {
        chosen = dlg.selectedFiles().constFirst();
    }
    if (chosen && !chosen->isEmpty()) {
        if (o.save)
            rememberSaveFolder(*chosen);
        return withSuffix(*chosen, o.defaultSuffix);
    }
    return std::nullopt;
}
