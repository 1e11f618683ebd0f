#include "plugin/ui_task_queue.h"

#include <QMetaObject>

namespace corvel::plugin {

UiTaskQueue::UiTaskQueue() : m_context(std::make_unique<QObject>()) {}

UiTaskQueue::~UiTaskQueue()
{
    close();
}

bool UiTaskQueue::post(std::function<void()> task)
{
    if (!task)
        return false;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || !m_context)
            return false; // the task is destroyed with this frame, unrun
        m_tasks.push_back(std::move(task));
        // One wake-up per task keeps "posted twice runs twice" and the posting order.
        QMetaObject::invokeMethod(
            m_context.get(), [this] { runQueued(); }, Qt::QueuedConnection);
    }
    return true;
}

void UiTaskQueue::runQueued()
{
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        tasks.swap(m_tasks);
    }
    for (auto &task : tasks)
        task();
}

void UiTaskQueue::close()
{
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_tasks);
    }
    // Destroying the context drops the wake-ups still queued for it.
    m_context.reset();
}

} // namespace corvel::plugin
