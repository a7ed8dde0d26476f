// The main window's file commands: New through the new-file dialog, Open through the open
// dialog and the command line, their guards, captions and failures, and the table list's layout
// kept across a restart.
#include "support/GuiTestKit.h"

#include "shell/AppInfo.h"
#include "store/DM.h"
#include "support/TestSupport.h"
#include "mainwindow/MainForm.h"
#include "shell/MRUFiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QSettings>
#include <QSplitter>
#include <QtTest>

namespace {
// The message a command gives when no comment file is open; btnFindClick after the declined
// database name and F5 with nothing open both end in this text.
const QString kNoFile = QStringLiteral("请先新建或打开一个注释文件.");
// The message the grid's commands B2 and B3 give when no table is selected, as right after an
// Open.
const QString kNoTable = QStringLiteral("请选择一个表!");
} // namespace

// All tests share one temporary folder that lives as long as the object, so each data-driven test
// puts its row's value into its file names to keep the rows' files apart.
class TestMainFiles : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Only builds the path inside the shared folder; no file is created.
    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    // Reads the whole file, or gives an empty array when it cannot be opened, so the
    // before-and-after comparisons rely on the file staying readable.
    static QByteArray fileBytes(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Clicks "确定" of the new-file dialog after choosing `chosen` in its picker.
    static void pickAndConfirm(QDialog* dlg, FileDlgRecorder& files, const QString& chosen, const QString& remark = {})
    {
        // The answer is queued before the trigger, because the recorder hands out queued answers
        // to the pickers in the order they are asked.
        files.answers << chosen;
        // The file box is read-only, so the ellipsis action is the way to put a path into it.
        dlg->findChild<QAction*>(QStringLiteral("edtFileNameEllipsis"))->trigger();
        dlg->findChild<QPlainTextEdit*>(QStringLiteral("memMark"))->setPlainText(remark);
        // cxButton1 confirms the dialog; cxButton2 cancels it, as newFileCancelled uses.
        dlg->findChild<QPushButton*>(QStringLiteral("cxButton1"))->click();
    }

    // Clicks the listed table at `position` and checks that its columns were read.
    static void loadsTable(TMainForm& form, int position, const QString& name, int columns)
    {
        // Top-level item 0 is the database node and the tables are its children in list order:
        // Records, customers, items, orders, so position 1 is customers with 3 columns and 3 is
        // orders with 2.
        auto* list = form.findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
        list->setCurrentItem(list->topLevelItem(0)->child(position));
        // setCurrentItem only chooses the node; the click handler then loads the current node's
        // columns into cxGrid1, whose row count is the column count.
        form.tlistTableClick();
        QCOMPARE(form.SelectedTable(), name);
        QCOMPARE(form.findChild<QTableView*>(QStringLiteral("cxGrid1"))->model()->rowCount(), columns);
    }

private slots:
    // With no file open the caption is the bare program title, and every listed tool button is
    // found by its object name.
    void captionAtStart()
    {
        TDM dm;
        auto form = ShowMainForm(dm);
        QCOMPARE(form->windowTitle(), kAppTitle);
        QVERIFY(!form->IsFileOpen());
        for (const char* name : {"btnNew", "btnOpen", "btnSynDBStruct", "btnPrint", "btnSaveHtmlAll", "btnSaveRtfAll",
                                 "ToolButton2", "B2", "B3", "B4", "btnSaveHtml", "btnSaveRtf", "ToolButton6", "btnSqlMake"})
            QVERIFY2(form->findChild<QToolButton*>(QLatin1String(name)), name);
        QVERIFY(form->findChild<QTreeWidget*>(QStringLiteral("tlistTable")));
        QVERIFY(form->findChild<QTableView*>(QStringLiteral("cxGrid1")));
    }

    void newFileThroughTheDialog()
    {
        TDM dm;
        auto form = ShowMainForm(dm);
        MsgBoxRecorder boxes;
        FileDlgRecorder files;
        const QString expected = path(QStringLiteral("newshop.zlnx"));
        bool stayedOnEmptyPath = false;
        QString shownPath;
        // The driver must exist before the click that opens the modal dialog; its lambda runs
        // while the dialog is shown, and Ran() tells whether it ran at all.
        const TModalDriver driver([&](QDialog* dlg) {
            QCOMPARE(dlg->windowTitle(), QStringLiteral("新建备注文件"));
            auto* box = dlg->findChild<QLineEdit*>(QStringLiteral("edtFileName"));
            QVERIFY(box->isReadOnly());
            dlg->findChild<QPushButton*>(QStringLiteral("cxButton1"))->click();
            // Read right after the click: a dialog still visible means the empty path was refused
            // and the dialog stayed open.
            stayedOnEmptyPath = dlg->isVisible();
            // The name typed without an extension gets one.
            files.answers << path(QStringLiteral("newshop"));
            dlg->findChild<QAction*>(QStringLiteral("edtFileNameEllipsis"))->trigger();
            shownPath = box->text();
            dlg->findChild<QPlainTextEdit*>(QStringLiteral("memMark"))->setPlainText(QStringLiteral("订单库"));
            dlg->findChild<QPushButton*>(QStringLiteral("cxButton1"))->click();
        });
        form->findChild<QToolButton*>(QStringLiteral("btnNew"))->click();
        QVERIFY(driver.Ran());

        // Only the empty-path warning is shown; the second confirm, with a path and a remark,
        // raises no box.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("请填写文件保存路径及文件名.")});
        QVERIFY(stayedOnEmptyPath);
        // The picker answered "newshop" without an extension and the box shows "newshop.zlnx",
        // matching the picker's default suffix zlnx.
        QCOMPARE(shownPath, expected);
        QCOMPARE(files.seen.size(), 1);
        QCOMPARE(files.seen.at(0).title, QStringLiteral("请输入数据库备注文件的名称"));
        QCOMPARE(files.seen.at(0).acceptLabel, QStringLiteral("新建"));
        QCOMPARE(files.seen.at(0).defaultSuffix, QStringLiteral("zlnx"));
        QCOMPARE(files.seen.at(0).filters, QStringList{QStringLiteral("数据库注释文件(*.zlnx)")});

        // After New the caption joins title and path with a bare hyphen, while after Open the
        // tests expect " - ".
        QCOMPARE(form->windowTitle(), kAppTitle + u'-' + expected);
        auto* list = form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
        // A new file lists one root node named after the file's base name, with the remark in its
        // second column and no tables under it.
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("newshop"));
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("订单库"));
        QCOMPARE(list->topLevelItem(0)->childCount(), 0);
        QCOMPARE(form->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("表数量: 0"));
        // DbInfo holds one row: the base name as FormDB and the typed remark as DBComment;
        // TableInfo starts empty.
        QCOMPARE(QuerySql(expected, QStringLiteral("select FormDB, DBComment from DbInfo")), QStringList{QStringLiteral("newshop|订单库")});
        QCOMPARE(QuerySql(expected, QStringLiteral("select count(*) from TableInfo")), QStringList{QStringLiteral("0")});
        QCOMPARE(form->CurrentFile().FilePath, expected);
        QVERIFY(form->IsFileOpen());
    }

    void newFileOverExistingFile_data()
    {
        QTest::addColumn<int>("answer");
        // The answer is carried as an int so it can be queued straight into the message box
        // recorder.
        QTest::addRow("No keeps the file and the dialog") << int(mrNo);
        QTest::addRow("Yes replaces the file") << int(mrYes);
    }

    void newFileOverExistingFile()
    {
        QFETCH(int, answer);
        // The answer's value goes into the file name, so the two rows work on different files in
        // the shared folder.
        const QString existing = MakeShopFile(m_dir.path(), QStringLiteral("existing%1.zlnx").arg(answer));
        TDM dm;
        auto form = ShowMainForm(dm);
        MsgBoxRecorder boxes;
        // This queued answer goes to the overwrite question, the only box either row expects.
        boxes.answers << answer;
        FileDlgRecorder files;
        bool stayed = false;
        const TModalDriver driver([&](QDialog* dlg) {
            pickAndConfirm(dlg, files, existing, QStringLiteral("新的"));
            stayed = dlg->isVisible();
        });
        form->findChild<QToolButton*>(QStringLiteral("btnNew"))->click();
        QVERIFY(driver.Ran());

        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.at(0).text, QStringLiteral("文件已存在,是否覆盖(Y/N)"));
        QVERIFY(boxes.boxes.at(0).defaultButton != 1);  // No is the default
        // No leaves the dialog open and the shop file whole with its 4 tables; Yes replaces it
        // with a fresh file whose FormDB is the file name without its suffix.
        if (answer == mrNo) {
            QVERIFY(stayed);
            QCOMPARE(form->windowTitle(), kAppTitle);
            QCOMPARE(QuerySql(existing, QStringLiteral("select count(*) from TableInfo")), QStringList{QStringLiteral("4")});
        } else {
            QVERIFY(!stayed);
            QCOMPARE(form->windowTitle(), kAppTitle + u'-' + existing);
            QCOMPARE(QuerySql(existing, QStringLiteral("select count(*) from TableInfo")), QStringList{QStringLiteral("0")});
            // completeBaseName drops only the last suffix: "existing<answer>.zlnx" gives
            // "existing<answer>".
            const QString name = QFileInfo(existing).completeBaseName();
            QCOMPARE(QuerySql(existing, QStringLiteral("select FormDB, DBComment from DbInfo")), QStringList{name + QStringLiteral("|新的")});
        }
    }

    void newFileOverSomethingThatCannotBeDeleted()
    {
        // A folder of that name cannot be removed: the dialog says so and stays, instead of
        // taking an old file over as if it were new.
        const QString folder = path(QStringLiteral("folder.zlnx"));
        // A folder carrying the comment file's extension is what the picker returns, so the
        // overwrite path meets something that is not a plain file.
        QVERIFY(QDir().mkpath(folder));
        TDM dm;
        auto form = ShowMainForm(dm);
        MsgBoxRecorder boxes;
        // Yes to the overwrite question, so the removal of the folder is attempted and fails.
        boxes.answers << mrYes;
        FileDlgRecorder files;
        bool stayed = false;
        const TModalDriver driver([&](QDialog* dlg) {
            pickAndConfirm(dlg, files, folder);
            stayed = dlg->isVisible();
        });
        form->findChild<QToolButton*>(QStringLiteral("btnNew"))->click();
        QVERIFY(driver.Ran());
        QVERIFY(stayed);
        // Two boxes in order: the overwrite question, then the failure to remove; the caption
        // stays the bare title.
        QCOMPARE(boxes.boxes.size(), 2);
        QVERIFY(boxes.boxes.at(1).text.startsWith(QStringLiteral("无法删除已存在的文件")));
        QCOMPARE(form->windowTitle(), kAppTitle);
    }

    void newFileCancelled()
    {
        TDM dm;
        auto form = ShowMainForm(dm);
        MsgBoxRecorder boxes;
        FileDlgRecorder files;
        const QString target = path(QStringLiteral("cancelled.zlnx"));
        const TModalDriver driver([&](QDialog* dlg) {
            files.answers << target;
            dlg->findChild<QAction*>(QStringLiteral("edtFileNameEllipsis"))->trigger();
            // cxButton2 after a path was chosen: no box and no file at that path, so nothing is
            // created before confirming.
            dlg->findChild<QPushButton*>(QStringLiteral("cxButton2"))->click();
        });
        // The slot is called directly instead of through the tool button; both reach the same
        // dialog.
        form->btnNewClick();
        QVERIFY(driver.Ran());
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(form->windowTitle(), kAppTitle);
    }

    void newFileFailureKeepsTheShownFileUsable()
    {
        const QString shop = MakeShopFile(m_dir.path(), QStringLiteral("keep.zlnx"));
        TDM dm;
        auto form = ShowMainForm(dm);
        form->OpenCommentFile(shop);
        MsgBoxRecorder boxes;
        FileDlgRecorder files;
        // The folders on this path do not exist in the temporary folder, so creating the database
        // there fails.
        const TModalDriver driver([&](QDialog* dlg) { pickAndConfirm(dlg, files, path(QStringLiteral("no/such/folder/x.zlnx"))); });
        form->btnNewClick();
        QVERIFY(driver.Ran());
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("无法建立数据库!请确认程序目录是否有读写权限.")});
        // The caption still names the shop file that was open before the failed New.
        QCOMPARE(form->windowTitle(), kAppTitle + QStringLiteral(" - ") + shop);
        // The store is attached to the shown file again: a table loads from it.
        loadsTable(*form, 1, QStringLiteral("customers"), 3);
        // Loading the table raised no further box beyond the one failure message.
        QCOMPARE(boxes.boxes.size(), 1);
    }

    void openThroughTheDialog()
    {
        const QString shop = MakeShopFile(m_dir.path(), QStringLiteral("dialog.zlnx"));
        TDM dm;
        auto form = ShowMainForm(dm);
        MsgBoxRecorder boxes;
        FileDlgRecorder files;
        // Queued before the click, so the one picker that opens returns the shop file.
        files.answers << shop;
        form->findChild<QToolButton*>(QStringLiteral("btnOpen"))->click();
        QCOMPARE(files.seen.size(), 1);
        QCOMPARE(files.seen.at(0).title, QStringLiteral("请输入数据库备注文件的名称"));
        QCOMPARE(files.seen.at(0).filters, QStringList{QStringLiteral("数据库注释文件(*.zlnx)")});
        QCOMPARE(form->windowTitle(), kAppTitle + QStringLiteral(" - ") + shop);
        QCOMPARE(form->CurrentFile().FormDB, QStringLiteral("shop"));
        QCOMPARE(form->CurrentFile().DBComment, QStringLiteral("商店"));
        QCOMPARE(form->CurrentFile().FilePath, shop);
        auto* list = form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("shop"));
        // After an Open the root node is the current item, not a table, which is why B2 and B3
        // below ask for a table.
        QCOMPARE(list->currentItem(), list->topLevelItem(0));
        QCOMPARE(TableRows(list), (QStringList{QStringLiteral("Records\t记录 ord"), QStringLiteral("customers\t客户资料"),
                                               QStringLiteral("items\to'brien 的商品"), QStringLiteral("orders\t订单")}));
        QCOMPARE(form->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("表数量: 4"));
        QVERIFY(boxes.boxes.isEmpty());

        // Nothing is selected after an Open: the grid's commands ask for a table.
        QVERIFY(form->findChild<QLineEdit*>(QStringLiteral("edtSelectedTabName"))->text().isEmpty());
        // Each of the two buttons gives its own kNoTable message, checked together below.
        for (const char* b : {"B2", "B3"})
            form->findChild<QToolButton*>(QLatin1String(b))->click();
        QCOMPARE(boxes.texts(), (QStringList{kNoTable, kNoTable}));
        // With nothing to save, 保存 is not offered at all.
        QVERIFY(!form->findChild<QToolButton*>(QStringLiteral("B4"))->isEnabled());

        // Cancelling the picker changes nothing.
        form->findChild<QToolButton*>(QStringLiteral("btnOpen"))->click();
        // The picker had no queued answer left, so it returned nothing and the open file stays as
        // it was.
        QCOMPARE(form->windowTitle(), kAppTitle + QStringLiteral(" - ") + shop);
    }

    void openMissingFile()
    {
        TDM dm;
        auto form = ShowMainForm(dm);
        MsgBoxRecorder boxes;
        const QString missing = path(QStringLiteral("missing.zlnx"));
        form->OpenCommentFile(missing);
        // Both the text and the details carry the path in native separators, so on Windows the
        // expected path uses backslashes.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("文件不存在!\n文件: ") + QDir::toNativeSeparators(missing)});
        QVERIFY2(boxes.boxes.at(0).details.contains(QDir::toNativeSeparators(missing)), qPrintable(boxes.boxes.at(0).details));
        QCOMPARE(form->windowTitle(), kAppTitle);
        QVERIFY(!form->IsFileOpen());
    }

    void openForeignSqliteFile_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addRow("default: No") << int(mrNo);
        QTest::addRow("Yes adds the tables") << int(mrYes);
    }

    void openForeignSqliteFile()
    {
        QFETCH(int, answer);
        const QString shop = MakeShopFile(m_dir.path(), QStringLiteral("shown-%1.zlnx").arg(answer));
        const QString foreign = path(QStringLiteral("foreign-%1.db").arg(answer));
        // A plain SQLite file with one table and one row; its bytes are kept to prove that No
        // leaves the file untouched.
        ExecSql(foreign, {QStringLiteral("create table foo (a int)"), QStringLiteral("insert into foo values (1)")});
        QFile f(foreign);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        TDM dm;
        auto form = ShowMainForm(dm);
        // The shop file is shown first, so the No row can check that it stays shown and still
        // readable.
        form->OpenCommentFile(shop);
        MsgBoxRecorder boxes;
        boxes.answers << answer;
        form->OpenCommentFile(foreign);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.at(0).kind, TMsgKind::Question);
        // The question's default is No, so accepting it by default changes nothing.
        QCOMPARE(boxes.boxes.at(0).defaultButton, int(TDefaultButton::No));
        QVERIFY2(boxes.boxes.at(0).text.contains(QDir::toNativeSeparators(foreign)), qPrintable(boxes.boxes.at(0).text));
        // Neither answer puts a file that is no comment file into the recent list.
        QVERIFY(!form->RecentFiles().contains(foreign));
        // No: the foreign file's bytes are unchanged, the caption names the shop file, and a table
        // still loads from it.
        if (answer == mrNo) {
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
            QCOMPARE(form->windowTitle(), kAppTitle + QStringLiteral(" - ") + shop);
            loadsTable(*form, 3, QStringLiteral("orders"), 2);
            return;
        }
        // Yes: the three comment tables are added beside foo, yet the list shows no table, since
        // TableInfo starts empty.
        QCOMPARE(form->windowTitle(), kAppTitle + QStringLiteral(" - ") + foreign);
        auto* list = form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->childCount(), 0);
        QCOMPARE(QuerySql(foreign, QStringLiteral("select name from sqlite_master where type='table' order by name")),
                 (QStringList{QStringLiteral("DbInfo"), QStringLiteral("FieldInfo"), QStringLiteral("TableInfo"), QStringLiteral("foo")}));
        // No database name: the file counts as not open.
        QVERIFY(!form->IsFileOpen());
        // The find command refuses with kNoFile, which is the last box after the question.
        form->btnFindClick();
        QCOMPARE(boxes.texts().constLast(), kNoFile);
    }

    void declinedForeignFileKeepsOneIdentity_data()
    {
        QTest::addColumn<bool>("fileShown");
        QTest::addRow("a file shown") << true;
        QTest::addRow("no file shown") << false;
    }

    // The window and the store name the same file after a declined open: the one shown before,
    // or none, never the refused file.
    void declinedForeignFileKeepsOneIdentity()
    {
        // The row value goes into the file names so both rows have their own files.
        QFETCH(bool, fileShown);
        const QString shop = MakeShopFile(m_dir.path(), QStringLiteral("identity-%1.zlnx").arg(fileShown));
        const QString foreign = path(QStringLiteral("identity-%1.db").arg(fileShown));
        ExecSql(foreign, {QStringLiteral("create table foo (a int)")});
        TDM dm;
        auto form = ShowMainForm(dm);
        if (fileShown)
            form->OpenCommentFile(shop);
        MsgBoxRecorder boxes;
        boxes.answers << mrNo;
        form->OpenCommentFile(foreign);
        QCOMPARE(boxes.boxes.size(), 1);
        // With no file shown before, both the window and the store must name no file, the empty
        // string.
        const QString expected = fileShown ? shop : QString();
        QCOMPARE(form->CurrentFile().FilePath, expected);
        // The store's path is checked apart from the window's, so the two cannot disagree after
        // the refusal.
        QCOMPARE(dm.FilePath(), expected);
        QCOMPARE(form->IsFileOpen(), fileShown);
    }

    void openFileThatIsNoDatabase()
    {
        const QString shop = MakeShopFile(m_dir.path(), QStringLiteral("before.zlnx"));
        const QString png = path(QStringLiteral("picture.zlnx"));
        // Eight header bytes and 4000 filler bytes under a .zlnx name, so SQLite itself has to
        // reject the file, and its "not a database" text lands in the details.
        const QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(4000, '\x7f');
        {
            QFile f(png);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        TDM dm;
        auto form = ShowMainForm(dm);
        form->OpenCommentFile(shop);
        MsgBoxRecorder boxes;
        form->OpenCommentFile(png);
        // The program's words and the file; SQLite's text under the details.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("无法打开数据库文件!\n文件: ") + QDir::toNativeSeparators(png)});
        QVERIFY2(boxes.boxes.at(0).details.contains(QStringLiteral("not a database")), qPrintable(boxes.boxes.at(0).details));
        QCOMPARE(form->windowTitle(), kAppTitle + QStringLiteral(" - ") + shop);
        // A file that failed to open is not added to the recent list.
        QVERIFY(!form->RecentFiles().contains(png));
        QFile f(png);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Opening wrote nothing into the rejected file: its bytes are exactly those written above.
        QCOMPARE(f.readAll(), bytes);
        // The window still shows the shop file, and it still reads that file.
        loadsTable(*form, 3, QStringLiteral("orders"), 2);
        QCOMPARE(boxes.boxes.size(), 1);
    }

    // A file that cannot be written is shown as such and cannot be edited; 另存为 gives a copy
    // that can.
    void readOnlyFileIsShownAsSuchAndCanBeSavedAs()
    {
        const QString shop = MakeShopFile(m_dir.path(), QStringLiteral("readonly.zlnx"));
        // Read permission only, for owner, user, group and others, so no write is allowed; the
        // bytes are kept to prove the file is never changed.
        QVERIFY(QFile::setPermissions(shop, QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther));
        const QByteArray before = fileBytes(shop);
        TDM dm;
        auto form = ShowMainForm(dm);
        MsgBoxRecorder boxes;
        form->OpenCommentFile(shop);
        QCOMPARE(boxes.texts(), QStringList());
        // The caption ends in " [只读]" and a label in the window shows the same state.
        QCOMPARE(form->windowTitle(), kAppTitle + QStringLiteral(" - ") + shop + QStringLiteral(" [只读]"));
        QVERIFY(Control<QLabel>(form.get(), "lblReadOnly")->isVisible());
        loadsTable(*form, 3, QStringLiteral("orders"), 2);
        auto* grid = Control<QTableView>(form.get(), "cxGrid1");
        // The grid offers no edit trigger at all, so no cell can be typed into.
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        for (const char* name : {"B2", "B3", "B4", "btnSynDBStruct"})
            QVERIFY2(!Control<QToolButton>(form.get(), name)->isEnabled(), name);
        // The remark dialog shows the remark and offers no 保存.
        bool saveOffered = true;
        {
            // saveOffered starts true, so only a driver that ran and saw BitBtn1 disabled makes
            // the check below pass.
            const TModalDriver driver([&](QDialog* dlg) { saveOffered = Control<QPushButton>(dlg, "BitBtn1")->isEnabled(); });
            form->tlistTableDblClick();
            QVERIFY(driver.Ran());
        }
        QVERIFY(!saveOffered);

        const QString copy = path(QStringLiteral("readonly-copy.zlnx"));
        FileDlgRecorder files;
        files.answers << copy;
        // Save As on a read-only file writes the copy and switches the window to it, dropping the
        // read-only state and enabling the grid's commands.
        form->btnSaveAsClick();
        QCOMPARE(files.seen.size(), 1);
        QCOMPARE(files.seen.at(0).title, QStringLiteral("另存为"));
        QCOMPARE(form->windowTitle(), kAppTitle + QStringLiteral(" - ") + copy);
        QVERIFY(!Control<QLabel>(form.get(), "lblReadOnly")->isVisible());
        QVERIFY(Control<QToolButton>(form.get(), "B2")->isEnabled());
        // Column 8 of row 0 is the cell these tests write a remark into; setData returning true
        // shows the copy can be edited.
        QVERIFY(grid->model()->setData(grid->model()->index(0, 8), QStringLiteral("在副本中")));
        form->B4Click();
        // Saving into the copy raises no box, the edit lands in its FieldInfo, and the read-only
        // original keeps every byte.
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(QuerySql(copy, QStringLiteral("select count(*) from FieldInfo where FieldComment='在副本中'")), QStringList(QStringLiteral("1")));
        QCOMPARE(fileBytes(shop), before);
        // The copy comes first in the recent list after Save As.
        QCOMPARE(form->RecentFiles().value(0), copy);
    }

    // The file goes away while edits are typed: the save says so in Chinese with the file's
    // name, SQLite's text under the details, and 另存为 keeps the edits in a new file.
    void saveIntoADeletedFileOffersSaveAs()
    {
        const QString shop = MakeShopFile(m_dir.path(), QStringLiteral("deleted.zlnx"));
        TDM dm;
        auto form = ShowMainForm(dm);
        form->OpenCommentFile(shop);
        loadsTable(*form, 3, QStringLiteral("orders"), 2);
        auto* grid = Control<QTableView>(form.get(), "cxGrid1");
        QVERIFY(grid->model()->setData(grid->model()->index(0, 8), QStringLiteral("留住我")));
        // The file is removed after the edit and before the save, so B4 meets a missing file.
        QVERIFY(QFile::remove(shop));
        MsgBoxRecorder boxes;
        // Yes accepts the offer of Save As, and the queued path is what its picker returns.
        boxes.answers << mrYes;
        FileDlgRecorder files;
        const QString copy = path(QStringLiteral("rescued.zlnx"));
        files.answers << copy;
        form->B4Click();
        QCOMPARE(boxes.boxes.size(), 1);
        const QString text = boxes.boxes.at(0).text;
        QVERIFY2(text.startsWith(QStringLiteral("无法保存到文件 [%1]: 文件已被删除或移走.").arg(QDir::toNativeSeparators(shop))), qPrintable(text));
        QVERIFY2(!boxes.boxes.at(0).details.isEmpty(), "SQLite's text under the details");
        QCOMPARE(form->windowTitle(), kAppTitle + QStringLiteral(" - ") + copy);
        // After the rescue nothing is left unsaved, and the copy holds the edit and all 4 tables
        // of the removed file.
        QVERIFY(!form->HasUnsavedEdits());
        QCOMPARE(QuerySql(copy, QStringLiteral("select count(*) from FieldInfo where FieldComment='留住我'")), QStringList(QStringLiteral("1")));
        QCOMPARE(QuerySql(copy, QStringLiteral("select count(*) from TableInfo")), QStringList(QStringLiteral("4")));
    }

    // A comment file dropped onto the window opens, after the question about unsaved edits.
    void droppedFileOpens()
    {
        const QString first = MakeShopFile(m_dir.path(), QStringLiteral("drop-first.zlnx"));
        const QString second = MakeShopFile(m_dir.path(), QStringLiteral("drop-second.zlnx"));
        TDM dm;
        auto form = ShowMainForm(dm);
        form->OpenCommentFile(first);
        loadsTable(*form, 3, QStringLiteral("orders"), 2);
        auto* grid = Control<QTableView>(form.get(), "cxGrid1");
        QVERIFY(grid->model()->setData(grid->model()->index(0, 8), QStringLiteral("未保存")));
        MsgBoxRecorder boxes;
        // Both events go to the list's viewport, and the test requires each one to be accepted.
        QWidget* target = Control<QTreeWidget>(form.get(), "tlistTable")->viewport();
        const auto drop = [&] {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(second)});
            QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(target, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(target, &dropped);
            QVERIFY(dropped.isAccepted());
        };
        // Cancel to the question about the unsaved edit keeps the first file and its edit.
        boxes.answers << int(mrCancel);
        drop();
        // Polled, because the question may be asked after sendEvent has returned.
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.at(0).text, QStringLiteral("是否保存对表 [orders] 的修改?"));
        // Still the first file, its unsaved change marked in the caption.
        QCOMPARE(form->windowTitle(), u'*' + kAppTitle + QStringLiteral(" - ") + first);
        // No discards the edit and opens the dropped file; two questions in all, one per drop.
        boxes.answers << int(mrNo);
        drop();
        QTRY_COMPARE(form->windowTitle(), kAppTitle + QStringLiteral(" - ") + second);
        QCOMPARE(boxes.boxes.size(), 2);
    }

    void recentEntryOfAGoneFile_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addRow("default: keep it") << int(mrNo);
        QTest::addRow("remove it") << int(mrYes);
    }

    void recentEntryOfAGoneFile()
    {
        QFETCH(int, answer);
        const QString gone = path(QStringLiteral("gone-%1.zlnx").arg(answer));
        TDM dm;
        auto form = ShowMainForm(dm);
        // The entry is added for a path that never existed, so opening it from the recent list
        // meets a missing file.
        form->AddRecentFile(gone);
        MsgBoxRecorder boxes;
        boxes.answers << answer;
        form->OpenRecentFile(gone);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.at(0).kind, TMsgKind::Question);
        QCOMPARE(boxes.boxes.at(0).defaultButton, int(TDefaultButton::No));
        QVERIFY(boxes.boxes.at(0).text.startsWith(QStringLiteral("文件不存在!\n文件: ") + QDir::toNativeSeparators(gone)));
        // Yes removes the entry; No, the default, keeps it, both in the window's list and in the
        // stored list.
        QCOMPARE(form->RecentFiles().contains(gone), answer == mrNo);
        // history/File1 is the first stored entry, so the gone file sits there only when it was
        // kept.
        QSettings ini(AppInfo().FileListFile(), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("history/File1")).toString() == gone, answer == mrNo);
    }

    void commandLine_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("exists");
        // The path is wrapped in blanks and a tab; the window must still open it, so the argument
        // is trimmed.
        QTest::addRow("surrounding blanks") << QStringLiteral("  %1 \t") << true;
        QTest::addRow("missing file") << QStringLiteral("%1.gone") << false;
    }

    void commandLine()
    {
        QFETCH(QString, argument);
        QFETCH(bool, exists);
        const QString shop = MakeShopFile(m_dir.path(), QStringLiteral("cmdline%1.zlnx").arg(exists));
        TDM dm;
        MsgBoxRecorder boxes;
        // Only the first argument is taken as the file; the second changes neither the caption nor
        // the boxes.
        auto form = ShowMainForm(dm, {argument.arg(shop), QStringLiteral("ignored")});
        if (exists) {
            // Polled, because the file from the command line is opened after the window is shown.
            QTRY_COMPARE(form->windowTitle(), kAppTitle + QStringLiteral(" - ") + shop);
            QCOMPARE(TableRows(form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"))).size(), 4);
            QVERIFY(boxes.boxes.isEmpty());
        } else {
            // The missing file's message names the argument's path as given, with ".gone" at its
            // end.
            QTRY_COMPARE(boxes.texts(), QStringList{QStringLiteral("文件不存在!\n文件: ") + QDir::toNativeSeparators(argument.arg(shop))});
            QCOMPARE(form->windowTitle(), kAppTitle);
        }
    }

    void tableListWidthsSurviveARestart()
    {
        // No stored layout at the start, so the first window uses its defaults and closing writes
        // a new layout file.
        QFile::remove(AppInfo().DbTreeFile());
        TDM dm;
        QList<int> outer, inner;
        {
            auto form = ShowMainForm(dm);
            auto* list = form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
            // The width must not already be 171, or restoring it would prove nothing.
            QVERIFY(list->header()->sectionSize(0) != 171);
            list->header()->resizeSection(0, 171);
            auto* panes = form->findChild<QSplitter*>(QStringLiteral("Splitter1"));
            auto* left = form->findChild<QSplitter*>(QStringLiteral("Splitter2"));
            // Each pair of sizes moves the same amount from one pane to the other, so the total
            // stays as it was.
            panes->setSizes({panes->sizes().at(0) + 57, panes->sizes().at(1) - 57});
            left->setSizes({left->sizes().at(0) - 33, left->sizes().at(1) + 33});
            outer = panes->sizes();
            inner = left->sizes();
            // Closing is what stores the layout, and the file's existence is checked before the
            // second window reads it.
            QVERIFY(form->close());
        }
        QVERIFY(QFileInfo::exists(AppInfo().DbTreeFile()));
        auto form = ShowMainForm(dm);
        QCOMPARE(form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"))->header()->sectionSize(0), 171);
        QCOMPARE(form->findChild<QSplitter*>(QStringLiteral("Splitter1"))->sizes(), outer);
        QCOMPARE(form->findChild<QSplitter*>(QStringLiteral("Splitter2"))->sizes(), inner);
    }

    void openDialogStartsInTheLastFolderAndTheSearchStartsAnew()
    {
        {
            QSettings ini(AppInfo().DbTreeFile(), QSettings::IniFormat);
            // Without a stored folder the first picker starts in the home folder.
            ini.remove(QStringLiteral("Folders"));
        }
        TDM dm;
        auto form = ShowMainForm(dm);
        MsgBoxRecorder boxes;
        FileDlgRecorder files;
        auto* open = form->findChild<QToolButton*>(QStringLiteral("btnOpen"));
        // The first click's picker has no answer and is cancelled, but it is still recorded as
        // seen.
        open->click();  // cancelled: the queue is empty
        const QString first = MakeShopFile(m_dir.path(), QStringLiteral("folder1.zlnx"));
        files.answers << first;
        open->click();
        QCOMPARE(form->CurrentFile().FilePath, first);
        auto* search = form->findChild<QLineEdit*>(QStringLiteral("edtTableName"));
        search->setText(QStringLiteral("ord"));
        form->findChild<QToolButton*>(QStringLiteral("btnFind"))->click();
        // Opening another file clears the search typed for the first, so the new file's list is
        // not filtered.
        form->OpenCommentFile(MakeShopFile(m_dir.path(), QStringLiteral("folder2.zlnx")));
        // The new file's list is whole, and the box says so.
        QCOMPARE(search->text(), QString());
        open->click();
        QCOMPARE(files.seen.size(), 3);
        QCOMPARE(files.seen.at(0).directory, QDir::homePath());
        // The third picker starts in the folder of the files opened before, as an absolute path.
        QCOMPARE(files.seen.at(2).directory, QDir(m_dir.path()).absolutePath());
        QVERIFY(boxes.boxes.isEmpty());
    }

    void newFileWithTheKeyboardOnly()
    {
        TDM dm;
        auto form = ShowMainForm(dm);
        form->activateWindow();
        // The window must be active, or the key clicks would not reach it.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        MsgBoxRecorder boxes;
        FileDlgRecorder files;
        // Queued before Ctrl+N; the Space press opens the picker, which returns this path without
        // an extension, later shown with ".zlnx".
        files.answers << path(QStringLiteral("keys"));
        QStringList focused;
        const TModalDriver driver([&](QDialog* dlg) {
            const auto focus = [dlg] { return dlg->focusWidget(); };
            // The file box has the focus first; Space opens the picker it cannot be typed into.
            focused << focus()->objectName();
            QTest::keyClick(focus(), Qt::Key_Space);
            QTest::keyClick(focus(), Qt::Key_Tab);
            focused << focus()->objectName();
            QTest::keyClicks(focus(), QStringLiteral("by keys"));
            QTest::keyClick(focus(), Qt::Key_Tab);
            focused << focus()->objectName();
            // Return on the focused cxButton1 confirms the dialog: one picker, no box, and the
            // typed remark stored.
            QTest::keyClick(focus(), Qt::Key_Return);
        });
        QTest::keyClick(form.get(), Qt::Key_N, Qt::ControlModifier);
        QVERIFY(driver.Ran());
        QCOMPARE(focused, (QStringList{QStringLiteral("edtFileName"), QStringLiteral("memMark"), QStringLiteral("cxButton1")}));
        QCOMPARE(files.seen.size(), 1);
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(form->CurrentFile().FilePath, path(QStringLiteral("keys.zlnx")));
        QCOMPARE(form->CurrentFile().DBComment, QStringLiteral("by keys"));
    }

    void windowPlaceSurvivesARestart()
    {
        QFile::remove(AppInfo().DbTreeFile());
        TDM dm;
        QRect shown;
        {
            // The form is built directly, not through ShowMainForm, because ShowAtStoredPlace is
            // the step under test; the empty arguments open no file.
            TMainForm form(dm);
            form.SetCommandLineArgs({});
            // The first start has nothing to restore: the window is maximised.
            form.ShowAtStoredPlace();
            QVERIFY(form.isMaximized());
            form.showNormal();
            // showNormal comes first, since a maximised window would not take this geometry.
            form.setGeometry(130, 90, 1000, 640);
            QTRY_COMPARE(form.geometry(), QRect(130, 90, 1000, 640));
            shown = form.geometry();
            // Closing stores the place; the second window starts from it, not maximised and at the
            // same rectangle.
            QVERIFY(form.close());
        }
        TMainForm form(dm);
        form.SetCommandLineArgs({});
        form.ShowAtStoredPlace();
        QVERIFY(!form.isMaximized());
        QTRY_COMPARE(form.geometry(), shown);
        // Kept beside the rest of the layout.
        QVERIFY(QSettings(AppInfo().DbTreeFile(), QSettings::IniFormat).contains(QStringLiteral("Window/Geometry")));
    }

    void menuBarOffersEveryToolButtonsCommand()
    {
        TDM dm;
        auto form = ShowMainForm(dm);
        QStringList titles;
        QList<QAction*> entries;
        for (QAction* top : form->menuBar()->actions()) {
            titles << top->text();
            QStringList mnemonics;
            // The lambda visits one level only: an entry that opens a submenu has its letter
            // checked but is not collected, and the submenu's own entries are not visited.
            const std::function<void(QMenu*)> collect = [&](QMenu* menu) {
                for (QAction* a : menu->actions()) {
                    if (a->isSeparator())
                        continue;
                    // Every entry can be chosen by its letter, unique within its menu.
                    const qsizetype at = a->text().indexOf(QStringLiteral("(&"));
                    // Every entry's text must hold "(&"; the letter after it is the mnemonic.
                    QVERIFY2(at >= 0, qPrintable(a->text()));
                    const QString letter = a->text().mid(at + 2, 1);
                    // The letters are collected afresh for each top-level menu, so the same letter
                    // may recur across menus but not within one.
                    QVERIFY2(!mnemonics.contains(letter), qPrintable(a->text()));
                    mnemonics << letter;
                    if (a->menu())
                        continue;
                    entries << a;
                }
            };
            collect(top->menu());
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("文件(&F)"), QStringLiteral("编辑(&E)"), QStringLiteral("导出(&X)"),
                                      QStringLiteral("工具(&T)"), QStringLiteral("帮助(&H)")}));
        // The tool buttons and the menu run one and the same action.
        int buttons = 0;
        for (const char* bar : {"StandardToolBar", "ToolBar1"}) {
            for (const auto* button : form->findChild<QToolBar*>(QLatin1String(bar))->findChildren<QToolButton*>()) {
                // Buttons whose names start with "qt_" belong to the bar itself.
                if (button->objectName().startsWith(QLatin1String("qt_")))
                    continue;  // the bar's own extension button
                ++buttons;
                // A button passes only when its default action is the very action the menu holds,
                // not a copy with the same text.
                QVERIFY2(button->defaultAction() && entries.contains(button->defaultAction()), qPrintable(button->objectName()));
            }
        }
        // At least 18 buttons, so losing a toolbar or most of its buttons fails here.
        QVERIFY(buttons >= 18);
        // PDF export of all tables and of the selected table, from the main window.
        for (const char* name : {"btnSavePdfAll", "btnSavePdf", "btnSaveMdAll", "btnSaveMd"})
            QVERIFY2(entries.contains(form->Command(QLatin1String(name))), name);
        // Each key shown in the menu is the action's own, and named in the button's tip.
        QCOMPARE(form->Command(QStringLiteral("btnSynDBStruct"))->shortcut(), QKeySequence(Qt::Key_F5));
        // The tip names the command and its key in parentheses.
        QCOMPARE(form->findChild<QToolButton*>(QStringLiteral("btnSqlMake"))->toolTip(), QStringLiteral("代码 (Ctrl+G)"));
        QCOMPARE(form->findChild<QToolButton*>(QStringLiteral("B4"))->toolTip(), QStringLiteral("保存 (Ctrl+S)"));
        // The recent files are in the 文件 menu too.
        QVERIFY(form->findChild<QMenu*>(QStringLiteral("mnuFile"))->actions().contains(
            form->findChild<QMenu*>(QStringLiteral("PopupMenu1"))->menuAction()));
    }

    void menuAndKeysFromTheKeyboard()
    {
        TDM dm;
        auto form = ShowMainForm(dm);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // The keyboard starts in the search box.
        QCOMPARE(QApplication::focusWidget(), form->findChild<QLineEdit*>(QStringLiteral("edtTableName")));
        // Alt and the menu's letter open it; its entry's letter runs the command.
        QString dialogTitle;
        {
            const TModalDriver driver([&](QDialog* dlg) {
                dialogTitle = dlg->windowTitle();
                // Escape closes the dialog, so the rest of the test runs with no modal left open.
                QTest::keyClick(dlg, Qt::Key_Escape);
            });
            // Alt+F opens the 文件 menu; N is its New entry's letter, which opens the new-file
            // dialog.
            QTest::keyClick(form.get(), Qt::Key_F, Qt::AltModifier);
            auto* file = form->findChild<QMenu*>(QStringLiteral("mnuFile"));
            QTRY_VERIFY(file->isVisible());
            QTest::keyClick(file, Qt::Key_N);
            QTRY_VERIFY(driver.Ran());
        }
        QCOMPARE(dialogTitle, QStringLiteral("新建备注文件"));
        // The command's key alone, too.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        MsgBoxRecorder boxes;
        // F5 is the shortcut of btnSynDBStruct; with no file open it gives the no-file message.
        QTest::keyClick(form.get(), Qt::Key_F5);
        QCOMPARE(boxes.texts(), QStringList{kNoFile});
    }

    void defaultLayoutFits()
    {
        // A layout file of an older kind: columns only, the name wider than the pane.
        {
            QSettings ini(AppInfo().DbTreeFile(), QSettings::IniFormat);
            // clear empties the layout file, so only the two column widths below remain, with no
            // splitter or window entries.
            ini.clear();
            ini.setValue(QStringLiteral("tlistTable/tlistCol_Name"), 900);
            ini.setValue(QStringLiteral("tlistTable/tlistCol_Mark"), 153);
        }
        TDM dm;
        {
            auto form = ShowMainForm(dm);
            auto* list = form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
            // A stored name width of 900 is not taken as is: the column ends more than 40 pixels
            // inside the list's viewport.
            QVERIFY(list->header()->sectionSize(0) < list->viewport()->width() - 40);
        }
        // With the layout file removed, the second window starts from its defaults.
        QFile::remove(AppInfo().DbTreeFile());
        auto form = ShowMainForm(dm);
        form->OpenCommentFile(MakeShopFile(m_dir.path(), QStringLiteral("layout.zlnx")));
        auto* list = form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
        // A common name is shown whole beside the node's icon and indentation.
        QTreeWidgetItem* node = list->topLevelItem(0)->child(1);
        // The child at position 1 is renamed to a longer, common-sized name to measure the default
        // column.
        node->setText(0, QStringLiteral("order_items_log"));
        const QRect cell = list->visualRect(list->indexFromItem(node, 0));
        // The text's width plus the icon's width and 12 pixels for the indentation must fit in the
        // cell.
        QVERIFY2(list->fontMetrics().horizontalAdvance(node->text(0)) + list->iconSize().width() + 12 <= cell.width(),
                 qPrintable(QString::number(cell.width())));
        // The grid's header reaches the grid's right edge, however wide the window.
        auto* grid = form->findChild<QTableView*>(QStringLiteral("cxGrid1"));
        form->resize(1900, 900);
        // Polled, since the header is stretched after the resize is laid out; it must end exactly
        // at the viewport's right edge.
        QTRY_COMPARE(grid->horizontalHeader()->length(), grid->viewport()->width());
    }
};

ZORLIN_GUI_TEST_MAIN(TestMainFiles)

#include "tst_mainfiles.moc"
