/*
 * Keeps at most one hosted view in step with the current controller. Construction and a change of
 * controller run attach() and then rebuild(), while the controller's colour and disposal signals
 * run rebuild() alone. That method creates the host, updates it in place or deletes it, working
 * from the parameters attach() stored.
 */
#include "veltane/webview_widget.h"

#include "platform/engine/engine.h"
#include "veltane/platform_bridge_io.h"
#include "veltane/webview_controller.h"
#include "veltane/webview_host.h"

#include <QVBoxLayout>

namespace corvel::veltane {

WebViewWidget::WebViewWidget(WebViewController *controller, QWidget *parent) : QWidget(parent)
{
    // The layout must exist before rebuild(), which adds the host through layout().
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    attach(controller);
    rebuild();
}

WebViewWidget::~WebViewWidget()
{
    detach();
}

void WebViewWidget::setController(WebViewController *controller)
{
    if (controller == m_controller)
        return;
    detach();
    attach(controller);
    rebuild();
}

void WebViewWidget::setContentZoom(double zoom)
{
    // Zero, negative and NaN values fail the test and become 1, while 1.5 stays 1.5. With no host,
    // the value waits for rebuild().
    m_contentZoom = zoom > 0 ? zoom : 1.0;
    if (m_host != nullptr)
        m_host->setContentZoom(m_contentZoom);
}

void WebViewWidget::attach(WebViewController *controller)
{
    m_controller = controller;
    if (controller == nullptr)
        return;
    m_params = controller->buildCreationParams();
    // A colour change keeps the same native view; only what is painted behind it changes.
    connect(controller, &WebViewController::backgroundColorChanged, this, &WebViewWidget::rebuild);
    connect(controller, &WebViewController::disposed, this, &WebViewWidget::rebuild);
}

void WebViewWidget::detach()
{
    if (m_controller.isNull())
        return;
    // Disconnecting first keeps a signal raised during the unmount call from re-entering
    // rebuild().
    disconnect(m_controller, nullptr, this, nullptr);
    m_controller->handleWidgetUnmounted();
    m_controller.clear();
}

void WebViewWidget::rebuild()
{
    if (m_controller.isNull() || m_controller->isDisposed()) {
        setFocusProxy(nullptr);
        delete m_host;
        m_host = nullptr;
        return;
    }
    WebViewCreationParams params = m_params.copyWith(m_controller->backgroundColor());
    params.zoomEnabled = true;
    if (m_host != nullptr) {
        m_host->setParams(std::move(params));
        return;
    }
    m_host = new WebViewHost(platformBridgeInstance(), engine::Engine::instance().textures(),
                             std::move(params), this);
    // A new host starts at zoom 1; a reused one already has the stored zoom.
    m_host->setContentZoom(m_contentZoom);
    layout()->addWidget(m_host);
    setFocusProxy(m_host);
}

} // namespace corvel::veltane
