#include "mainwindow/MainForm.h"

#include "codegen/TableAsClass.h"
#include "mainwindow/ColumnEditorPane.h"
#include "mainwindow/ObjectDetailsPane.h"
#include "mainwindow/PropertySetting.h"
#include "mainwindow/TableListPane.h"
#include "shell/AppInfo.h"
#include "shell/MsgBox.h"
#include "shell/UiLook.h"
#include "store/DM.h"
#include "store/FileInUse.h"
#include "store/SchemaObjects.h"
#include "text/Text.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMimeData>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {
const QString kSplitterKey = QStringLiteral("Panes/Splitter1");
// The window's size, place and maximised state, as Qt writes them.
const QString kWindowGeometryKey = QStringLiteral("Window/Geometry");

QToolButton* toolButton(QToolBar* bar, const char* name, QAction* action)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setDefaultAction(action);
    b->setAutoRaise(true);
    b->setIconSize(bar->iconSize());
    b->setToolButtonStyle(bar->toolButtonStyle());
    b->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(b);
    return b;
}

// The one local file a drag carries, if it is one.
std::optional<QString> droppedFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1 || !mime->urls().constFirst().isLocalFile())
        return std::nullopt;
    return mime->urls().constFirst().toLocalFile();
}
} // namespace

TMainForm::TMainForm(TDM& dm, QWidget* parent)
    : QMainWindow(parent), m_dm(dm), m_inUse(std::make_unique<TFileInUseMark>()),
      m_commandLineArgs(QCoreApplication::arguments().mid(1))
{
    setObjectName(QStringLiteral("MainForm"));
    BuildWidgets();
    WirePanes();
    SetCaption(kAppTitle);
    setAcceptDrops(true);
    ClearSelectedTable();
    InitRecentFiles();
    BuildMenuBar();
    if (RegisterFileAssociation())
        RestoreLayout();
}

TMainForm::~TMainForm() = default;

QAction* TMainForm::AddCommand(const char* name, const QString& caption, void (TMainForm::*handler)())
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QStringLiteral("act") + QLatin1String(name));
    // The button shows the caption alone; the menu entry gets its mnemonic later.
    action->setIconText(caption);
    action->setToolTip(caption);
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    return action;
}

QAction* TMainForm::AddCommandButton(QToolBar* bar, const char* name, const QString& caption, const QIcon& icon,
                                     void (TMainForm::*handler)())
{
    QAction* action = AddCommand(name, caption, handler);
    action->setIcon(icon);
    toolButton(bar, name, action);
    return action;
}

QAction* TMainForm::Command(const QString& name) const
{
    return findChild<QAction*>(QStringLiteral("act") + name, Qt::FindDirectChildrenOnly);
}

void TMainForm::BuildWidgets()
{
    // The size the window has where no window manager maximises it (a bare X server).
    resize(1280, 800);
    auto* bar = new QToolBar(QStringLiteral("StandardToolBar"), this);
    bar->setObjectName(QStringLiteral("StandardToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, bar);
    const auto icon = [](const char* theme, QStyle::StandardPixmap fallback) { return ThemeIcon(QLatin1String(theme), fallback); };
    AddCommandButton(bar, "btnNew", QStringLiteral("新建"), icon("document-new", QStyle::SP_FileIcon), &TMainForm::btnNewClick);
    AddCommandButton(bar, "btnOpen", QStringLiteral("打开"), icon("document-open", QStyle::SP_DialogOpenButton), &TMainForm::btnOpenClick);
    AddCommandButton(bar, "btnSaveAs", QStringLiteral("另存为"), icon("document-save-as", QStyle::SP_DialogSaveButton),
                     &TMainForm::btnSaveAsClick);
    bar->addSeparator();
    AddCommandButton(bar, "btnSynDBStruct", QStringLiteral("同步"), SyncIcon(), &TMainForm::btnSynDBStructClick);
    AddCommandButton(bar, "btnChanges", QStringLiteral("变更记录"), icon("document-open-recent", QStyle::SP_FileDialogContentsView),
                     &TMainForm::btnChangesClick);
    AddCommandButton(bar, "btnWriteBack", QStringLiteral("回写备注到数据库"), icon("document-send", QStyle::SP_ArrowUp),
                     &TMainForm::btnWriteBackClick);
    bar->addSeparator();
    AddCommandButton(bar, "btnPrint", QStringLiteral("打印"), icon("document-print", QStyle::SP_FileDialogDetailedView),
                     &TMainForm::btnPrintClick);
    AddCommandButton(bar, "btnSaveHtmlAll", QStringLiteral("导出为html"), icon("web-browser", QStyle::SP_DriveNetIcon),
                     &TMainForm::btnSaveHtmlAllClick);
    AddCommandButton(bar, "btnSaveRtfAll", QStringLiteral("导出为rtf"), icon("accessories-text-editor", QStyle::SP_FileIcon),
                     &TMainForm::btnSaveRtfAllClick);
    AddCommandButton(bar, "btnSaveMdAll", QStringLiteral("导出为Markdown"), icon("text-x-generic", QStyle::SP_FileIcon),
                     &TMainForm::btnSaveMdAllClick);
    AddCommandButton(bar, "btnSaveDocxAll", QStringLiteral("导出为Word"), icon("x-office-document", QStyle::SP_FileIcon),
                     &TMainForm::btnSaveDocxAllClick);
    bar->addSeparator();
    AddCommandButton(bar, "btnDiagram", QStringLiteral("关系图"), icon("x-office-drawing", QStyle::SP_FileDialogListView),
                     &TMainForm::btnDiagramClick);
    bar->addSeparator();
    AddCommandButton(bar, "ToolButton2", QStringLiteral("关于"), icon("help-about", QStyle::SP_MessageBoxInformation),
                     &TMainForm::ToolButton2Click);

    m_list = new TTableListPane(m_dm);
    m_editor = new TColumnEditorPane(m_dm);
    QToolBar* gridBar = m_editor->ToolBar();
    AddCommandButton(gridBar, "B2", QStringLiteral("新增"), icon("list-add", QStyle::SP_FileDialogNewFolder), &TMainForm::B2Click);
    AddCommandButton(gridBar, "B3", QStringLiteral("删除"), icon("list-remove", QStyle::SP_TrashIcon), &TMainForm::B3Click);
    AddCommandButton(gridBar, "B4", QStringLiteral("保存"), icon("document-save", QStyle::SP_DialogSaveButton), &TMainForm::B4Click);
    gridBar->addSeparator();
    AddCommandButton(gridBar, "btnSaveHtml", QStringLiteral("html"), icon("web-browser", QStyle::SP_DriveNetIcon),
                     &TMainForm::btnSaveHtmlClick);
    AddCommandButton(gridBar, "btnSaveRtf", QStringLiteral("rtf"), icon("accessories-text-editor", QStyle::SP_FileIcon),
                     &TMainForm::btnSaveRtfClick);
    AddCommandButton(gridBar, "btnSaveMd", QStringLiteral("Markdown"), icon("text-x-generic", QStyle::SP_FileIcon),
                     &TMainForm::btnSaveMdClick);
    AddCommandButton(gridBar, "btnSaveDocx", QStringLiteral("Word"), icon("x-office-document", QStyle::SP_FileIcon),
                     &TMainForm::btnSaveDocxClick);
    AddCommandButton(gridBar, "ToolButton6", QStringLiteral("打印"), icon("document-print", QStyle::SP_FileDialogDetailedView),
                     &TMainForm::ToolButton6Click);
    AddCommandButton(gridBar, "btnSqlMake", QStringLiteral("代码"), icon("utilities-terminal", QStyle::SP_ComputerIcon),
                     &TMainForm::btnSqlMakeClick);
    m_editor->SetSaveAction(Command(QStringLiteral("B4")));
    m_details = new TObjectDetailsPane(m_dm);
    m_editor->SetDetailsPane(m_details);
    m_editor->StatusBar()->addPermanentWidget(m_list->CoverageLabel());

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(m_list);
    Splitter1->addWidget(m_editor);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({288, 992});
    setCentralWidget(Splitter1);

    // Tab walks the window as it reads: the search, the list and its outline, then the grid.
    QList<QWidget*> order = m_list->TabOrder();
    order << m_editor->Grid();
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    order.constFirst()->setFocus();
}

void TMainForm::WirePanes()
{
    connect(m_list, &TTableListPane::SearchRequested, this, &TMainForm::btnFindClick);
    // A filter applies when it is switched, with the search text of the box; without a file
    // there is nothing to filter yet, and the next list obeys it.
    connect(m_list, &TTableListPane::FilterToggled, this, [this] {
        if (IsFileOpen())
            btnFindClick();
    });
    connect(m_list, &TTableListPane::TableActivated, this, &TMainForm::tlistTableClick);
    connect(m_list, &TTableListPane::RemarkRequested, this, &TMainForm::tlistTableDblClick);
    connect(m_list, &TTableListPane::DiagramRequested, this, &TMainForm::btnDiagramClick);
    connect(m_editor, &TColumnEditorPane::SearchRequested, this, &TMainForm::btnFindClick);
    connect(m_editor, &TColumnEditorPane::EditStateChanged, this, &TMainForm::ShowCaption);
    connect(m_editor, &TColumnEditorPane::Saved, this, [this] { m_list->RefreshCoverage(); });
    connect(m_editor, &TColumnEditorPane::ColumnMenuRequested, this,
            [this](const QPoint& at) { RunCommand(this, [this, at] { ShowGridRelationMenu(at); }); });
    m_editor->SetSaveFailureHandler([this](const ZorlinError& e) { return OfferSaveAs(e); });
}

TDbInfo TMainForm::CurrentFile() const
{
    TDbInfo info = m_db;
    info.FilePath = m_dm.FilePath();
    return info;
}

QString TMainForm::SelectedTable() const { return m_editor->SelectedTable(); }
std::optional<QString> TMainForm::GetSelectedTable() { return m_editor->GetSelectedTable(); }
bool TMainForm::HasUnsavedEdits() const { return m_editor->HasUnsavedEdits(); }
bool TMainForm::ConfirmUnsavedEdits() { return m_editor->ConfirmUnsavedEdits(); }
void TMainForm::ResetTableList()
{
    m_details->ForgetRelations();
    m_list->Reset(m_db);
}
void TMainForm::FillTableList(const QString& search) { m_list->Fill(search); }
void TMainForm::RefreshCoverage() { m_list->RefreshCoverage(); }
void TMainForm::B2Click() { RunCommand(this, [this] { m_editor->AddRow(); }); }
void TMainForm::B3Click() { RunCommand(this, [this] { m_editor->DeleteRow(); }); }
void TMainForm::B4Click() { RunCommand(this, [this] { m_editor->Save(); }); }
void TMainForm::btnFindClick() { RunCommand(this, [this] { Search(); }); }
void TMainForm::tlistTableClick() { RunCommand(this, [this] { LoadFocusedTable(); }); }
void TMainForm::btnSaveAsClick() { RunCommand(this, [this] { SaveAs(); }); }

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

bool TMainForm::CheckFileOpen()
{
    if (IsFileOpen())
        return true;
    ShowInfoBox(this, QStringLiteral("请先新建或打开一个注释文件."));
    return false;
}

void TMainForm::ClearSelectedTable()
{
    m_editor->ClearTable();
    m_details->ClearDetails();
    ShowGridCommands();
    // The class text belongs to the selected table; none is selected any more.
    m_list->ClearTableText();
}

void TMainForm::SetCaption(const QString& caption)
{
    m_caption = caption;
    ShowCaption();
}

void TMainForm::ShowCaption()
{
    const bool pending = m_editor->HasPendingEdits();
    setWindowTitle((pending ? QStringLiteral("*") : QString()) + m_caption +
                   (m_dm.IsReadOnly() ? QStringLiteral(" [只读]") : QString()));
}

void TMainForm::ShowWritableState()
{
    const bool readOnly = m_dm.IsReadOnly();
    for (const char* name : {"btnSynDBStruct", "btnSuggestRemarks", "btnImportRemarks"})
        Command(QLatin1String(name))->setEnabled(!readOnly);
    ShowGridCommands();
    m_editor->ShowWritableState(readOnly);
}

void TMainForm::ShowGridCommands()
{
    // A view's columns follow the server; a routine and a sequence have none.
    const TListNodeKind shown = m_list->CurrentObject().value_or(TListObject{}).Kind;
    const bool rows = !m_dm.IsReadOnly() && m_editor->ShownView().isEmpty() && shown != TListNodeKind::Routine
                      && shown != TListNodeKind::Sequence;
    for (const char* name : {"B2", "B3"})
        Command(QLatin1String(name))->setEnabled(rows);
}

void TMainForm::RefreshDbRemark()
{
    TDbInfo info;
    m_dm.ReadDbInfo(info);
    m_db.DBComment = info.DBComment;
    m_list->ShowDbRemark(info.DBComment);
}

void TMainForm::Search()
{
    if (!CheckFileOpen())
        return;
    const QString search = m_list->TakeSearchText();
    ResetTableList();
    FillTableList(search);
}

void TMainForm::LoadFocusedTable()
{
    const std::optional<TListObject> object = m_list->CurrentObject();
    if (!object)
        return;
    if (object->Kind == TListNodeKind::View || object->Kind == TListNodeKind::Routine) {
        LoadFocusedObject(*object);
        return;
    }
    const QString name = object->Name;
    // Loading the shown table again would throw its unsaved changes away: they stay, and only the
    // header, the remark and the outline are read again.
    const bool keepEdits = name == m_editor->SelectedTable() && m_editor->HasUnsavedEdits();
    if (!keepEdits) {
        if (!m_editor->ConfirmUnsavedEdits()) {
            // The user stays on the table with the changes; the list says so too.
            StayOnShownObject();
            return;
        }
        if (!m_list->CurrentTable())
            return;
        m_editor->OpenTable(name);
    }
    // A sequence has no columns: it is shown by its options.
    const bool sequence = object->Kind == TListNodeKind::Sequence;
    const QString remark = m_editor->ShowTableHeader(name, sequence);
    m_list->ShowTable(remark, sequence ? QString() : LfText(MakeTableAsClass(name, *m_dm.qryForField())));
    m_details->ShowTable(name);
    ShowGridCommands();
    if (!keepEdits)
        m_editor->GoToFirstRow();
}

void TMainForm::StayOnShownObject()
{
    if (!m_editor->ShownView().isEmpty())
        m_list->MakeCurrent(TListObject{TListNodeKind::View, m_editor->ShownView(), {}});
    else
        m_list->MakeCurrent(m_editor->SelectedTable());
}

void TMainForm::LoadFocusedObject(const TListObject& object)
{
    QSqlDatabase db = m_dm.Database();
    if (object.Kind == TListNodeKind::View) {
        const bool keepEdits = object.Name == m_editor->ShownView() && m_editor->HasUnsavedEdits();
        if (!keepEdits && !m_editor->ConfirmUnsavedEdits()) {
            StayOnShownObject();
            return;
        }
        const QList<TViewInfo> views = ReadViews(db);
        const auto view = std::find_if(views.cbegin(), views.cend(), [&](const TViewInfo& v) { return v.ViewName == object.Name; });
        if (view == views.cend())
            return;
        if (!keepEdits)
            m_editor->OpenView(*view);
        else
            m_editor->ShowViewHeader(*view);
        m_list->ShowTable(view->Remark, LfText(MakeTableAsClass(view->ViewName, *m_dm.qryForField())));
        m_details->ShowView(*view);
        ShowGridCommands();
        if (!keepEdits)
            m_editor->GoToFirstRow();
        return;
    }
    if (!m_editor->ConfirmUnsavedEdits()) {
        StayOnShownObject();
        return;
    }
    const QList<TRoutineInfo> routines = ReadRoutines(db);
    const auto routine = std::find_if(routines.cbegin(), routines.cend(), [&](const TRoutineInfo& r) {
        return r.RoutineName == object.Name && r.Kind == object.RoutineKind;
    });
    if (routine == routines.cend())
        return;
    m_editor->ShowRoutine(*routine);
    m_list->ClearTableText();
    m_details->ClearDetails();
    ShowGridCommands();
}

void TMainForm::SelectListedTable(const QString& table)
{
    RunCommand(this, [this, &table] {
        if (m_list->MakeCurrent(table))
            LoadFocusedTable();
    });
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (!ConfirmUnsavedEdits()) {
        event->ignore();
        return;
    }
    // The layout is kept when the window closes, so the next start opens it as the user left it.
    StoreLayout();
    QMainWindow::closeEvent(event);
}

void TMainForm::tlistTableDblClick()
{
    RunCommand(this, [this] {
        const std::optional<TListObject> object = m_list->CurrentObject();
        const bool isDatabase = m_list->DatabaseIsCurrent();
        const bool isView = object && object->Kind == TListNodeKind::View;
        const std::optional<QString> table = m_list->CurrentTable();
        if (!isDatabase && !isView && !table)
            return;
        const TRemarkTarget target = isDatabase ? TRemarkTarget::Database : isView ? TRemarkTarget::View : TRemarkTarget::Table;
        const TMsgResult result = ShowPropertySetting(this, m_dm, target, isView ? object->Name : table.value_or(QString()));
        if (result == mrOk) {
            // The table or view is read again; the cursor stays on the cell it was on.
            const auto shown = [this] { return std::pair(m_editor->SelectedTable(), m_editor->ShownView()); };
            const auto before = shown();
            const QModelIndex at = m_editor->CurrentCell();
            LoadFocusedTable();
            if (shown() == before)
                m_editor->RestoreCell(at);
            if (!isView)
                RefreshCoverage();
        } else if (result == mrYes) {
            RefreshDbRemark();
        }
    });
}

void TMainForm::RestoreLayout()
{
    QSettings ini(AppInfo().DbTreeFile(), QSettings::IniFormat);
    const QList<int> outer = SplitterSizesFromText(ini.value(kSplitterKey).toString());
    if (outer.size() == 2)
        Splitter1->setSizes(outer);
    m_list->RestoreLayout(ini, outer.size() == 2 ? outer.at(0) : Splitter1->sizes().value(0, 288));
}

void TMainForm::ShowAtStoredPlace()
{
    const QSettings ini(AppInfo().DbTreeFile(), QSettings::IniFormat);
    // restoreGeometry keeps a window that was on a screen no longer there within the screens.
    if (restoreGeometry(ini.value(kWindowGeometryKey).toByteArray()))
        show();
    else
        showMaximized();
}

void TMainForm::StoreLayout()
{
    QSettings ini(AppInfo().DbTreeFile(), QSettings::IniFormat);
    m_list->StoreLayout(ini);
    ini.setValue(kSplitterKey, SplitterSizesToText(Splitter1->sizes()));
    ini.setValue(kWindowGeometryKey, saveGeometry());
    ini.sync();
}
