// The main window's file commands: New, Open (also from the command line, a drop and the recent
// files, whose list and menu live here too), Save As, and what the window shows when a file could
// not be taken.
#include "mainwindow/MainForm.h"

#include "mainwindow/ColumnEditorPane.h"
#include "mainwindow/CreateCommentFile.h"
#include "mainwindow/TableListPane.h"
#include "shell/AppInfo.h"
#include "shell/FileDlg.h"
#include "shell/MRUFiles.h"
#include "shell/MsgBox.h"
#include "store/CommentFileOps.h"
#include "store/DM.h"
#include "store/FileInUse.h"
#include "store/WindowRules.h"
#include "text/Text.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {
const QString kHistorySection = QStringLiteral("history");

// The one local file a drag carries, if it is one.
std::optional<QString> droppedFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1 || !mime->urls().constFirst().isLocalFile())
        return std::nullopt;
    return mime->urls().constFirst().toLocalFile();
}
} // namespace

void TMainForm::btnNewClick()
{
    RunCommand(this, [this] {
        if (!ConfirmUnsavedEdits())
            return;
        const TCreateCommentFileResult chosen = ShowCreateCommentFile(this);
        if (!chosen.confirmed)
            return;
        const QString shown = m_dm.FilePath();
        TDbInfo info;
        TFileOpResult result;
        try {
            result = CreateCommentFile(m_dm, chosen.path, chosen.remark, info);
        } catch (...) {
            ReattachShownFile(shown);
            throw;
        }
        if (result != TFileOpResult::Ok) {
            const QString details = FileOpDetails(chosen.path, m_dm.LastError());
            ReattachShownFile(shown);
            ShowInfoBox(this, FileOpMessage(result), details);
            return;
        }
        ShowFile(info);
        SetCaption(kAppTitle + u'-' + chosen.path);
        m_list->SetCountText(TableCountText(0));
        AddRecentFile(chosen.path);
        MarkFileInUse(chosen.path);
        ShowWritableState();
        RefreshCoverage();
    });
}

void TMainForm::btnOpenClick()
{
    TFileDlgOptions OpenDialog1;
    OpenDialog1.title = QStringLiteral("请输入数据库备注文件的名称");
    OpenDialog1.filter = QStringLiteral("数据库注释文件(*.zlnx)");
    OpenDialog1.defaultSuffix = QStringLiteral("zlnx");
    RunCommand(this, [this, &OpenDialog1] {
        if (const auto path = ExecFileDialog(this, OpenDialog1))
            OpenFile(*path);
    });
}

void TMainForm::OpenCommentFile(const QString& path)
{
    RunCommand(this, [this, &path] { OpenFile(path); });
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_list->SetCountText({});
    if (m_commandLineArgs.isEmpty())
        return;
    // Opened once the window is on the screen, so that a message about the file has its owner.
    const QString path = TrimBlanks(m_commandLineArgs.constFirst());
    QTimer::singleShot(0, this, [this, path] { OpenCommentFile(path); });
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppedFile(event->mimeData()))
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const std::optional<QString> path = droppedFile(event->mimeData());
    if (!path)
        return;
    event->acceptProposedAction();
    // Opened once the drop is over: the source program is not kept waiting on a question box.
    QTimer::singleShot(0, this, [this, file = *path] { OpenCommentFile(file); });
}

void TMainForm::OpenFile(const QString& path)
{
    if (!ConfirmUnsavedEdits())
        return;
    const QString shown = m_dm.FilePath();
    TDbInfo info;
    TFileOpResult result;
    try {
        result = ::OpenCommentFile(m_dm, path, info);
        // Another program's database is written into only when the user says so.
        if (result == TFileOpResult::NotCommentFile) {
            if (ShowQuestionBox(this, FileOpMessage(result, path) + QStringLiteral("\n是否在其中建立注释表?(Y/N)")) != mrYes) {
                ReattachShownFile(shown);
                return;
            }
            result = ::OpenCommentFile(m_dm, path, info, TForeignFile::AddTables);
        }
    } catch (...) {
        ReattachShownFile(shown);
        throw;
    }
    if (result != TFileOpResult::Ok) {
        const QString details = FileOpDetails(path, result == TFileOpResult::NotFound ? QString() : m_dm.LastError());
        if (result != TFileOpResult::NotFound)
            ReattachShownFile(shown);
        ShowInfoBox(this, FileOpMessage(result, path), details);
        return;
    }
    ShowFile(info);
    SetCaption(kAppTitle + QStringLiteral(" - ") + path);
    FillTableList({});
    // A file without a database name counts as not open: nothing to come back to.
    if (IsFileOpen())
        AddRecentFile(path);
    m_list->FocusList();
    ShowWritableState();
    MarkFileInUse(path);
}

void TMainForm::ShowFile(const TDbInfo& db)
{
    m_db = TDbInfo{{}, db.FormDB, db.DBComment};
    // A search typed for the previous file does not filter this one.
    m_list->ClearSearch();
    ResetTableList();
    ClearSelectedTable();
}

void TMainForm::btnSaveAsClick() { RunCommand(this, [this] { SaveAs(); }); }

bool TMainForm::SaveAs()
{
    if (!CheckFileOpen())
        return false;
    TFileDlgOptions SaveDialog;
    SaveDialog.title = QStringLiteral("另存为");
    SaveDialog.filter = QStringLiteral("数据库注释文件(*.zlnx)");
    SaveDialog.defaultSuffix = QStringLiteral("zlnx");
    SaveDialog.proposedName = QFileInfo(m_dm.FilePath()).fileName();
    SaveDialog.confirmOverwrite = true;
    SaveDialog.save = true;
    const std::optional<QString> path = ExecFileDialog(this, SaveDialog);
    if (!path)
        return false;
    m_editor->PostEditor();
    m_dm.SaveCopyAs(*path);
    SetCaption(kAppTitle + QStringLiteral(" - ") + *path);
    ShowWritableState();
    AddRecentFile(*path);
    MarkFileInUse(*path);
    return !HasUnsavedEdits() || m_editor->SaveEdits();
}

bool TMainForm::OfferSaveAs(const ZorlinError& error)
{
    const QString text = WriteFailureText(m_dm.FilePath(), error) +
                         QStringLiteral("\n修改仍保留在表格中. 是否另存为新文件, 以保留这些修改?(Y/N)");
    if (ShowChoiceBox(this, text, error.text(), {}, {}, TDefaultButton::No, false) != mrYes)
        return false;
    return SaveAs();
}

void TMainForm::MarkFileInUse(const QString& path)
{
    const std::optional<QString> holder = m_inUse->Take(path);
    if (!holder)
        return;
    ShowInfoBox(this,
                QStringLiteral("文件 [%1] 已在另一个窗口中打开 (%2).\n两处修改同一内容时, 保存时会指出冲突, 由您选择保留哪一个.")
                    .arg(QDir::toNativeSeparators(path), *holder),
                FileInUseMarkPath(path));
}

void TMainForm::ReattachShownFile(const QString& shown)
{
    if (shown.isEmpty() && !IsFileOpen()) {
        // Nothing was shown: the store lets go of whatever the failed attempt left attached.
        m_dm.CloseFile();
        return;
    }
    if (shown.isEmpty() || !QFileInfo::exists(shown) || !m_dm.ConnectFile(shown)) {
        ShowNoFile();
        return;
    }
    // Attaching dropped the grid's rows; bring back those of the table the header still names.
    m_editor->ReopenTable();
}

void TMainForm::ShowNoFile()
{
    m_inUse->Release();
    m_dm.CloseFile();
    m_db = TDbInfo();
    SetCaption(kAppTitle);
    ShowWritableState();
    m_list->ShowNoFile();
    ClearSelectedTable();
}

QStringList TMainForm::RecentFiles() const { return MRUFiles1->Items(); }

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
