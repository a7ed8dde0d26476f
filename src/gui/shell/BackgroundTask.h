#pragma once
// Work a window hands to a thread so that it never waits on it: the remark coverage count, the
// diagram layout, the write-back script. The work runs on a thread of the task's own; its result,
// or the text of the error it threw, comes back on the window's thread as a call of `done`.
//
// A new start or Drop() makes the task forget the work still pending: its result is never
// reported, and its `interrupt` (if any) is called to make it end soon — a server call cut off,
// a helper process killed — or it simply runs to its end unheard. The task's destructor drops and
// waits for every work started, so the work must touch nothing of the window: it gets its
// inputs by value and hands its answer back only through `done`.
#include "text/ZorlinError.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

template <typename T>
struct TTaskResult {
    std::optional<T> value;  // none when the work threw
    QString error;           // then the text of what it threw
};

class TBackgroundTask {
public:
    explicit TBackgroundTask(QThread::Priority priority = QThread::InheritPriority);
    ~TBackgroundTask();
    TBackgroundTask(const TBackgroundTask&) = delete;
    TBackgroundTask& operator=(const TBackgroundTask&) = delete;

    // Runs `work` on the task's thread; `done` is called on the thread that started it (an event
    // loop runs there) unless the work is dropped first. Work still pending is dropped.
    template <typename T>
    void Start(std::function<T()> work, std::function<void(const TTaskResult<T>&)> done,
               std::function<void()> interrupt = {});
    // The pending work will not be reported; its interrupt is called.
    void Drop();
    // Until every work started has ended, a dropped one too.
    void Wait();
    // Started, and neither reported nor dropped.
    bool IsPending() const { return m_pending; }

private:
    QObject m_receiver;  // the results arrive here, on the starting thread; before the pool, so
                         // that it outlives the works the pool waits for
    QThreadPool m_pool;
    quint64 m_generation = 0;
    bool m_pending = false;
    std::function<void()> m_interrupt;
};

template <typename T>
void TBackgroundTask::Start(std::function<T()> work, std::function<void(const TTaskResult<T>&)> done,
                            std::function<void()> interrupt)
{
    Drop();
    const quint64 generation = ++m_generation;
    m_pending = true;
    m_interrupt = std::move(interrupt);
    m_pool.start([this, generation, work = std::move(work), done = std::move(done)] {
        TTaskResult<T> result;
        try {
            result.value.emplace(work());
        } catch (const ZorlinError& e) {
            result.error = e.text();
        } catch (const std::exception& e) {
            result.error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            // Nothing may leave a pool thread; a work that throws something else says so itself.
            result.error = UnknownErrorText();
        }
        QMetaObject::invokeMethod(
            &m_receiver,
            [this, generation, done, result = std::move(result)] {
                if (generation != m_generation)
                    return;
                m_pending = false;
                m_interrupt = {};
                done(result);
            },
            Qt::QueuedConnection);
    });
}
