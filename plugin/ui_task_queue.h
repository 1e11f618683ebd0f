#pragma once

// Tasks for the UI thread, posted from any thread and run there in posting order. After
// close() every queued and every later task is destroyed without running.

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace corvel::plugin {

class UiTaskQueue
{
public:
    // Must be made on the UI thread.
    UiTaskQueue();
    ~UiTaskQueue();
    UiTaskQueue(const UiTaskQueue &) = delete;
    UiTaskQueue &operator=(const UiTaskQueue &) = delete;

    // False when the task is empty or the queue is closed; the task is then destroyed unrun.
    bool post(std::function<void()> task);
    void close();

private:
    void runQueued();

    std::mutex m_mutex;
    std::vector<std::function<void()>> m_tasks;
    bool m_closed = false;
    std::unique_ptr<QObject> m_context; // lives on the UI thread
};

} // namespace corvel::plugin
