#include "sync/TestDBThread.h"

#include "sync/DmForThread.h"

#include <QCoreApplication>
#include <atomic>

namespace {
std::atomic<int> liveThreads{0};
}

TTestDBThread::TTestDBThread(const TDBConnectConfig& config) : m_config(config)
{
    ++liveThreads;
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TTestDBThread::~TTestDBThread() { --liveThreads; }

int TTestDBThread::LiveCount() { return liveThreads; }

void TTestDBThread::Cancel() { m_breaker.Break(); }

void TTestDBThread::run()
{
    m_result = rcConnected;
    try {
        TDmForThread dm;
        dm.SetBreaker(&m_breaker);
        // The test reads nothing large: a server that stops answering after the login fails it
        // within the login's time-out instead of keeping the dialog's test going.
        if (!dm.ConnectMySQL(m_config, TDmForThread::kLoginReadTimeout))
            m_result = rcFailed;
    } catch (...) {
        m_result = rcError;
    }
    // The report is queued to the application object, which outlives every dialog, and checks
    // there, on the main thread, whether the owner still exists: a dialog closed in the meantime
    // simply never hears of the result. The worker waits until it has been handled.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    const int result = m_result;
    QMetaObject::invokeMethod(
        app,
        [this, result] {
            if (!Owner || !OnTestDone)
                return;
            try {
                OnTestDone(this, result);
            } catch (...) {
                // An error of the receiver must not end the worker.
            }
        },
        Qt::BlockingQueuedConnection);
}

void StartDBTest(const TDBConnectConfig& config, TTestDBThread*& testThread, TTestDBThread::TTestDone callback,
                 QObject* owner)
{
    auto* thread = new TTestDBThread(config);
    testThread = thread;
    thread->OnTestDone = std::move(callback);
    thread->Owner = owner;
    thread->start();
}
