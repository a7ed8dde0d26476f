#include "mainwindow/MainForm.h"

#include "shell/AppInfo.h"
#include "shell/FileDlg.h"
#include "shell/MsgBox.h"
#include "codegen/TableAsClass.h"
#include "report/RemarkCoverage.h"
#include "mainwindow/TableMarks.h"
#include "store/CommentFileOps.h"
#include "store/DM.h"
#include "store/FileInUse.h"
#include "mainwindow/CreateCommentFile.h"
#include "mainwindow/FieldGrid.h"
#include "shell/UiLook.h"
#include "text/Text.h"
#include "store/WindowRules.h"
#include "mainwindow/PropertySetting.h"
#include "sync/ChangeLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QLabel>
#include <QThread>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kTreeLayoutGroup = QStringLiteral("tlistTable");
const char* const kTreeColumns[] = {"tlistCol_Name", "tlistCol_Mark"};
// The panes' sizes, kept beside the columns they hold.
const QString kPaneLayoutGroup = QStringLiteral("Panes");
constexpr int kNameColumnWidth = 170;
// The window's size, place and maximised state, as Qt writes them.
const QString kWindowGeometryKey = QStringLiteral("Window/Geometry");

QList<int> sizesFromText(const QString& text)
{
    QList<int> sizes;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int size = part.trimmed().toInt(&ok);
        // A damaged file must not leave a pane too small to grab again.
        if (!ok || size < 40 || size > 8000)
            return {};
        sizes << size;
    }
    return sizes;
}

QString sizesToText(const QList<int>& sizes)
{
    QStringList parts;
    for (const int size : sizes)
        parts << QString::number(size);
    return parts.join(u',');
}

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

QLineEdit* headerLine(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    return e;
}

bool isListKey(int key)
{
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down;
}

bool isEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Enter or F2 on a node of the list opens its remark, as a double click does.
bool isRemarkKey(int key) { return isEnterKey(key) || key == Qt::Key_F2; }

// Painting of the list stays off while it is refilled, and comes back however the refill ends.
class TPaintingSuspended {
public:
    explicit TPaintingSuspended(QWidget* w) : m_w(w) { m_w->setUpdatesEnabled(false); }
    ~TPaintingSuspended() { m_w->setUpdatesEnabled(true); }
    TPaintingSuspended(const TPaintingSuspended&) = delete;
    TPaintingSuspended& operator=(const TPaintingSuspended&) = delete;

private:
    QWidget* m_w;
};
} // namespace

TMainForm::TMainForm(TDM& dm, QWidget* parent) : QMainWindow(parent), m_dm(dm), m_inUse(std::make_unique<TFileInUseMark>())
{
    setObjectName(QStringLiteral("MainForm"));
    CommandLineArgs = QCoreApplication::arguments().mid(1);
    BuildWidgets();
    InstallRelationCommands();
    SetCaption(kAppTitle);
    setAcceptDrops(true);
    ClearSelectedTable();
    InitRecentFiles();
    BuildMenuBar();
    if (RegisterFileAssociation())
        RestoreTreeLayout();
}

TMainForm::~TMainForm()
{
    // A count still running reads the file on its own connection and reports to this window.
    for (QThread* thread : std::as_const(m_coverageThreads)) {
        thread->wait();
        delete thread;
    }
}

QAction* TMainForm::AddCommand(const char* name, const QString& caption, void (TMainForm::*handler)())
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QStringLiteral("act") + QLatin1String(name));
    // The button shows the caption alone; the menu entry gets its mnemonic later.
    action->setIconText(caption);
    action->setToolTip(caption);
    // Every command runs inside the error wrapper, also those defined beside other subsystems.
    if (handler)
        connect(action, &QAction::triggered, this, [this, handler] { RunCommand(this, [this, handler] { (this->*handler)(); }); });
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
    AddCommandButton(bar, "btnNew", QStringLiteral("新建"), ThemeIcon(QStringLiteral("document-new"), QStyle::SP_FileIcon),
                     &TMainForm::btnNewClick);
    AddCommandButton(bar, "btnOpen", QStringLiteral("打开"), ThemeIcon(QStringLiteral("document-open"), QStyle::SP_DialogOpenButton),
                     &TMainForm::btnOpenClick);
    AddCommandButton(bar, "btnSaveAs", QStringLiteral("另存为"), ThemeIcon(QStringLiteral("document-save-as"), QStyle::SP_DialogSaveButton),
                     &TMainForm::btnSaveAsClick);
    bar->addSeparator();
    AddCommandButton(bar, "btnSynDBStruct", QStringLiteral("同步"), SyncIcon(),
                     &TMainForm::btnSynDBStructClick);
    AddCommandButton(bar, "btnChanges", QStringLiteral("变更记录"),
                     ThemeIcon(QStringLiteral("document-open-recent"), QStyle::SP_FileDialogContentsView),
                     &TMainForm::btnChangesClick);
    bar->addSeparator();
    AddCommandButton(bar, "btnPrint", QStringLiteral("打印"), ThemeIcon(QStringLiteral("document-print"), QStyle::SP_FileDialogDetailedView),
                     &TMainForm::btnPrintClick);
    AddCommandButton(bar, "btnSaveHtmlAll", QStringLiteral("导出为html"), ThemeIcon(QStringLiteral("web-browser"), QStyle::SP_DriveNetIcon),
                     &TMainForm::btnSaveHtmlAllClick);
    AddCommandButton(bar, "btnSaveRtfAll", QStringLiteral("导出为rtf"), ThemeIcon(QStringLiteral("accessories-text-editor"), QStyle::SP_FileIcon),
                     &TMainForm::btnSaveRtfAllClick);
    AddCommandButton(bar, "btnSaveMdAll", QStringLiteral("导出为Markdown"), ThemeIcon(QStringLiteral("text-x-generic"), QStyle::SP_FileIcon),
                     &TMainForm::btnSaveMdAllClick);
    bar->addSeparator();
    AddCommandButton(bar, "btnDiagram", QStringLiteral("关系图"), ThemeIcon(QStringLiteral("x-office-drawing"), QStyle::SP_FileDialogListView),
                     &TMainForm::btnDiagramClick);
    bar->addSeparator();
    AddCommandButton(bar, "ToolButton2", QStringLiteral("关于"), ThemeIcon(QStringLiteral("help-about"), QStyle::SP_MessageBoxInformation),
                     &TMainForm::ToolButton2Click);


    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(BuildLeftPane());
    Splitter1->addWidget(BuildRightPane());
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({288, 992});
    setCentralWidget(Splitter1);

    for (QWidget* w : {static_cast<QWidget*>(edtTableName), static_cast<QWidget*>(edtSelectedTabName),
                       static_cast<QWidget*>(edtTableMark), static_cast<QWidget*>(tlistTable)})
        w->installEventFilter(this);

    // Tab walks the window as it reads: the search, the list and its outline, then the grid. The
    // header lines only show the table; a click still lets their text be selected and copied.
    for (QLineEdit* line : {edtSelectedTabName, edtTableMark})
        line->setFocusPolicy(Qt::ClickFocus);
    memTableAsText->setTabChangesFocus(true);
    const QList<QWidget*> order = {edtTableName, findChild<QToolButton*>(QStringLiteral("btnFind")), chkLackRemark,
                                   tlistTable, memTableAsText, cxGrid1};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    edtTableName->setFocus();
}

QWidget* TMainForm::BuildLeftPane()
{
    auto* Panel2 = new QWidget;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFont(UiFont(TUiFontFamily::YaHei));
    Panel2->setMinimumWidth(160);

    auto* search = new QHBoxLayout;
    search->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("表名或备注:"), Panel2);
    edtTableName = new QLineEdit(Panel2);
    edtTableName->setObjectName(QStringLiteral("edtTableName"));
    edtTableName->setClearButtonEnabled(true);
    auto* btnFind = new QToolButton(Panel2);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    btnFind->setText(QStringLiteral("搜索"));
    btnFind->setIcon(ThemeIcon(QStringLiteral("edit-find"), QStyle::SP_FileDialogContentsView));
    btnFind->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnFind->setAutoRaise(true);
    connect(btnFind, &QToolButton::clicked, this, &TMainForm::btnFindClick);
    search->addWidget(label);
    search->addWidget(edtTableName, 1);
    search->addWidget(btnFind);

    chkLackRemark = new QCheckBox(QStringLiteral("只看缺备注的表"), Panel2);
    chkLackRemark->setObjectName(QStringLiteral("chkLackRemark"));
    chkLackRemark->setToolTip(QStringLiteral("只列出表备注为空或有字段缺少说明的表"));
    // A filter applies when it is switched, with the search text of the box; without a file
    // there is nothing to filter yet, and the next list obeys it.
    connect(chkLackRemark, &QCheckBox::toggled, this, [this] {
        if (IsFileOpen())
            btnFindClick();
    });

    tlistTable = new QTreeWidget(Panel2);
    tlistTable->setObjectName(QStringLiteral("tlistTable"));
    tlistTable->setColumnCount(2);
    tlistTable->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("备注")});
    tlistTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    tlistTable->setSelectionMode(QAbstractItemView::SingleSelection);
    tlistTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlistTable->setExpandsOnDoubleClick(false);
    tlistTable->setUniformRowHeights(true);
    tlistTable->setAllColumnsShowFocus(true);
    tlistTable->setItemDelegate(new TSingleLineDelegate(tlistTable));
    tlistTable->header()->setStretchLastSection(true);
    tlistTable->header()->setSectionsMovable(false);
    // Room for common names such as order_items beside the node's icon; the remark takes the rest.
    tlistTable->header()->resizeSection(0, kNameColumnWidth);
    tlistTable->header()->resizeSection(1, 100);
    connect(tlistTable, &QTreeWidget::itemClicked, this, [this] { tlistTableClick(); });
    connect(tlistTable, &QTreeWidget::itemDoubleClicked, this, [this] { tlistTableDblClick(); });

    memTableAsText = new QPlainTextEdit(Panel2);
    memTableAsText->setObjectName(QStringLiteral("memTableAsText"));
    memTableAsText->setLineWrapMode(QPlainTextEdit::NoWrap);
    memTableAsText->setReadOnly(true);
    // The outline lines up by its blanks.
    memTableAsText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memTableAsText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memTableAsText->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memTableAsText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* split = new QSplitter(Qt::Vertical, Panel2);
    split->setObjectName(QStringLiteral("Splitter2"));
    split->setChildrenCollapsible(false);
    split->addWidget(tlistTable);
    split->addWidget(memTableAsText);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setSizes({500, 178});
    Splitter2 = split;

    lblCount = new QLabel(Panel2);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(4, 4, 2, 4);
    layout->addLayout(search);
    layout->addWidget(chkLackRemark);
    layout->addWidget(split, 1);
    layout->addWidget(lblCount);
    return Panel2;
}

QWidget* TMainForm::BuildRightPane()
{
    auto* Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));

    auto* ToolBar1 = new QToolBar(QStringLiteral("ToolBar1"), Panel1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    AddCommandButton(ToolBar1, "B2", QStringLiteral("新增"), ThemeIcon(QStringLiteral("list-add"), QStyle::SP_FileDialogNewFolder),
                     &TMainForm::B2Click);
    AddCommandButton(ToolBar1, "B3", QStringLiteral("删除"), ThemeIcon(QStringLiteral("list-remove"), QStyle::SP_TrashIcon),
                     &TMainForm::B3Click);
    AddCommandButton(ToolBar1, "B4", QStringLiteral("保存"), ThemeIcon(QStringLiteral("document-save"), QStyle::SP_DialogSaveButton),
                     &TMainForm::B4Click);
    ToolBar1->addSeparator();
    AddCommandButton(ToolBar1, "btnSaveHtml", QStringLiteral("html"), ThemeIcon(QStringLiteral("web-browser"), QStyle::SP_DriveNetIcon),
                     &TMainForm::btnSaveHtmlClick);
    AddCommandButton(ToolBar1, "btnSaveRtf", QStringLiteral("rtf"), ThemeIcon(QStringLiteral("accessories-text-editor"), QStyle::SP_FileIcon),
                     &TMainForm::btnSaveRtfClick);
    AddCommandButton(ToolBar1, "btnSaveMd", QStringLiteral("Markdown"), ThemeIcon(QStringLiteral("text-x-generic"), QStyle::SP_FileIcon),
                     &TMainForm::btnSaveMdClick);
    AddCommandButton(ToolBar1, "ToolButton6", QStringLiteral("打印"), ThemeIcon(QStringLiteral("document-print"), QStyle::SP_FileDialogDetailedView),
                     &TMainForm::ToolButton6Click);
    AddCommandButton(ToolBar1, "btnSqlMake", QStringLiteral("代码"), ThemeIcon(QStringLiteral("utilities-terminal"), QStyle::SP_ComputerIcon),
                     &TMainForm::btnSqlMakeClick);

    auto* Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setAutoFillBackground(true);
    QPalette grey = Panel3->palette();
    grey.setColor(QPalette::Window, QColor(212, 212, 212));
    Panel3->setPalette(grey);
    edtSelectedTabName = headerLine("edtSelectedTabName", Panel3);
    QFont bold = UiFont(TUiFontFamily::YaHei, 13);
    bold.setBold(true);
    edtSelectedTabName->setFont(bold);
    edtSelectedTabName->setFrame(false);
    edtSelectedTabName->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    edtSelectedTabName->setFixedWidth(300);
    edtTableMark = headerLine("edtTableMark", Panel3);
    QFont large = UiFont(TUiFontFamily::YaHei, 16);
    large.setUnderline(true);
    edtTableMark->setFont(large);
    edtTableMark->setStyleSheet(QStringLiteral("QLineEdit { background: white; }"));
    lblModified = new QLabel(QStringLiteral("● 未保存"), Panel3);
    lblModified->setObjectName(QStringLiteral("lblModified"));
    lblModified->setToolTip(QStringLiteral("表格中有尚未保存的修改, 点击\"保存\"或按 Ctrl+S 保存"));
    lblModified->setStyleSheet(QStringLiteral("QLabel { color: #b54708; font-weight: bold; }"));
    lblModified->hide();
    auto* header = new QHBoxLayout(Panel3);
    header->setContentsMargins(8, 6, 8, 6);
    header->addWidget(edtSelectedTabName);
    header->addWidget(lblModified);
    header->addWidget(edtTableMark, 1);

    cxGrid1 = new TFieldGridView(Panel1);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    m_gridModel = new TFieldGridModel(m_dm.qryForField(), cxGrid1);
    m_gridModel->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1->setModel(m_gridModel);
    cxGrid1->setFont(UiFont(TUiFontFamily::YaHei, 12));
    QPalette colours = cxGrid1->palette();
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(g, QPalette::AlternateBase, QColor(240, 251, 255));
        colours.setColor(g, QPalette::Highlight, QColor(227, 197, 134));
        colours.setColor(g, QPalette::HighlightedText, Qt::black);
    }
    cxGrid1->setPalette(colours);
    m_gridEditTriggers = cxGrid1->editTriggers();
    const auto& columns = FieldGridColumns();
    for (int i = 0; i < columns.size(); ++i) {
        cxGrid1->setColumnWidth(i, columns.at(i).width);
        cxGrid1->setColumnHidden(i, columns.at(i).hidden);
    }
    // The remark column takes what the window has to spare, so the header ends at the grid's edge.
    cxGrid1->horizontalHeader()->setStretchLastSection(true);

    B4 = Command(QStringLiteral("B4"));
    // Ctrl+S is a key of its own rather than the action's: it also commits a cell still being
    // edited, and on a read-only file it leads to 另存为, while the button stays disabled.
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    saveKey->setObjectName(QStringLiteral("scSave"));
    connect(saveKey, &QShortcut::activated, this, [this] {
        // The key commits a cell still being edited, which may be the only change.
        if (B4->isEnabled() || HasUnsavedEdits())
            B4Click();
    });
    TFieldQuery* query = m_dm.qryForField();
    connect(query, &QAbstractItemModel::modelReset, this, &TMainForm::UpdateEditState);
    connect(query, &QAbstractItemModel::dataChanged, this, &TMainForm::UpdateEditState);
    connect(query, &QAbstractItemModel::rowsInserted, this, &TMainForm::UpdateEditState);
    connect(query, &QAbstractItemModel::rowsRemoved, this, &TMainForm::UpdateEditState);
    connect(cxGrid1, &TFieldGridView::EditStateChanged, this, &TMainForm::UpdateEditState);
    UpdateEditState();

    StatusBar1 = new QStatusBar(Panel1);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->addWidget(new QLabel(QStringLiteral("双击左侧列表中的数据库或表可编辑备注; 在表格中修改字段后请点击\"保存\"."), StatusBar1));
    lblReadOnly = new QLabel(QStringLiteral("只读文件: 修改无法保存, 可用\"另存为\"保存到新文件"), StatusBar1);
    lblReadOnly->setObjectName(QStringLiteral("lblReadOnly"));
    lblReadOnly->setStyleSheet(QStringLiteral("QLabel { color: #b42318; font-weight: bold; }"));
    lblReadOnly->hide();
    StatusBar1->addPermanentWidget(lblReadOnly);
    lblCoverage = new QLabel(StatusBar1);
    lblCoverage->setObjectName(QStringLiteral("lblCoverage"));
    StatusBar1->addPermanentWidget(lblCoverage);

    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(2, 4, 4, 0);
    layout->setSpacing(2);
    layout->addWidget(ToolBar1);
    layout->addWidget(Panel3);
    layout->addWidget(cxGrid1, 1);
    layout->addWidget(StatusBar1);
    return Panel1;
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    CurDbInfo.FilePath.clear();
    lblCount->clear();
    if (CommandLineArgs.isEmpty())
        return;
    // Opened once the window is on the screen, so that a message about the file has its owner.
    const QString path = TrimBlanks(CommandLineArgs.constFirst());
    QTimer::singleShot(0, this, [this, path] { OpenCommentFile(path); });
}

namespace {
// The one local file a drag carries, if it is one.
std::optional<QString> droppedFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1 || !mime->urls().constFirst().isLocalFile())
        return std::nullopt;
    return mime->urls().constFirst().toLocalFile();
}
} // namespace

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

std::optional<QString> TMainForm::GetSelectedTable()
{
    if (!m_selectedTable.isEmpty())
        return m_selectedTable;
    ShowInfoBox(this, QStringLiteral("请选择一个表!"));
    return std::nullopt;
}

void TMainForm::ClearSelectedTable()
{
    m_selectedTable.clear();
    if (B4)
        UpdateEditState();
    edtSelectedTabName->clear();
    edtTableMark->clear();
    // The class text belongs to the selected table; none is selected any more.
    memTableAsText->clear();
}

void TMainForm::btnNewClick()
{
    RunCommand(this, [this] {
        if (!ConfirmUnsavedEdits())
            return;
        const TCreateCommentFileResult chosen = ShowCreateCommentFile(this);
        if (!chosen.confirmed)
            return;
        TDbInfo info;
        TFileOpResult result;
        try {
            result = CreateCommentFile(m_dm, chosen.path, chosen.remark, info);
        } catch (...) {
            ReattachShownFile();
            throw;
        }
        if (result != TFileOpResult::Ok) {
            const QString details = FileOpDetails(chosen.path, m_dm.LastError());
            ReattachShownFile();
            ShowInfoBox(this, FileOpMessage(result), details);
            return;
        }
        CurDbInfo = info;
        SetCaption(kAppTitle + u'-' + chosen.path);
        // A search typed for the previous file does not filter this one.
        edtTableName->clear();
        ResetTableList();
        lblCount->setText(TableCountText(0));
        ClearSelectedTable();
        AddRecentFile(chosen.path);
        MarkFileInUse(chosen.path);
        ShowWritableState();
        RefreshCoverage();
    });
}

void TMainForm::btnOpenClick()
{
    RunCommand(this, [this] {
        TFileDlgOptions OpenDialog1;
        OpenDialog1.title = QStringLiteral("请输入数据库备注文件的名称");
        OpenDialog1.filter = QStringLiteral("数据库注释文件(*.zlnx)");
        OpenDialog1.defaultSuffix = QStringLiteral("zlnx");
        if (const auto path = ExecFileDialog(this, OpenDialog1))
            OpenCommentFile(*path);
    });
}

void TMainForm::OpenCommentFile(const QString& path)
{
    RunCommand(this, [this, &path] {
        if (!ConfirmUnsavedEdits())
            return;
        TDbInfo info;
        TFileOpResult result;
        try {
            result = ::OpenCommentFile(m_dm, path, info);
            // Another program's database is written into only when the user says so.
            if (result == TFileOpResult::NotCommentFile) {
                if (ShowQuestionBox(this, FileOpMessage(result, path) + QStringLiteral("\n是否在其中建立注释表?(Y/N)")) != mrYes) {
                    ReattachShownFile();
                    return;
                }
                result = ::OpenCommentFile(m_dm, path, info, TForeignFile::AddTables);
            }
        } catch (...) {
            ReattachShownFile();
            throw;
        }
        if (result != TFileOpResult::Ok) {
            const QString details = FileOpDetails(path, result == TFileOpResult::NotFound ? QString() : m_dm.LastError());
            if (result != TFileOpResult::NotFound)
                ReattachShownFile();
            ShowInfoBox(this, FileOpMessage(result, path), details);
            return;
        }
        CurDbInfo = info;
        SetCaption(kAppTitle + QStringLiteral(" - ") + path);
        edtTableName->clear();
        ResetTableList();
        FillTableList({});
        ClearSelectedTable();
        // A file without a database name counts as not open: nothing to come back to.
        if (IsFileOpen())
            AddRecentFile(path);
        tlistTable->setFocus();
        ShowWritableState();
        MarkFileInUse(path);
    });
}

void TMainForm::btnSaveAsClick()
{
    RunCommand(this, [this] { SaveAs(); });
}

bool TMainForm::SaveAs()
{
    if (!CheckFileOpen())
        return false;
    TFileDlgOptions SaveDialog;
    SaveDialog.title = QStringLiteral("另存为");
    SaveDialog.filter = QStringLiteral("数据库注释文件(*.zlnx)");
    SaveDialog.defaultSuffix = QStringLiteral("zlnx");
    SaveDialog.proposedName = QFileInfo(CurDbInfo.FilePath).fileName();
    SaveDialog.confirmOverwrite = true;
    SaveDialog.save = true;
    const std::optional<QString> path = ExecFileDialog(this, SaveDialog);
    if (!path)
        return false;
    cxGrid1->PostEditor();
    m_dm.SaveCopyAs(*path);
    CurDbInfo.FilePath = *path;
    SetCaption(kAppTitle + QStringLiteral(" - ") + *path);
    ShowWritableState();
    AddRecentFile(*path);
    MarkFileInUse(*path);
    return !HasUnsavedEdits() || SaveGridEdits();
}

bool TMainForm::OfferSaveAs(const ZorlinError& error)
{
    const QString text = WriteFailureText(CurDbInfo.FilePath, error) +
                         QStringLiteral("\n修改仍保留在表格中. 是否另存为新文件, 以保留这些修改?(Y/N)");
    if (ShowChoiceBox(this, text, error.text(), {}, {}, TDefaultButton::No, false) != mrYes)
        return false;
    return SaveAs();
}

void TMainForm::SetCaption(const QString& caption)
{
    m_caption = caption;
    ShowCaption();
}

void TMainForm::ShowCaption()
{
    const bool readOnly = !CurDbInfo.FilePath.isEmpty() && m_dm.IsReadOnly();
    const bool pending = !m_selectedTable.isEmpty() && HasUnsavedEdits();
    setWindowTitle((pending ? QStringLiteral("*") : QString()) + m_caption +
                   (readOnly ? QStringLiteral(" [只读]") : QString()));
}

void TMainForm::ShowWritableState()
{
    const bool readOnly = !CurDbInfo.FilePath.isEmpty() && m_dm.IsReadOnly();
    lblReadOnly->setVisible(readOnly);
    cxGrid1->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers : m_gridEditTriggers);
    for (const char* name : {"B2", "B3", "btnSynDBStruct"})
        Command(QLatin1String(name))->setEnabled(!readOnly);
    UpdateEditState();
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

void TMainForm::ReattachShownFile()
{
    const QString shown = CurDbInfo.FilePath;
    if (shown.isEmpty() && !IsFileOpen())
        return;
    if (shown.isEmpty() || !QFileInfo::exists(shown) || !m_dm.ConnectFile(shown)) {
        ShowNoFile();
        return;
    }
    // Attaching dropped the grid's rows; bring back those of the table the header still names.
    if (!m_selectedTable.isEmpty())
        m_dm.qryForField()->Open(m_selectedTable);
}

void TMainForm::ShowNoFile()
{
    m_inUse->Release();
    CurDbInfo = TDbInfo();
    SetCaption(kAppTitle);
    ShowWritableState();
    tlistTable->clear();
    m_dbNode = nullptr;
    lblCount->clear();
    ForgetCoverageRequests();
    lblCoverage->clear();
    ClearSelectedTable();
}

void TMainForm::ResetTableList()
{
    tlistTable->clear();
    m_dbNode = new QTreeWidgetItem(tlistTable, {CurDbInfo.FormDB, CurDbInfo.DBComment});
    m_dbNode->setIcon(0, DatabaseIcon());
    m_dbNode->setIcon(1, NoTableMarkIcon());
    m_dbNode->setToolTip(1, CurDbInfo.DBComment);
}

namespace {
// The tables the last synchronisation no longer found on the server. The marks only grey the
// list: a file whose marks cannot be read is listed as it is.
// A table's node. The remark's tip is the remark itself unless a mark set another; it is given
// when asked for instead of being stored with each of the thousands of nodes a large file lists.
class TTableNode : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    QVariant data(int column, int role) const override
    {
        if (role == Qt::ToolTipRole && column == 1) {
            const QVariant own = QTreeWidgetItem::data(column, role);
            return own.isValid() ? own : QTreeWidgetItem::data(column, Qt::DisplayRole);
        }
        return QTreeWidgetItem::data(column, role);
    }
};

QHash<QString, QDateTime> goneTables(QSqlDatabase db)
{
    try {
        return ReadGoneMarks(db);
    } catch (const ZorlinError&) {
        return {};
    }
}
} // namespace

void TMainForm::FillTableList(const QString& search)
{
    if (!m_dbNode)
        ResetTableList();
    const QList<TTableInfo> tables = m_dm.ListTables(search);
    const QHash<QString, QDateTime> gone = goneTables(m_dm.Database());
    // The filter needs the counts before it can list; otherwise they follow the list.
    const bool filtered = chkLackRemark->isChecked();
    const std::optional<TRemarkCoverage> coverage = filtered ? ReadCoverage() : std::nullopt;
    const bool onlyLacking = coverage && filtered;
    qsizetype listed = 0;
    {
        const TPaintingSuspended suspended(tlistTable);
        QList<QTreeWidgetItem*> nodes;
        nodes.reserve(tables.size());
        for (const TTableInfo& table : tables) {
            const QString& name = table.TableName;
            const QString& remark = table.TableComment;
            const TTableCoverage tableCoverage = coverage ? coverage->Counts.Of(name, remark) : TTableCoverage{};
            if (onlyLacking && !tableCoverage.LacksRemarks())
                continue;
            auto* node = new TTableNode({name, remark});
            if (const auto g = gone.constFind(name); g != gone.cend())
                MarkGoneTableNode(node, *g);
            // Marked before it is listed, which costs the view nothing.
            if (coverage)
                MarkTableNode(node, tableCoverage);
            nodes << node;
        }
        listed = nodes.size();
        m_dbNode->addChildren(nodes);
        if (coverage)
            ShowCoverage(*coverage);
        // Only the database node has children; expanding it alone spares a walk over every table.
        tlistTable->expandItem(m_dbNode);
    }
    if (tlistTable->topLevelItemCount() > 0)
        tlistTable->setCurrentItem(tlistTable->topLevelItem(0));
    lblCount->setText(TableCountText(listed));
    if (!filtered)
        CountCoverageInBackground();
}

void TMainForm::RefreshDbRemark()
{
    TDbInfo info;
    m_dm.ReadDbInfo(info);
    CurDbInfo.DBComment = info.DBComment;
    if (m_dbNode) {
        m_dbNode->setText(1, info.DBComment);
        m_dbNode->setToolTip(1, info.DBComment);
    }
}

void TMainForm::btnFindClick()
{
    RunCommand(this, [this] {
        if (!CheckFileOpen())
            return;
        edtTableName->setText(TrimBlanks(edtTableName->text()));
        ResetTableList();
        FillTableList(edtTableName->text());
    });
}

void TMainForm::tlistTableClick()
{
    RunCommand(this, [this] {
        QTreeWidgetItem* node = tlistTable->currentItem();
        if (!node || !node->parent())
            return;
        const QString name = node->text(0);
        TFieldQuery* qryForField = m_dm.qryForField();
        // Loading the shown table again would throw its unsaved changes away: they stay, and
        // only the header, the remark and the outline are read again.
        const bool keepEdits = name == m_selectedTable && HasUnsavedEdits();
        if (!keepEdits) {
            if (!ConfirmUnsavedEdits()) {
                // The user stays on the table with the changes; the list says so too.
                if (QTreeWidgetItem* shown = SelectedTableNode())
                    tlistTable->setCurrentItem(shown);
                return;
            }
            node = tlistTable->currentItem();
            if (!node || !node->parent())
                return;
            qryForField->Close();
            m_selectedTable = name;
            qryForField->Open(name);
        }
        TTableInfo table;
        m_dm.ReadTableInfo(name, table);
        edtSelectedTabName->setText(QStringLiteral("当前表 [") + name + u']');
        edtTableMark->setText(table.TableComment);
        edtTableMark->setCursorPosition(0);
        node->setText(1, table.TableComment);
        SetTableRemarkTip(node, table.TableComment);
        memTableAsText->setPlainText(LfText(MakeTableAsClass(name, *qryForField)));
        if (!keepEdits && qryForField->RecordCount() > 0)
            cxGrid1->setCurrentIndex(m_gridModel->index(0, 1));
    });
}

QTreeWidgetItem* TMainForm::SelectedTableNode() const
{
    if (!m_dbNode || m_selectedTable.isEmpty())
        return nullptr;
    for (int i = 0; i < m_dbNode->childCount(); ++i)
        if (m_dbNode->child(i)->text(0) == m_selectedTable)
            return m_dbNode->child(i);
    return nullptr;
}

bool TMainForm::HasUnsavedEdits() const
{
    return (m_dm.qryForField()->Active() && m_dm.qryForField()->HasPendingChanges()) || cxGrid1->EditorChanged();
}

bool TMainForm::ConfirmUnsavedEdits()
{
    if (m_selectedTable.isEmpty() || !HasUnsavedEdits())
        return true;
    const int answer = ShowQuestionBox(this, QStringLiteral("是否保存对表 [%1] 的修改?").arg(m_selectedTable), TDefaultButton::Cancel, true);
    if (answer == mrCancel)
        return false;
    if (answer == mrNo) {
        // The caller drops them; an editor still open must not post them back afterwards.
        cxGrid1->CancelEditor();
        return true;
    }
    bool saved = false;
    RunCommand(this, [this, &saved] { saved = SaveGridEdits(); });
    return saved;
}

bool TMainForm::SaveGridEdits()
{
    cxGrid1->PostEditor();
    TFieldQuery* query = m_dm.qryForField();
    // Cells someone else wrote since they were read are never overwritten unasked; after the
    // user's choice the save is tried again, as the file may have moved on meanwhile.
    for (;;) {
        QList<TFieldConflict> conflicts;
        try {
            conflicts = query->ApplyUpdates();
        } catch (const ZorlinError& e) {
            UpdateEditState();
            return OfferSaveAs(e);
        }
        if (conflicts.isEmpty())
            break;
        const TMsgResult choice = ShowChoiceBox(this, FieldConflictText(conflicts), FieldConflictDetails(conflicts),
                                                QStringLiteral("保留我的"), QStringLiteral("采用文件中的"),
                                                TDefaultButton::Cancel, true);
        if (choice == mrCancel) {
            UpdateEditState();
            return false;
        }
        query->ResolveConflicts(conflicts, choice == mrYes ? TConflictChoice::KeepMine : TConflictChoice::TakeTheirs);
    }
    UpdateEditState();
    RefreshCoverage();
    return true;
}

void TMainForm::UpdateEditState()
{
    const bool pending = !m_selectedTable.isEmpty() && HasUnsavedEdits();
    // Changes typed before the file turned read-only can still go to a new file (另存为).
    B4->setEnabled(pending && !m_dm.IsReadOnly());
    lblModified->setVisible(pending);
    ShowCaption();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (!ConfirmUnsavedEdits()) {
        event->ignore();
        return;
    }
    // The layout is kept when the window closes, so the next start opens it as the user left it.
    StoreTreeLayout();
    QMainWindow::closeEvent(event);
}

void TMainForm::tlistTableDblClick()
{
    RunCommand(this, [this] {
        QTreeWidgetItem* node = tlistTable->currentItem();
        if (!node)
            return;
        const bool isDatabase = node->parent() == nullptr;
        const TMsgResult result = ShowPropertySetting(this, m_dm, isDatabase, isDatabase ? QString() : node->text(0));
        if (result == mrOk) {
            // The table is read again; the cursor stays on the cell it was on.
            const QString shown = m_selectedTable;
            const QModelIndex at = cxGrid1->currentIndex();
            tlistTableClick();
            if (m_selectedTable == shown && at.isValid() && at.row() < m_gridModel->rowCount())
                cxGrid1->setCurrentIndex(m_gridModel->index(at.row(), at.column()));
            RefreshCoverage();
        }
        else if (result == mrYes)
            RefreshDbRemark();
    });
}

void TMainForm::B2Click()
{
    RunCommand(this, [this] {
        if (!GetSelectedTable())
            return;
        cxGrid1->PostEditor();
        const int row = m_dm.qryForField()->Append();
        cxGrid1->setCurrentIndex(m_gridModel->index(row, 1));
        cxGrid1->setFocus();
    });
}

void TMainForm::B3Click()
{
    RunCommand(this, [this] {
        if (!GetSelectedTable())
            return;
        TFieldQuery* qryForField = m_dm.qryForField();
        if (qryForField->RecordCount() == 0)
            return;
        cxGrid1->PostEditor();
        const QModelIndex current = cxGrid1->currentIndex();
        qryForField->Delete(current.isValid() ? current.row() : 0);
    });
}

void TMainForm::B4Click()
{
    RunCommand(this, [this] {
        if (!GetSelectedTable())
            return;
        SaveGridEdits();
    });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool inList = watched == tlistTable;
    const bool wanted = inList ? isListKey(key->key()) || isRemarkKey(key->key()) : isEnterKey(key->key());
    if (!wanted || key->isAutoRepeat())
        return QMainWindow::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        m_keyPressedIn = watched;
        m_keyPressed = key->key();
    } else if (m_keyPressedIn == watched && m_keyPressed == key->key()) {
        m_keyPressedIn = nullptr;
        m_keyPressed = 0;
        if (inList && isRemarkKey(key->key()))
            tlistTableDblClick();
        else if (inList)
            tlistTableClick();
        else
            btnFindClick();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::RestoreTreeLayout()
{
    QSettings ini(AppInfo().DbTreeFile(), QSettings::IniFormat);
    ini.beginGroup(kPaneLayoutGroup);
    const QList<int> outer = sizesFromText(ini.value(QStringLiteral("Splitter1")).toString());
    const QList<int> inner = sizesFromText(ini.value(QStringLiteral("Splitter2")).toString());
    ini.endGroup();
    if (outer.size() == 2)
        Splitter1->setSizes(outer);
    if (inner.size() == 2)
        Splitter2->setSizes(inner);
    // The columns share the left pane; a file from an older layout without the pane's width must
    // not push the remark out of sight.
    const int pane = outer.size() == 2 ? outer.at(0) : Splitter1->sizes().value(0, 288);
    ini.beginGroup(kTreeLayoutGroup);
    for (int i = 0; i < int(std::size(kTreeColumns)); ++i) {
        bool ok = false;
        const int width = ini.value(QLatin1String(kTreeColumns[i])).toInt(&ok);
        if (ok && width >= 20 && width <= 4000)
            tlistTable->header()->resizeSection(i, i == 0 ? qMin(width, qMax(60, pane - 80)) : width);
    }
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

void TMainForm::StoreTreeLayout()
{
    QSettings ini(AppInfo().DbTreeFile(), QSettings::IniFormat);
    ini.remove(kTreeLayoutGroup);
    ini.beginGroup(kTreeLayoutGroup);
    for (int i = 0; i < int(std::size(kTreeColumns)); ++i)
        ini.setValue(QLatin1String(kTreeColumns[i]), tlistTable->header()->sectionSize(i));
    ini.endGroup();
    ini.beginGroup(kPaneLayoutGroup);
    ini.setValue(QStringLiteral("Splitter1"), sizesToText(Splitter1->sizes()));
    ini.setValue(QStringLiteral("Splitter2"), sizesToText(Splitter2->sizes()));
    ini.endGroup();
    ini.setValue(kWindowGeometryKey, saveGeometry());
    ini.sync();
}
