// The main window's menu bar: every command of the tool bars, by the same actions, with mnemonics
// and keys, and the commands that have no button (PDF export, search, remark, exit).
#include "mainwindow/MainForm.h"
#include "mainwindow/TableListPane.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {
// Names a command and the text it shows in a menu. addMenu treats the name "-" as a separator and
// "recent" as the recent-files submenu, and looks up any other name with Command.
struct TMenuEntry {
    const char* name;   // the command's name: "-" for a separator
    const char* text;   // the entry's text with its mnemonic
};
} // namespace

// The commands added here are looked up by name further down, in the key table and in the menus,
// so they are added first.
void TMainForm::BuildMenuBar()
{
    // Commands that only the menu offers.
    AddCommand("btnSavePdfAll", QStringLiteral("导出为PDF"), &TMainForm::btnSavePdfAllClick);
    AddCommand("btnSavePdf", QStringLiteral("PDF"), &TMainForm::btnSavePdfClick);
    AddCommand("Exit", QStringLiteral("退出"), nullptr);
    // With a queued connection, close runs from the event loop after the trigger returns, not
    // inside the menu's handling of the click.
    connect(Command(QStringLiteral("Exit")), &QAction::triggered, this, &QWidget::close, Qt::QueuedConnection);
    AddCommand("Find", QStringLiteral("查找表"), nullptr);
    connect(Command(QStringLiteral("Find")), &QAction::triggered, m_list, &TTableListPane::FocusSearch);
    // The remark entry runs the same handler as a double-click in the table list.
    AddCommand("Remark", QStringLiteral("编辑备注"), &TMainForm::tlistTableDblClick);
    AddCommand("btnSuggestRemarks", QStringLiteral("补全备注…"), &TMainForm::btnSuggestRemarksClick);
    AddCommand("btnExportRemarks", QStringLiteral("导出备注表格"), &TMainForm::btnExportRemarksClick);
    AddCommand("btnImportRemarks", QStringLiteral("导入备注表格"), &TMainForm::btnImportRemarksClick);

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
    // Each listed command gets its key and a tip made of its text and the key in the platform's
    // own notation; 查找表, for example, becomes "查找表 (Ctrl+F)" off macOS. The tip is built before
    // the menus replace the texts, so it keeps the text the command had at this point.
    for (const auto& [name, key] : keys) {
        QAction* action = Command(QLatin1String(name));
        action->setShortcut(key);
        action->setToolTip(QStringLiteral("%1 (%2)").arg(action->iconText(), key.toString(QKeySequence::NativeText)));
    }
    // B4 gets a tip naming Ctrl+S but no shortcut.
    Command(QStringLiteral("B4"))->setToolTip(QStringLiteral("保存 (Ctrl+S)"));

    // The recent entry takes the place of an action and is handled apart in addMenu.
    const TMenuEntry fileMenu[] = {
        {"btnNew", "新建(&N)..."}, {"btnOpen", "打开(&O)..."}, {"recent", "最近打开的文件(&R)"},
        {"btnSaveAs", "另存为(&A)..."}, {"-", ""}, {"Exit", "退出(&X)"}};
    // Ctrl+S is the grid's own key (see B4); the entry names it without taking it.
    const TMenuEntry editMenu[] = {
        {"B2", "新增字段(&A)"}, {"B3", "删除字段(&D)"}, {"B4", "保存(&S)\tCtrl+S"}, {"-", ""},
        {"Find", "查找表(&F)"}, {"Remark", "编辑备注(&M)...\tF2"}};
    // All-tables exports come first and current-table exports after the separator, with mnemonics
    // unique within the menu.
    const TMenuEntry exportMenu[] = {
        {"btnPrint", "打印全部表(&P)..."}, {"btnSaveHtmlAll", "全部表导出为 HTML(&H)..."},
        {"btnSaveRtfAll", "全部表导出为 RTF(&R)..."}, {"btnSavePdfAll", "全部表导出为 PDF(&D)..."},
        {"btnSaveMdAll", "全部表导出为 Markdown(&M)..."}, {"-", ""},
        {"ToolButton6", "打印当前表(&T)..."}, {"btnSaveHtml", "当前表导出为 HTML(&L)..."},
        {"btnSaveRtf", "当前表导出为 RTF(&F)..."}, {"btnSavePdf", "当前表导出为 PDF(&E)..."},
        {"btnSaveMd", "当前表导出为 Markdown(&K)..."}};
    const TMenuEntry toolsMenu[] = {
        {"btnSynDBStruct", "同步(&S)..."}, {"btnChanges", "变更记录(&C)..."},
        {"btnWriteBack", "回写备注到数据库(&W)..."}, {"-", ""},
        {"btnDiagram", "关系图(&G)..."}, {"btnSqlMake", "代码(&O)..."}, {"-", ""},
        {"btnSuggestRemarks", "补全备注(&U)..."}, {"btnExportRemarks", "导出备注表格(&E)..."},
        {"btnImportRemarks", "导入备注表格(&I)..."}};
    // The help menu holds only the about box.
    const TMenuEntry helpMenu[] = {{"ToolButton2", "关于(&A)..."}};

    // The arrays are taken by reference through auto, so each keeps its own length for the loop.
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
                // The same menu object serves both the Open button and the File menu, so one list
                // of recent files fills both.
                menu->addMenu(recent);
            } else {
                QAction* action = Command(name);
                // The menu uses the tool bar's own action, so its state and its handler are
                // shared, and setText replaces that action's text; the part after a tab shows in
                // the menu's key column.
                action->setText(QString::fromUtf8(entry.text));
                menu->addAction(action);
            }
        }
    };
    // The menus appear on the bar in the order they are added here.
    addMenu("mnuFile", QStringLiteral("文件(&F)"), fileMenu);
    addMenu("mnuEdit", QStringLiteral("编辑(&E)"), editMenu);
    addMenu("mnuExport", QStringLiteral("导出(&X)"), exportMenu);
    addMenu("mnuTools", QStringLiteral("工具(&T)"), toolsMenu);
    addMenu("mnuHelp", QStringLiteral("帮助(&H)"), helpMenu);
}
