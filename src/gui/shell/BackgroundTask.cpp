/*
 * Drop makes pending results stale by raising the generation, and calls the stored interrupt only
 * once. The destructor then waits for every job in the pool.
 */
#include "shell/BackgroundTask.h"

TBackgroundTask::TBackgroundTask(QThread::Priority priority) { m_pool.setThreadPriority(priority); }

TBackgroundTask::~TBackgroundTask()
{
    Drop();
    Wait();
}

void TBackgroundTask::Drop()
{
    ++m_generation;
    m_pending = false;
    if (const std::function<void()> interrupt = std::exchange(m_interrupt, {}))
        interrupt();
}

void TBackgroundTask::Wait() { m_pool.waitForDone(); }
