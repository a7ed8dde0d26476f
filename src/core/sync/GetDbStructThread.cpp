#include "sync/GetDbStructThread.h"

#include <QEventLoop>

TGetDbStructThread::TGetDbStructThread(const TDBConnectConfig& config, const TDbInfo& dbInfo, QObject* owner)
    : QThread(owner), Config(config), DbInfoRec(dbInfo)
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
    TSyncResult result = RunSchemaSync(
        Config, DbInfoRec, [this](const QString& text, int position) { emit Progress(text, position); },
        [this] { return isInterruptionRequested(); });
    m_result = result;
    m_running.store(false);
}

void TGetDbStructThread::TerminateAndWait()
{
    requestInterruption();
    if (isRunning() && QThread::currentThread() != this) {
        QEventLoop loop;
        connect(this, &QThread::finished, &loop, &QEventLoop::quit);
        // `finished` may already have been emitted before the connection existed.
        if (!isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    wait();
}
