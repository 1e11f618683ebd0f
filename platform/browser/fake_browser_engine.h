#pragma once

// A scripted browser engine for tests: it keeps a history, raises the same events in the
// same order as the real engine, and completes every call later through the event loop.
// Tests steer it through its public fields and trigger page-side events with its helpers.

#include "platform/browser/browser_engine.h"

#include <QObject>
#include <QStringList>

#include <map>
#include <vector>

namespace corvel::browser {

class FakeWebView : public WebViewEvents
{
public:
    FakeWebView();
    ~FakeWebView() override;

    // Steering.
    // Answers a script: the JSON text, or nothing for a script that throws.
    std::function<std::optional<QString>(const QString &script)> scriptResult;
    std::map<QString, WebErrorStatus> failingUris; // navigations that fail with this status
    bool devToolsFails = false;

    // Observations.
    QStringList executedScripts;
    QStringList devToolsCalls;                  // "method params"
    std::map<QString, QString> documentScripts; // id -> script
    std::vector<WebResourceRequest> requests;   // every navigateWithRequest
    QStringList filters;
    QString lastNavigateToString;
    QByteArray servedBody;              // the body a WebResourceRequested handler answered with
    std::map<QString, QString> cookies; // "domain|path|name" -> value
    bool scriptEnabled = true, webMessageEnabled = false, statusBarEnabled = true,
         zoomControlEnabled = true;
    int stopCount = 0;

    // Page-side events, raised later like real ones.
    void postWebMessage(std::optional<QString> message);
    void openWindow(const QString &uri);
    // A form submitted to uri, sending its data in the body when carriesBody is set.
    void submitForm(const QString &uri, bool carriesBody);
    PermissionState requestPermission(const QString &kind); // raised at once

    // WebView
    void setScriptEnabled(bool enabled) override { scriptEnabled = enabled; }
    void setWebMessageEnabled(bool enabled) override { webMessageEnabled = enabled; }
    void setStatusBarEnabled(bool enabled) override { statusBarEnabled = enabled; }
    void setZoomControlEnabled(bool enabled) override { zoomControlEnabled = enabled; }
    QString userAgent() const override { return m_userAgent; }
    void setUserAgent(const QString &userAgent) override { m_userAgent = userAgent; }
    void navigate(const QString &uri) override;
    void navigateToString(const QString &html) override;
    void navigateWithRequest(const WebResourceRequest &request) override;
    void reload() override;
    void stop() override { ++stopCount; }
    bool canGoBack() const override { return m_index > 0; }
    bool canGoForward() const override { return m_index + 1 < int(m_history.size()); }
    void goBack() override;
    void goForward() override;
    QString source() const override;
    QString documentTitle() const override { return m_title; }
    void executeScript(const QString &script, JsonCompletion completion) override;
    void addScriptToExecuteOnDocumentCreated(
        const QString &script, std::function<void(bool, const QString &)> completion) override;
    void removeScriptToExecuteOnDocumentCreated(const QString &id) override;
    void callDevToolsProtocolMethod(const QString &method, const QString &paramsJson,
                                    JsonCompletion completion) override;
    void addWebResourceRequestedFilter(const QString &uri) override;
    void removeWebResourceRequestedFilter(const QString &uri) override;

private:
    void later(std::function<void()> task);
    void startNavigation(const QString &uri, NavigationKind kind, int historyStep,
                         bool form = false, bool carriesBody = false);
    bool matchesFilter(const QString &uri) const;

    QObject m_context;
    QString m_userAgent = QStringLiteral("FakeEngine/1.0");
    QString m_title;
    std::vector<QString> m_history;
    int m_index = -1;
    int m_nextScriptId = 1;
};

class FakeController : public Controller
{
public:
    FakeController() : m_view(std::make_unique<FakeWebView>()) {}

    FakeWebView *fakeView() { return m_view.get(); }

    QSize bounds;
    double scale = 1.0;
    bool visible = true;
    std::optional<std::uint32_t> backgroundColor;
    bool closed = false;

    std::function<void(const QImage &)> onFrame;
    bool captureFails = false;
    // Like an engine view, a new one has no render surface yet; its environment gives it one
    // after FakeEngine::renderTurns turns of the event loop.
    bool renderable = false;
    std::vector<MouseInput> mouse;
    std::vector<bool> focusCalls;
    std::function<void(ContextMenuRequest)> contextMenuHandler;
    void deliverFrame(const QImage &frame)
    {
        if (onFrame)
            onFrame(frame.convertToFormat(QImage::Format_ARGB32));
    }

    bool canRender() const override { return renderable; }
    bool startCapture(std::function<void(const QImage &)> handler) override
    {
        if (captureFails || !renderable)
            return false;
        onFrame = std::move(handler);
        return true;
    }
    void stopCapture() override { onFrame = {}; }
    void sendMouse(const MouseInput &input) override { mouse.push_back(input); }
    void setFocus(bool focused) override { focusCalls.push_back(focused); }
    void setContextMenuHandler(std::function<void(ContextMenuRequest)> handler) override
    {
        contextMenuHandler = std::move(handler);
    }

    WebView *webView() override { return m_view.get(); }
    void setBounds(QSize size) override { bounds = size; }
    void setRasterizationScale(double value) override { scale = value; }
    void setVisible(bool value) override { visible = value; }
    void setDefaultBackgroundColor(std::uint32_t argb) override { backgroundColor = argb; }
    void close() override
    {
        closed = true;
        onFrame = {};
        contextMenuHandler = {};
    }
    QWidget *widget() override { return nullptr; }

private:
    std::unique_ptr<FakeWebView> m_view;
};

class FakeEngine : public Engine
{
public:
    // Steering.
    bool startFails = false;
    bool creationFails = false;
    bool controllerFails = false;
    // Turns of the event loop before a new view can render; negative: never.
    int renderTurns = 2;
    std::chrono::milliseconds renderWaitLimit = browser::renderWaitLimit;

    // Observations.
    int environmentStarts = 0;
    QStringList userDataFolders;
    std::vector<std::weak_ptr<FakeController>> controllers; // in creation order

    bool
    createEnvironment(const QString &userDataFolder,
                      std::function<void(bool, std::shared_ptr<Environment>)> completion) override;

    // The web view of the n-th controller made, null when there is none.
    FakeWebView *view(std::size_t index = 0) const;
    FakeController *controller(std::size_t index = 0) const;

private:
    QObject m_context;
};

} // namespace corvel::browser
