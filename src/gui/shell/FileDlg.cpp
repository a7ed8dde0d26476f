#include "shell/FileDlg.h"

#include <QFileInfo>

namespace {
TFileDlgHook& hook()
{
    static TFileDlgHook h;
    return h;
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
    if (chosen && !chosen->isEmpty())
        return withSuffix(*chosen, o.defaultSuffix);
    return std::nullopt;
}
