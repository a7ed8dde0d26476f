// One comment file open in two places at once: a second window is told, a crashed one does not
// block, and a save never overwrites unasked what another window, a tool or zorlin-cli wrote
// since the window read it.
#include "support/GuiTestKit.h"

#include "mainwindow/MainForm.h"
#include "store/DM.h"
#include "store/FileInUse.h"
#include "support/MariaDbServer.h"
#include "support/SyncTestKit.h"
#include "support/TestSupport.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Model column indexes into cxGrid1's model, used by cell() and edit() below; they must follow the
// grid's column order, in which 缺省值 is the eighth caption and 注释 the ninth.
constexpr int kDefaultColumn = 7;  // 缺省值
constexpr int kRemarkColumn = 8;   // 注释

// Writes into the file from another process, as a second window or a tool would.
void SqlFromOtherProcess(const QString& file, const QString& sql)
{
    // The sqlite3 command-line tool writes through its own connection in a separate process, so
    // the window sees a change it did not make; -bail stops at the first failing statement so that
    // a bad statement gives a nonzero exit code.
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file, sql});
    // Waits up to 10,000 ms; the error output of the tool becomes the failure message.
    QVERIFY(p.waitForFinished(10000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}
} // namespace

// Each test makes its own comment file in m_dir under a name no other test or data row uses, so no
// test starts on another's changes.
class TestMainShared : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // A file with the table t and its column order_no (remark 'A0', default 'd0').
    QString makeFile(const QString& name)
    {
        // Seeds one known starting state: table t with remark T0 and one column order_no whose
        // remark is A0 and default is d0, so later checks can tell the original values from those
        // written by other processes.
        const QString file = MakeCommentFile(m_dir.path(), name);
        ExecSql(file, {QStringLiteral("insert into TableInfo (TableName, TableComment) values ('t', 'T0')"),
                       QStringLiteral("insert into FieldInfo (TableName, FieldOrderNum, FieldName, FieldComment, DefValue) "
                                      "values ('t', 1, 'order_no', 'A0', 'd0')")});
        return file;
    }

    static void selectTable(TMainForm& form)
    {
        // Takes the first table under the first top-level (database) node and loads it through
        // tlistTableClick, as a click would; the QCOMPARE checks that the loaded table is t.
        auto* list = form.findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
        list->setCurrentItem(list->topLevelItem(0)->child(0));
        form.tlistTableClick();
        QCOMPARE(form.SelectedTable(), QStringLiteral("t"));
    }

    static QString cell(TMainForm& form, int column, int row = 0)
    {
        // Reads the display value of a grid cell, so it shows what the window shows, not what the
        // file holds.
        QTableView* grid = Control<QTableView>(&form, "cxGrid1");
        return grid->model()->index(row, column).data().toString();
    }

    static void edit(TMainForm& form, int column, const QString& text, int row = 0)
    {
        QTableView* grid = Control<QTableView>(&form, "cxGrid1");
        // Edits through the model's setData, not through a cell editor; the QVERIFY fails if the
        // model refuses the value.
        QVERIFY(grid->model()->setData(grid->model()->index(row, column), text));
    }

private slots:
    void secondWindowIsToldAndACrashDoesNotBlock()
    {
        // The other window runs as its own GUI process on this same file, with the offscreen
        // platform and its own app directory, so it needs no display and its settings stay apart
        // from this process's.
        const QString file = makeFile(QStringLiteral("twice.zlnx"));
        QTemporaryDir otherAppDir;
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ZORLIN_APP_DIR"), otherAppDir.path());
        other.setProcessEnvironment(env);
        other.start(QStringLiteral(ZORLIN_GUI_PATH), {file});
        QVERIFY(other.waitForStarted());
        // The mark file appears once the other process has opened the file; until then this window
        // could open it without being told.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(FileInUseMarkPath(file)), 10000);

        TDM dm;
        auto form = ShowMainForm(dm);
        MsgBoxRecorder boxes;
        // Opening while the other process lives must give exactly one box that says the file is
        // open elsewhere and names that process's id, and the file must still open here.
        form->OpenCommentFile(file);
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes.at(0).text.contains(QStringLiteral("已在另一个窗口中打开")), qPrintable(boxes.boxes.at(0).text));
        QVERIFY2(boxes.boxes.at(0).text.contains(QString::number(other.processId())), qPrintable(boxes.boxes.at(0).text));
        QVERIFY(form->IsFileOpen());

        // The other window dies without cleaning up: its mark stays and must not count.
        other.kill();
        QVERIFY(other.waitForFinished());
        QVERIFY(QFile::exists(FileInUseMarkPath(file)));
        boxes.boxes.clear();
        // The mark now belongs to a dead process id, so a second open must show no box.
        form->OpenCommentFile(file);
        QCOMPARE(boxes.texts(), QStringList());
        // Now this window holds the mark, and a third one is told.
        TDM dm3;
        auto third = ShowMainForm(dm3);
        // boxes was cleared before the reopen, so one box here means the third window, and only
        // it, was told.
        third->OpenCommentFile(file);
        QCOMPARE(boxes.boxes.size(), 1);
        // Destroying the first window must remove the mark it took over, even though the third
        // window still has the file open.
        form.reset();
        QVERIFY(!QFile::exists(FileInUseMarkPath(file)));
    }

    // Each row gives the answer to the conflict question, the remark the file must hold afterwards
    // and whether the window must still hold unsaved edits.
    void gridSaveAgainstAnotherProcess_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");  // remark in the file afterwards
        QTest::addColumn<bool>("pending");    // edits still unsaved afterwards
        // Yes writes this window's B over A2; No drops B and keeps A2; Cancel writes nothing and
        // leaves B pending in the grid.
        QTest::addRow("keep mine") << int(mrYes) << "B" << false;
        QTest::addRow("take theirs") << int(mrNo) << "A2" << false;
        QTest::addRow("cancel") << int(mrCancel) << "A2" << true;
    }

    void gridSaveAgainstAnotherProcess()
    {
        QFETCH(int, answer);
        QFETCH(QString, stored);
        QFETCH(bool, pending);
        // The data tag names the file, with spaces made underscores: for example "keep mine" gives
        // grid-keep_mine.zlnx, so every row starts on a file of its own.
        const QString file = makeFile(QStringLiteral("grid-%1.zlnx").arg(QTest::currentDataTag()).replace(u' ', u'_'));
        TDM dm;
        auto form = ShowMainForm(dm);
        form->OpenCommentFile(file);
        selectTable(*form);
        MsgBoxRecorder boxes;

        // Another process writes the remark; this window changes only the default: both stay.
        SqlFromOtherProcess(file, QStringLiteral("update FieldInfo set FieldComment = 'A1'"));
        edit(*form, kDefaultColumn, QStringLiteral("d1"));
        form->B4Click();
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(QuerySql(file, QStringLiteral("select FieldComment || '|' || DefValue from FieldInfo")), QStringList(QStringLiteral("A1|d1")));
        QCOMPARE(cell(*form, kRemarkColumn), QStringLiteral("A1"));

        // Both change the remark: the user sees both values and chooses.
        SqlFromOtherProcess(file, QStringLiteral("update FieldInfo set FieldComment = 'A2'"));
        edit(*form, kRemarkColumn, QStringLiteral("B"));
        // The answer is queued before the click, because the question comes up during the click.
        boxes.answers << answer;
        form->B4Click();
        QCOMPARE(boxes.boxes.size(), 1);
        const QString text = boxes.boxes.at(0).text;
        // The question must default to Cancel, so that pressing Enter by reflex keeps both values.
        QCOMPARE(boxes.boxes.at(0).kind, TMsgKind::Question);
        QCOMPARE(boxes.boxes.at(0).defaultButton, int(TDefaultButton::Cancel));
        for (const QString& part : {QStringLiteral("order_no"), QStringLiteral("A2"), QStringLiteral("B")})
            QVERIFY2(text.contains(part), qPrintable(text));
        QCOMPARE(QuerySql(file, QStringLiteral("select FieldComment from FieldInfo")), QStringList(stored));
        QCOMPARE(form->HasUnsavedEdits(), pending);
        // While edits are pending the grid still shows B; otherwise it shows what the file holds.
        QCOMPARE(cell(*form, kRemarkColumn), pending ? QStringLiteral("B") : stored);
        // lblModified is shown exactly while unsaved edits remain.
        QCOMPARE(Control<QLabel>(form.get(), "lblModified")->isVisible(), pending);
    }

    void remarkDialogAgainstZorlinCli_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");
        // Yes stores the dialog's text; No keeps the text the CLI wrote.
        QTest::addRow("keep mine") << int(mrYes) << "mine";
        QTest::addRow("take theirs") << int(mrNo) << "by cli";
    }

    void remarkDialogAgainstZorlinCli()
    {
        QFETCH(int, answer);
        QFETCH(QString, stored);
        const QString file = makeFile(QStringLiteral("remark-%1.zlnx").arg(QTest::currentDataTag()).replace(u' ', u'_'));
        TDM dm;
        auto form = ShowMainForm(dm);
        form->OpenCommentFile(file);
        selectTable(*form);
        MsgBoxRecorder boxes;
        bool dialogClosed = false;
        // The callback runs while the remark dialog is modal and has already read T0; the CLI then
        // changes the table's remark before the dialog's text is typed and confirmed.
        TModalDriver driver([&](QDialog* dlg) {
            // zorlin-cli writes the table's remark while the dialog shows the old one.
            QCOMPARE(RunCli({QStringLiteral("remark"), file, QStringLiteral("--table"), QStringLiteral("t"), QStringLiteral("by cli")}).exitCode, 0);
            Control<QPlainTextEdit>(dlg, "mmTableMemo")->setPlainText(QStringLiteral("mine"));
            // The answer is queued before BitBtn1 is clicked, since the conflict question comes up
            // during that click.
            boxes.answers << answer;
            Control<QPushButton>(dlg, "BitBtn1")->click();
            // Checked inside the callback, while the dialog still exists: either answer must close
            // it.
            dialogClosed = !dlg->isVisible();
        });
        // Opens the remark dialog for the table that selectTable loaded.
        form->tlistTableDblClick();
        QVERIFY(driver.Ran());
        QVERIFY(dialogClosed);
        QCOMPARE(boxes.boxes.size(), 1);
        // The question must show the CLI's text, the typed text and the table it is about.
        for (const QString& part : {QStringLiteral("by cli"), QStringLiteral("mine"), QStringLiteral("表 [t]")})
            QVERIFY2(boxes.boxes.at(0).text.contains(part), qPrintable(boxes.boxes.at(0).text));
        QCOMPARE(QuerySql(file, QStringLiteral("select TableComment from TableInfo")), QStringList(stored));
        // The list shows what the file holds.
        auto* list = form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
        // Column 1 of the table node is its remark, so the list must follow whichever text was
        // kept.
        QCOMPARE(list->topLevelItem(0)->child(0)->text(1), stored);
    }

    // zorlin-cli sync, in a process of its own, stores what the server changed while the window
    // holds edits: a save keeps both, and asks only where both changed the same cell.
    void gridSaveAgainstASynchronisation()
    {
        // Schema name on the MariaDB test server that holds table t with two columns, order_no and
        // qty.
        const QString db = QStringLiteral("shared_sync");
        MakeSyncSchema(db, {QStringLiteral("CREATE TABLE t (order_no VARCHAR(20) DEFAULT 'a' COMMENT '订单号', "
                                           "qty INT DEFAULT 1 COMMENT '数量')")});
        const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("sync.zlnx"));
        const TDBConnectConfig c = TestMariaDbConfig(db);
        // Runs the CLI's sync as a separate process; the password goes through an environment
        // variable named on the command line, not as an argument.
        const auto sync = [&] {
            const CliRun r = RunCli({QStringLiteral("sync"), file, QStringLiteral("--host"), c.Server, QStringLiteral("--port"),
                                     QString::number(c.Port), QStringLiteral("--database"), c.DBName, QStringLiteral("--user"),
                                     c.UserName, QStringLiteral("--password-env"), QStringLiteral("ZORLIN_SHARED_PW")},
                                    {}, {QStringLiteral("ZORLIN_SHARED_PW=") + c.Pass});
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        };
        // Reads one column of one field row from the file; value(0) gives an empty string when no
        // row matches.
        const auto stored = [&](const QString& column, const QString& field) {
            return QuerySql(file, QStringLiteral("select %1 from FieldInfo where FieldName = '%2'").arg(column, field)).value(0);
        };
        // The first sync fills the file before the window opens, so the window starts from the
        // synced state.
        sync();
        TDM dm;
        auto form = ShowMainForm(dm);
        form->OpenCommentFile(file);
        selectTable(*form);
        MsgBoxRecorder boxes;

        // The default is recorded before the server changes, so the assertion after the second
        // sync proves that sync wrote while the window had the file open.
        const QString orderNoDefault = stored(QStringLiteral("DefValue"), QStringLiteral("order_no"));
        TestMariaDbExec({QStringLiteral("ALTER TABLE t ALTER COLUMN order_no SET DEFAULT 'b'")}, db);
        sync();
        QVERIFY(stored(QStringLiteral("DefValue"), QStringLiteral("order_no")) != orderNoDefault);
        // The window changes only order_no's remark. The save must keep the default sync wrote and
        // show no box, and the grid must then show that default.
        edit(*form, kRemarkColumn, QStringLiteral("我的说明"));
        form->B4Click();
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(stored(QStringLiteral("FieldComment"), QStringLiteral("order_no")), QStringLiteral("我的说明"));
        QVERIFY(stored(QStringLiteral("DefValue"), QStringLiteral("order_no")) != orderNoDefault);
        QCOMPARE(cell(*form, kDefaultColumn), stored(QStringLiteral("DefValue"), QStringLiteral("order_no")));

        // Third round: the server changes qty's default and sync stores it, while the window puts
        // 5 into the same cell. qty is grid row 1, after order_no.
        TestMariaDbExec({QStringLiteral("ALTER TABLE t ALTER COLUMN qty SET DEFAULT 2")}, db);
        sync();
        const QString bySync = stored(QStringLiteral("DefValue"), QStringLiteral("qty"));
        edit(*form, kDefaultColumn, QStringLiteral("5"), 1);
        // No keeps the synced value, so afterwards the file and the grid agree and no edits are
        // left.
        boxes.answers << int(mrNo);
        form->B4Click();
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes.at(0).text.contains(QStringLiteral("字段 [qty] 的缺省值")), qPrintable(boxes.boxes.at(0).text));
        QCOMPARE(stored(QStringLiteral("DefValue"), QStringLiteral("qty")), bySync);
        QCOMPARE(cell(*form, kDefaultColumn, 1), bySync);
        QVERIFY(!form->HasUnsavedEdits());
    }
};

ZORLIN_GUI_TEST_MAIN(TestMainShared)
#include "tst_mainshared.moc"
