#include "shell/FileDlg.h"

#include "shell/AppInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QHeaderView>
#include <QSettings>
#include <QTreeView>

namespace {
TFileDlgHook& hook()
{
    static TFileDlgHook h;
    return h;
}

// Kept in the program's layout file beside the window's other remembered places.
const QString kLastSaveFolderKey = QStringLiteral("Folders/LastSave");
const QString kLastOpenFolderKey = QStringLiteral("Folders/LastOpen");

QString lastFolder(const QString& key)
{
    const QString folder = QSettings(AppInfo().DbTreeFile(), QSettings::IniFormat).value(key).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

// Where a dialog starts: the folder it was last used in, else the one a file was last saved in,
// else the user's home (never the program's working folder, which is no place of theirs).
QString startFolder(bool save)
{
    if (!save)
        if (const QString folder = lastFolder(kLastOpenFolderKey); !folder.isEmpty())
            return folder;
    if (const QString folder = lastFolder(kLastSaveFolderKey); !folder.isEmpty())
        return folder;
    return QDir::homePath();
}

void rememberFolder(const QString& key, const QString& chosenFile)
{
    const QString folder = QFileInfo(chosenFile).absolutePath();
    if (!QFileInfo(folder).isDir())
        return;
    QSettings ini(AppInfo().DbTreeFile(), QSettings::IniFormat);
    ini.setValue(key, folder);
    ini.sync();
}

// Qt's catalogue leaves two columns of the file list English ("Folder", "13 Dec 2026"): the kind
// and the date are said here in Chinese.
class TChineseFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != 2 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        if (index.column() == 3)
            return QLocale().toString(info.lastModified(), QStringLiteral("yyyy/MM/dd HH:mm"));
        if (info.isDir())
            return info.isRoot() ? QStringLiteral("驱动器") : QStringLiteral("文件夹");
        return info.suffix().isEmpty() ? QStringLiteral("文件") : info.suffix().toUpper() + QStringLiteral(" 文件");
    }
};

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
    dlg.setDirectory(startFolder(o.save));
    if (!o.proposedName.isEmpty())
        dlg.selectFile(o.proposedName);
    if (!o.acceptLabel.isEmpty())
        dlg.setLabelText(QFileDialog::Accept, o.acceptLabel);
    dlg.setSizeGripEnabled(true);
    dlg.setProxyModel(new TChineseFileList(&dlg));
    if (auto* view = dlg.findChild<QTreeView*>(QStringLiteral("treeView")))
        view->header()->resizeSection(3, view->fontMetrics().horizontalAdvance(QStringLiteral("2026/12/31 23:59")) + 24);

    std::optional<QString> chosen;
    if (hook()) {
        chosen = hook()(dlg);
    } else if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) {
        chosen = dlg.selectedFiles().constFirst();
    }
    if (chosen && !chosen->isEmpty()) {
        rememberFolder(o.save ? kLastSaveFolderKey : kLastOpenFolderKey, *chosen);
        return withSuffix(*chosen, o.defaultSuffix);
    }
    return std::nullopt;
}
