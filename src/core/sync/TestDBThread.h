#pragma once
// The background connection test of the connection dialog: one MySQL connection opened and
// closed on its own thread, its outcome handed to the main thread.
#include "sync/ConnectConfig.h"
#include "sync/ServerBreaker.h"

#include <QThread>
#include <functional>

class TTestDBThread : public QThread {
    Q_OBJECT
public:
    // 0: the connection was opened; 1: ConnectMySQL reported failure; 2: an error was raised while
    // creating the worker's data module or connecting.
    enum TResult { rcConnected = 0, rcFailed = 1, rcError = 2 };
    Q_ENUM(TResult)
    using TTestDone = std::function<void(TTestDBThread* thread, TResult result)>;

    // Not started; StartDBTest starts it. It deletes itself once its run has ended.
    explicit TTestDBThread(const TDBConnectConfig& config);
    ~TTestDBThread() override;

    TResult Result() const { return m_result; }
    // Why a test that did not connect failed: the server's or the client library's own text (an
    // error raised meanwhile keeps its text too). Empty after a success.
    QString ErrorText() const { return m_error; }
    // Any thread: ends a test that waits on a server which stopped answering; it then reports
    // rcFailed. A test still connecting is cut off once its socket exists, so call it again
    // until the thread has finished.
    void Cancel();
    // Test threads that exist right now (started and not yet deleted).
    static int LiveCount();

signals:
    // Once, from the test's own thread, when the test has ended, with ErrorText(). Connected with
    // Qt::BlockingQueuedConnection to a receiver on the main thread, the worker waits until the
    // receiver has handled it, and a receiver gone meanwhile simply never hears of it.
    void TestDone(TTestDBThread::TResult result, const QString& errorText);

protected:
    void run() override;

private:
    const TDBConnectConfig m_config;
    TServerBreaker m_breaker;
    TResult m_result = rcConnected;
    QString m_error;
};

// The line a failed connection shows under "Error:数据库连接失败!": the kind of failure in the
// program's words (wrong user or password, no such database, refused, no answer in time, unknown
// host) followed by the server's own text; the server's text alone when the kind is not known.
QString ConnectFailureReason(const QString& serverText);

// Starts a test of `config`: the new thread is stored in `testThread` and reports through
// `callback`, which runs on `owner`'s thread (its TestDone connected blocking-queued, with `owner`
// as the context) as long as `owner` exists.
void StartDBTest(const TDBConnectConfig& config, TTestDBThread*& testThread, TTestDBThread::TTestDone callback,
                 QObject* owner);
