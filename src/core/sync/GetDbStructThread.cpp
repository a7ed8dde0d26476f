#include "sync/GetDbStructThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

TGetDbStructThread::TGetDbStructThread(const TDBConnectConfig& config, const TDbInfo& dbInfo, QObject* owner)
    : QThread(owner), Config(config), DbInfoRec(dbInfo)
{
}

TGetDbStructThread::TGetDbStructThread(const TDBConnectConfig& config, const TDbInfo& dbInfo, TSyncJob job, QObject* owner)
    : QThread(owner), Config(config), DbInfoRec(dbInfo), m_job(std::move(job))
{
}

TGetDbStructThread::~TGetDbStructThread()
{
    TerminateAndWait();
    stopRetry();
}

TSyncResult TGetDbStructThread::Result() const
{
    // m_result is written by the worker before m_running is cleared (release) and read here
    // after Running() returned false (acquire).
    return m_running.load() ? TSyncResult{} : m_result;
}

void TGetDbStructThread::run()
{
    const TSyncReport report = [this](const TSyncProgress& progress) { emit Progress(progress); };
    const TSyncCancelled cancelled = [this] { return isInterruptionRequested(); };
    TSyncResult result = m_job ? m_job(report, cancelled, &m_breaker)
                               : RunSchemaSync(Config, DbInfoRec, report, cancelled, &m_breaker);
    m_result = result;
    {
        std::lock_guard lock(m_retryMutex);
        m_running.store(false);
    }
    m_retryWake.notify_all();
}

void TGetDbStructThread::Cancel()
{
    requestInterruption();
    m_breaker.Break();
    std::lock_guard lock(m_retryMutex);
    if (m_retry.joinable() || !m_running.load())
        return;
    m_retry = std::thread([this] {
        std::unique_lock waiting(m_retryMutex);
        while (m_running.load() && !m_retryStop) {
            m_retryWake.wait_for(waiting, std::chrono::milliseconds(100));
            if (m_running.load() && !m_retryStop)
                m_breaker.Break();
        }
    });
}

void TGetDbStructThread::stopRetry()
{
    // Also for a worker that was never started, whose run never ends.
    {
        std::lock_guard lock(m_retryMutex);
        m_retryStop = true;
    }
    m_retryWake.notify_all();
    if (m_retry.joinable())
        m_retry.join();
}

void TGetDbStructThread::TerminateAndWait()
{
    Cancel();
    if (isRunning() && QThread::currentThread() != this) {
        QEventLoop loop;
        connect(this, &QThread::finished, &loop, &QEventLoop::quit);
        // The worker's blocking reports are handed over here: called from a queued call, this loop
        // runs inside the delivery of posted events, and a report posted just before would
        // otherwise wait for that delivery to end while it waits for the worker.
        QTimer deliver;
        connect(&deliver, &QTimer::timeout, this, [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); });
        deliver.start(100);
        // `finished` may already have been emitted before the connection existed.
        if (!isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    wait();
}
