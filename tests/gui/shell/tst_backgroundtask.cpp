// The windows' background work: results and errors come back on the window's thread; a dropped
// work is never heard of and is asked to end; the task's end waits for every work it started.
#include "shell/BackgroundTask.h"
#include "text/ZorlinError.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>
#include <stdexcept>

class TestBackgroundTask : public QObject {
    Q_OBJECT

private slots:
    void resultsAndErrorsComeBackOnTheStartingThread_data()
    {
        QTest::addColumn<int>("throws");  // 0 nothing, 1 ZorlinError, 2 std::exception, 3 anything else
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::addRow("value") << 0 << "42" << "";
        QTest::addRow("ZorlinError") << 1 << "" << "文件不存在!";
        QTest::addRow("std::exception") << 2 << "" << "bad";
        QTest::addRow("anything else") << 3 << "" << "未知错误";
    }

    void resultsAndErrorsComeBackOnTheStartingThread()
    {
        QFETCH(int, throws);
        QFETCH(QString, value);
        QFETCH(QString, error);
        TBackgroundTask task;
        std::optional<TTaskResult<int>> got;
        QThread* workThread = nullptr;
        QThread* doneThread = nullptr;
        task.Start<int>(
            [throws, &workThread] {
                workThread = QThread::currentThread();
                if (throws == 1)
                    throw ZorlinError(QStringLiteral("文件不存在!"));
                if (throws == 2)
                    throw std::runtime_error("bad");
                if (throws == 3)
                    throw 3;
                return 42;
            },
            [&](const TTaskResult<int>& r) {
                got = r;
                doneThread = QThread::currentThread();
            });
        QVERIFY(task.IsPending());
        QTRY_VERIFY(got.has_value());
        QVERIFY(!task.IsPending());
        QCOMPARE(got->value ? QString::number(*got->value) : QString(), value);
        QCOMPARE(got->error, error);
        QVERIFY(workThread && workThread != QThread::currentThread());
        QCOMPARE(doneThread, QThread::currentThread());
    }

    // A new start or Drop forgets the work pending: it is interrupted and never reported; the
    // next one is. The task's end waits for a work still running and reports nothing.
    void droppedWorkIsInterruptedAndNeverReported()
    {
        QSemaphore release;
        std::atomic<int> interrupted{0};
        std::atomic<int> ended{0};
        QStringList reported;
        {
            TBackgroundTask task;
            const auto start = [&](const QString& name, bool hold) {
                task.Start<QString>(
                    [&, name, hold] {
                        if (hold)
                            release.acquire();
                        ++ended;
                        return name;
                    },
                    [&](const TTaskResult<QString>& r) { reported << r.value.value_or(r.error); },
                    [&] {
                        ++interrupted;
                        release.release();
                    });
            };
            start(QStringLiteral("first"), true);
            start(QStringLiteral("second"), false);
            QCOMPARE(interrupted.load(), 1);
            QTRY_COMPARE(reported, QStringList{"second"});
            task.Wait();
            QCoreApplication::processEvents();
            QCOMPARE(reported, QStringList{"second"});

            // Dropped by hand, then the task goes while the work still waits to be released.
            start(QStringLiteral("third"), true);
            task.Drop();
            QVERIFY(!task.IsPending());
            QCOMPARE(interrupted.load(), 2);
            start(QStringLiteral("fourth"), true);
        }
        // The task's end interrupted the fourth and waited for every work.
        QCOMPARE(interrupted.load(), 3);
        QCOMPARE(ended.load(), 4);
        QCoreApplication::processEvents();
        QCOMPARE(reported, QStringList{"second"});
    }
};

QTEST_MAIN(TestBackgroundTask)
#include "tst_backgroundtask.moc"
