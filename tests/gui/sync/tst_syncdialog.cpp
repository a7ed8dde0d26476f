// The progress dialog and the main window's synchronise command on the offscreen platform,
// against the private MariaDB.
#include "store/DM.h"
#include "support/MariaDbServer.h"
#include "support/TestSupport.h"
#include "sync/DBConnectDlg.h"
#include "sync/GetDbStructThread.h"
#include "sync/ProgressDlg.h"
#include "support/SyncTestKit.h"
#include "support/GuiTestKit.h"
#include "mainwindow/MainForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
const QString kQuestion = QStringLiteral("是否取消同步?(Y/N)");
const QString kSuccess = QStringLiteral("恭喜,数据表结构同步成功!");

// Calls `handler` once for every modal dialog that shows up while this object lives.
class DialogScript {
public:
    explicit DialogScript(std::function<void(QDialog*)> handler) : m_handler(std::move(handler))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog == m_current)
                return;
            m_current = dialog;
            m_handler(dialog);
        });
        m_timer.start();
    }

private:
    std::function<void(QDialog*)> m_handler;
    QTimer m_timer;
    QPointer<QDialog> m_current;
};

// An exclusive lock on a comment file, held through a connection of its own: the worker waits
// for it at its first write, which keeps a run from finishing before the test is ready.
class FileLock {
public:
    explicit FileLock(const QString& file) : m_conn(QStringLiteral("sync_dialog_lock"))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_conn);
        db.setDatabaseName(file);
        if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")))
            throw ZorlinError(QStringLiteral("cannot lock ") + file);
    }
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    void Release()
    {
        if (!QSqlDatabase::contains(m_conn))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_conn, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_conn);
    }

private:
    QString m_conn;
};

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TDbInfo FileRecord(const QString& file)
{
    TDbInfo info;
    info.FilePath = file;
    return info;
}

// Table name → number of its columns, for every table of the file.
QMap<QString, int> ColumnsPerTable(const QString& file)
{
    QMap<QString, int> result;
    for (const QString& row : QuerySql(file, QStringLiteral("select t.TableName, count(f.FieldID) from TableInfo t "
                                                            "left join FieldInfo f on f.TableName = t.TableName group by t.TableName")))
        result.insert(row.section(u'|', 0, 0), row.section(u'|', 1).toInt());
    return result;
}
} // namespace

class SyncDialogTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QTemporaryDir m_appDir;
    int m_files = 0;

    QString newFile() { return MakeCommentFile(m_dir.path(), QStringLiteral("f%1.zlnx").arg(++m_files), QStringLiteral("文件备注")); }

private slots:
    void initTestCase();
    void layout();
    void runEndsAndCloseAsksNothing_data();
    void runEndsAndCloseAsksNothing();
    void cancelQuestion_data();
    void cancelQuestion();
    void enterAndEscapeDoNotClose();
    void questionClosesWhenTheRunEnds();
    void commandFillsTheTableList();
    void commandReloadsAfterAFailedRun();
    void commandStopsEarly();
};

void SyncDialogTest::initTestCase()
{
    qputenv("ZORLIN_APP_DIR", QFile::encodeName(m_appDir.path()));
    MakeSyncSchema(QStringLiteral("gui_small"), NumberedTables(3, 2));
    MakeSyncSchema(QStringLiteral("gui_many"), NumberedTables(20, 20));
}

void SyncDialogTest::layout()
{
    TProgressDlg dlg({}, {});
    QCOMPARE(dlg.windowTitle(), QStringLiteral("正在同步..."));
    // The controls are found by the objectNames users and saved layouts know.
    QLabel* tip = Control<QLabel>(&dlg, "lblTip");
    QProgressBar* bar = Control<QProgressBar>(&dlg, "ProgressBarDetail");
    QPushButton* button = Control<QPushButton>(&dlg, "Button1");
    QCOMPARE(tip->text(), QStringLiteral("进度"));
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(button->text(), QStringLiteral("取消"));
    // What a user sees: every control whole inside the dialog, none on top of another, the texts
    // not cut.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QList<QWidget*> controls = {tip, bar, button};
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QRect r = controls.at(i)->geometry();
        QVERIFY2(dlg.rect().contains(r), qPrintable(controls.at(i)->objectName()));
        for (qsizetype j = i + 1; j < controls.size(); ++j)
            QVERIFY2(!r.intersects(controls.at(j)->geometry()),
                     qPrintable(controls.at(i)->objectName() + u' ' + controls.at(j)->objectName()));
    }
    QVERIFY(tip->width() >= tip->sizeHint().width());
    QVERIFY(button->width() >= button->fontMetrics().horizontalAdvance(button->text()));
    QVERIFY(!button->autoDefault() && !button->isDefault());
    QVERIFY(!(dlg.windowFlags() & Qt::WindowCloseButtonHint));
}

void SyncDialogTest::runEndsAndCloseAsksNothing_data()
{
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<QString>("lastText");
    QTest::addColumn<int>("position");
    // The success text is followed by what the run changed in the new file.
    QTest::addRow("success") << false << kSuccess + QStringLiteral("\n新增表 3, 删除表 0, 新增列 0, 删除列 0, 修改列 0") << 100;
    QTest::addRow("wrong password") << true << QStringLiteral("连接MySql数据库失败！") << 0;
}

void SyncDialogTest::runEndsAndCloseAsksNothing()
{
    QFETCH(bool, wrongPassword);
    QFETCH(QString, lastText);
    QFETCH(int, position);
    const QString file = newFile();
    TDBConnectConfig config = TestMariaDbConfig(QStringLiteral("gui_small"));
    if (wrongPassword)
        config.Pass += u'x';
    MsgBoxRecorder boxes;
    bool checked = false;
    DialogScript script([&](QDialog* d) {
        auto* dlg = qobject_cast<TProgressDlg*>(d);
        QVERIFY(dlg);
        QTRY_COMPARE_WITH_TIMEOUT(Control<QPushButton>(dlg, "Button1")->text(), QStringLiteral("关闭"), 60000);
        QCOMPARE(Control<QLabel>(dlg, "lblTip")->text(), lastText);
        QCOMPARE(Control<QProgressBar>(dlg, "ProgressBarDetail")->value(), position);
        // After a failure the server's own words stand in the top half, whole in the tip.
        QCOMPARE(Control<QLabel>(dlg, "lblTable")->toolTip().contains(QStringLiteral("Access denied")), wrongPassword);
        Control<QPushButton>(dlg, "Button1")->click();
        QVERIFY(!dlg->isVisible());
        checked = true;
    });
    ShowProgressDlg(config, FileRecord(file));
    QVERIFY(checked);
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(ColumnsPerTable(file).size(), wrongPassword ? 0 : 3);
}

void SyncDialogTest::cancelQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addRow("No goes on") << int(mrNo);
    QTest::addRow("Yes stops after the current table") << int(mrYes);
}

void SyncDialogTest::cancelQuestion()
{
    QFETCH(int, answer);
    const QString file = newFile();
    MsgBoxRecorder boxes;
    boxes.answers << answer;
    QStringList seen;
    FileLock lock(file);
    QObject receiver;
    DialogScript script([&](QDialog* d) {
        auto* dlg = qobject_cast<TProgressDlg*>(d);
        QVERIFY(dlg && dlg->Worker());
        // Once the tables are counted, "取消" is clicked while the worker goes on with them.
        connect(dlg->Worker(), &TGetDbStructThread::Progress, &receiver,
                [&, dlg](const QString& text, int) {
                    seen << text;
                    if (text.startsWith(QStringLiteral("找到数据表")) && boxes.boxes.isEmpty())
                        QMetaObject::invokeMethod(Control<QPushButton>(dlg, "Button1"), &QPushButton::click, Qt::QueuedConnection);
                },
                Qt::BlockingQueuedConnection);
        lock.Release();
        if (answer == mrNo) {
            QTRY_COMPARE_WITH_TIMEOUT(Control<QPushButton>(dlg, "Button1")->text(), QStringLiteral("关闭"), 60000);
            QCOMPARE(Control<QLabel>(dlg, "lblTip")->text().section(u'\n', 0, 0), kSuccess);
            Control<QPushButton>(dlg, "Button1")->click();
        }
    });
    ShowProgressDlg(TestMariaDbConfig(QStringLiteral("gui_many")), FileRecord(file));

    QCOMPARE(boxes.texts(), QStringList(kQuestion));
    QCOMPARE(boxes.boxes.constFirst().defaultButton, 2);
    const QMap<QString, int> tables = ColumnsPerTable(file);
    if (answer == mrNo) {
        QCOMPARE(tables.size(), 20);
        QCOMPARE(seen.constLast(), kSuccess);
    } else {
        // The run stopped after the table in progress when Yes was given; every table it reported
        // is in the file (tables are reported once committed).
        QVERIFY2(tables.size() < 20, qPrintable(QString::number(tables.size())));
        QVERIFY(!seen.contains(kSuccess));
        QCOMPARE(seen.filter(QRegularExpression(QStringLiteral("^正在同步表"))).size(), tables.size());
    }
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        QCOMPARE(it.value(), 20);
}

void SyncDialogTest::questionClosesWhenTheRunEnds()
{
    const QString file = newFile();
    FileLock lock(file);
    bool sawQuestion = false;
    bool checked = false;
    DialogScript script([&](QDialog* d) {
        auto* dlg = qobject_cast<TProgressDlg*>(d);
        QVERIFY(dlg);
        QCOMPARE(Control<QLabel>(dlg, "lblSource")->text().section(u' ', 0, 0), QStringLiteral("gui_many"));
        // The real question box: the run, held back by the lock, ends while it is open.
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, &watch, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || sawQuestion)
                return;
            sawQuestion = box->text() == kQuestion;
            lock.Release();
        });
        watch.start();
        QMetaObject::invokeMethod(Control<QPushButton>(dlg, "Button1"), &QPushButton::click, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(sawQuestion, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(Control<QPushButton>(dlg, "Button1")->text(), QStringLiteral("关闭"), 60000);
        // The question went by itself; the dialog stays with the outcome and the last table.
        QTRY_COMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(dlg));
        QVERIFY(dlg->isVisible());
        QCOMPARE(Control<QLabel>(dlg, "lblTip")->text().section(u'\n', 0, 0), kSuccess);
        QVERIFY2(Control<QLabel>(dlg, "lblTable")->text().startsWith(u't'), qPrintable(Control<QLabel>(dlg, "lblTable")->text()));
        QCOMPARE(Control<QLabel>(dlg, "lblTableCount")->text(), QStringLiteral("20 / 20 个表"));
        checked = true;
        Control<QPushButton>(dlg, "Button1")->click();
    });
    ShowProgressDlg(TestMariaDbConfig(QStringLiteral("gui_many")), FileRecord(file));
    QVERIFY(sawQuestion);
    QVERIFY(checked);
    QCOMPARE(ColumnsPerTable(file).size(), 20);
}

void SyncDialogTest::enterAndEscapeDoNotClose()
{
    const QString file = newFile();
    DialogScript script([&](QDialog* d) {
        auto* dlg = qobject_cast<TProgressDlg*>(d);
        QVERIFY(dlg);
        QTRY_COMPARE_WITH_TIMEOUT(Control<QPushButton>(dlg, "Button1")->text(), QStringLiteral("关闭"), 60000);
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(dlg, key);
            QVERIFY(dlg->isVisible());
        }
        QVERIFY(!dlg->close());
        Control<QPushButton>(dlg, "Button1")->click();
    });
    ShowProgressDlg(TestMariaDbConfig(QStringLiteral("gui_small")), FileRecord(file));
}

void SyncDialogTest::commandFillsTheTableList()
{
    const QString file = newFile();
    TDM dm;
    auto form = ShowMainForm(dm);
    form->OpenCommentFile(file);
    QCOMPARE(form->CurDbInfo.FormDB, QStringLiteral("f%1").arg(m_files));
    const TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("gui_small"));
    MsgBoxRecorder boxes;
    QStringList dialogs;
    DialogScript script([&](QDialog* d) {
        dialogs << d->metaObject()->className();
        if (auto* conn = qobject_cast<TDBConnectDlg*>(d)) {
            conn->findChild<QLineEdit*>(QStringLiteral("edtHost"))->setText(c.Server);
            conn->findChild<QLineEdit*>(QStringLiteral("edtPort"))->setText(QString::number(c.Port));
            conn->findChild<QLineEdit*>(QStringLiteral("edtDBName"))->setText(c.DBName);
            conn->findChild<QLineEdit*>(QStringLiteral("edtUser"))->setText(c.UserName);
            conn->findChild<QLineEdit*>(QStringLiteral("edtPass"))->setText(c.Pass);
            conn->findChild<QPushButton*>(QStringLiteral("Button3"))->click();
            auto* btnSyn = conn->findChild<QPushButton*>(QStringLiteral("btnSyn"));
            QTRY_VERIFY_WITH_TIMEOUT(btnSyn->isEnabled(), 60000);
            btnSyn->click();
        } else if (auto* progress = qobject_cast<TProgressDlg*>(d)) {
            QTRY_COMPARE_WITH_TIMEOUT(Control<QPushButton>(progress, "Button1")->text(), QStringLiteral("关闭"), 60000);
            QCOMPARE(Control<QLabel>(progress, "lblTip")->text().section(u'\n', 0, 0), kSuccess);
            Control<QPushButton>(progress, "Button1")->click();
        }
    });
    form->findChild<QToolButton*>(QStringLiteral("btnSynDBStruct"))->click();

    QCOMPARE(dialogs, (QStringList{QStringLiteral("TDBConnectDlg"), QStringLiteral("TProgressDlg")}));
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(form->CurDbInfo.FormDB, QStringLiteral("gui_small"));
    auto* list = form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("gui_small"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("文件备注"));
    QCOMPARE(TableRows(list), (QStringList{QStringLiteral("t1\t表1"), QStringLiteral("t2\t表2"), QStringLiteral("t3\t表3")}));
}

void SyncDialogTest::commandReloadsAfterAFailedRun()
{
    // A user whose password changes between the connection test and the run.
    TestMariaDbExec({QStringLiteral("CREATE USER IF NOT EXISTS 'gui_user'@'127.0.0.1' IDENTIFIED BY 'first'"),
                     QStringLiteral("ALTER USER 'gui_user'@'127.0.0.1' IDENTIFIED BY 'first'"),
                     QStringLiteral("GRANT SELECT ON gui_small.* TO 'gui_user'@'127.0.0.1'")});
    const QString file = newFile();
    ExecSql(file, {QStringLiteral("insert into TableInfo (TableName, TableComment) values ('kept', '旧表')")});
    const QByteArray before = FileBytes(file);
    TDM dm;
    auto form = ShowMainForm(dm);
    form->OpenCommentFile(file);
    const TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("gui_small"));
    MsgBoxRecorder boxes;
    DialogScript script([&](QDialog* d) {
        if (auto* conn = qobject_cast<TDBConnectDlg*>(d)) {
            conn->findChild<QLineEdit*>(QStringLiteral("edtHost"))->setText(c.Server);
            conn->findChild<QLineEdit*>(QStringLiteral("edtPort"))->setText(QString::number(c.Port));
            conn->findChild<QLineEdit*>(QStringLiteral("edtDBName"))->setText(QStringLiteral("gui_small"));
            conn->findChild<QLineEdit*>(QStringLiteral("edtUser"))->setText(QStringLiteral("gui_user"));
            conn->findChild<QLineEdit*>(QStringLiteral("edtPass"))->setText(QStringLiteral("first"));
            conn->findChild<QPushButton*>(QStringLiteral("Button3"))->click();
            auto* btnSyn = conn->findChild<QPushButton*>(QStringLiteral("btnSyn"));
            QTRY_VERIFY_WITH_TIMEOUT(btnSyn->isEnabled(), 60000);
            TestMariaDbExec({QStringLiteral("ALTER USER 'gui_user'@'127.0.0.1' IDENTIFIED BY 'second'")});
            btnSyn->click();
        } else if (auto* progress = qobject_cast<TProgressDlg*>(d)) {
            QTRY_COMPARE_WITH_TIMEOUT(Control<QPushButton>(progress, "Button1")->text(), QStringLiteral("关闭"), 60000);
            QCOMPARE(Control<QLabel>(progress, "lblTip")->text(), QStringLiteral("连接MySql数据库失败！"));
            Control<QPushButton>(progress, "Button1")->click();
        }
    });
    form->findChild<QToolButton*>(QStringLiteral("btnSynDBStruct"))->click();

    QVERIFY(boxes.boxes.isEmpty());
    // The window takes the profile's database name although the file was not changed.
    QCOMPARE(form->CurDbInfo.FormDB, QStringLiteral("gui_small"));
    QCOMPARE(FileBytes(file), before);
    auto* list = form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("gui_small"));
    QCOMPARE(TableRows(list), QStringList(QStringLiteral("kept\t旧表")));
}

void SyncDialogTest::commandStopsEarly()
{
    TDM dm;
    auto form = ShowMainForm(dm);
    auto* button = form->findChild<QToolButton*>(QStringLiteral("btnSynDBStruct"));
    QStringList dialogs;
    {
        // No file open: the guard's message and no dialog.
        MsgBoxRecorder boxes;
        DialogScript script([&](QDialog* d) { dialogs << d->metaObject()->className(); });
        button->click();
        QCOMPARE(boxes.texts(), QStringList(QStringLiteral("请先新建或打开一个注释文件.")));
    }
    QVERIFY(dialogs.isEmpty());

    // "关闭" in the connection dialog ends the command: no progress dialog, no reload.
    const QString file = newFile();
    form->OpenCommentFile(file);
    auto* list = form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
    list->topLevelItem(0)->setText(1, QStringLiteral("marker"));
    MsgBoxRecorder boxes;
    DialogScript script([&](QDialog* d) {
        dialogs << d->metaObject()->className();
        if (auto* b = d->findChild<QPushButton*>(QStringLiteral("btnClose")))
            b->click();
    });
    button->click();
    QCOMPARE(dialogs, QStringList(QStringLiteral("TDBConnectDlg")));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("marker"));
    QCOMPARE(form->CurDbInfo.FormDB, QStringLiteral("f%1").arg(m_files));
    QVERIFY(boxes.boxes.isEmpty());
}

QTEST_MAIN(SyncDialogTest)
#include "tst_syncdialog.moc"
