#include "plugin/graphics_context.h"

#include <QGuiApplication>

namespace corvel::plugin {

bool GraphicsContext::ensure()
{
    if (m_attempted)
        return m_ready;
    m_attempted = true;
    // Views render through the GUI; without a GUI application there is nothing to draw with.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    m_taskQueue = std::make_shared<UiTaskQueue>();
    m_ready = true;
    return true;
}

void GraphicsContext::teardown()
{
    if (m_taskQueue)
        m_taskQueue->close();
    m_taskQueue.reset();
}

} // namespace corvel::plugin
