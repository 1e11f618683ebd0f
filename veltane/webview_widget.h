#pragma once

// The view that the browser places where a page should appear. It takes its controller's
// creation parameters when made (which attaches the controller), hosts the native view, and
// tells the controller when it no longer shows it. Going away does not close the native view;
// only the controller's dispose() does.

#include "veltane/types.h"

#include <QPointer>
#include <QWidget>

namespace corvel::veltane {

class WebViewController;
class WebViewHost;

class WebViewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit WebViewWidget(WebViewController *controller, QWidget *parent = nullptr);
    ~WebViewWidget() override;

    WebViewController *controller() const { return m_controller; }
    // Detaches the old controller and shows the new one.
    void setController(WebViewController *controller);

    // Null while the controller is disposed.
    WebViewHost *host() const { return m_host; }

    // The page zoom of the hosted view (1 = the page's natural size); kept for a host made
    // later for another controller.
    void setContentZoom(double zoom);
    double contentZoom() const { return m_contentZoom; }

private:
    void attach(WebViewController *controller);
    void detach();
    void rebuild();

    QPointer<WebViewController> m_controller;
    WebViewCreationParams m_params;
    WebViewHost *m_host = nullptr;
    double m_contentZoom = 1.0;
};

} // namespace corvel::veltane
