// The progress dialog and the main window's synchronise command on the offscreen platform,
// against the private MariaDB.
#include "shell/AppInfo.h"
#include "store/DM.h"
#include "support/MariaDbServer.h"
#include "support/StallingProxy.h"
#include "support/TestSupport.h"
#include "sync/DBConnectDlg.h"
#include "sync/GetDbStructThread.h"
#include "sync/ProgressDlg.h"
#include "sync/Profiles.h"
#include "sync/SchemaSync.h"
#include "support/SyncTestKit.h"
#include "support/GuiTestKit.h"
#include "mainwindow/MainForm.h"

#include <QApplication>
#include <QFormLayout>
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
// The cancel question the dialog asks. Tests compare the whole list of recorded message box texts
// against it, so the run must ask it exactly once.
const QString kQuestion = QStringLiteral("是否取消同步?(Y/N)");
// The first line of the tip after a successful run. Tests compare the tip's first line against it,
// because further lines carry the counts of what changed.
const QString kSuccess = QStringLiteral("恭喜,数据表结构同步成功!");

// Calls `handler` once for every modal dialog that shows up while this object lives.
class DialogScript {
public:
    // The handler runs from the timer's slot, so it can wait in QTRY loops. Each wait processes
    // events, and the dialog's modal loop stays live meanwhile.
    explicit DialogScript(std::function<void(QDialog*)> handler) : m_handler(std::move(handler))
    {
        // Polling every 10 ms catches a dialog soon after it becomes modal. Until this object is
        // destroyed, the handler sees every modal dialog, message boxes included, since
        // QMessageBox is a QDialog.
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A hidden dialog or the one already handled is skipped. Without the m_current check,
            // every tick during a handler's nested waits would call the handler again for the same
            // dialog.
            if (!dialog || !dialog->isVisible() || dialog == m_current)
                return;
            // Records the dialog before calling the handler, so ticks that come while the handler
            // waits see it as already handled.
            m_current = dialog;
            m_handler(dialog);
        });
        m_timer.start();
    }

private:
    // Called once per dialog. Anything it captures by reference must outlive this object.
    std::function<void(QDialog*)> m_handler;
    // QTimer is a QObject, so DialogScript can be neither copied nor moved. A function that
    // returns one works only through C++17's guaranteed copy elision, which keeps the `this`
    // captured by the slot valid.
    QTimer m_timer;
    // A QPointer becomes null when its dialog is destroyed. A later dialog allocated at the same
    // address therefore still counts as new.
    QPointer<QDialog> m_current;
};

// An exclusive lock on a comment file, held through a connection of its own: the worker waits
// for it at its first write, which keeps a run from finishing before the test is ready.
class FileLock {
public:
    // The connection name is fixed, so only one FileLock may exist at a time. A second one would
    // replace the same named connection.
    explicit FileLock(const QString& file) : m_conn(QStringLiteral("sync_dialog_lock"))
    {
        // SQLite connection of its own, separate from whatever connection the worker opens on the
        // file.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_conn);
        db.setDatabaseName(file);
        // BEGIN EXCLUSIVE takes the write lock at once. If opening or locking fails, the test
        // aborts with a ZorlinError rather than running unguarded.
        if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")))
            throw ZorlinError(QStringLiteral("cannot lock ") + file);
    }
    // Releasing in the destructor frees the file even when a test returns early through a failed
    // QVERIFY.
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Safe to call more than once. Tests call it from a handler, and the destructor calls it
    // again.
    void Release()
    {
        // After a first Release the connection is gone, so later calls return here.
        if (!QSqlDatabase::contains(m_conn))
            return;
        {
            // Passing false does not reopen the connection. The inner scope makes the handle and
            // query go away before removeDatabase, so the connection is no longer in use when it
            // is removed.
            QSqlDatabase db = QSqlDatabase::database(m_conn, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        // Removing the name lets a later FileLock add a connection under the same name.
        QSqlDatabase::removeDatabase(m_conn);
    }

private:
    // Name of this lock's QSqlDatabase connection.
    QString m_conn;
};

// Returns an empty array when the file cannot be opened. Tests compare whole contents before and
// after a command to prove nothing was written.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A record holding only the comment file's path, the form ShowProgressDlg and RunSchemaSync take
// here.
TDbInfo FileRecord(const QString& file)
{
    TDbInfo info;
    info.FilePath = file;
    return info;
}

// Table name → number of its columns, for every table of the file.
QMap<QString, int> ColumnsPerTable(const QString& file)
{
    // Each row from QuerySql is split on '|'. The first field is the name, and the rest is parsed
    // as the count.
    QMap<QString, int> result;
    // A left join keeps a table with no columns as a count of 0. A file without tables gives an
    // empty map, whose size tests read as "no table stored".
    for (const QString& row : QuerySql(file, QStringLiteral("select t.TableName, count(f.FieldID) from TableInfo t "
                                                            "left join FieldInfo f on f.TableName = t.TableName group by t.TableName")))
        result.insert(row.section(u'|', 0, 0), row.section(u'|', 1).toInt());
    return result;
}
} // namespace

// Each test makes its own comment file through newFile, so runs never share state in a file. The
// schemas gui_small (3 tables) and gui_many (20 tables of 20 columns) are made once in
// initTestCase.
class SyncDialogTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Application directory for the run. It holds the profiles file that
    // commandGuardsAgainstAnotherDatabase writes.
    QTemporaryDir m_appDir;
    // Counts the files made. Right after newFile, "f%1".arg(m_files) is that file's name without
    // extension, which tests expect as its FormDB. For example, the third file is f3.zlnx with
    // FormDB f3.
    int m_files = 0;

    // Each call makes a new file, f1.zlnx, f2.zlnx and so on. All of them carry the same file
    // comment, which commandFillsTheTableList expects in the tree.
    QString newFile() { return MakeCommentFile(m_dir.path(), QStringLiteral("f%1.zlnx").arg(++m_files), QStringLiteral("文件备注")); }

private slots:
    void initTestCase();
    void layout();
    void runEndsAndCloseAsksNothing_data();
    void runEndsAndCloseAsksNothing();
    void cancelQuestion_data();
    void cancelQuestion();
    void finishedDialogClosesWithEnterOrEscape_data();
    void finishedDialogClosesWithEnterOrEscape();
    void questionClosesWhenTheRunEnds();
    void columnReadShowsItsTime();
    void commandFillsTheTableList();
    void commandGuardsAgainstAnotherDatabase();
    void commandReloadsAfterAFailedRun();
    void commandKeepsTheNameAfterACancelledRun();
    void commandStopsEarly();
};

// Runs once before all tests, so the environment and both schemas are shared by every test
// function.
void SyncDialogTest::initTestCase()
{
    // Points the program's application directory at the temporary one, so
    // AppInfo().DbSourcesFile() lies inside it.
    qputenv("ZORLIN_APP_DIR", QFile::encodeName(m_appDir.path()));
    // gui_small is expected to yield tables t1 to t3, and gui_many 20 tables of 20 columns each,
    // as the assertions below check.
    MakeSyncSchema(QStringLiteral("gui_small"), NumberedTables(3, 2));
    MakeSyncSchema(QStringLiteral("gui_many"), NumberedTables(20, 20));
}

// Checks the idle dialog's texts and geometry without running a sync.
void SyncDialogTest::layout()
{
    // Built with empty arguments; only its widgets are inspected.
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
    // Compares each pair once (j > i): three controls give three pairs.
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QRect r = controls.at(i)->geometry();
        QVERIFY2(dlg.rect().contains(r), qPrintable(controls.at(i)->objectName()));
        for (qsizetype j = i + 1; j < controls.size(); ++j)
            QVERIFY2(!r.intersects(controls.at(j)->geometry()),
                     qPrintable(controls.at(i)->objectName() + u' ' + controls.at(j)->objectName()));
    }
    QVERIFY(tip->width() >= tip->sizeHint().width());
    QVERIFY(button->width() >= button->fontMetrics().horizontalAdvance(button->text()));
    // While running, Enter must not press the button. columnReadShowsItsTime checks the same
    // behaviour through the keyboard.
    QVERIFY(!button->autoDefault() && !button->isDefault());
    // Without a close button, the dialog can be ended only through its own button or Escape.
    QVERIFY(!(dlg.windowFlags() & Qt::WindowCloseButtonHint));
}

// One successful run and one failed connection. Both must end with the close button and no message
// box.
void SyncDialogTest::runEndsAndCloseAsksNothing_data()
{
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<QString>("lastText");
    QTest::addColumn<int>("position");
    // The success text is followed by what the run changed in the new file.
    QTest::addColumn<QString>("title");
    QTest::addRow("success") << false << kSuccess + QStringLiteral("\n新增表 3, 删除表 0, 新增列 0, 删除列 0, 修改列 0") << 100
                             << QStringLiteral("同步完成");
    QTest::addRow("wrong password") << true << QStringLiteral("连接MySql数据库失败！") << 0 << QStringLiteral("同步失败");
}

// The lock keeps the worker from writing until the Progress connection exists, so no table report
// is missed.
void SyncDialogTest::runEndsAndCloseAsksNothing()
{
    QFETCH(bool, wrongPassword);
    QFETCH(QString, lastText);
    QFETCH(int, position);
    QFETCH(QString, title);
    const QString file = newFile();
    TDBConnectConfig config = TestMariaDbConfig(QStringLiteral("gui_small"));
    // An extra character makes the server refuse the login.
    if (wrongPassword)
        config.Pass += u'x';
    MsgBoxRecorder boxes;
    bool checked = false;
    QString lastTable;
    // Lives on the GUI thread, so connected lambdas run there.
    QObject receiver;
    // Held at its first write until the reports are watched.
    FileLock lock(file);
    DialogScript script([&](QDialog* d) {
        auto* dlg = qobject_cast<TProgressDlg*>(d);
        QVERIFY(dlg);
        // With BlockingQueuedConnection the worker waits until each report has been handled, so
        // lastTable is current when the run ends. It is expected to equal lblTable afterwards.
        connect(dlg->Worker(), &TGetDbStructThread::Progress, &receiver, [&](const QString& text) {
            if (const QString table = ParseSyncReport(text).table; !table.isEmpty())
                lastTable = table;
        }, Qt::BlockingQueuedConnection);
        // Releasing only after connecting is the order that matters. Released earlier, the worker
        // could report tables before anyone listened.
        lock.Release();
        // The button text switches to the close text once the run has ended, whether it succeeded
        // or failed.
        QTRY_COMPARE_WITH_TIMEOUT(Control<QPushButton>(dlg, "Button1")->text(), QStringLiteral("关闭"), 60000);
        QCOMPARE(dlg->windowTitle(), title);
        QLabel* tip = Control<QLabel>(dlg, "lblTip");
        QCOMPARE(tip->text(), lastText);
        QCOMPARE(Control<QProgressBar>(dlg, "ProgressBarDetail")->value(), position);
        // The last table kept is the one shown, as such; none after a run that kept none.
        QLabel* table = Control<QLabel>(dlg, "lblTable");
        // After a refused login no table was stored, so the label shows "-".
        QCOMPARE(table->text(), wrongPassword ? QStringLiteral("-") : lastTable);
        auto* form = qobject_cast<QFormLayout*>(table->parentWidget()->layout());
        QCOMPARE(qobject_cast<QLabel*>(form->labelForField(table))->text(), QStringLiteral("最后完成:"));
        // After a failure the server's own words stand beneath the program's, whole.
        QLabel* detail = Control<QLabel>(dlg, "lblDetail");
        // The detail label appears only on failure. It must then quote the server's denial without
        // the Qt MySQL driver's prefix.
        QCOMPARE(detail->isVisible(), wrongPassword);
        QCOMPARE(detail->text().contains(QStringLiteral("Access denied")), wrongPassword);
        // The server's words, without the driver's tag and its English.
        QVERIFY2(!detail->text().contains(QStringLiteral("QMYSQL")), qPrintable(detail->text()));
        // Every line of the outcome is shown: nothing cut, nothing under the bar or the button.
        for (QLabel* label : {tip, detail}) {
            if (!label->isVisible())
                continue;
            QVERIFY(dlg->rect().contains(label->geometry()));
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->objectName()));
            QVERIFY(label->geometry().bottom() < Control<QProgressBar>(dlg, "ProgressBarDetail")->geometry().top());
        }
        // Closing after the run ends must not ask the cancel question; boxes stays empty.
        Control<QPushButton>(dlg, "Button1")->click();
        QVERIFY(!dlg->isVisible());
        checked = true;
    });
    // Returns once the dialog has been closed by the handler.
    ShowProgressDlg(config, FileRecord(file));
    QVERIFY(checked);
    QVERIFY(boxes.boxes.isEmpty());
    // A failed login leaves the new file without tables; a success stores all 3 of gui_small.
    QCOMPARE(ColumnsPerTable(file).size(), wrongPassword ? 0 : 3);
}

void SyncDialogTest::cancelQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addRow("No goes on") << int(mrNo);
    QTest::addRow("Yes stops after the current table") << int(mrYes);
}

// MsgBoxRecorder records the question and answers it with `answer` instead of showing a real box.
void SyncDialogTest::cancelQuestion()
{
    QFETCH(int, answer);
    const QString file = newFile();
    MsgBoxRecorder boxes;
    // Exactly one answer is queued, matching the single question expected below.
    boxes.answers << answer;
    QStringList seen;
    FileLock lock(file);
    QObject receiver;
    DialogScript script([&](QDialog* d) {
        auto* dlg = qobject_cast<TProgressDlg*>(d);
        // Worker() must exist as soon as the dialog is modal, since the handler connects to it at
        // once.
        QVERIFY(dlg && dlg->Worker());
        // Once the tables are counted, "取消" is clicked while the worker goes on with them.
        connect(dlg->Worker(), &TGetDbStructThread::Progress, &receiver,
                [&, dlg](const QString& text, int) {
                    seen << text;
                    // The click is queued because this slot runs while the worker is blocked. Once
                    // it returns, the worker goes on and the question is asked during the run. The
                    // empty-box check queues only one click.
                    if (text.startsWith(QStringLiteral("找到数据表")) && boxes.boxes.isEmpty())
                        QMetaObject::invokeMethod(Control<QPushButton>(dlg, "Button1"), &QPushButton::click, Qt::QueuedConnection);
                },
                Qt::BlockingQueuedConnection);
        lock.Release();
        QTRY_COMPARE_WITH_TIMEOUT(Control<QPushButton>(dlg, "Button1")->text(), QStringLiteral("关闭"), 60000);
        if (answer == mrNo) {
            QCOMPARE(Control<QLabel>(dlg, "lblTip")->text().section(u'\n', 0, 0), kSuccess);
        } else {
            // The dialog stays to say so, with what was kept.
            QCOMPARE(dlg->windowTitle(), QStringLiteral("同步已取消"));
            QCOMPARE(Control<QLabel>(dlg, "lblTip")->text(),
                     QStringLiteral("已取消。本次同步的 %1 个表已保存在注释文件中。").arg(ColumnsPerTable(file).size()));
            // The cancel may come before the first group is committed: then no table is shown.
            const QString shown = Control<QLabel>(dlg, "lblTable")->text();
            // If a table was stored, lblTable must name one of the file's tables. With none
            // stored, it must show "-".
            QVERIFY2(ColumnsPerTable(file).isEmpty() ? shown == QStringLiteral("-") : ColumnsPerTable(file).contains(shown),
                     qPrintable(shown));
        }
        Control<QPushButton>(dlg, "Button1")->click();
    });
    ShowProgressDlg(TestMariaDbConfig(QStringLiteral("gui_many")), FileRecord(file));

    // The question was asked exactly once, whichever answer was given.
    QCOMPARE(boxes.texts(), QStringList(kQuestion));
    QCOMPARE(boxes.boxes.constFirst().defaultButton, 2);
    const QMap<QString, int> tables = ColumnsPerTable(file);
    if (answer == mrNo) {
        // No lets the run finish all 20 tables, and the last report is the success text.
        QCOMPARE(tables.size(), 20);
        QCOMPARE(seen.constLast(), kSuccess);
    } else {
        // The run stopped after the table in progress when Yes was given; every table it reported
        // is in the file (tables are reported once committed).
        QVERIFY2(tables.size() < 20, qPrintable(QString::number(tables.size())));
        QVERIFY(!seen.contains(kSuccess));
        QCOMPARE(seen.filter(QRegularExpression(QStringLiteral("^正在同步表"))).size(), tables.size());
    }
    // Every stored table is whole, with all 20 of its columns, even after a cancel.
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        QCOMPARE(it.value(), 20);
}

// Uses no MsgBoxRecorder, so the real QMessageBox is shown. The run must end while the box is
// open, and the box must close by itself.
void SyncDialogTest::questionClosesWhenTheRunEnds()
{
    const QString file = newFile();
    // Keeps the run from finishing before the question is on screen.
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
        // A second timer of its own. The handler's waits run inside DialogScript's timer slot,
        // which Qt does not fire again meanwhile.
        connect(&watch, &QTimer::timeout, &watch, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || sawQuestion)
                return;
            // Set from the first box seen. Once it is the question, later ticks return early.
            sawQuestion = box->text() == kQuestion;
            // Freed only while the box is open, so the run's end is sure to come during the
            // question.
            lock.Release();
        });
        watch.start();
        // Queued so this handler reaches its waits before the click's modal question starts its
        // own event loop.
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

void SyncDialogTest::columnReadShowsItsTime()
{
    // Between the table list and the first table the whole schema's columns are read in one go,
    // here from a server that stops answering at that read: the dialog says what it waits for and
    // for how long, and a cancel ends the wait.
    const QString file = newFile();
    // The dialog connects through the proxy rather than to the server directly; Server and Port
    // are pointed at it below.
    TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("gui_many"));
    // Given the real server's address and the text information_schema.columns. The test then waits
    // on stalled() before checking the waiting text.
    StallingProxy proxy(c.Server, c.Port, QByteArray("information_schema.columns"));
    c.Server = QStringLiteral("127.0.0.1");
    c.Port = proxy.port();
    MsgBoxRecorder boxes;
    // Answers the question that Escape raises with Yes.
    boxes.answers << mrYes;
    QString waiting;
    bool checked = false;
    DialogScript script([&](QDialog* d) {
        auto* dlg = qobject_cast<TProgressDlg*>(d);
        QVERIFY(dlg);
        QLabel* tip = Control<QLabel>(dlg, "lblTip");
        // Waits until the proxy reports the stall, so the dialog is in the column read and not
        // earlier.
        QTRY_VERIFY_WITH_TIMEOUT(proxy.stalled(), 30000);
        QTRY_VERIFY(tip->text().contains(QStringLiteral("已用")));
        waiting = tip->text();
        QCOMPARE(Control<QLabel>(dlg, "lblTableCount")->text(), QStringLiteral("0 / 20 个表"));
        // While the run lasts Enter does nothing; Escape asks, as "取消" does.
        QTest::keyClick(dlg, Qt::Key_Return);
        // Enter raised no question.
        QVERIFY(boxes.boxes.isEmpty());
        // Escape behaves like the cancel button: it raises the question, which Yes answers. The
        // wait then ends within 10 s even though the server never answers.
        QTest::keyClick(dlg, Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(Control<QPushButton>(dlg, "Button1")->text(), QStringLiteral("关闭"), 10000);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("同步已取消"));
        QCOMPARE(tip->text(), QStringLiteral("已取消。本次同步的 0 个表已保存在注释文件中。"));
        QCOMPARE(Control<QLabel>(dlg, "lblTable")->text(), QStringLiteral("-"));
        checked = true;
        Control<QPushButton>(dlg, "Button1")->click();
    });
    ShowProgressDlg(c, FileRecord(file));
    QVERIFY(checked);
    QVERIFY2(waiting.startsWith(QStringLiteral("找到数据表 20 个！ 正在读取列信息... (已用 ")), qPrintable(waiting));
    QCOMPARE(boxes.texts(), QStringList(kQuestion));
    QCOMPARE(ColumnsPerTable(file).size(), 0);
}

void SyncDialogTest::finishedDialogClosesWithEnterOrEscape_data()
{
    QTest::addColumn<int>("key");  // 0: the window manager's close
    QTest::addRow("Escape") << int(Qt::Key_Escape);
    QTest::addRow("Enter") << int(Qt::Key_Return);
    QTest::addRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::addRow("close button") << 0;
}

// Runs once per key in the data table, each with a fresh file synced from gui_small.
void SyncDialogTest::finishedDialogClosesWithEnterOrEscape()
{
    QFETCH(int, key);
    const QString file = newFile();
    bool closed = false;
    DialogScript script([&](QDialog* d) {
        auto* dlg = qobject_cast<TProgressDlg*>(d);
        QVERIFY(dlg);
        QTRY_COMPARE_WITH_TIMEOUT(Control<QPushButton>(dlg, "Button1")->text(), QStringLiteral("关闭"), 60000);
        // After the run the button becomes the default. Enter and keypad Enter then press it;
        // during the run it was not.
        QVERIFY(Control<QPushButton>(dlg, "Button1")->isDefault());
        // A key of 0 stands for the window manager's close, simulated with close().
        if (key)
            QTest::keyClick(dlg, Qt::Key(key));
        else
            dlg->close();
        closed = !dlg->isVisible();
    });
    ShowProgressDlg(TestMariaDbConfig(QStringLiteral("gui_small")), FileRecord(file));
    QVERIFY(closed);
}

// Drives the whole main-window command: the connection dialog, then the progress dialog, then the
// reloaded tree.
void SyncDialogTest::commandFillsTheTableList()
{
    const QString file = newFile();
    TDM dm;
    auto form = ShowMainForm(dm);
    form->OpenCommentFile(file);
    // A new file's FormDB is its file name until a sync stores a database name.
    QCOMPARE(form->CurrentFile().FormDB, QStringLiteral("f%1").arg(m_files));
    const TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("gui_small"));
    MsgBoxRecorder boxes;
    QStringList dialogs;
    DialogScript script([&](QDialog* d) {
        dialogs << d->metaObject()->className();
        if (auto* conn = qobject_cast<TDBConnectDlg*>(d)) {
            // The connection dialog's fields are filled with the gui_small settings by objectName.
            conn->findChild<QLineEdit*>(QStringLiteral("edtHost"))->setText(c.Server);
            conn->findChild<QLineEdit*>(QStringLiteral("edtPort"))->setText(QString::number(c.Port));
            conn->findChild<QLineEdit*>(QStringLiteral("edtDBName"))->setText(c.DBName);
            conn->findChild<QLineEdit*>(QStringLiteral("edtUser"))->setText(c.UserName);
            conn->findChild<QLineEdit*>(QStringLiteral("edtPass"))->setText(c.Pass);
            // Button3 must run before btnSyn is pressed: the test waits for btnSyn to become
            // enabled, for up to 60 s.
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

    // Exactly two dialogs appear, in this order. No message box is recorded, because an empty file
    // raises no guard question.
    QCOMPARE(dialogs, (QStringList{QStringLiteral("TDBConnectDlg"), QStringLiteral("TProgressDlg")}));
    QVERIFY(boxes.boxes.isEmpty());
    // After a successful run, the file's FormDB becomes the synced database's name.
    QCOMPARE(form->CurrentFile().FormDB, QStringLiteral("gui_small"));
    auto* list = form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("gui_small"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("文件备注"));
    // TableRows gives "name\tcomment" rows for the tables under the tree's top node.
    QCOMPARE(TableRows(list), (QStringList{QStringLiteral("t1\t表1"), QStringLiteral("t2\t表2"), QStringLiteral("t3\t表3")}));
}

// The login succeeds at Button3 and then fails in the run, because the password changes in
// between.
void SyncDialogTest::commandReloadsAfterAFailedRun()
{
    // A user whose password changes between the connection test and the run.
    TestMariaDbExec({QStringLiteral("CREATE USER IF NOT EXISTS 'gui_user'@'127.0.0.1' IDENTIFIED BY 'first'"),
                     QStringLiteral("ALTER USER 'gui_user'@'127.0.0.1' IDENTIFIED BY 'first'"),
                     QStringLiteral("GRANT SELECT ON gui_small.* TO 'gui_user'@'127.0.0.1'")});
    // The Yes queued below answers the guard question this table triggers.
    const QString file = newFile();
    // A table under the file's own name, so the guard asks, and the reload after the failure has
    // something to show.
    ExecSql(file, {QStringLiteral("insert into TableInfo (TableName, TableComment) values ('kept', '旧表')")});
    // Taken after the insert, so the comparison below proves the failed run wrote nothing.
    const QByteArray before = FileBytes(file);
    TDM dm;
    auto form = ShowMainForm(dm);
    form->OpenCommentFile(file);
    const TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("gui_small"));
    MsgBoxRecorder boxes;
    // The file holds a table under its own name: the guard asks first.
    boxes.answers << mrYes;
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
            // Changed after the connection test succeeded and before the run starts, so only the
            // run fails to log in.
            TestMariaDbExec({QStringLiteral("ALTER USER 'gui_user'@'127.0.0.1' IDENTIFIED BY 'second'")});
            btnSyn->click();
        } else if (auto* progress = qobject_cast<TProgressDlg*>(d)) {
            QTRY_COMPARE_WITH_TIMEOUT(Control<QPushButton>(progress, "Button1")->text(), QStringLiteral("关闭"), 60000);
            QCOMPARE(Control<QLabel>(progress, "lblTip")->text(), QStringLiteral("连接MySql数据库失败！"));
            Control<QPushButton>(progress, "Button1")->click();
        }
    });
    form->findChild<QToolButton*>(QStringLiteral("btnSynDBStruct"))->click();

    // The guard named the file's database, f<n>, and the connected one. This is the only box
    // recorded.
    QCOMPARE(boxes.texts(), QStringList(QStringLiteral("注释文件记录的是数据库 [f%1]，当前连接的是数据库 [gui_small]。确定要用 [gui_small] 同步吗?").arg(m_files)));
    // Nothing was stored, so the file and its database node keep their name.
    const QString name = QStringLiteral("f%1").arg(m_files);
    QCOMPARE(form->CurrentFile().FormDB, name);
    // The file is byte for byte as before, and the tree was reloaded from it with its one table.
    QCOMPARE(FileBytes(file), before);
    auto* list = form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
    QCOMPARE(list->topLevelItem(0)->text(0), name);
    QCOMPARE(TableRows(list), QStringList(QStringLiteral("kept\t旧表")));
}

void SyncDialogTest::commandKeepsTheNameAfterACancelledRun()
{
    // Cancelled while the server holds back the column list: no table was stored, so the file and
    // the window keep the name the file had.
    const QString file = newFile();
    const QString name = QStringLiteral("f%1").arg(m_files);
    TDBConnectConfig c = TestMariaDbConfig(QStringLiteral("gui_many"));
    // Stalls the column read, so the cancel comes before any table is stored.
    StallingProxy proxy(c.Server, c.Port, QByteArray("information_schema.columns"));
    c.Server = QStringLiteral("127.0.0.1");
    c.Port = proxy.port();
    TDM dm;
    auto form = ShowMainForm(dm);
    form->OpenCommentFile(file);
    MsgBoxRecorder boxes;
    // Yes answers the cancel question raised by the first click.
    boxes.answers << mrYes;
    DialogScript script([&](QDialog* d) {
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
            // Cancels only once the column read has stalled. The second click, on the close
            // button, then ends the dialog.
            QTRY_VERIFY_WITH_TIMEOUT(proxy.stalled(), 30000);
            Control<QPushButton>(progress, "Button1")->click();
            QTRY_COMPARE_WITH_TIMEOUT(Control<QPushButton>(progress, "Button1")->text(), QStringLiteral("关闭"), 10000);
            Control<QPushButton>(progress, "Button1")->click();
        }
    });
    form->findChild<QToolButton*>(QStringLiteral("btnSynDBStruct"))->click();
    QCOMPARE(boxes.texts(), QStringList(kQuestion));
    QCOMPARE(form->CurrentFile().FormDB, name);
    QCOMPARE(form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"))->topLevelItem(0)->text(0), name);
    // DbInfo in the file still holds the old name, not just the window.
    QCOMPARE(QuerySql(file, QStringLiteral("select FormDB from DbInfo")), QStringList(name));
    QCOMPARE(ColumnsPerTable(file).size(), 0);
}

void SyncDialogTest::commandGuardsAgainstAnotherDatabase()
{
    // A file documenting gui_small; the first profile is another database's.
    const QString file = newFile();
    // Fills the file from gui_small directly, without the GUI, so its FormDB is gui_small before
    // the command runs.
    QCOMPARE(RunSchemaSync(TestMariaDbConfig(QStringLiteral("gui_small")), FileRecord(file), {}, {}).outcome,
             TSyncOutcome::Succeeded);
    // Builds a saved profile from the connection settings of database `db`.
    const auto profile = [](const QString& alias, const QString& db) {
        const TDBConnectConfig c = TestMariaDbConfig(db);
        TDBConfigForXML p;
        p.Alias = alias;
        p.Server = c.Server;
        p.Port = c.Port;
        p.DBName = c.DBName;
        p.UserName = c.UserName;
        p.Pass = c.Pass;
        return p;
    };
    // "other" comes first in the list, yet "mine" must be preselected because it matches the
    // file's database.
    SaveProfiles(AppInfo().DbSourcesFile(), {profile(QStringLiteral("other"), QStringLiteral("gui_many")),
                                             profile(QStringLiteral("mine"), QStringLiteral("gui_small"))});
    const QString question =
        QStringLiteral("注释文件记录的是数据库 [gui_small]，当前连接的是数据库 [gui_many]。确定要用 [gui_many] 同步吗?");
    TDM dm;
    auto form = ShowMainForm(dm);
    form->OpenCommentFile(file);
    auto* syncButton = form->findChild<QToolButton*>(QStringLiteral("btnSynDBStruct"));
    MsgBoxRecorder boxes;
    QStringList preselected;
    bool ran = false;
    // Picks "other" and presses 开始同步, answering the question with each of `answers`.
    const auto startOther = [&](QList<int> answers) {
        // answers is captured by value because the handler runs after startOther has returned. The
        // rest is captured by reference and outlives each script.
        return DialogScript([&, answers](QDialog* d) {
            if (auto* conn = qobject_cast<TDBConnectDlg*>(d)) {
                auto* tree = conn->findChild<QTreeWidget*>(QStringLiteral("cxTreeView1"));
                preselected << tree->currentItem()->text(0);
                // Switches to gui_many before Button3 tests the connection.
                tree->setCurrentItem(tree->findItems(QStringLiteral("other"), Qt::MatchExactly | Qt::MatchRecursive).constFirst());
                conn->findChild<QPushButton*>(QStringLiteral("Button3"))->click();
                auto* btnSyn = conn->findChild<QPushButton*>(QStringLiteral("btnSyn"));
                QTRY_VERIFY_WITH_TIMEOUT(btnSyn->isEnabled(), 60000);
                // Each answer is queued just before the click that raises the question it answers.
                // With No the dialog stays open for the next click.
                for (int answer : answers) {
                    boxes.answers << answer;
                    btnSyn->click();
                }
                // 否 keeps the dialog for another choice.
                if (conn->isVisible())
                    conn->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
            } else if (auto* progress = qobject_cast<TProgressDlg*>(d)) {
                QTRY_COMPARE_WITH_TIMEOUT(Control<QPushButton>(progress, "Button1")->text(), QStringLiteral("关闭"), 60000);
                ran = true;
                Control<QPushButton>(progress, "Button1")->click();
            }
        });
    };
    {
        // The dialog starts on the file's database; 否 (the default) stays in it, nothing runs.
        const QByteArray before = FileBytes(file);
        // The returned DialogScript is built in place, which its captured `this` needs.
        const DialogScript script = startOther({mrNo});
        syncButton->click();
        QCOMPARE(preselected, QStringList(QStringLiteral("mine")));
        QCOMPARE(boxes.texts(), QStringList(question));
        // No is the guard's default button.
        QCOMPARE(boxes.boxes.constFirst().defaultButton, int(TDefaultButton::No));
        QVERIFY(!ran);
        QCOMPARE(FileBytes(file), before);
        QCOMPARE(form->CurrentFile().FormDB, QStringLiteral("gui_small"));
    }
    {
        // 是 runs it.
        boxes.boxes.clear();
        // The first click is answered No and the second Yes, so the question is asked twice and
        // the run happens once.
        const DialogScript script = startOther({mrNo, mrYes});
        syncButton->click();
        // boxes.boxes was cleared before this block, so only this block's two questions are
        // listed.
        QCOMPARE(boxes.texts(), QStringList({question, question}));
        QVERIFY(ran);
        QCOMPARE(form->CurrentFile().FormDB, QStringLiteral("gui_many"));
        QCOMPARE(ColumnsPerTable(file).size(), 20);
    }
    {
        // With no profile of the file's database left, the one last used for this file comes first.
        SaveProfiles(AppInfo().DbSourcesFile(), {profile(QStringLiteral("mine"), QStringLiteral("gui_small")),
                                                 profile(QStringLiteral("other"), QStringLiteral("gui_renamed"))});
        // The file now records gui_many, for which no profile is left. The handler only reads the
        // preselected profile and closes the dialog.
        preselected.clear();
        // Assumes the only dialog is the connection dialog, since closing it ends the command.
        DialogScript script([&](QDialog* d) {
            preselected << d->findChild<QTreeWidget*>(QStringLiteral("cxTreeView1"))->currentItem()->text(0);
            d->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
        });
        syncButton->click();
        QCOMPARE(preselected, QStringList(QStringLiteral("other")));
    }
    // Deleted so the profiles do not carry over into later tests.
    QFile::remove(AppInfo().DbSourcesFile());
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
        // Scoped with its MsgBoxRecorder, so neither stays active for the second part.
        DialogScript script([&](QDialog* d) { dialogs << d->metaObject()->className(); });
        button->click();
        QCOMPARE(boxes.texts(), QStringList(QStringLiteral("请先新建或打开一个注释文件.")));
    }
    // No dialog of any kind opened; only the guard's message was recorded.
    QVERIFY(dialogs.isEmpty());

    // "关闭" in the connection dialog ends the command: no progress dialog, no reload.
    const QString file = newFile();
    form->OpenCommentFile(file);
    auto* list = form->findChild<QTreeWidget*>(QStringLiteral("tlistTable"));
    // A marker on the node's comment column. It survives only if the tree is not reloaded.
    list->topLevelItem(0)->setText(1, QStringLiteral("marker"));
    MsgBoxRecorder boxes;
    DialogScript script([&](QDialog* d) {
        dialogs << d->metaObject()->className();
        // Pressing btnClose on the first dialog ends the command, so the handler sees no second
        // dialog.
        if (auto* b = d->findChild<QPushButton*>(QStringLiteral("btnClose")))
            b->click();
    });
    button->click();
    QCOMPARE(dialogs, QStringList(QStringLiteral("TDBConnectDlg")));
    // The marker is still there, so the tree was not reloaded.
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("marker"));
    QCOMPARE(form->CurrentFile().FormDB, QStringLiteral("f%1").arg(m_files));
    QVERIFY(boxes.boxes.isEmpty());
}

// QTEST_MAIN creates the QApplication these widget tests need.
QTEST_MAIN(SyncDialogTest)
#include "tst_syncdialog.moc"
