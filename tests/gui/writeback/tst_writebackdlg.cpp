// The window "回写备注到数据库" on the private MariaDB: the file's profile chosen by itself and the
// script made at once, shown read-only in a fixed-pitch font with its counts; copied and saved as
// shown; 执行 asks first, naming server and database, and runs behind the progress dialog.
#include "mainwindow/MainForm.h"
#include "shell/AppInfo.h"
#include "store/DM.h"
#include "support/GuiTestKit.h"
#include "support/MariaDbServer.h"
#include "support/SyncTestKit.h"
#include "sync/ProgressDlg.h"
#include "sync/Profiles.h"
#include "sync/SchemaSync.h"
#include "writeback/WriteBackDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {
// Database both tests use; its name is also written literally in the expected confirmation
// question and in the proposed file name, so renaming it means editing those strings too.
const QString kDb = QStringLiteral("wb_gui");

// Builds a saved connection profile named `alias` that points at the test MariaDB server with
// database `db`.
TDBConfigForXML Profile(const QString& alias, const QString& db)
{
    const TDBConnectConfig c = TestMariaDbConfig(db);
    TDBConfigForXML p;
    p.Alias = alias;
    p.Server = c.Server;
    p.Port = c.Port;
    p.DBName = c.DBName;
    p.UserName = c.UserName;
    p.Pass = c.Pass;
    return p;
}

// Reads the comment of column `column` of table t straight from information_schema, so checks see
// the server's state rather than what the dialog shows.
QString ColumnComment(const QString& column)
{
    return TestMariaDbValue(QStringLiteral("SELECT COLUMN_COMMENT FROM information_schema.columns WHERE table_schema='%1' AND "
                                           "table_name='t' AND column_name='%2'").arg(kDb, column));
}
} // namespace

// m_dir is shared between the slots: openedFromTheMainWindow reopens gui.zlnx made by
// reviewCopySaveAndRun, so the slots must run in their declared order.
class WriteBackDlgTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void reviewCopySaveAndRun();
    void openedFromTheMainWindow();
};

void WriteBackDlgTest::reviewCopySaveAndRun()
{
    // The server starts with the plain comments 'id' and 'icon' and a table comment.
    MakeSyncSchema(kDb, {QStringLiteral("CREATE TABLE t (id INT NOT NULL PRIMARY KEY COMMENT 'id', "
                                        "icon INT COMMENT 'icon') COMMENT '表'")});
    const QString file = MakeCommentFile(m_dir.path(), QStringLiteral("gui.zlnx"));
    TDbInfo info;
    info.FilePath = file;
    // The file is synced before it is edited, so the two updates below are the only differences
    // the write-back can find.
    QCOMPARE(RunSchemaSync(TestMariaDbConfig(kDb), info, {}, {}).outcome, TSyncOutcome::Succeeded);
    info.FormDB = kDb;
    // The doubled quotes are SQL escapes, so id's remark becomes 编号 '主键'; the emoji in icon's
    // remark is a 4-byte character, which is why the count reads "未回写 1 项".
    ExecSql(file, {QStringLiteral("update FieldInfo set FieldComment='编号 ''主键''' where FieldName='id'"),
                   QStringLiteral("update FieldInfo set FieldComment='图标 😀' where FieldName='icon'")});
    // "other" is listed first, so the selection of "mine" shows that the profile follows the
    // file's database rather than list order.
    SaveProfiles(AppInfo().DbSourcesFile(), {Profile(QStringLiteral("other"), QStringLiteral("mysql")),
                                             Profile(QStringLiteral("mine"), kDb)});

    TfrmWriteBack dlg(info);
    dlg.show();
    auto* script = Control<QPlainTextEdit>(&dlg, "memScript");
    auto* count = Control<QLabel>(&dlg, "lblCount");
    // The combo's text starts with the alias, followed by a space.
    QCOMPARE(Control<QComboBox>(&dlg, "cboProfile")->currentText().section(u' ', 0, 0), QStringLiteral("mine"));
    // The script is built after the window is shown, so the test waits up to 30 s for it.
    QTRY_VERIFY_WITH_TIMEOUT(script->toPlainText().contains(QStringLiteral("ALTER TABLE `wb_gui`.`t`")), 30000);
    QVERIFY(script->isReadOnly());
    QVERIFY(QFontInfo(script->font()).fixedPitch());
    QCOMPARE(count->text(), QStringLiteral("修改 1 张表: 1 列备注, 0 个表备注; 未回写 1 项 (见脚本开头)"));
    QVERIFY(script->toPlainText().contains(QStringLiteral("t.icon: 备注含 4 字节字符")));
    QVERIFY(Control<QPushButton>(&dlg, "btnApply")->isEnabled());

    // The clipboard text is the reference: the saved file must decode to exactly the same text.
    Control<QPushButton>(&dlg, "btnCopy")->click();
    const QString shown = QApplication::clipboard()->text();
    QVERIFY(shown.contains(QStringLiteral("COMMENT '编号 ''主键'''")));
    {
        // FileDlgRecorder answers the save dialog with the queued path and records what the dialog
        // proposed.
        FileDlgRecorder files;
        const QString saved = m_dir.filePath(QStringLiteral("script.sql"));
        files.answers << saved;
        Control<QPushButton>(&dlg, "btnSave")->click();
        QCOMPARE(files.seen.size(), 1);
        QCOMPARE(files.seen.constFirst().proposedName, QStringLiteral("wb_gui_回写备注.sql"));
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), shown);
    }

    MsgBoxRecorder boxes;
    const TDBConnectConfig c = TestMariaDbConfig(kDb);
    const QString question = QStringLiteral("将在服务器 [%1:%2] 的数据库 [wb_gui] 上执行 1 条 ALTER TABLE 语句 (修改 1 张表: 1 列备注, "
                                            "0 个表备注), 然后重新同步注释文件。是否执行?(Y/N)").arg(c.Server).arg(c.Port);
    // 否, the default, leaves the server alone.
    Control<QPushButton>(&dlg, "btnApply")->click();
    // Exactly one question is asked.
    QCOMPARE(boxes.texts(), QStringList{question});
    QCOMPARE(boxes.boxes.constFirst().defaultButton, int(TDefaultButton::No));
    // The server's comment is unchanged, so declining ran nothing.
    QCOMPARE(ColumnComment(QStringLiteral("id")), QStringLiteral("id"));

    QString title, outcome;
    {
        // The driver handles the modal progress dialog: it waits until Button1 reads 关闭, which
        // marks the end of the run, reads the title and tip, then closes it.
        TModalDriver driver([&](QDialog* d) {
            auto* progress = qobject_cast<TProgressDlg*>(d);
            QVERIFY(progress);
            QTRY_COMPARE_WITH_TIMEOUT(Control<QPushButton>(progress, "Button1")->text(), QStringLiteral("关闭"), 60000);
            title = progress->windowTitle();
            outcome = Control<QLabel>(progress, "lblTip")->text();
            Control<QPushButton>(progress, "Button1")->click();
        });
        // This time Yes is queued for the confirmation.
        boxes.answers << mrYes;
        Control<QPushButton>(&dlg, "btnApply")->click();
        QVERIFY(driver.Ran());
    }
    QCOMPARE(title, QStringLiteral("回写完成"));
    // The resync after the ALTER sees one changed column, id.
    QCOMPARE(outcome, QStringLiteral("回写完成: 已修改 1 张表, 1 列备注, 0 个表备注。\n新增表 0, 删除表 0, 新增列 0, 删除列 0, 修改列 1"));
    QCOMPARE(ColumnComment(QStringLiteral("id")), QStringLiteral("编号 '主键'"));
    QVERIFY(dlg.Applied());
    // The window shows what is left: the one remark the server cannot take.
    QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("修改 0 张表: 0 列备注, 0 个表备注; 未回写 1 项 (见脚本开头)。"
                                                            "没有可执行的语句。"), 30000);
    // With nothing left to run, 执行 is disabled.
    QVERIFY(!Control<QPushButton>(&dlg, "btnApply")->isEnabled());
}

void WriteBackDlgTest::openedFromTheMainWindow()
{
    // The file of reviewCopySaveAndRun, whose database has a profile.
    const QString file = m_dir.filePath(QStringLiteral("gui.zlnx"));
    TDM dm;
    auto form = ShowMainForm(dm, {file});
    // Waits until the main form has loaded the file and knows its database before the action is
    // checked.
    QTRY_VERIFY(!form->CurrentFile().FormDB.isEmpty());
    QAction* action = form->Command(QStringLiteral("btnWriteBack"));
    QVERIFY(action->isEnabled());
    // The same action backs both the Tools menu entry and the toolbar button.
    QVERIFY(form->findChild<QMenu*>(QStringLiteral("mnuTools"))->actions().contains(action));
    QCOMPARE(form->findChild<QToolButton*>(QStringLiteral("btnWriteBack"))->defaultAction(), action);
    QString profile;
    TModalDriver driver([&](QDialog* d) {
        QVERIFY(qobject_cast<TfrmWriteBack*>(d));
        profile = Control<QComboBox>(d, "cboProfile")->currentText().section(u' ', 0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!Control<QPlainTextEdit>(d, "memScript")->toPlainText().isEmpty(), 30000);
        // Closing once the script is non-empty lets trigger return.
        Control<QPushButton>(d, "btnClose")->click();
    });
    action->trigger();
    QVERIFY(driver.Ran());
    // Opened this way, the dialog again picks the profile matching the file's database.
    QCOMPARE(profile, QStringLiteral("mine"));
}

ZORLIN_GUI_TEST_MAIN(WriteBackDlgTest)
#include "tst_writebackdlg.moc"
