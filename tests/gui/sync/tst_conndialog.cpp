// The connection dialog on the offscreen platform: profiles in the tree, their editing, the
// profiles file it writes when it goes, and connection tests against the private MariaDB.
#include "support/GuiTestKit.h"
#include "shell/AppInfo.h"
#include "support/ProfilesGolden.h"
#include "support/MariaDbServer.h"
#include "support/TestSupport.h"
#include "sync/DBConnectDlg.h"
#include "sync/TestDBThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

namespace {
template <typename T>
T* child(QWidget* dlg, const char* name)
{
    T* w = dlg->findChild<T*>(QLatin1String(name));
    if (!w)
        throw ZorlinError(QStringLiteral("no widget ") + QLatin1String(name));
    return w;
}

QLineEdit* edit(QWidget* dlg, const char* name) { return child<QLineEdit>(dlg, name); }
QPushButton* button(QWidget* dlg, const char* name) { return child<QPushButton>(dlg, name); }
QTreeWidget* tree(QWidget* dlg) { return child<QTreeWidget>(dlg, "cxTreeView1"); }
QString status(QWidget* dlg) { return child<QLabel>(dlg, "lblValid")->text(); }

QStringList profileCaptions(QWidget* dlg)
{
    QStringList captions;
    QTreeWidgetItem* root = tree(dlg)->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        captions << root->child(i)->text(0);
    return captions;
}

QString currentCaption(QWidget* dlg)
{
    QTreeWidgetItem* item = tree(dlg)->currentItem();
    return item ? item->text(0) : QString();
}

void select(QWidget* dlg, const QString& caption)
{
    const QList<QTreeWidgetItem*> found = tree(dlg)->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        throw ZorlinError(QStringLiteral("no node ") + caption);
    tree(dlg)->setCurrentItem(found.constFirst());
}

// The edit fields in the order ProfileToEdits fills them: server, database, port, user, password, alias.
QStringList editTexts(QWidget* dlg)
{
    QStringList texts;
    for (const char* name : {"edtHost", "edtDBName", "edtPort", "edtUser", "edtPass", "edtAlias"})
        texts << edit(dlg, name)->text();
    return texts;
}

void typeConnection(QWidget* dlg, const TDBConnectConfig& c)
{
    edit(dlg, "edtHost")->setText(c.Server);
    edit(dlg, "edtPort")->setText(QString::number(c.Port));
    edit(dlg, "edtDBName")->setText(c.DBName);
    edit(dlg, "edtUser")->setText(c.UserName);
    edit(dlg, "edtPass")->setText(c.Pass);
}

// Closes the dialog as the user would (it saves on closing), then destroys it.
void closeDialog(std::unique_ptr<TDBConnectDlg>& dlg)
{
    if (dlg->isVisible())
        dlg->reject();
    dlg.reset();
}

std::unique_ptr<TDBConnectDlg> openDialog()
{
    auto dlg = std::make_unique<TDBConnectDlg>();
    dlg->show();
    return dlg;
}
} // namespace

class ConnDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void firstRunShowsTheDefaultProfile();
    void addAndDelete();
    void saveRenamesWithoutWriting();
    void portTextGives1433InTheProfileAnd0InTheTest();
    void successEnablesStartAndAnyEditDisablesIt();
    void passwordPortStatusAndDatabase();
    void runningTestCanBeCancelled();
    void failedTestSaysWhy_data();
    void failedTestSaysWhy();
    void unsavedEditsAreAskedAbout_data();
    void unsavedEditsAreAskedAbout();
    void startReturnsTheTestedValuesAndSavesThem();
    void closeReturnsNothingButSaves();
    void keyboardOnly();
    void damagedFileIsReportedAndKept();
    void oversizeFileOffersTheProfilesBeforeTheLimit();
    void saveAndAddStopAtTheLimits();
    void saveErrorIsReportedAndKeepsTheFile();
    void dialogNeverShownWritesNothing();

private:
    QTemporaryDir m_appDir;
    QString sources() const { return m_appDir.filePath(QStringLiteral("DbSources.xml")); }
};

void ConnDialogTest::initTestCase()
{
    // The program folder is fixed on first use; point it at the temp folder before anything asks.
    qputenv("ZORLIN_APP_DIR", m_appDir.path().toUtf8());
    QCOMPARE(AppInfo().DbSourcesFile(), sources());
}

void ConnDialogTest::init()
{
    QTRY_COMPARE(TTestDBThread::LiveCount(), 0);
    for (const QString& suffix : {QString(), QStringLiteral(".bak")})
        QFile::remove(sources() + suffix);
}

void ConnDialogTest::firstRunShowsTheDefaultProfile()
{
    MsgBoxRecorder boxes;
    auto dlg = openDialog();
    QCOMPARE(dlg->windowTitle(), QStringLiteral("同步参数"));
    QCOMPARE(tree(dlg.get())->topLevelItemCount(), 1);
    QCOMPARE(tree(dlg.get())->topLevelItem(0)->text(0), QStringLiteral("数据连接列表"));
    QVERIFY(tree(dlg.get())->topLevelItem(0)->isExpanded());
    QCOMPARE(profileCaptions(dlg.get()), QStringList{QStringLiteral("缺省")});
    QCOMPARE(currentCaption(dlg.get()), QStringLiteral("缺省"));
    QCOMPARE(editTexts(dlg.get()), (QStringList{"127.0.0.1", "", "3306", "root", "", "缺省"}));
    // Masked: anyone behind the user could read it otherwise.
    QCOMPARE(edit(dlg.get(), "edtPass")->echoMode(), QLineEdit::Password);
    QVERIFY(!button(dlg.get(), "btnSyn")->isEnabled());
    QVERIFY(button(dlg.get(), "btnClose")->isEnabled());
    QVERIFY(child<QGroupBox>(dlg.get(), "GroupBox1")->isVisible());
    QVERIFY(!child<QLabel>(dlg.get(), "Label1")->isVisible());
    QVERIFY(!child<QLabel>(dlg.get(), "lblValid")->isVisible());
    QVERIFY(!child<QLabel>(dlg.get(), "Image1")->isVisible());

    // The root hides the fields and shows the hint instead.
    select(dlg.get(), QStringLiteral("数据连接列表"));
    QVERIFY(!child<QGroupBox>(dlg.get(), "GroupBox1")->isVisible());
    QVERIFY(child<QLabel>(dlg.get(), "Label1")->isVisible());
    select(dlg.get(), QStringLiteral("缺省"));
    QVERIFY(child<QGroupBox>(dlg.get(), "GroupBox1")->isVisible());

    QVERIFY(!QFile::exists(sources()));
    closeDialog(dlg);
    QCOMPARE(FileBytes(sources()), GoldenProfilesFile(false));
    QVERIFY(boxes.boxes.isEmpty());
}

void ConnDialogTest::addAndDelete()
{
    MsgBoxRecorder boxes;
    auto dlg = openDialog();
    button(dlg.get(), "SpeedButton1")->click();
    QCOMPARE(profileCaptions(dlg.get()), (QStringList{"缺省", "newdb"}));
    QCOMPARE(currentCaption(dlg.get()), QStringLiteral("newdb"));
    QCOMPARE(editTexts(dlg.get()), (QStringList{"127.0.0.1", "", "3306", "root", "", "newdb"}));
    closeDialog(dlg);
    // The first run of the example: the default profile and an unchanged "newdb".
    QCOMPARE(FileBytes(sources()), GoldenProfilesFile(true));

    dlg = openDialog();
    QCOMPARE(currentCaption(dlg.get()), QStringLiteral("缺省"));
    select(dlg.get(), QStringLiteral("数据连接列表"));
    button(dlg.get(), "btnDel")->click();
    QCOMPARE(profileCaptions(dlg.get()), (QStringList{"缺省", "newdb"}));

    select(dlg.get(), QStringLiteral("缺省"));
    button(dlg.get(), "btnDel")->click();
    QCOMPARE(profileCaptions(dlg.get()), QStringList{QStringLiteral("newdb")});
    QCOMPARE(currentCaption(dlg.get()), QStringLiteral("newdb"));
    QVERIFY(tree(dlg.get())->currentItem()->isSelected());
    QCOMPARE(edit(dlg.get(), "edtAlias")->text(), QStringLiteral("newdb"));

    button(dlg.get(), "btnDel")->click();
    QCOMPARE(profileCaptions(dlg.get()), QStringList{QStringLiteral("newdb")});
    QCOMPARE(boxes.texts(), (QStringList{"请删掉需要删掉的数据连接!", "必须保留一个数据连接!"}));
    for (const MsgBoxRecorder::Box& b : boxes.boxes)
        QCOMPARE(b.kind, TMsgKind::Info);

    // Nothing is written before the dialog goes.
    QCOMPARE(FileBytes(sources()), GoldenProfilesFile(true));
    closeDialog(dlg);
    TProfileList saved;
    LoadProfiles(sources(), saved);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.constFirst().Alias, QStringLiteral("newdb"));
}

void ConnDialogTest::saveRenamesWithoutWriting()
{
    TDBConfigForXML two = NewDefaultProfile(QStringLiteral("two"));
    two.DBName = QStringLiteral("shop");
    SaveProfiles(sources(), {NewDefaultProfile(QStringLiteral("one")), two});
    const QByteArray before = FileBytes(sources());

    auto dlg = openDialog();
    QCOMPARE(currentCaption(dlg.get()), QStringLiteral("one"));
    select(dlg.get(), QStringLiteral("two"));
    QCOMPARE(edit(dlg.get(), "edtDBName")->text(), QStringLiteral("shop"));
    edit(dlg.get(), "edtAlias")->clear();
    QTest::keyClicks(edit(dlg.get(), "edtAlias"), QStringLiteral("renamed"));
    button(dlg.get(), "btnSave")->click();
    QCOMPARE(profileCaptions(dlg.get()), (QStringList{"one", "renamed"}));
    QCOMPARE(FileBytes(sources()), before);

    closeDialog(dlg);
    TProfileList saved;
    LoadProfiles(sources(), saved);
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved.at(1).Alias, QStringLiteral("renamed"));
    QCOMPARE(saved.at(1).DBName, QStringLiteral("shop"));
}

void ConnDialogTest::portTextGives1433InTheProfileAnd0InTheTest()
{
    auto dlg = openDialog();
    edit(dlg.get(), "edtPort")->setText(QStringLiteral("abc"));
    // Nobody of that name on any server the default port might reach.
    edit(dlg.get(), "edtUser")->setText(QStringLiteral("zorlin_nobody"));
    button(dlg.get(), "btnSave")->click();
    button(dlg.get(), "Button3")->click();
    QCOMPARE(dlg->Config().Port, 0);
    QTRY_VERIFY_WITH_TIMEOUT(status(dlg.get()).startsWith(QStringLiteral("Error:数据库连接失败!\n")), 60000);
    closeDialog(dlg);
    TProfileList saved;
    LoadProfiles(sources(), saved);
    QCOMPARE(saved.constFirst().Port, 1433);
}

void ConnDialogTest::successEnablesStartAndAnyEditDisablesIt()
{
    // "开始同步" also needs a database to read.
    const TDBConnectConfig server = TestMariaDbConfig(QStringLiteral("information_schema"));
    MsgBoxRecorder boxes;  // closing asks about the values typed into the profile; No lets them go
    auto dlg = openDialog();
    QPushButton* start = button(dlg.get(), "btnSyn");
    QPushButton* close = button(dlg.get(), "btnClose");
    QLabel* busy = child<QLabel>(dlg.get(), "Image1");
    typeConnection(dlg.get(), server);

    const auto testSucceeds = [&] {
        button(dlg.get(), "Button3")->click();
        // The result is delivered through the event loop, so the running state is visible here.
        QVERIFY(!start->isEnabled());
        QVERIFY(!close->isEnabled());
        QVERIFY(busy->isVisible());
        QCOMPARE(status(dlg.get()), QStringLiteral("正在连接数据库..."));
        QTRY_COMPARE_WITH_TIMEOUT(status(dlg.get()), QStringLiteral("数据库连接成功!"), 60000);
        QVERIFY(start->isEnabled());
        QVERIFY(close->isEnabled());
        QVERIFY(!busy->isVisible());
        QVERIFY(!dlg->TestThread());
    };
    testSucceeds();
    for (const char* name : {"edtAlias", "edtHost", "edtPort", "edtDBName", "edtUser", "edtPass"}) {
        QLineEdit* e = edit(dlg.get(), name);
        QTest::keyClick(e, Qt::Key_End);
        QTest::keyClick(e, Qt::Key_A);
        QVERIFY2(!start->isEnabled(), name);
        QTest::keyClick(e, Qt::Key_Backspace);
        testSucceeds();
        if (QTest::currentTestFailed())
            return;
    }
    // Selecting the root and the same profile again, or saving, leaves it alone: the fields
    // still hold the tested values.
    select(dlg.get(), QStringLiteral("数据连接列表"));
    QVERIFY(start->isEnabled());
    select(dlg.get(), QStringLiteral("缺省"));
    QVERIFY(start->isEnabled());
    QCOMPARE(edit(dlg.get(), "edtUser")->text(), server.UserName);
    button(dlg.get(), "btnSave")->click();
    QVERIFY(start->isEnabled());

    edit(dlg.get(), "edtPass")->setText(server.Pass + QStringLiteral("x"));
    button(dlg.get(), "Button3")->click();
    QTRY_VERIFY_WITH_TIMEOUT(status(dlg.get()).startsWith(QStringLiteral("Error:数据库连接失败!\n")), 60000);
    QVERIFY(!start->isEnabled());
    QVERIFY(close->isEnabled());
    QVERIFY(!busy->isVisible());
}

void ConnDialogTest::passwordPortStatusAndDatabase()
{
    const TDBConnectConfig server = TestMariaDbConfig(QStringLiteral("information_schema"));
    MsgBoxRecorder boxes;  // closing asks about the values typed into the profile; No lets them go
    auto dlg = openDialog();
    QLineEdit* pass = edit(dlg.get(), "edtPass");
    QLineEdit* port = edit(dlg.get(), "edtPort");
    QLabel* line = child<QLabel>(dlg.get(), "lblValid");
    QPushButton* start = button(dlg.get(), "btnSyn");

    // The password is masked unless the user asks to see it.
    auto* reveal = child<QCheckBox>(dlg.get(), "chkShowPass");
    QCOMPARE(pass->echoMode(), QLineEdit::Password);
    reveal->click();
    QCOMPARE(pass->echoMode(), QLineEdit::Normal);
    reveal->click();
    QCOMPARE(pass->echoMode(), QLineEdit::Password);
    // Five digits fit in the port box.
    port->setText(QStringLiteral("65535"));
    QVERIFY2(port->fontMetrics().horizontalAdvance(port->text()) + 8 <= port->contentsRect().width(),
             qPrintable(QString::number(port->contentsRect().width())));

    // Connected, but without a database there is nothing to synchronise.
    TDBConnectConfig noDb = server;
    noDb.DBName.clear();
    typeConnection(dlg.get(), noDb);
    button(dlg.get(), "Button3")->click();
    QTRY_VERIFY_WITH_TIMEOUT(status(dlg.get()).startsWith(QStringLiteral("数据库连接成功!")), 60000);
    QVERIFY(!start->isEnabled());
    QVERIFY(line->isVisible());
    // A value changed after the test: its result no longer stands.
    edit(dlg.get(), "edtDBName")->setText(server.DBName);
    QVERIFY(!line->isVisible());
    QVERIFY(!start->isEnabled());
    button(dlg.get(), "Button3")->click();
    QTRY_COMPARE_WITH_TIMEOUT(status(dlg.get()), QStringLiteral("数据库连接成功!"), 60000);
    QVERIFY(start->isEnabled());
    QVERIFY(line->isVisible());
}

void ConnDialogTest::runningTestCanBeCancelled()
{
    // A server that accepts and never answers: the test would wait for its time-out.
    MsgBoxRecorder boxes;
    SilentListener silent;
    auto dlg = openDialog();
    edit(dlg.get(), "edtPort")->setText(QString::number(silent.port()));
    button(dlg.get(), "btnSave")->click();
    QPushButton* test = button(dlg.get(), "Button3");
    test->click();
    QVERIFY(dlg->TestThread());
    QCOMPARE(test->text(), QStringLiteral("取消测试(&T)"));
    QCOMPARE(TTestDBThread::LiveCount(), 1);

    // Nothing closes the dialog before the result has arrived, and the profiles stay usable.
    QVERIFY(!dlg->close());
    QVERIFY(dlg->isVisible());
    button(dlg.get(), "SpeedButton1")->click();
    QCOMPARE(profileCaptions(dlg.get()), (QStringList{"缺省", "newdb"}));

    // Escape ends the test at once, as the button then says, with the server still silent; the
    // dialog stays.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QTRY_COMPARE(status(dlg.get()), QStringLiteral("已取消测试."));
    QVERIFY(dlg->isVisible());
    QVERIFY(!dlg->TestThread());
    QCOMPARE(test->text(), QStringLiteral("测试数据库连接(&T)"));
    QVERIFY(button(dlg.get(), "btnClose")->isEnabled());
    QVERIFY(!button(dlg.get(), "btnSyn")->isEnabled());
    QVERIFY(!child<QLabel>(dlg.get(), "Image1")->isVisible());
    QTRY_COMPARE(TTestDBThread::LiveCount(), 0);
    QVERIFY(boxes.boxes.isEmpty());
}

void ConnDialogTest::failedTestSaysWhy_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("serverWords");
    QTest::addRow("wrong password") << "password" << "用户名或密码错误: " << "Access denied";
    QTest::addRow("unknown database") << "database" << "数据库不存在: " << "no_such_schema";
    QTest::addRow("closed port") << "port" << "服务器拒绝连接" << "";
}

void ConnDialogTest::failedTestSaysWhy()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    QFETCH(QString, serverWords);
    TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("information_schema"));
    if (change == u"password")
        c.Pass += u'x';
    else if (change == u"database")
        c.DBName = QStringLiteral("no_such_schema");
    else if (change == u"port")
        c.Port = ClosedPort();
    MsgBoxRecorder boxes;
    auto dlg = openDialog();
    typeConnection(dlg.get(), c);
    button(dlg.get(), "Button3")->click();
    QTRY_VERIFY_WITH_TIMEOUT(status(dlg.get()).startsWith(QStringLiteral("Error:")), 60000);
    // The program's line as it always was, the server's reason on the next.
    const QStringList lines = status(dlg.get()).split(u'\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("Error:数据库连接失败!"));
    QVERIFY2(lines.at(1).startsWith(reason) && lines.at(1).contains(serverWords), qPrintable(lines.at(1)));
    // Shown whole: every line inside the dialog, nothing cut off below.
    auto* line = child<QLabel>(dlg.get(), "lblValid");
    QVERIFY(line->isVisible());
    QVERIFY(dlg->rect().contains(line->geometry()));
    QVERIFY(line->height() >= line->heightForWidth(line->width()));
    QVERIFY(!line->geometry().intersects(button(dlg.get(), "Button3")->geometry()));
    QVERIFY(boxes.boxes.isEmpty());
}

void ConnDialogTest::unsavedEditsAreAskedAbout_data()
{
    QTest::addColumn<QString>("leave");  // how the user leaves the edited profile
    QTest::addColumn<int>("answer");
    for (const char* how : {"other profile", "add", "close"}) {
        QTest::addRow("%s, 是", how) << how << int(mrYes);
        QTest::addRow("%s, 否", how) << how << int(mrNo);
        QTest::addRow("%s, 取消", how) << how << int(mrCancel);
    }
}

void ConnDialogTest::unsavedEditsAreAskedAbout()
{
    QFETCH(QString, leave);
    QFETCH(int, answer);
    TDBConfigForXML two = NewDefaultProfile(QStringLiteral("two"));
    two.DBName = QStringLiteral("shop");
    SaveProfiles(sources(), {NewDefaultProfile(QStringLiteral("one")), two});
    MsgBoxRecorder boxes;
    auto dlg = openDialog();
    auto* mark = child<QLabel>(dlg.get(), "lblUnsaved");
    QPushButton* save = button(dlg.get(), "btnSave");
    QVERIFY(!mark->isVisible());
    QVERIFY(!save->isEnabled());

    // Typing shows that there is something to save; typing it back takes the mark away.
    edit(dlg.get(), "edtDBName")->setText(QStringLiteral("erp"));
    QVERIFY(mark->isVisible());
    QVERIFY(save->isEnabled());
    edit(dlg.get(), "edtDBName")->clear();
    QVERIFY(!mark->isVisible());
    edit(dlg.get(), "edtDBName")->setText(QStringLiteral("erp"));
    // The root only hides the fields; coming back finds the edit still there, unasked.
    select(dlg.get(), QStringLiteral("数据连接列表"));
    select(dlg.get(), QStringLiteral("one"));
    QCOMPARE(edit(dlg.get(), "edtDBName")->text(), QStringLiteral("erp"));
    QVERIFY(boxes.boxes.isEmpty());

    boxes.answers << answer;
    if (leave == u"other profile") {
        // With the mouse, which selects the node it clicks after the change of the current one.
        QTreeWidgetItem* node = tree(dlg.get())->findItems(QStringLiteral("two"), Qt::MatchExactly | Qt::MatchRecursive).constFirst();
        QTest::mouseClick(tree(dlg.get())->viewport(), Qt::LeftButton, {}, tree(dlg.get())->visualItemRect(node).center());
    }
    else if (leave == u"add")
        button(dlg.get(), "SpeedButton1")->click();
    else
        button(dlg.get(), "btnClose")->click();
    QCOMPARE(boxes.texts(), QStringList(QStringLiteral("是否保存对数据连接 [one] 的修改?")));
    QCOMPARE(boxes.boxes.constFirst().defaultButton, int(TDefaultButton::Cancel));

    if (answer == mrCancel) {
        // Nothing moved: the same profile (selected, too), the edit, its mark.
        QVERIFY(dlg->isVisible());
        QTRY_COMPARE(currentCaption(dlg.get()), QStringLiteral("one"));
        QCOMPARE(tree(dlg.get())->selectedItems(), QList<QTreeWidgetItem*>{tree(dlg.get())->currentItem()});
        QCOMPARE(profileCaptions(dlg.get()), (QStringList{"one", "two"}));
        QCOMPARE(edit(dlg.get(), "edtDBName")->text(), QStringLiteral("erp"));
        QVERIFY(mark->isVisible());
        boxes.answers << mrNo;
        closeDialog(dlg);
    } else if (leave != u"close") {
        QCOMPARE(currentCaption(dlg.get()), leave == u"add" ? QStringLiteral("newdb") : QStringLiteral("two"));
        QVERIFY(!mark->isVisible());
        select(dlg.get(), QStringLiteral("one"));
        QCOMPARE(edit(dlg.get(), "edtDBName")->text(), answer == mrYes ? QStringLiteral("erp") : QString());
        closeDialog(dlg);
    } else {
        QVERIFY(!dlg->isVisible());
        dlg.reset();
    }
    TProfileList saved;
    LoadProfiles(sources(), saved);
    QCOMPARE(saved.constFirst().DBName, answer == mrYes ? QStringLiteral("erp") : QString());
}

void ConnDialogTest::startReturnsTheTestedValuesAndSavesThem()
{
    TDBConnectConfig server = TestMariaDbConfig();
    server.DBName = QStringLiteral("information_schema");
    bool driven = false;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<TDBConnectDlg*>(QApplication::activeModalWidget()));
        QWidget* dlg = QApplication::activeModalWidget();
        typeConnection(dlg, server);
        edit(dlg, "edtAlias")->setText(QStringLiteral("test server"));
        button(dlg, "Button3")->click();
        QTRY_VERIFY_WITH_TIMEOUT(button(dlg, "btnSyn")->isEnabled(), 60000);
        driven = true;
        button(dlg, "btnSyn")->click();
    });
    TDBConnectConfig chosen;
    QVERIFY(ShowDBConnectDlg(chosen));
    QVERIFY(driven);
    QCOMPARE(chosen.Server, server.Server);
    QCOMPARE(chosen.Port, server.Port);
    QCOMPARE(chosen.DBName, server.DBName);
    QCOMPARE(chosen.UserName, server.UserName);
    QCOMPARE(chosen.Pass, server.Pass);

    TProfileList saved;
    LoadProfiles(sources(), saved);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.constFirst().Alias, QStringLiteral("test server"));
    QCOMPARE(saved.constFirst().Port, server.Port);
    QCOMPARE(saved.constFirst().Pass, server.Pass);
}

void ConnDialogTest::closeReturnsNothingButSaves()
{
    QTimer::singleShot(0, this, [] {
        QTRY_VERIFY(qobject_cast<TDBConnectDlg*>(QApplication::activeModalWidget()));
        QWidget* dlg = QApplication::activeModalWidget();
        // Enter does not end it (no button is the default); Escape does what "关闭" does.
        QTest::keyClick(dlg, Qt::Key_Return);
        QVERIFY(dlg->isVisible());
        button(dlg, "SpeedButton1")->click();
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    TDBConnectConfig config;
    config.Server = QStringLiteral("untouched");
    QVERIFY(!ShowDBConnectDlg(config));
    QCOMPARE(config.Server, QStringLiteral("untouched"));
    QCOMPARE(FileBytes(sources()), GoldenProfilesFile(true));
}

void ConnDialogTest::keyboardOnly()
{
    MsgBoxRecorder boxes;
    auto dlg = openDialog();
    dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    tree(dlg.get())->setFocus();
    // Tab follows the form top to bottom, then the buttons; disabled ones are passed over.
    QStringList expected;
    for (const char* name : {"edtAlias", "edtHost", "edtPort", "edtDBName", "edtUser", "edtPass", "chkShowPass", "SpeedButton1",
                             "btnDel", "btnSave", "Button3", "btnSyn", "btnClose", "cxTreeView1"})
        if (dlg->findChild<QWidget*>(QLatin1String(name))->isEnabled())
            expected << QLatin1String(name);
    QStringList walked;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(walked, expected);

    // Space on the check box shows the password.
    auto* showPass = child<QCheckBox>(dlg.get(), "chkShowPass");
    showPass->setFocus();
    QTest::keyClick(showPass, Qt::Key_Space);
    QCOMPARE(edit(dlg.get(), "edtPass")->echoMode(), QLineEdit::Normal);
    // The buttons answer to their letters: 添加 adds a profile, 保存 keeps a typed alias.
    // (A button's letter presses it the way a click shows it, so the press lands a moment later.)
    QTest::keyClick(dlg.get(), Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(profileCaptions(dlg.get()), (QStringList{"缺省", "newdb"}));
    QLineEdit* alias = edit(dlg.get(), "edtAlias");
    alias->setFocus();
    alias->selectAll();
    QTest::keyClicks(alias, QStringLiteral("kb"));
    QTest::keyClick(alias, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(profileCaptions(dlg.get()), (QStringList{"缺省", "kb"}));
    // Escape closes it, with nothing left to ask.
    QTest::keyClick(alias, Qt::Key_Escape);
    QVERIFY(!dlg->isVisible());
    QVERIFY(boxes.boxes.isEmpty());
}

void ConnDialogTest::damagedFileIsReportedAndKept()
{
    const QByteArray damaged = GoldenProfilesFile(true).left(GoldenProfilesFile(true).indexOf("<Alias>newdb") + 9);
    {
        QFile f(sources());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    MsgBoxRecorder boxes;
    auto dlg = openDialog();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.constFirst().kind, TMsgKind::Error);
    QVERIFY2(boxes.boxes.constFirst().text.contains(QStringLiteral("DbSources.xml.bak")), qPrintable(boxes.texts().join(u'\n')));
    // What was read before the damage is there; no default profile is added on top.
    QCOMPARE(profileCaptions(dlg.get()), QStringList{QStringLiteral("缺省")});
    closeDialog(dlg);
    QCOMPARE(FileBytes(sources() + QStringLiteral(".bak")), damaged);
    QCOMPARE(FileBytes(sources()), GoldenProfilesFile(false));
}

// A file over the size limit is read up to the limit, as a damaged one: the profiles before it are
// offered, and the whole original is kept beside the file written at the end.
void ConnDialogTest::oversizeFileOffersTheProfilesBeforeTheLimit()
{
    QByteArray big = GoldenProfilesFile(true);
    big.insert(big.indexOf("</Item>") + 7, "<!--" + QByteArray(kMaxProfilesFileBytes, 'x') + "-->");
    {
        QFile f(sources());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(big);
    }
    MsgBoxRecorder boxes;
    auto dlg = openDialog();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.constFirst().kind, TMsgKind::Error);
    QVERIFY2(boxes.boxes.constFirst().text.contains(QString::number(kMaxProfilesFileBytes)), qPrintable(boxes.texts().join(u'\n')));
    QCOMPARE(profileCaptions(dlg.get()), QStringList{QStringLiteral("缺省")});
    closeDialog(dlg);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(FileBytes(sources() + QStringLiteral(".bak")), big);
    QCOMPARE(FileBytes(sources()), GoldenProfilesFile(false));
}

// 保存 and 添加 refuse what the file could not hold or the program could not read back; the
// profiles keep their saved values, and the file written at the end is one the program reads.
void ConnDialogTest::saveAndAddStopAtTheLimits()
{
    TDBConfigForXML p = NewDefaultProfile(QStringLiteral("p0000"));
    p.Pass = QString(kMaxProfilePassChars, u'k');
    const qsizetype frame = ProfilesToXml({}).size(), item = ProfilesToXml({p}).size() - frame;
    TProfileList full;
    for (qsizetype i = 0; i < (kMaxProfilesFileBytes - frame) / item; ++i) {
        p.Alias = QStringLiteral("p%1").arg(i, 4, 10, QChar(u'0'));
        full << p;
    }
    // A last, smaller profile leaves less room than a new profile or a longer host name take.
    TDBConfigForXML filler = NewDefaultProfile(QStringLiteral("filler"));
    const qsizetype room = kMaxProfilesFileBytes - ProfilesToXml(full).size(), small = ProfilesToXml({filler}).size() - frame;
    if (room >= small + 10) {
        filler.Pass = QString(room - small - 10, u'k');
        full << filler;
    }
    SaveProfiles(sources(), full);
    MsgBoxRecorder boxes;
    auto dlg = openDialog();
    QCOMPARE(boxes.boxes.size(), 0);

    // The edits take no more than a field holds.
    edit(dlg.get(), "edtAlias")->setText(QString(100000, u'a'));
    QCOMPARE(edit(dlg.get(), "edtAlias")->text().size(), kMaxProfileAliasChars);
    // An empty alias is no name for a profile.
    edit(dlg.get(), "edtAlias")->clear();
    button(dlg.get(), "btnSave")->click();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("数据连接的别名不能为空")});
    QCOMPARE(profileCaptions(dlg.get()).constFirst(), QStringLiteral("p0000"));
    edit(dlg.get(), "edtAlias")->setText(QStringLiteral("p0000"));
    // A host name as long as a host name may be would push the file over the limit.
    select(dlg.get(), QStringLiteral("p0001"));
    edit(dlg.get(), "edtHost")->setText(QString(kMaxProfileServerChars, u'h'));
    button(dlg.get(), "btnSave")->click();
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes.at(1).kind, TMsgKind::Error);
    QVERIFY2(boxes.boxes.at(1).text.contains(QString::number(kMaxProfilesFileBytes)), qPrintable(boxes.boxes.at(1).text));
    edit(dlg.get(), "edtHost")->setText(QStringLiteral("127.0.0.1"));
    button(dlg.get(), "SpeedButton1")->click();
    QCOMPARE(boxes.boxes.size(), 3);
    QCOMPARE(profileCaptions(dlg.get()).size(), full.size());
    closeDialog(dlg);
    QCOMPARE(boxes.boxes.size(), 3);
    const TProfilesRead read = ReadProfilesFile(sources());
    QCOMPARE(read.status, TProfilesRead::Whole);
    const auto summary = [](const TProfileList& list) {
        QStringList s;
        for (const TDBConfigForXML& q : list)
            s << q.Alias + u'|' + q.Server + u'|' + QString::number(q.Pass.size());
        return s;
    };
    QCOMPARE(summary(read.profiles), summary(full));
}

void ConnDialogTest::saveErrorIsReportedAndKeepsTheFile()
{
    SaveProfiles(sources(), {NewDefaultProfile(QStringLiteral("mine"))});
    const QByteArray before = FileBytes(sources());
    MsgBoxRecorder boxes;
    auto dlg = openDialog();
    edit(dlg.get(), "edtDBName")->setText(QStringLiteral("shop\x01"));
    button(dlg.get(), "btnSave")->click();
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.constFirst().kind, TMsgKind::Error);
    QVERIFY2(boxes.boxes.constFirst().text.contains(QStringLiteral("shop[U+0001]")), qPrintable(boxes.texts().join(u'\n')));
    // 保存 refused the value, which stays in its field: closing asks about it, and No keeps the file.
    closeDialog(dlg);
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes.at(1).kind, TMsgKind::Question);
    QCOMPARE(FileBytes(sources()), before);
}

void ConnDialogTest::dialogNeverShownWritesNothing()
{
    SaveProfiles(sources(), {NewDefaultProfile(QStringLiteral("mine"))});
    const QByteArray before = FileBytes(sources());
    { TDBConnectDlg unshown; }
    QCOMPARE(FileBytes(sources()), before);
}

QTEST_MAIN(ConnDialogTest)
#include "tst_conndialog.moc"
