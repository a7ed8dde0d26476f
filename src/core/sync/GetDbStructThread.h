#pragma once
// The synchronisation worker: a thread that runs RunSchemaSync with connections of its own and
// hands each report to the GUI through a blocking queued call, so the worker goes on only after
// the report has been shown. Cancellation is QThread's interruption request, polled by the run.
#include "store/Records.h"
#include "sync/ConnectConfig.h"
#include "sync/SchemaSync.h"
#include "sync/ServerBreaker.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Another run behind the same worker and progress dialog (the write-back with its closing
// synchronisation): it gets the report and cancellation callbacks and the breaker of the worker.
using TSyncJob = std::function<TSyncResult(const TSyncReport&, const TSyncCancelled&, TServerBreaker*)>;

class TGetDbStructThread : public QThread {
    Q_OBJECT
public:
    // Copies the connection values and the open file's record; the thread is not started. Connect
    // Progress to the receiver (it is emitted from the worker thread) and then start().
    TGetDbStructThread(const TDBConnectConfig& config, const TDbInfo& dbInfo, QObject* owner = nullptr);
    // The same worker running `job` instead of the synchronisation.
    TGetDbStructThread(const TDBConnectConfig& config, const TDbInfo& dbInfo, TSyncJob job, QObject* owner = nullptr);
    // Requests termination and waits for the run to end (see TerminateAndWait).
    ~TGetDbStructThread() override;

    // True from construction until the run has ended; cleared before `finished` is emitted.
    bool Running() const { return m_running.load(); }
    // The outcome of the run, valid once Running() is false.
    TSyncResult Result() const;

    // Requests termination and returns once the run has ended. Called on the thread that receives
    // the reports, it waits in a local event loop (user input excluded), so the worker's blocking
    // reports and the end-of-run notification are delivered meanwhile instead of deadlocking.
    void TerminateAndWait();
    // Requests termination and cuts off a call that waits on the server, so that a run stuck on a
    // server that stopped answering ends within moments. Any thread; returns at once. A connection
    // still being set up has no socket to cut yet: the cut is tried again until the run has ended.
    void Cancel();

    const TDBConnectConfig Config;
    const TDbInfo DbInfoRec;

signals:
    // One report of the run. Connect it with Qt::BlockingQueuedConnection to a receiver on
    // another thread so that the worker waits until the report has been shown.
    void Progress(const TSyncProgress& progress);

protected:
    void run() override;

private:
    void stopRetry();

    TServerBreaker m_breaker;
    const TSyncJob m_job;
    std::atomic<bool> m_running{true};
    TSyncResult m_result;
    // The cancellation's retries, from the first Cancel() until the run has ended.
    std::mutex m_retryMutex;
    std::condition_variable m_retryWake;
    std::thread m_retry;
    bool m_retryStop = false;
};
