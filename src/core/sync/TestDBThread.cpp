#include "sync/TestDBThread.h"

#include "sync/ServerReader.h"

#include <QRegularExpression>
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
    m_error.clear();
    try {
        TServerReader dm;
        dm.SetBreaker(&m_breaker);
        // The test reads nothing large: a server that stops answering after the login fails it
        // within the login's time-out instead of keeping the dialog's test going.
        if (!dm.ConnectMySQL(m_config, m_config.ConnectTimeout)) {
            m_result = rcFailed;
            m_error = dm.LastMySqlError();
        }
    } catch (const ZorlinError& e) {
        m_result = rcError;
        m_error = e.text();
    } catch (const std::exception& e) {
        m_result = rcError;
        m_error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        m_result = rcError;
        m_error = QStringLiteral("unknown error");
    }
    emit TestDone(m_result, m_error);
}

QString ConnectFailureReason(const QString& serverText)
{
    // The client library's and the server's English texts (error numbers 1044, 1045, 1049, 2003
    // with the system's errno, 2005, 2013), as they stand in the message whatever its prefix; the
    // first that matches names the kind.
    struct Kind {
        const char* pattern;
        const char* words;
    };
    static const Kind kinds[] = {
        {"Access denied for user .* to database", "没有访问该数据库的权限"},
        {"Access denied", "用户名或密码错误"},
        {"Unknown database", "数据库不存在"},
        {"Unknown (MySQL |MariaDB )?server host", "找不到服务器"},
        {"\\(110\\)|timed out|timeout|reading initial communication packet|Lost connection", "服务器在规定时间内没有响应"},
        // Refused comes as 111, or as 115 from a client that connects without blocking.
        {"Can't connect|refused", "服务器拒绝连接 (端口未开放或服务未启动)"},
    };
    const QString text = serverText.trimmed();
    for (const Kind& k : kinds) {
        const QRegularExpression re(QString::fromLatin1(k.pattern), QRegularExpression::CaseInsensitiveOption);
        if (re.match(text).hasMatch())
            return QString::fromUtf8(k.words) + QStringLiteral(": ") + text;
    }
    return text;
}

void StartDBTest(const TDBConnectConfig& config, TTestDBThread*& testThread, TTestDBThread::TTestDone callback,
                 QObject* owner)
{
    auto* thread = new TTestDBThread(config);
    testThread = thread;
    QObject::connect(
        thread, &TTestDBThread::TestDone, owner,
        [thread, callback = std::move(callback)](TTestDBThread::TResult result, const QString&) {
            try {
                callback(thread, result);
            } catch (...) {
                // An error of the receiver must not end the worker.
            }
        },
        Qt::BlockingQueuedConnection);
    thread->start();
}
