// How the main window is put together: its panes, its tool bars and menu bar with every command's
// action, and the wiring of the panes' signals. This is the one file that names the commands of
// every topic file; the topic files (MainForm<Topic>.cpp) build on the window's own state and
// functions in MainForm.cpp, and nothing there calls back up into them.
#include "mainwindow/MainForm.h"

#include "mainwindow/ColumnEditorPane.h"
#include "mainwindow/ObjectDetailsPane.h"
#include "mainwindow/TableListPane.h"
#include "shell/AppInfo.h"
#include "shell/MsgBox.h"
#include "shell/UiLook.h"
#include "store/DM.h"
#include "store/FileInUse.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace {
// Builds a tool button that takes its icon, caption, tooltip, enabled state and trigger from the
// given action. It copies the bar's icon size and button style so it matches the bar's own
// buttons, and is named by the bare command name so findChild can reach it, as InitRecentFiles
// does with "btnOpen". NoFocus keeps a click from pulling keyboard focus off the list or grid. The
// bar owns the returned button.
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

// One row of a menu table walked by BuildMenuBar's addMenu; besides "-", the name "recent" is also
// special and stands for the recent-files submenu rather than a command.
struct TMenuEntry {
    const char* name;   // the command's name: "-" for a separator
    const char* text;   // the entry's text with its mnemonic
};
} // namespace

// The calls depend on one another's order: WirePanes connects the panes BuildWidgets creates,
// InitRecentFiles looks up the "btnOpen" button made in BuildWidgets, and BuildMenuBar looks up
// the "PopupMenu1" menu made in InitRecentFiles. The first command-line argument (the program
// itself) is dropped, so m_commandLineArgs holds only the user's arguments.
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

// Creates the command's action, owned by the window and named "act" plus the command name, which
// keeps it apart from the tool button that carries the bare name. With a null handler nothing is
// connected and the caller wires the trigger itself, as BuildMenuBar does for Exit and Find.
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

// The one action serves both the tool button made here and any menu entry BuildMenuBar adds later,
// so shortcut, enabled state and trigger stay shared between them.
QAction* TMainForm::AddCommandButton(QToolBar* bar, const char* name, const QString& caption, const QIcon& icon,
                                     void (TMainForm::*handler)())
{
    QAction* action = AddCommand(name, caption, handler);
    action->setIcon(icon);
    toolButton(bar, name, action);
    return action;
}

void TMainForm::BuildWidgets()
{
    // The size the window has where no window manager maximises it (a bare X server).
    resize(1280, 800);
    // A fixed bar: it cannot be moved or torn off, so the layout restored at start never has to
    // place it.
    auto* bar = new QToolBar(QStringLiteral("StandardToolBar"), this);
    bar->setObjectName(QStringLiteral("StandardToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, bar);
    // Pairs each theme icon name with a style pixmap and hands both to ThemeIcon.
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

    // Both panes are created without a parent and take the splitter as parent when added to it
    // below.
    m_list = new TTableListPane(m_dm);
    m_editor = new TColumnEditorPane(m_dm);
    // The grid commands sit on the column editor's own tool bar, not the window's, so they stay
    // beside the grid.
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
    // Must follow the creation of B4 just above, since Command looks the action up by name.
    m_editor->SetSaveAction(Command(QStringLiteral("B4")));
    m_details = new TObjectDetailsPane(m_dm);
    m_editor->SetDetailsPane(m_details);
    // The list pane's coverage label is shown permanently on the editor's status bar, on the
    // right, where temporary messages do not cover it.
    m_editor->StatusBar()->addPermanentWidget(m_list->CoverageLabel());

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // The list keeps its width when the window grows (stretch 0) and the editor takes the rest;
    // the starting sizes 288 + 992 add up to the 1280 width set above.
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
    // Chains neighbours: for [search, list, outline, grid] it calls setTabOrder(search, list),
    // (list, outline), (outline, grid). Starting at 1 means a single widget gives no calls.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    // The list is never empty here because the grid was just appended; focus starts on its first
    // widget.
    order.constFirst()->setFocus();
}

void TMainForm::WirePanes()
{
    // Both panes ask for a search through the same handler, so the list and grid searches behave
    // alike.
    connect(m_list, &TTableListPane::SearchRequested, this, &TMainForm::btnFindClick);
    // A filter applies when it is switched, with the search text of the box; without a file
    // there is nothing to filter yet, and the next list obeys it.
    connect(m_list, &TTableListPane::FilterToggled, this, [this] {
        if (IsFileOpen())
            btnFindClick();
    });
    connect(m_list, &TTableListPane::TableActivated, this, &TMainForm::tlistTableClick);
    // The list's remark request and the Remark menu command run the same handler.
    connect(m_list, &TTableListPane::RemarkRequested, this, &TMainForm::tlistTableDblClick);
    connect(m_list, &TTableListPane::DiagramRequested, this, &TMainForm::btnDiagramClick);
    connect(m_editor, &TColumnEditorPane::SearchRequested, this, &TMainForm::btnFindClick);
    // The caption is refreshed whenever the editor's edit state changes.
    connect(m_editor, &TColumnEditorPane::EditStateChanged, this, &TMainForm::ShowCaption);
    connect(m_editor, &TColumnEditorPane::Saved, this, [this] { m_list->RefreshCoverage(); });
    // The grid's context menu runs through RunCommand like the other commands, so its failures are
    // handled the same way.
    connect(m_editor, &TColumnEditorPane::ColumnMenuRequested, this,
            [this](const QPoint& at) { RunCommand(this, [this, at] { ShowGridRelationMenu(at); }); });
    // The editor gets OfferSaveAs's answer: true only when the user chose Save As and it went
    // through.
    m_editor->SetSaveFailureHandler([this](const ZorlinError& e) { return OfferSaveAs(e); });
}

void TMainForm::BuildMenuBar()
{
    // Commands that only the menu offers.
    AddCommand("btnSavePdfAll", QStringLiteral("导出为PDF"), &TMainForm::btnSavePdfAllClick);
    // These commands have no button and exist only to be put into the menus below and the key
    // table.
    AddCommand("btnSavePdf", QStringLiteral("PDF"), &TMainForm::btnSavePdfClick);
    AddCommand("Exit", QStringLiteral("退出"), nullptr);
    // Queued, so close runs only after the trigger that asked for it has returned, not while the
    // menu is still handling it.
    connect(Command(QStringLiteral("Exit")), &QAction::triggered, this, &QWidget::close, Qt::QueuedConnection);
    AddCommand("Find", QStringLiteral("查找表"), nullptr);
    // Find goes straight to the list pane's search box without passing through the window.
    connect(Command(QStringLiteral("Find")), &QAction::triggered, m_list, &TTableListPane::FocusSearch);
    AddCommand("Remark", QStringLiteral("编辑备注"), &TMainForm::tlistTableDblClick);
    AddCommand("btnSuggestRemarks", QStringLiteral("补全备注…"), &TMainForm::btnSuggestRemarksClick);
    AddCommand("btnExportRemarks", QStringLiteral("导出备注表格"), &TMainForm::btnExportRemarksClick);
    AddCommand("btnImportRemarks", QStringLiteral("导入备注表格"), &TMainForm::btnImportRemarksClick);
    AddCommand("btnDocCheck", QStringLiteral("文档检查"), &TMainForm::btnDocCheckClick);

    // The keys: standard ones where the platform has them.
    const std::pair<const char*, QKeySequence> keys[] = {
        {"btnNew", QKeySequence::New},
        {"btnOpen", QKeySequence::Open},
        {"btnSaveAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"btnSynDBStruct", QKeySequence(Qt::Key_F5)},
        {"btnPrint", QKeySequence::Print},
        {"btnSqlMake", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"btnDiagram", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"Find", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"Exit", QKeySequence(Qt::CTRL | Qt::Key_Q)}};
    // Each name must already have an action: the buttons from BuildWidgets or the menu-only
    // commands above. The tooltip uses iconText, the caption without mnemonic, so on a platform
    // whose Open key is Ctrl+O the Open button reads "打开 (Ctrl+O)".
    for (const auto& [name, key] : keys) {
        QAction* action = Command(QLatin1String(name));
        action->setShortcut(key);
        action->setToolTip(QStringLiteral("%1 (%2)").arg(action->iconText(), key.toString(QKeySequence::NativeText)));
    }
    // B4 is given only a tooltip naming the key, not the shortcut itself.
    Command(QStringLiteral("B4"))->setToolTip(QStringLiteral("保存 (Ctrl+S)"));

    const TMenuEntry fileMenu[] = {
        {"btnNew", "新建(&N)..."}, {"btnOpen", "打开(&O)..."}, {"recent", "最近打开的文件(&R)"},
        {"btnSaveAs", "另存为(&A)..."}, {"-", ""}, {"Exit", "退出(&X)"}};
    // Ctrl+S is the grid's own key (see B4); the entry names it without taking it.
    const TMenuEntry editMenu[] = {
        {"B2", "新增字段(&A)"}, {"B3", "删除字段(&D)"}, {"B4", "保存(&S)\tCtrl+S"}, {"-", ""},
        {"Find", "查找表(&F)"}, {"Remark", "编辑备注(&M)...\tF2"}};
    // Whole-file commands come first and the selected-table ones after the separator; within this
    // menu each mnemonic letter is used once.
    const TMenuEntry exportMenu[] = {
        {"btnPrint", "打印全部表(&P)..."}, {"btnSaveHtmlAll", "全部表导出为 HTML(&H)..."},
        {"btnSaveRtfAll", "全部表导出为 RTF(&R)..."}, {"btnSavePdfAll", "全部表导出为 PDF(&D)..."},
        {"btnSaveMdAll", "全部表导出为 Markdown(&M)..."}, {"btnSaveDocxAll", "全部表导出为 Word(&W)..."}, {"-", ""},
        {"ToolButton6", "打印当前表(&T)..."}, {"btnSaveHtml", "当前表导出为 HTML(&L)..."},
        {"btnSaveRtf", "当前表导出为 RTF(&F)..."}, {"btnSavePdf", "当前表导出为 PDF(&E)..."},
        {"btnSaveMd", "当前表导出为 Markdown(&K)..."}, {"btnSaveDocx", "当前表导出为 Word(&O)..."}};
    const TMenuEntry toolsMenu[] = {
        {"btnSynDBStruct", "同步(&S)..."}, {"btnChanges", "变更记录(&C)..."},
        {"btnWriteBack", "回写备注到数据库(&W)..."}, {"-", ""},
        {"btnDiagram", "关系图(&G)..."}, {"btnSqlMake", "代码(&O)..."}, {"-", ""},
        {"btnSuggestRemarks", "补全备注(&U)..."}, {"btnExportRemarks", "导出备注表格(&E)..."},
        {"btnImportRemarks", "导入备注表格(&I)..."}, {"-", ""}, {"btnDocCheck", "文档检查(&L)..."}};
    const TMenuEntry helpMenu[] = {{"ToolButton2", "关于(&A)..."}};

    // Generic so each fixed-size entry array is passed by reference with its own length. Setting
    // an entry's text changes the shared action, but its button still shows the separately set
    // iconText and its tooltip stays as set, so the mnemonic and any "\t" key text appear only in
    // the menu.
    const auto addMenu = [this](const char* objectName, const QString& title, const auto& entries) {
        QMenu* menu = menuBar()->addMenu(title);
        menu->setObjectName(QLatin1String(objectName));
        for (const TMenuEntry& entry : entries) {
            const QString name = QLatin1String(entry.name);
            if (name == u'-') {
                menu->addSeparator();
            } else if (name == QLatin1String("recent")) {
                // The Open button's drop-down list of recent files, shown here as well.
                auto* recent = findChild<QMenu*>(QStringLiteral("PopupMenu1"));
                recent->setTitle(QString::fromUtf8(entry.text));
                menu->addMenu(recent);
            } else {
                QAction* action = Command(name);
                action->setText(QString::fromUtf8(entry.text));
                menu->addAction(action);
            }
        }
    };
    // Menus appear on the bar in the order they are added here.
    addMenu("mnuFile", QStringLiteral("文件(&F)"), fileMenu);
    addMenu("mnuEdit", QStringLiteral("编辑(&E)"), editMenu);
    addMenu("mnuExport", QStringLiteral("导出(&X)"), exportMenu);
    addMenu("mnuTools", QStringLiteral("工具(&T)"), toolsMenu);
    addMenu("mnuHelp", QStringLiteral("帮助(&H)"), helpMenu);
}
