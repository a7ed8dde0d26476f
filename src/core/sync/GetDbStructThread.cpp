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

TGetDbStructThread::~TGetDbStructThread() { TerminateAndWait(); }

TSyncResult TGetDbStructThread::Result() const
{
    // m_result is written by the worker before m_running is cleared (release) and read here
    // after Running() returned false (acquire).
    return m_running.load() ? TSyncResult{} : m_result;
}

void TGetDbStructThread::run()
{
    const TSyncReport report = [this](const QString& text, int position) { emit Progress(text, position); };
    const TSyncCancelled cancelled = [this] { return isInterruptionRequested(); };
    TSyncResult result = m_job ? m_job(report, cancelled, &m_breaker)
                               : RunSchemaSync(Config, DbInfoRec, report, cancelled, &m_breaker);
    m_result = result;
    m_running.store(false);
}

void TGetDbStructThread::Cancel()
{
    requestInterruption();
    m_breaker.Break();
}

void TGetDbStructThread::TerminateAndWait()
{
    Cancel();
    if (isRunning() && QThread::currentThread() != this) {
        QEventLoop loop;
        connect(this, &QThread::finished, &loop, &QEventLoop::quit);
        // A connection still being set up has no socket to cut yet; try again until it has. The
        // worker's blocking reports are handed over here too: called from a queued call, this
        // loop runs inside the delivery of posted events, and a report posted just before would
        // otherwise wait for that delivery to end while it waits for the worker.
        QTimer retry;
        connect(&retry, &QTimer::timeout, this, [this] {
            m_breaker.Break();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        });
        retry.start(100);
        // `finished` may already have been emitted before the connection existed.
        if (!isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    wait();
}
