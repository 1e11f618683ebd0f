#pragma once

// The UI-thread graphics the views share: its task queue, on which context menus are shown.
// Set up once, on the first "create"; the result holds for the plug-in's life.

#include "plugin/ui_task_queue.h"

#include <memory>

namespace corvel::plugin {

class GraphicsContext
{
public:
    bool ensure();
    void teardown();
    std::shared_ptr<UiTaskQueue> taskQueue() const { return m_taskQueue; }
    // Shared GPU surfaces do not exist on this platform: frames go through pixel buffers.
    bool sharedHandlesSupported() const { return false; }

private:
    bool m_attempted = false;
    bool m_ready = false;
    std::shared_ptr<UiTaskQueue> m_taskQueue;
};

} // namespace corvel::plugin
