/*
 * Runs web pages in Qt WebEngine views that are never put on screen, and gives them to the
 * application as image frames, events and calls. QtWebEngine makes one profile, QtEnvironment
 * makes controllers on it, and each QtController owns a QtWebView, paces its frames and passes
 * input to it. Addresses matching a view's filters are loaded under a private alias scheme, whose
 * handler finds the view by the host name and asks its handlers for the content.
 * registerBrowserSchemes and prepareHeadlessEngine have to run before the engine starts, since it
 * reads schemes and environment variables at that point.
 */
#include "platform/browser/qt_web_engine.h"

#include "platform/browser/controller_hand_over.h"

#include <QAction>
#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFocusEvent>
#include <QHash>
#include <QMouseEvent>
#include <QNetworkCookie>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWheelEvent>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unistd.h>

namespace corvel::browser {

namespace {

// Pages answered from memory are loaded under this scheme; the address they stand for is
// kept in the path, and the host names the view that serves them. Outside this file the
// page is only ever seen under its own address.
constexpr char resourceScheme[] = "veltane-res";

// The letter keeps the host from being digits alone, which URL parsers read as an IPv4 address.
// requestStarted cuts it off again to get the number.
QString hostForView(std::int64_t viewId)
{
    return QStringLiteral("v%1").arg(viewId);
}

// Encoding the whole address makes it a single path segment: "a/b?c" becomes "/a%2Fb%3Fc", so its
// slashes and query do not turn into parts of the alias. StrictMode takes the percent signs as
// encoding already done; encoding them once more would break the way back in outsideAddress.
QUrl aliasFor(std::int64_t viewId, const QString &uri)
{
    QUrl alias;
    alias.setScheme(QLatin1String(resourceScheme));
    alias.setHost(hostForView(viewId));
    alias.setPath(QStringLiteral("/") + QString::fromLatin1(QUrl::toPercentEncoding(uri)),
                  QUrl::StrictMode);
    return alias;
}

// The address a loaded URL stands for: the original of an alias, else the URL itself.
QString outsideAddress(const QUrl &url)
{
    // A page that has loaded nothing has an empty URL.
    if (url.isEmpty())
        return QStringLiteral("about:blank");
    if (url.scheme() == QLatin1String(resourceScheme)) {
        // The path is taken still encoded so that it is decoded exactly once. A "%2F" in the
        // original is "%252F" in the alias and must come back as "%2F", not as a slash.
        const QString path = url.path(QUrl::FullyEncoded);
        return QUrl::fromPercentEncoding(path.mid(1).toLatin1());
    }
    return url.toString(QUrl::FullyEncoded);
}

class QtWebView;

// Views by the number in their host name. A QtWebView enters itself when it is made and leaves in
// its destructor, and requestStarted looks it up here. Only QtWebView objects may be put in,
// because that lookup casts the entry without checking its type.
std::map<std::int64_t, QPointer<QObject>> &liveViews();

// One handler serves every view of the profile, so the request itself has to say which view it
// belongs to; it does so through its host.
class ResourceSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override;
};

class Page : public QWebEnginePage
{
public:
    Page(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {}

    // Returning false drops the navigation. While this is empty, as it is once close() has begun,
    // every navigation is accepted without being reported.
    std::function<bool(const QUrl &, NavigationType, bool)> onNavigation;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        return onNavigation ? onNavigation(url, type, isMainFrame) : true;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int,
                                  const QString &) override
    {
        // Page console output is not the application's log.
    }
};

// A navigation held back after its request was made is sent on to this address instead,
// which is then refused: the engine drops the navigation as if it had been refused at its
// start. The ".invalid" top-level domain never resolves.
constexpr char heldBackHost[] = "veltane-held-back.invalid";

// Sees every request a page makes before it is sent: the one place where the method of a
// submitted form is known.
class RequestHook : public QWebEngineUrlRequestInterceptor
{
public:
    std::function<void(QWebEngineUrlRequestInfo &)> onRequest;

    // The engine acts on what was done to info as soon as this returns, so a redirect has to be
    // decided inside the call.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (onRequest)
            onRequest(info);
    }
};

// The object a page's post function reaches through the web channel.
class MessageHost : public QObject
{
    Q_OBJECT

public:
    // The text counts only when isString is true; for any other value the bridge script sends an
    // empty string in its place.
    std::function<void(bool isString, const QString &text)> onPost;

public slots:
    // It has to stay a slot (or be made invokable), since the web channel offers a page only the
    // methods Qt's meta-object system knows.
    void post(bool isString, const QString &text)
    {
        if (onPost)
            onPost(isString, text);
    }
};

// Builds the script that gives a page window.chrome.webview.postMessage. Messages posted before
// the channel has connected wait in a queue and are sent in order once it has, so a page may post
// from its first line on. The script leaves subframes alone. The name veltaneHost in it must match
// the one the QtWebView constructor registers.
QString bridgeScript()
{
    // If the library cannot be read, the bridge is still installed: its test for QWebChannel
    // fails, postMessage exists, and messages stay in the queue.
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString library;
    if (file.open(QIODevice::ReadOnly))
        library = QString::fromUtf8(file.readAll());
    // Library and bridge go in as one script, so the library is defined by the time the bridge
    // tests for it. The leading semicolon ends whatever statement the library stops on.
    return library + QStringLiteral(R"JS(
;(function () {
  if (window.top !== window) return;
  var queue = [], host = null;
  function send(isString, text) { if (host) host.post(isString, text); else queue.push([isString, text]); }
  if (typeof QWebChannel === 'function' && window.qt && qt.webChannelTransport) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      host = channel.objects.veltaneHost;
      queue.forEach(function (m) { host.post(m[0], m[1]); });
      queue = [];
    });
  }
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage: function (m) { if (typeof m === 'string') send(true, m); else send(false, ''); }
  };
})();
)JS");
}

// One page and its view, with the engine's signals turned into the WebViewEvents handlers. It has
// two states: open, and closed once close() has deleted both widgets and set m_page and m_view to
// null. Methods can still be called on a closed view, so whatever touches the page tests m_page
// first.
class QtWebView : public QObject, public WebViewEvents
{
public:
    QtWebView(std::int64_t id, QWebEngineProfile *profile)
        : m_id(id), m_profile(profile), m_view(new QWebEngineView()),
          m_page(new Page(profile, m_view))
    {
        liveViews()[m_id] = this;
        // The attribute has to be set before show(). The view then counts as shown, which the page
        // needs before it builds its render surface, yet no window appears.
        m_view->setAttribute(Qt::WA_DontShowOnScreen);
        m_view->setPage(m_page);
        m_view->resize(800, 600);
        m_view->show();

        m_page->onNavigation = [this](const QUrl &url, QWebEnginePage::NavigationType type,
                                      bool isMainFrame) {
            return acceptNavigation(url, type, isMainFrame);
        };
        connect(m_page, &QWebEnginePage::urlChanged, this, [this] {
            for (auto &[token, handler] : snapshot(m_sourceChanged))
                handler();
        });
        connect(m_page, &QWebEnginePage::loadingChanged, this,
                [this](const QWebEngineLoadingInfo &info) { loadingChanged(info); });
        connect(m_page, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                    permissionRequested(origin, feature);
                });
        connect(m_page, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(m_page, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
        connect(m_page, &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest &request) {
                    NewWindowRequestedEvent event{outsideAddress(request.requestedUrl()), false};
                    for (auto &[token, handler] : snapshot(m_newWindows))
                        handler(event);
                    // No window is ever opened: the request is left unanswered.
                });

        // The flag is read for each message, so posts arriving while messages are disabled are
        // dropped and not kept for later. A value that was not a string gives an event with no
        // message.
        m_host.onPost = [this](bool isString, const QString &text) {
            if (!m_webMessageEnabled)
                return;
            WebMessageEvent event;
            if (isString)
                event.message = text;
            for (auto &[token, handler] : snapshot(m_messages))
                handler(event);
        };
        m_channel.registerObject(QStringLiteral("veltaneHost"), &m_host);
        // The channel and the bridge must share the main world: the bridge needs the transport
        // object the channel puts there, and page scripts need to see what the bridge defines.
        m_page->setWebChannel(&m_channel, QWebEngineScript::MainWorld);
        QWebEngineScript bridge;
        bridge.setName(QStringLiteral("veltane-bridge"));
        // At document creation the bridge runs ahead of the page's own scripts, so they find
        // postMessage already in place.
        bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
        bridge.setWorldId(QWebEngineScript::MainWorld);
        bridge.setRunsOnSubFrames(false);
        bridge.setSourceCode(bridgeScript());
        m_page->scripts().insert(bridge);

        m_requests.onRequest = [this](QWebEngineUrlRequestInfo &info) { requestMade(info); };
        // The page does not take ownership of the interceptor, so close() has to unset it before
        // m_requests is destroyed.
        m_page->setUrlRequestInterceptor(&m_requests);
    }

    ~QtWebView() override
    {
        // Leaving the list first means that a request arriving during teardown no longer finds
        // this view.
        liveViews().erase(m_id);
        close();
    }

    // Can be called more than once: the first call sets m_view to null and later ones return at
    // once. The hooks and connections go before the widgets, so nothing the deletion sets off can
    // call back into a half-closed view.
    void close()
    {
        if (!m_view)
            return;
        m_page->onNavigation = {};
        m_page->setUrlRequestInterceptor(nullptr);
        m_requests.onRequest = {};
        m_page->disconnect(this);
        m_view->setPage(nullptr);
        // The page is a child of the view. Deleting it first takes it off the view's list of
        // children, so the view does not delete it a second time.
        delete m_page;
        delete m_view;
        m_page = nullptr;
        m_view = nullptr;
    }

    QWebEngineView *view() const { return m_view; }
    QWebEnginePage *page() const { return m_page; }

    // Asks the resource handlers for the content of an address, within this call. The result is
    // empty when none of them set a response, and requestStarted then fails the load.
    std::optional<WebResourceResponse> serve(const QString &uri)
    {
        WebResourceRequestedEvent event{uri, std::nullopt};
        for (auto &[token, handler] : snapshot(m_resources))
            handler(event);
        return event.response;
    }

    void setScriptEnabled(bool enabled) override
    {
        if (m_page)
            m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
    }
    void setWebMessageEnabled(bool enabled) override { m_webMessageEnabled = enabled; }
    void setStatusBarEnabled(bool) override {}
    void setZoomControlEnabled(bool enabled) override { m_zoomControlEnabled = enabled; }
    // The user agent belongs to the shared profile on this engine.
    QString userAgent() const override { return m_profile->httpUserAgent(); }
    // The change reaches every view on the same profile. An empty string is ignored and leaves the
    // present agent in place.
    void setUserAgent(const QString &userAgent) override
    {
        if (!userAgent.isEmpty())
            m_profile->setHttpUserAgent(userAgent);
    }

    // The filters are looked at when the call is made, so a filter must be added before the
    // navigation it is meant to catch.
    void navigate(const QString &uri) override
    {
        if (m_page)
            m_page->load(urlToLoad(uri));
    }
    void navigateToString(const QString &html) override
    {
        if (!m_page)
            return;
        // The engine's own string load puts the document into its address percent-encoded,
        // which can outgrow the engine's two-megabyte address limit at a third of that size;
        // in base64 every document this is used for fits.
        const QUrl url(QStringLiteral("data:text/html;charset=utf-8;base64,") +
                       QString::fromLatin1(html.toUtf8().toBase64()));
        // Recorded before the load starts, because the navigation check already asks for the
        // address to report. Only a hash is kept, as the address holds the whole document, and it
        // stays for the life of the view so that going back still shows about:blank.
        m_stringPages.insert(qHash(url.toEncoded()));
        m_page->load(url);
    }
    void navigateWithRequest(const WebResourceRequest &request) override
    {
        if (!m_page)
            return;
        QWebEngineHttpRequest http(urlToLoad(request.uri));
        // This engine loads documents with GET or POST only; any other method with a body is
        // sent as POST.
        const bool post = request.method == QLatin1String("POST") ||
                          (request.method != QLatin1String("GET") && !request.body.isEmpty());
        http.setMethod(post ? QWebEngineHttpRequest::Post : QWebEngineHttpRequest::Get);
        for (const QString &line : request.headers.split(QStringLiteral("\r\n"))) {
            // In "X-A: b" the colon is at 3, so the name is the first 3 characters and the value
            // starts at 5. Lines without a colon and space, or with nothing before them, are
            // skipped; that covers the empty piece after a final line break.
            const qsizetype colon = line.indexOf(QLatin1String(": "));
            if (colon > 0)
                http.setHeader(line.left(colon).toUtf8(), line.mid(colon + 2).toUtf8());
        }
        if (!request.body.isEmpty())
            http.setPostData(request.body);
        m_page->load(http);
    }
    void reload() override
    {
        if (m_page)
            m_page->triggerAction(QWebEnginePage::Reload);
    }
    void stop() override
    {
        if (m_page)
            m_page->triggerAction(QWebEnginePage::Stop);
    }
    bool canGoBack() const override { return m_page && m_page->history()->canGoBack(); }
    bool canGoForward() const override { return m_page && m_page->history()->canGoForward(); }
    void goBack() override
    {
        if (m_page)
            m_page->history()->back();
    }
    void goForward() override
    {
        if (m_page)
            m_page->history()->forward();
    }
    QString source() const override
    {
        return m_page ? address(m_page->url()) : QStringLiteral("about:blank");
    }
    QString documentTitle() const override { return m_page ? m_page->title() : QString(); }

    void executeScript(const QString &script, JsonCompletion completion) override
    {
        if (!m_page) {
            // A closed view still answers, with a failure and in a later turn, so callers see the
            // same order as with an open one.
            later([completion] {
                if (completion)
                    completion(false, QString());
            });
            return;
        }
        // The script runs as a global script; its value is turned into JSON text in the page,
        // and a throw is told apart from a script without a value.
        const std::string quoted =
            nlohmann::json(script.toStdString())
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // The script is passed to eval as a JSON string, so its quotes and line breaks cannot end
        // the wrapper early. Calling eval through (0,eval) runs it in the global scope. "1+1"
        // gives [true,'2'], "var a=1" gives [true,'null'], and a throw gives [false,'']; a value
        // that JSON.stringify refuses, such as a cyclic object, counts as a throw too.
        const QString wrapped =
            QStringLiteral("(function(){try{var r=(0,eval)(") + QString::fromStdString(quoted) +
            QStringLiteral(");var j=JSON.stringify(r);return [true,j===undefined?'null':j];}"
                           "catch(e){return [false,''];}})()");
        // The page may answer after this view is gone. The guard is then null and the completion
        // is not called.
        QPointer<QObject> guard(this);
        m_page->runJavaScript(
            wrapped, QWebEngineScript::MainWorld, [guard, completion](const QVariant &value) {
                if (!guard || !completion)
                    return;
                // An answer that is not a two-element list, such as the empty value of a script
                // that could not be run, counts as a failure.
                const QVariantList list = value.toList();
                const bool ok = list.size() == 2 && list[0].toBool();
                const QString json = ok ? list[1].toString() : QString();
                // Completions never run inside the call that started them.
                QTimer::singleShot(0, guard, [completion, ok, json] { completion(ok, json); });
            });
    }

    void addScriptToExecuteOnDocumentCreated(
        const QString &script, std::function<void(bool, const QString &)> completion) override
    {
        // The id is also the script's name in the page's collection, which is how removal finds
        // it. The first is veltane-script-1, and numbers are not used again within a view.
        const QString id = QStringLiteral("veltane-script-%1").arg(++m_scriptCounter);
        const bool ok = m_page != nullptr;
        if (ok) {
            QWebEngineScript documentScript;
            documentScript.setName(id);
            documentScript.setInjectionPoint(QWebEngineScript::DocumentCreation);
            documentScript.setWorldId(QWebEngineScript::MainWorld);
            documentScript.setRunsOnSubFrames(false);
            documentScript.setSourceCode(script);
            // The collection is applied when a document is created, so the script takes effect
            // from the next document and not in the one already loaded.
            m_page->scripts().insert(documentScript);
        }
        later([completion, ok, id] {
            if (completion)
                completion(ok, ok ? id : QString());
        });
    }

    void removeScriptToExecuteOnDocumentCreated(const QString &id) override
    {
        if (!m_page)
            return;
        // find returns a list of its own, so removing from the collection inside the loop does not
        // disturb it. An unknown id gives an empty list and nothing happens.
        for (const QWebEngineScript &script : m_page->scripts().find(id))
            m_page->scripts().remove(script);
    }

    void callDevToolsProtocolMethod(const QString &method, const QString &paramsJson,
                                    JsonCompletion completion) override
    {
        // The work is done during the call and only the report waits for a later turn.
        const bool ok = protocolCall(method, paramsJson);
        later([completion, ok] {
            if (completion)
                completion(ok, ok ? QStringLiteral("{}") : QString());
        });
    }

    void addWebResourceRequestedFilter(const QString &uri) override { m_filters.push_back(uri); }
    void removeWebResourceRequestedFilter(const QString &uri) override { m_filters.removeOne(uri); }

    bool zoomControlEnabled() const { return m_zoomControlEnabled; }

private:
    // Tied to this object, so tasks still waiting when the view is destroyed are dropped. Closing
    // the view does not drop them, so a task that uses the page has to test m_page itself.
    void later(std::function<void()> task) { QTimer::singleShot(0, this, std::move(task)); }

    // A document given as a string has no address of its own and stands at about:blank,
    // wherever it appears: at its start, as the source, and in the history.
    QString address(const QUrl &url) const
    {
        // Only data addresses made by navigateToString are hidden. A data address the page went to
        // by itself is not in the set and is reported as it is.
        if (url.scheme() == QLatin1String("data") && m_stringPages.contains(qHash(url.toEncoded())))
            return QStringLiteral("about:blank");
        return outsideAddress(url);
    }

    // A filter ending in a star matches by prefix, any other only the whole address. Stars
    // elsewhere are ordinary characters. The address tested is the outside one, never an alias.
    bool matchesFilter(const QString &uri) const
    {
        for (const QString &filter : m_filters) {
            if (filter.endsWith(u'*') ? uri.startsWith(filter.left(filter.size() - 1))
                                      : uri == filter)
                return true;
        }
        return false;
    }

    QUrl urlToLoad(const QString &uri) const
    {
        return matchesFilter(uri) ? aliasFor(m_id, uri) : QUrl(uri);
    }

    // Decides on each navigation the engine is about to make. There are three outcomes: refuse it,
    // let it go on, or refuse it and load the alias of the same address instead. The starting
    // event is raised here for everything but network form submissions, which raise theirs in
    // requestMade.
    bool acceptNavigation(const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame)
    {
        if (url.host() == QLatin1String(heldBackHost))
            return false;
        if (!isMainFrame)
            return true;
        NavigationStartingEvent event;
        // Handlers get the outside address: an alias is turned back and a string document reads
        // about:blank.
        event.uri = address(url);
        if (type == QWebEnginePage::NavigationTypeBackForward)
            event.kind = NavigationKind::backOrForward;
        else if (type == QWebEnginePage::NavigationTypeReload)
            event.kind = NavigationKind::reload;
        event.isFormSubmission = type == QWebEnginePage::NavigationTypeFormSubmitted;
        // Whether a submitted form sends a body is known only once its request is made, so a
        // form sent over the network reports its start from there (requestMade).
        m_submittedForm.clear();
        if (event.isFormSubmission && !matchesFilter(event.uri) &&
            (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
            // Letting the navigation through is what makes the engine build its request;
            // requestMade compares that request with this address and asks the handlers then.
            m_submittedForm = url;
            return true;
        }
        for (auto &[token, handler] : snapshot(m_starting))
            handler(event);
        if (event.cancel)
            return false;
        // A page link to an address answered from memory is loaded through its alias.
        if (url.scheme() != QLatin1String(resourceScheme) && matchesFilter(event.uri)) {
            // The load waits for a later turn because this code runs inside the engine's decision
            // about the present navigation, which has to be refused first. The view may be closed
            // in between, hence the test. The scheme test above stops the alias from being sent
            // round again when it comes through here.
            QTimer::singleShot(0, this, [this, uri = event.uri] {
                if (m_page)
                    m_page->load(aliasFor(m_id, uri));
            });
            return false;
        }
        return true;
    }

    void requestMade(QWebEngineUrlRequestInfo &info)
    {
        // Images, scripts, subframes and ordinary navigations all come through here too; only the
        // main-frame request to the remembered form address goes further.
        if (m_submittedForm.isEmpty() ||
            info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
            info.requestUrl() != m_submittedForm)
            return;
        // Forgotten at the first match, so one submission raises one starting event even if the
        // same address is requested again.
        m_submittedForm.clear();
        NavigationStartingEvent event;
        event.uri = outsideAddress(info.requestUrl());
        event.isFormSubmission = true;
        // A GET form carries its data in the address; any other method is taken to send a body.
        event.carriesBody = info.requestMethod() != "GET";
        for (auto &[token, handler] : snapshot(m_starting))
            handler(event);
        if (event.cancel) {
            // At this stage the navigation has already been accepted and can only be changed
            // through its request. The redirect brings it back to acceptNavigation, where the host
            // is recognised and refused.
            QUrl heldBack;
            heldBack.setScheme(QStringLiteral("http"));
            heldBack.setHost(QLatin1String(heldBackHost));
            heldBack.setPath(QStringLiteral("/"));
            info.redirect(heldBack);
        }
    }

    // Turns the end of a load into a completed event. The start of a load is passed over, since it
    // has its own event, and success leaves the event as it was constructed.
    void loadingChanged(const QWebEngineLoadingInfo &info)
    {
        NavigationCompletedEvent event;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            event = {false, WebErrorStatus::operationCanceled};
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            event = {false, webErrorStatusForLoad(int(info.errorDomain()), info.errorCode())};
            break;
        }
        for (auto &[token, handler] : snapshot(m_completed))
            handler(event);
    }

    void permissionRequested(const QUrl &origin, QWebEnginePage::Feature feature)
    {
        // Features are grouped under fewer names: camera covers video with or without sound, and
        // screen covers both kinds of desktop capture. A feature not listed is reported as "other"
        // and can still be allowed.
        static const QHash<int, QString> kinds = {
            {QWebEnginePage::Geolocation, QStringLiteral("geolocation")},
            {QWebEnginePage::Notifications, QStringLiteral("notifications")},
            {QWebEnginePage::MediaAudioCapture, QStringLiteral("microphone")},
            {QWebEnginePage::MediaVideoCapture, QStringLiteral("camera")},
            {QWebEnginePage::MediaAudioVideoCapture, QStringLiteral("camera")},
            {QWebEnginePage::MouseLock, QStringLiteral("pointerLock")},
            {QWebEnginePage::DesktopVideoCapture, QStringLiteral("screen")},
            {QWebEnginePage::DesktopAudioVideoCapture, QStringLiteral("screen")},
        };
        PermissionRequestedEvent event{outsideAddress(origin),
                                       kinds.value(int(feature), QStringLiteral("other")),
                                       PermissionState::defaultState};
        for (auto &[token, handler] : snapshot(m_permissions))
            handler(event);
        // Only an explicit allow grants the feature, so with no handler, or one that leaves the
        // default state, it is denied. The page is tested again because a handler may have closed
        // the view.
        if (m_page)
            m_page->setFeaturePermission(origin, feature,
                                         event.state == PermissionState::allow
                                             ? QWebEnginePage::PermissionGrantedByUser
                                             : QWebEnginePage::PermissionDeniedByUser);
    }

    // Carries out the three protocol methods known here through the profile, so they act on the
    // cache and cookies of every view that shares it. Any other method returns false.
    bool protocolCall(const QString &method, const QString &paramsJson)
    {
        if (method == QLatin1String("Network.clearBrowserCache")) {
            m_profile->clearHttpCache();
            return true;
        }
        if (method == QLatin1String("Network.clearBrowserCookies")) {
            m_profile->cookieStore()->deleteAllCookies();
            return true;
        }
        if (method != QLatin1String("Network.setCookie"))
            return false;
        // With exceptions turned off, malformed text gives a discarded value, which is not an
        // object and so fails the next test.
        const auto params = nlohmann::json::parse(paramsJson.toStdString(), nullptr, false);
        if (!params.is_object())
            return false;
        // A key that is missing or holds something other than a string reads as empty, so a number
        // given as the value sets an empty cookie value.
        auto text = [&params](const char *key) {
            const auto found = params.find(key);
            return found != params.end() && found->is_string()
                       ? QByteArray::fromStdString(found->get<std::string>())
                       : QByteArray();
        };
        QNetworkCookie cookie(text("name"), text("value"));
        cookie.setDomain(QString::fromUtf8(text("domain")));
        const QByteArray path = text("path");
        cookie.setPath(path.isEmpty() ? QStringLiteral("/") : QString::fromUtf8(path));
        // Name and domain are required, while the value may be empty and the path falls back to
        // "/". No expiry date is set, which makes it a session cookie.
        if (cookie.name().isEmpty() || cookie.domain().isEmpty())
            return false;
        m_profile->cookieStore()->setCookie(cookie);
        // True means that the cookie was handed to the store, which works asynchronously; it does
        // not mean that the cookie is already stored.
        return true;
    }

    std::int64_t m_id;
    QWebEngineProfile *m_profile;
    // Has to stay declared before m_page, whose initialiser passes this view as the parent.
    QWebEngineView *m_view;
    Page *m_page;
    // The page refers to this object, the channel and the request hook without owning them. The
    // destructor's close() deletes the page before these members go.
    MessageHost m_host;
    QWebChannel m_channel;
    RequestHook m_requests;
    QUrl m_submittedForm;       // a form submission whose request has not been made yet
    QSet<size_t> m_stringPages; // hashes of the addresses documents given as strings load at
    QStringList m_filters;
    bool m_webMessageEnabled = false;
    bool m_zoomControlEnabled = true;
    int m_scriptCounter = 0;
};

std::map<std::int64_t, QPointer<QObject>> &liveViews()
{
    // Made on first use, so it exists whenever the first view enters itself.
    static std::map<std::int64_t, QPointer<QObject>> views;
    return views;
}

// Answers a load under the alias scheme. The host gives the view, the path gives the outside
// address, and the view's handlers supply the content before this returns.
void ResourceSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    const QString host = url.host();
    bool numbered = false;
    // Host "v7" gives 7. A host whose rest is not a number matches no view, and the request fails
    // below.
    const std::int64_t id = host.mid(1).toLongLong(&numbered);
    const auto found = numbered ? liveViews().find(id) : liveViews().end();
    auto *view =
        found != liveViews().end() ? static_cast<QtWebView *>(found->second.data()) : nullptr;
    const std::optional<WebResourceResponse> response =
        view ? view->serve(outsideAddress(url)) : std::nullopt;
    // A response with an error status fails the job and its body is not shown, so the page sees a
    // failed load just as when nobody answered.
    if (!response || response->statusCode >= 400) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Used when the response names no type. The 13 below is the length of "Content-Type:", and the
    // rest of the line is kept whole, so "Content-Type: text/css; charset=utf-8" gives "text/css;
    // charset=utf-8".
    QByteArray contentType = "text/html";
    for (const QString &line : response->headers.split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QLatin1String("Content-Type:"), Qt::CaseInsensitive))
            contentType = line.mid(13).trimmed().toUtf8();
    }
    // The engine reads the buffer after this function has returned, so it belongs to the job and
    // is deleted along with it.
    auto *buffer = new QBuffer(job);
    buffer->setData(response->body);
    job->reply(contentType, buffer);
}

// Drives one hidden view: sizes it, feeds it synthetic input, and takes pictures of its widget
// while a capture is on. Sizes and positions cross this class in device pixels and are divided by
// the view's own pixel ratio on the way in. The QtWebView object stays after close(), but its view
// and page are null, so each method checks for them.
class QtController : public QObject, public Controller
{
public:
    QtController(std::int64_t id, QWebEngineProfile *profile)
        : m_view(std::make_unique<QtWebView>(id, profile))
    {
        QWebEngineView *view = m_view->view();
        // With this policy Qt shows no menu of its own and emits the signal instead, which lets
        // the application draw the menu.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &position) { contextMenuRequested(position); });
        connect(m_view->page(), &QWebEnginePage::loadingChanged, this, [this] { wake(); });
        m_frameTimer.setSingleShot(true);
        connect(&m_frameTimer, &QTimer::timeout, this, [this] { grabFrame(); });
    }

    WebView *webView() override { return m_view && m_view->page() ? m_view.get() : nullptr; }
    void setBounds(QSize size) override
    {
        // A zero or negative size becomes one pixel, so the view always has something to render.
        m_size = size.expandedTo(QSize(1, 1));
        applyGeometry();
        wake();
    }
    void setRasterizationScale(double scale) override
    {
        m_scale = scale > 0 ? scale : 1.0;
        applyGeometry();
    }
    void setVisible(bool visible) override
    {
        // Set before wake(), which does nothing for a view marked hidden.
        m_visible = visible;
        if (visible)
            wake();
        else
            m_frameTimer.stop();
        if (m_view && m_view->page())
            m_view->page()->setVisible(visible);
    }
    void setDefaultBackgroundColor(std::uint32_t argb) override
    {
        if (m_view && m_view->page())
            m_view->page()->setBackgroundColor(QColor::fromRgba(argb));
    }
    void close() override
    {
        // The capture ends before the view is deleted, so no grab is left waiting for a widget
        // that is gone.
        stopCapture();
        m_menuHandler = {};
        if (m_view)
            m_view->close();
    }
    QWidget *widget() override { return m_view ? m_view->view() : nullptr; }

    // The page builds the widget it renders into when it initialises, which a shown page
    // that has loaded nothing yet puts off to a later turn of the event loop.
    bool canRender() const override
    {
        // False while there is no widget, while the widget has no window yet, and after close().
        // ControllerHandOver asks this until it is true or its time limit has passed.
        const QQuickWidget *target = surface();
        return target && target->quickWindow();
    }

    bool startCapture(std::function<void(const QImage &)> onFrame) override
    {
        // A refused start leaves an earlier frame handler as it was.
        if (!canRender())
            return false;
        m_onFrame = std::move(onFrame);
        // The widget is never painted on screen, so nothing renders it unless asked, and the
        // page only draws new frames when its view renders. Rendering is therefore paced here:
        // quickly while the picture changes, backing off to a few frames a second while it
        // stays the same; input, resizes and showing the view bring the quick pace back. A
        // hidden view is not rendered at all.
        wake();
        return true;
    }
    void stopCapture() override
    {
        m_frameTimer.stop();
        m_onFrame = {};
        // Forgetting the last frame makes the next capture deliver its first picture even if the
        // page has not changed since.
        m_lastFrame = QImage();
    }

private:
    // Milliseconds between grabs: 16 is about sixty a second, 250 is four.
    static constexpr int fastInterval = 16;
    static constexpr int slowInterval = 250;

    // Brings the next grab forward but never puts it off. With 200 ms left the timer restarts at
    // 16; with 10 ms left it is not touched, so a steady stream of mouse moves cannot keep
    // delaying the frame. The interval is reset even with no capture running.
    void wake()
    {
        m_interval = fastInterval;
        if (m_onFrame && m_visible &&
            (!m_frameTimer.isActive() || m_frameTimer.remainingTime() > fastInterval))
            m_frameTimer.start(fastInterval);
    }

    // Takes one picture and sets the timer for the next. The timer fires once per start, so a slow
    // grab delays the next one and grabs do not pile up.
    void grabFrame()
    {
        if (!m_onFrame || !m_visible)
            return; // showing the view wakes the capture again
        QQuickWidget *target = surface();
        // The page replaces its widget when its renderer is replaced; until the new one is
        // there, look again at the slow pace.
        const QImage frame = target && target->quickWindow()
                                 ? target->grabFramebuffer().convertToFormat(QImage::Format_ARGB32)
                                 : QImage();
        // Only a picture that differs from the last one is delivered, so a still page costs the
        // receiver nothing.
        if (!frame.isNull() && frame != m_lastFrame) {
            m_lastFrame = frame;
            m_interval = fastInterval;
            m_onFrame(frame);
            if (!m_onFrame)
                return; // capture stopped by the receiver
        } else {
            // Doubles the wait while nothing changes: 16, 32, 64, 128, then 250, where it stays. A
            // missing surface is treated the same way.
            m_interval = std::min(m_interval * 2, slowInterval);
        }
        m_frameTimer.start(m_interval);
    }

public:
    // Turns the application's input into Qt events sent straight to the render widget, because a
    // view that is not on screen gets none from the window system. Input is dropped while there is
    // no widget.
    void sendMouse(const MouseInput &input) override
    {
        QQuickWidget *target = surface();
        if (!target)
            return;
        // Input often changes the picture, for instance through hover effects, so the quick pace
        // is restored before the event is sent.
        wake();
        const double ratio = devicePixelRatio();
        // From device pixels to the widget's logical ones: at a ratio of 2, (300, 200) becomes
        // (150, 100).
        const QPointF local = input.position / ratio;
        const QPointF global = target->mapToGlobal(local);
        using Kind = MouseInput::Kind;
        switch (input.kind) {
        case Kind::move: {
            // A move has no button that caused it, so NoButton is given; the buttons held during a
            // drag are in input.buttons.
            QMouseEvent event(QEvent::MouseMove, local, global, Qt::NoButton, input.buttons,
                              input.modifiers);
            deliver(target, event);
            break;
        }
        case Kind::leave: {
            QEvent event(QEvent::Leave);
            QCoreApplication::sendEvent(target, &event);
            break;
        }
        case Kind::press:
        case Kind::release: {
            QMouseEvent event(input.kind == Kind::press ? QEvent::MouseButtonPress
                                                        : QEvent::MouseButtonRelease,
                              local, global, input.button, input.buttons, input.modifiers);
            deliver(target, event);
            break;
        }
        case Kind::wheel: {
            QWheelEvent event(local, global, input.wheelDelta, input.wheelDelta, input.buttons,
                              input.modifiers, Qt::NoScrollPhase, false);
            deliver(target, event);
            break;
        }
        }
    }

    void setFocus(bool focused) override
    {
        QQuickWidget *target = surface();
        if (!target)
            return;
        wake();
        // The view is never shown, so it cannot take the real focus; the page is told directly.
        QFocusEvent event(focused ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(target, &event);
    }

    void setContextMenuHandler(std::function<void(ContextMenuRequest)> handler) override
    {
        m_menuHandler = std::move(handler);
    }

private:
    // The engine ignores input stamped with time zero, so synthetic events carry the time.
    static void deliver(QQuickWidget *target, QInputEvent &event)
    {
        event.setTimestamp(quint64(QDateTime::currentMSecsSinceEpoch()));
        QCoreApplication::sendEvent(target, &event);
    }

    // Looked up afresh on each use and never stored, because the page can replace its widget. The
    // render widget is the view's focus proxy; before it exists, or if the proxy is of another
    // kind, the result is null.
    QQuickWidget *surface() const
    {
        QWebEngineView *view = m_view ? m_view->view() : nullptr;
        return view ? qobject_cast<QQuickWidget *>(view->focusProxy()) : nullptr;
    }

    // Never below 1, so it can be divided by; a closed view gives 1 as well.
    double devicePixelRatio() const
    {
        QWebEngineView *view = m_view ? m_view->view() : nullptr;
        return view ? std::max(1.0, view->devicePixelRatioF()) : 1.0;
    }

    // Works out the widget size and page zoom from m_size and m_scale together, so it runs after
    // either has changed.
    void applyGeometry()
    {
        QWebEngineView *view = m_view ? m_view->view() : nullptr;
        if (!view)
            return;
        // The widget is sized in logical pixels; the page zoom makes one CSS pixel one
        // logical pixel of the application, whatever this screen's own ratio is.
        const double ratio = devicePixelRatio();
        // At a ratio of 2, 1201 by 801 gives 600.5 by 400.5, rounded to 601 by 401. The lower
        // bound keeps a one-pixel view from rounding to nothing on a screen with a high ratio.
        view->resize(QSize(std::max(1, int(std::lround(m_size.width() / ratio))),
                           std::max(1, int(std::lround(m_size.height() / ratio)))));
        // A scale of 1.5 on a screen of ratio 1 gives zoom 1.5; a scale of 2 on a screen of ratio
        // 2 gives 1. The limits are those the engine accepts for a zoom factor.
        if (m_view->page())
            m_view->page()->setZoomFactor(std::clamp(m_scale / ratio, 0.25, 5.0));
    }

    void contextMenuRequested(const QPoint &position)
    {
        QWebEnginePage *page = m_view ? m_view->page() : nullptr;
        if (!page || !m_menuHandler)
            return;
        using Action = QWebEnginePage::WebAction;
        // The engine's standard actions for the place clicked; nothing that saves or downloads,
        // and nothing that opens another window.
        const std::vector<std::optional<Action>> layout = {
            Action::Back,
            Action::Forward,
            Action::Reload,
            std::nullopt,
            Action::Cut,
            Action::Copy,
            Action::Paste,
            std::nullopt,
            Action::SelectAll,
            std::nullopt,
            Action::CopyLinkToClipboard,
            Action::CopyImageToClipboard,
        };
        // Can be null, in which case the link and image entries are left out like those that do
        // not fit the place clicked.
        QWebEngineContextMenuRequest *request = m_view->view()->lastContextMenuRequest();
        ContextMenuRequest menu;
        for (const std::optional<Action> &entry : layout) {
            if (!entry) {
                menu.items.push_back(
                    {ContextMenuItem::Kind::separator, {}, {}, true, false, 0, {}});
                continue;
            }
            if (*entry == Action::CopyLinkToClipboard && (!request || request->linkUrl().isEmpty()))
                continue;
            if (*entry == Action::CopyImageToClipboard &&
                (!request || request->mediaType() != QWebEngineContextMenuRequest::MediaTypeImage))
                continue;
            QAction *action = page->action(*entry);
            if (!action)
                continue;
            ContextMenuItem item;
            // The ampersand marks a keyboard mnemonic in Qt labels, so "&Back" is passed on as
            // "Back".
            item.label = action->text().remove(u'&');
            item.shortcut = action->shortcut().toString(QKeySequence::NativeText);
            item.enabled = action->isEnabled();
            // The engine's own action number, which select below turns back into the action.
            item.commandId = int(*entry);
            menu.items.push_back(item);
        }
        // The way back from sendMouse: at a ratio of 2, (150, 100) in the widget is (300, 200) for
        // the application.
        menu.position = (QPointF(position) * devicePixelRatio()).toPoint();
        QPointer<QWebEnginePage> guard(page);
        // The choice may be made long after this returns, when the view has been closed; the guard
        // is null then and the choice does nothing.
        menu.select = [guard](int commandId) {
            if (guard)
                guard->triggerAction(QWebEnginePage::WebAction(commandId));
        };
        m_menuHandler(std::move(menu));
    }

    std::unique_ptr<QtWebView> m_view;
    QSize m_size{800, 600};
    double m_scale = 1.0;
    std::function<void(const QImage &)> m_onFrame;
    QTimer m_frameTimer;
    int m_interval = fastInterval;
    // The picture last delivered, kept only for comparison with the next grab.
    QImage m_lastFrame;
    bool m_visible = true;
    std::function<void(ContextMenuRequest)> m_menuHandler;
};

class QtEnvironment : public Environment
{
public:
    explicit QtEnvironment(QWebEngineProfile *profile) : m_profile(profile) {}

    void
    createController(std::function<void(bool, std::shared_ptr<Controller>)> completion) override
    {
        // Shared by all environments in the process, so no two views ever have the same alias
        // host.
        static std::int64_t nextId = 1;
        if (!m_profile) {
            QTimer::singleShot(0, &m_context, [completion] { completion(false, nullptr); });
            return;
        }
        // The controller and its page exist at once, but the caller gets it only when it can
        // render. Until then the hand-over queue holds it.
        m_handOver.add(std::make_shared<QtController>(nextId++, m_profile), std::move(completion));
    }

private:
    // Becomes null when the engine deletes the profile, so an environment that outlives the engine
    // reports failure from then on.
    QPointer<QWebEngineProfile> m_profile;
    QObject m_context;
    ControllerHandOver m_handOver;
};

} // namespace

void registerBrowserSchemes()
{
    // Looking up an unknown scheme gives one with an empty name, so a second call finds the name
    // and returns without registering it again.
    if (QWebEngineUrlScheme::schemeByName(resourceScheme).name() == resourceScheme)
        return;
    QWebEngineUrlScheme scheme(resourceScheme);
    // Host syntax gives the alias a host but no port, which is enough to carry the view's number
    // and makes each view's alias pages an origin of their own.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void prepareHeadlessEngine()
{
    // The final 0 keeps a value that is already set in the environment.
    setenv("QT_QUICK_BACKEND", "software", 0);
    // Flags already given are kept: "--a" becomes "--a --disable-gpu". If the switch is there
    // already, nothing is added, so calling this twice does no harm.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu"))
        flags += flags.isEmpty() ? "--disable-gpu" : " --disable-gpu";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // The engine's sandbox refuses to start as root; only then is it turned off.
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

WebErrorStatus webErrorStatusForNetError(int netError)
{
    switch (netError) {
    case -3: // aborted
        return WebErrorStatus::operationCanceled;
    case -7:   // timed out
    case -118: // connection timed out
        return WebErrorStatus::timeout;
    case -100: // connection closed
    case -106: // internet disconnected
        return WebErrorStatus::disconnected;
    case -101:
        return WebErrorStatus::connectionReset;
    case -103:
        return WebErrorStatus::connectionAborted;
    case -102: // refused
    case -104: // failed
        return WebErrorStatus::cannotConnect;
    case -105: // name not resolved
    case -137: // name resolution failed
        return WebErrorStatus::hostNameNotResolved;
    case -109: // address unreachable
        return WebErrorStatus::serverUnreachable;
    case -110: // client certificate needed
        return WebErrorStatus::clientCertificateContainsErrors;
    case -200:
        return WebErrorStatus::certificateCommonNameIsIncorrect;
    case -201:
        return WebErrorStatus::certificateExpired;
    case -202: // authority invalid
    case -203: // contains errors
    case -207: // invalid
        return WebErrorStatus::certificateIsInvalid;
    case -206:
        return WebErrorStatus::certificateRevoked;
    case -310: // too many redirects
    case -311: // unsafe redirect
        return WebErrorStatus::redirectFailed;
    case -320: // invalid response
    case -324: // empty response
        return WebErrorStatus::errorHttpInvalidServerResponse;
    default:
        // Negative codes not listed above are errors without a status of their own; zero and
        // positive numbers are not error codes of this kind.
        return netError < 0 ? WebErrorStatus::unexpectedError : WebErrorStatus::unknown;
    }
}

// The same number means different things in different domains, so the domain is looked at first.
// In the HTTP domain only 401 and 407 have a status of their own; the other domains listed use the
// engine's negative network codes.
WebErrorStatus webErrorStatusForLoad(int errorDomain, int errorCode)
{
    switch (QWebEngineLoadingInfo::ErrorDomain(errorDomain)) {
    case QWebEngineLoadingInfo::HttpErrorDomain:
        if (errorCode == 401)
            return WebErrorStatus::validAuthenticationCredentialsRequired;
        if (errorCode == 407)
            return WebErrorStatus::validProxyAuthenticationRequired;
        return WebErrorStatus::unknown;
    case QWebEngineLoadingInfo::CertificateErrorDomain:
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::InternalErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
    case QWebEngineLoadingInfo::FtpErrorDomain:
        return webErrorStatusForNetError(errorCode);
    default:
        return WebErrorStatus::unknown;
    }
}

namespace {

// A profile made with a storage name sets its preferences up under the application's data
// location before it can be given a folder of its own, and writes them there when it moves.
// Made while that location cannot be created, it keeps those first preferences in memory and
// writes only into the folder it is given.
constexpr char unusableDataHome[] = "/dev/null";

// The handler that was installed before the filter. It takes every message the filter lets through
// and is put back once the profile has been made.
QtMessageHandler outerMessageHandler = nullptr;

// The engine says once that it cannot make its folder under the unusable location; that is
// the point, so the line is dropped and every other message goes on as before.
void dropUnusableFolderWarning(QtMsgType type, const QMessageLogContext &context,
                               const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QStringLiteral("Cannot create directory ") +
                                                   QLatin1String(unusableDataHome) + u'/'))
        return;
    outerMessageHandler(type, context, message);
}

QWebEngineProfile *makeProfileIn(const QString &folder)
{
    // The engine's shared context starts first, so nothing that starts with it reads the
    // borrowed location.
    QWebEngineProfile::defaultProfile();
    // Remembered apart from the value, because qgetenv gives an empty result both for a variable
    // that is unset and for one set to nothing, and the two are restored differently.
    const bool dataHomeSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // The variable belongs to the whole process, so it is changed only while the profile is
    // constructed.
    qputenv("XDG_DATA_HOME", unusableDataHome);
    outerMessageHandler = qInstallMessageHandler(dropUnusableFolderWarning);
    auto *profile = new QWebEngineProfile(QStringLiteral("veltane"));
    qInstallMessageHandler(outerMessageHandler);
    if (dataHomeSet)
        qputenv("XDG_DATA_HOME", dataHome);
    else
        qunsetenv("XDG_DATA_HOME");
    // Given before any page uses the profile, so browsing data goes to this folder from the start.
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + QStringLiteral("/cache"));
    return profile;
}

} // namespace

struct QtWebEngine::Private
{
    // Pending start completions are tied to this object and are dropped when the engine is
    // destroyed.
    QObject context;
    QPointer<QWebEngineProfile> profile;
    ResourceSchemeHandler *handler = nullptr;
};

QtWebEngine::QtWebEngine() : d(std::make_unique<Private>()) {}

QtWebEngine::~QtWebEngine()
{
    // The profile has no parent, so it is deleted here, and the scheme handler goes with it as its
    // child. If no environment was ever asked for, the pointer is null and nothing happens.
    delete d->profile.data();
}

bool QtWebEngine::createEnvironment(
    const QString &userDataFolder,
    std::function<void(bool, std::shared_ptr<Environment>)> completion)
{
    // The profile is made on the first call and used again by later ones, so the folder given
    // first is the one that counts. It is made again only if it has been deleted in the meantime.
    if (!d->profile) {
        QWebEngineProfile *profile = makeProfileIn(userDataFolder);
        d->handler = new ResourceSchemeHandler(profile);
        profile->installUrlSchemeHandler(resourceScheme, d->handler);
        // Downloads are never accepted.
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                         [](QWebEngineDownloadRequest *download) { download->cancel(); });
        d->profile = profile;
    }
    QPointer<QWebEngineProfile> profile = d->profile;
    // Reported in a later turn even though the profile is ready, so the completion never runs
    // inside this call. The profile is tested again because it may be deleted before then.
    QTimer::singleShot(0, &d->context, [completion, profile] {
        if (profile)
            completion(true, std::make_shared<QtEnvironment>(profile));
        else
            completion(false, nullptr);
    });
    return true;
}

} // namespace corvel::browser

#include "qt_web_engine.moc"
