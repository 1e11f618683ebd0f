#pragma once

// The embedded browser engine as the web-view plug-in sees it: an environment that makes
// controllers, a controller that owns one web view, the view's settings, and events
// registered with tokens. Two back-ends implement it: QtWebEngine and a scripted fake.
//
// Rules every back-end keeps:
// - Completions and events arrive later on the UI thread, never inside the call that
//   started them.
// - A completion is called at most once; one whose object is gone is never called.
// - Strings cross this interface in UTF-16 (QString); JSON texts are UTF-16 too.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace corvel::browser {

using EventToken = std::int64_t;

// How long a new view may take to get the surface it renders into before its creation counts
// as failed. It normally takes a turn or two of the event loop.
inline constexpr std::chrono::milliseconds renderWaitLimit{10000};

// Web error statuses reported by a failed navigation, numbered as the channel sends them.
enum class WebErrorStatus : int
{
    unknown = 0,
    certificateCommonNameIsIncorrect = 1,
    certificateExpired = 2,
    clientCertificateContainsErrors = 3,
    certificateRevoked = 4,
    certificateIsInvalid = 5,
    serverUnreachable = 6,
    timeout = 7,
    errorHttpInvalidServerResponse = 8,
    connectionAborted = 9,
    connectionReset = 10,
    disconnected = 11,
    cannotConnect = 12,
    hostNameNotResolved = 13,
    operationCanceled = 14,
    redirectFailed = 15,
    unexpectedError = 16,
    validAuthenticationCredentialsRequired = 17,
    validProxyAuthenticationRequired = 18,
};

enum class NavigationKind
{
    newDocument,
    backOrForward,
    reload,
};

struct NavigationStartingEvent
{
    QString uri;
    NavigationKind kind = NavigationKind::newDocument;
    bool isFormSubmission = false;
    // A submitted form that sends its data in the request body (method POST): a load of the
    // address alone would drop that data.
    bool carriesBody = false;
    bool cancel = false; // set by a handler to stop the navigation
};

struct NavigationCompletedEvent
{
    bool isSuccess = true;
    WebErrorStatus webErrorStatus = WebErrorStatus::unknown;
};

struct WebMessageEvent
{
    std::optional<QString> message; // empty when the page posted something other than a string
};

struct WebResourceResponse
{
    int statusCode = 200;
    QString reasonPhrase;
    QString headers; // lines "Name: value" separated by CR LF
    QByteArray body;
};

struct WebResourceRequestedEvent
{
    QString uri;
    std::optional<WebResourceResponse> response; // set by a handler to answer the request
};

struct NewWindowRequestedEvent
{
    QString uri;
    bool handled = false; // no new window is opened when a handler sets it
};

enum class PermissionState
{
    defaultState,
    allow,
    deny,
};

struct PermissionRequestedEvent
{
    QString origin;
    QString kind; // "geolocation", "notifications", "camera", ...
    PermissionState state = PermissionState::defaultState;
};

struct WebResourceRequest
{
    QString uri;
    QString method;
    QString headers; // lines "Name: value" each ending in CR LF
    QByteArray body;
};

// Completion of a script run or a protocol call: ok is false when it failed; json is the
// result as JSON text ("null" for a script without a value).
using JsonCompletion = std::function<void(bool ok, const QString &json)>;

class WebView
{
public:
    virtual ~WebView() = default;

    // Settings.
    virtual void setScriptEnabled(bool enabled) = 0;
    virtual void setWebMessageEnabled(bool enabled) = 0;
    virtual void setStatusBarEnabled(bool enabled) = 0;
    virtual void setZoomControlEnabled(bool enabled) = 0;
    virtual QString userAgent() const = 0;
    virtual void setUserAgent(const QString &userAgent) = 0;

    // Loading and history.
    virtual void navigate(const QString &uri) = 0;
    // Shows a document given as text; it stands at about:blank (its start, source and history
    // entry say so).
    virtual void navigateToString(const QString &html) = 0;
    virtual void navigateWithRequest(const WebResourceRequest &request) = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual QString source() const = 0;
    virtual QString documentTitle() const = 0;

    // Scripts. An empty completion is allowed.
    virtual void executeScript(const QString &script, JsonCompletion completion) = 0;
    virtual void addScriptToExecuteOnDocumentCreated(
        const QString &script, std::function<void(bool ok, const QString &id)> completion) = 0;
    virtual void removeScriptToExecuteOnDocumentCreated(const QString &id) = 0;

    // The three protocol methods the plug-in uses: "Network.clearBrowserCache",
    // "Network.clearBrowserCookies" and "Network.setCookie" with a JSON object of name, value,
    // domain and path. Any other method fails.
    virtual void callDevToolsProtocolMethod(const QString &method, const QString &paramsJson,
                                            JsonCompletion completion) = 0;

    // Requests for documents matching a filter ("http://host/*" or an exact address) are put
    // to the WebResourceRequested handlers, which may answer them from memory.
    virtual void addWebResourceRequestedFilter(const QString &uri) = 0;
    virtual void removeWebResourceRequestedFilter(const QString &uri) = 0;

    // Events. Each add returns a token (0 when the registration failed).
    virtual EventToken
    addNavigationStarting(std::function<void(NavigationStartingEvent &)> handler) = 0;
    virtual EventToken
    addNavigationCompleted(std::function<void(const NavigationCompletedEvent &)> handler) = 0;
    virtual EventToken addSourceChanged(std::function<void()> handler) = 0;
    virtual EventToken
    addWebMessageReceived(std::function<void(const WebMessageEvent &)> handler) = 0;
    virtual EventToken
    addWebResourceRequested(std::function<void(WebResourceRequestedEvent &)> handler) = 0;
    virtual EventToken
    addNewWindowRequested(std::function<void(NewWindowRequestedEvent &)> handler) = 0;
    virtual EventToken
    addPermissionRequested(std::function<void(PermissionRequestedEvent &)> handler) = 0;
    virtual void removeEventHandler(EventToken token) = 0;
};

// The event registrations every web view keeps: tokens handed out in order, handlers kept by
// kind. Handlers may add or remove handlers while an event is delivered, so each event goes
// to a snapshot of the handlers registered when it came.
class WebViewEvents : public WebView
{
public:
    EventToken
    addNavigationStarting(std::function<void(NavigationStartingEvent &)> handler) override
    {
        return add(m_starting, std::move(handler));
    }
    EventToken
    addNavigationCompleted(std::function<void(const NavigationCompletedEvent &)> handler) override
    {
        return add(m_completed, std::move(handler));
    }
    EventToken addSourceChanged(std::function<void()> handler) override
    {
        return add(m_sourceChanged, std::move(handler));
    }
    EventToken addWebMessageReceived(std::function<void(const WebMessageEvent &)> handler) override
    {
        return add(m_messages, std::move(handler));
    }
    EventToken
    addWebResourceRequested(std::function<void(WebResourceRequestedEvent &)> handler) override
    {
        return add(m_resources, std::move(handler));
    }
    EventToken
    addNewWindowRequested(std::function<void(NewWindowRequestedEvent &)> handler) override
    {
        return add(m_newWindows, std::move(handler));
    }
    EventToken
    addPermissionRequested(std::function<void(PermissionRequestedEvent &)> handler) override
    {
        return add(m_permissions, std::move(handler));
    }
    void removeEventHandler(EventToken token) override
    {
        m_starting.erase(token);
        m_completed.erase(token);
        m_sourceChanged.erase(token);
        m_messages.erase(token);
        m_resources.erase(token);
        m_newWindows.erase(token);
        m_permissions.erase(token);
    }

    // How many handlers are registered, of every kind.
    int handlerCount() const
    {
        return int(m_starting.size() + m_completed.size() + m_sourceChanged.size() +
                   m_messages.size() + m_resources.size() + m_newWindows.size() +
                   m_permissions.size());
    }

protected:
    template <typename Map> static Map snapshot(const Map &map) { return map; }

    std::map<EventToken, std::function<void(NavigationStartingEvent &)>> m_starting;
    std::map<EventToken, std::function<void(const NavigationCompletedEvent &)>> m_completed;
    std::map<EventToken, std::function<void()>> m_sourceChanged;
    std::map<EventToken, std::function<void(const WebMessageEvent &)>> m_messages;
    std::map<EventToken, std::function<void(WebResourceRequestedEvent &)>> m_resources;
    std::map<EventToken, std::function<void(NewWindowRequestedEvent &)>> m_newWindows;
    std::map<EventToken, std::function<void(PermissionRequestedEvent &)>> m_permissions;

private:
    template <typename Map, typename Handler> EventToken add(Map &map, Handler handler)
    {
        const EventToken token = m_nextToken++;
        map[token] = std::move(handler);
        return token;
    }

    EventToken m_nextToken = 1;
};

// Mouse input for the view, in the view's physical pixels.
struct MouseInput
{
    enum class Kind
    {
        move,
        leave,
        press,
        release,
        wheel,
    };
    Kind kind = Kind::move;
    Qt::MouseButton button = Qt::NoButton; // for press and release
    Qt::MouseButtons buttons;              // held during the event
    Qt::KeyboardModifiers modifiers;
    QPointF position;
    QPoint wheelDelta; // pixels, for wheel: x horizontal, y vertical
};

// The context-menu entries the engine offers for a request.
struct ContextMenuItem
{
    enum class Kind
    {
        command,
        checkBox,
        radio,
        separator,
        submenu,
    };
    Kind kind = Kind::command;
    QString label;
    QString shortcut;
    bool enabled = true;
    bool checked = false;
    int commandId = 0;
    std::vector<ContextMenuItem> children;
};

struct ContextMenuRequest
{
    std::vector<ContextMenuItem> items;
    QPoint position;                           // in the view's physical pixels
    std::function<void(int commandId)> select; // carries out a chosen command
};

class Controller
{
public:
    virtual ~Controller() = default;

    virtual WebView *webView() = 0; // null once closed
    virtual void setBounds(QSize size) = 0;
    virtual void setRasterizationScale(double scale) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setDefaultBackgroundColor(std::uint32_t argb) = 0;
    virtual void close() = 0;
    // The never-shown widget the view renders into; null for the fake.
    virtual QWidget *widget() = 0;

    // Whether the view has the surface it renders into. An engine view gets it a little after
    // it is made; an environment hands a controller over only once it has it.
    virtual bool canRender() const = 0;

    // Frames: each rendered frame is handed over once, as an image whose bytes are BGRA
    // (QImage::Format_ARGB32 on this little-endian platform). A hidden view hands over none.
    // False when frames cannot be captured here (the view cannot render).
    virtual bool startCapture(std::function<void(const QImage &frame)> onFrame) = 0;
    virtual void stopCapture() = 0;

    // Input sent into the page as if the user had used the mouse; focus for the page.
    virtual void sendMouse(const MouseInput &input) = 0;
    virtual void setFocus(bool focused) = 0;

    // The engine asks for a context menu; the handler shows one or drops the request.
    virtual void setContextMenuHandler(std::function<void(ContextMenuRequest)> handler) = 0;
};

class Environment
{
public:
    virtual ~Environment() = default;

    // Makes a controller and completes once its view can render; controllers made one after
    // the other complete in that order. Fails when the view cannot render within
    // renderWaitLimit.
    virtual void
    createController(std::function<void(bool ok, std::shared_ptr<Controller>)> completion) = 0;
};

class Engine
{
public:
    virtual ~Engine() = default;

    // Starts making the environment whose profile is kept under userDataFolder. Returns false
    // when the start itself fails (the completion is then never called).
    virtual bool
    createEnvironment(const QString &userDataFolder,
                      std::function<void(bool ok, std::shared_ptr<Environment>)> completion) = 0;
};

} // namespace corvel::browser
