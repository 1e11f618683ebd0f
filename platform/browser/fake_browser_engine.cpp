/*
 * Plays a browser engine in memory: a navigation edits a history list and raises the events of a
 * page load, with nothing fetched or drawn. FakeEngine makes an environment, the environment makes
 * controllers, and each controller waits in ControllerHandOver until becomeRenderable has marked
 * it ready. Navigations, script calls and page messages run from zero-length timers, so a test
 * must turn the event loop before it sees their events or completions. The engine has to outlive
 * its environments, which hold a plain pointer to it, while it holds its controllers only weakly.
 */
#include "platform/browser/fake_browser_engine.h"

#include "platform/browser/controller_hand_over.h"

#include <QPointer>
#include <QTimer>

namespace corvel::browser {

namespace {

// Gives the view its render surface after the given number of turns of the event loop.
void becomeRenderable(std::weak_ptr<FakeController> weak, int turns, QObject *context)
{
    // The pointer is weak so that the countdown does not keep a dropped controller alive. A
    // negative count ends here, which leaves the view without a surface for good.
    auto controller = weak.lock();
    if (!controller || turns < 0)
        return;
    if (turns == 0) {
        controller->renderable = true;
        return;
    }
    // Each turn takes one off the count: from 2, the second timer sets the flag. The context drops
    // the countdown when the environment is destroyed.
    QTimer::singleShot(0, context,
                       [weak, turns, context] { becomeRenderable(weak, turns - 1, context); });
}

class FakeEnvironment : public Environment
{
public:
    // The wait limit is read once, here, so a test sets renderWaitLimit before the environment is
    // made; controllerFails and renderTurns are read again for each controller.
    explicit FakeEnvironment(FakeEngine &engine)
        : m_engine(&engine), m_handOver(engine.renderWaitLimit)
    {}

    void
    createController(std::function<void(bool, std::shared_ptr<Controller>)> completion) override
    {
        if (m_engine->controllerFails) {
            QTimer::singleShot(0, &m_context, [completion] { completion(false, nullptr); });
            return;
        }
        auto controller = std::make_shared<FakeController>();
        // The weak entry keeps its place after the controller is gone, so the indexes of later
        // controllers do not shift.
        m_engine->controllers.push_back(controller);
        becomeRenderable(controller, m_engine->renderTurns, &m_context);
        m_handOver.add(controller, std::move(completion));
    }

private:
    FakeEngine *m_engine;
    QObject m_context;
    ControllerHandOver m_handOver;
};

} // namespace

FakeWebView::FakeWebView()
{
    scriptResult = [](const QString &) { return std::optional<QString>(QStringLiteral("null")); };
}

FakeWebView::~FakeWebView() = default;

// A task still queued when the view is destroyed never runs, because its timer is tied to
// m_context; this is what lets tasks capture this.
void FakeWebView::later(std::function<void()> task)
{
    QTimer::singleShot(0, &m_context, std::move(task));
}

bool FakeWebView::matchesFilter(const QString &uri) const
{
    for (const QString &filter : filters) {
        if (filter.endsWith(u'*') ? uri.startsWith(filter.left(filter.size() - 1)) : uri == filter)
            return true;
    }
    return false;
}

// Runs the whole navigation in one later turn, in a fixed order: starting, resource request,
// history, title, source change, completion. A cancelled one completes with operationCanceled
// before the history, title or source is touched.
void FakeWebView::startNavigation(const QString &uri, NavigationKind kind, int historyStep,
                                  bool form, bool carriesBody)
{
    later([this, uri, kind, form, carriesBody, historyStep] {
        NavigationStartingEvent starting{uri, kind, form, carriesBody, false};
        // The loop walks a copy of the map, so a handler may add or remove handlers while it runs.
        // All of them get the same event object, which is how a cancel reaches the check below.
        for (auto &[token, handler] : std::map(m_starting))
            handler(starting);
        if (starting.cancel) {
            NavigationCompletedEvent done{false, WebErrorStatus::operationCanceled};
            for (auto &[token, handler] : std::map(m_completed))
                handler(done);
            return;
        }
        servedBody.clear();
        if (matchesFilter(uri)) {
            WebResourceRequestedEvent request{uri, std::nullopt};
            for (auto &[token, handler] : std::map(m_resources))
                handler(request);
            servedBody = request.response ? request.response->body : QByteArray();
        }
        if (historyStep != 0) {
            m_index += historyStep;
        } else if (kind == NavigationKind::newDocument) {
            // Entries ahead of the current one are dropped: with a, b, c and b current (index 1),
            // opening d leaves a, b, d at index 2. In an empty history m_index is -1, so nothing
            // is kept.
            m_history.resize(std::size_t(m_index + 1));
            m_history.push_back(uri);
            m_index = int(m_history.size()) - 1;
        }
        m_title = QStringLiteral("Title of ") + uri;
        // The 7 is the length of the opening tag: in "<title>Hi</title>" open is 0 and close is 9,
        // so 2 characters are taken from 7. Without a closing tag the made-up title stays.
        if (const qsizetype open = servedBody.indexOf("<title>"); open >= 0) {
            const qsizetype close = servedBody.indexOf("</title>", open);
            if (close > open)
                m_title = QString::fromUtf8(servedBody.mid(open + 7, close - open - 7));
        }
        for (auto &[token, handler] : std::map(m_sourceChanged))
            handler();
        NavigationCompletedEvent done;
        // A failing address has already entered the history and raised its source change; only the
        // completion tells of the failure.
        if (auto failure = failingUris.find(uri); failure != failingUris.end())
            done = {false, failure->second};
        for (auto &[token, handler] : std::map(m_completed))
            handler(done);
    });
}

void FakeWebView::navigate(const QString &uri)
{
    startNavigation(uri, NavigationKind::newDocument, 0);
}

void FakeWebView::navigateToString(const QString &html)
{
    // Like an engine's, a document given as a string stands at about:blank.
    lastNavigateToString = html;
    navigate(QStringLiteral("about:blank"));
}

void FakeWebView::navigateWithRequest(const WebResourceRequest &request)
{
    requests.push_back(request);
    startNavigation(request.uri, NavigationKind::newDocument, 0);
}

void FakeWebView::reload()
{
    if (m_index >= 0)
        startNavigation(m_history[std::size_t(m_index)], NavigationKind::reload, 0);
}

void FakeWebView::goBack()
{
    if (canGoBack())
        startNavigation(m_history[std::size_t(m_index - 1)], NavigationKind::backOrForward, -1);
}

void FakeWebView::goForward()
{
    if (canGoForward())
        startNavigation(m_history[std::size_t(m_index + 1)], NavigationKind::backOrForward, 1);
}

QString FakeWebView::source() const
{
    return m_index >= 0 ? m_history[std::size_t(m_index)] : QStringLiteral("about:blank");
}

void FakeWebView::executeScript(const QString &script, JsonCompletion completion)
{
    executedScripts.push_back(script);
    // The answer is worked out during the call and only its delivery waits. With scripts disabled,
    // scriptResult is not asked and the call succeeds with null.
    std::optional<QString> result = scriptEnabled ? scriptResult(script) : QStringLiteral("null");
    later([completion, result] {
        if (completion)
            completion(result.has_value(), result.value_or(QString()));
    });
}

void FakeWebView::addScriptToExecuteOnDocumentCreated(
    const QString &script, std::function<void(bool, const QString &)> completion)
{
    const QString id = QString::number(m_nextScriptId++);
    documentScripts[id] = script;
    later([completion, id] {
        if (completion)
            completion(true, id);
    });
}

void FakeWebView::removeScriptToExecuteOnDocumentCreated(const QString &id)
{
    documentScripts.erase(id);
}

void FakeWebView::callDevToolsProtocolMethod(const QString &method, const QString &paramsJson,
                                             JsonCompletion completion)
{
    devToolsCalls.push_back(method + u' ' + paramsJson);
    bool ok = !devToolsFails;
    if (ok && method == QLatin1String("Network.clearBrowserCookies"))
        cookies.clear();
    else if (ok && method == QLatin1String("Network.setCookie"))
        cookies[paramsJson] = paramsJson;
    else if (method != QLatin1String("Network.clearBrowserCache"))
        ok = false;
    later([completion, ok] {
        if (completion)
            completion(ok, ok ? QStringLiteral("{}") : QString());
    });
}

void FakeWebView::addWebResourceRequestedFilter(const QString &uri)
{
    filters.push_back(uri);
}

void FakeWebView::removeWebResourceRequestedFilter(const QString &uri)
{
    filters.removeOne(uri);
}

void FakeWebView::postWebMessage(std::optional<QString> message)
{
    later([this, message] {
        WebMessageEvent event{message};
        for (auto &[token, handler] : std::map(m_messages))
            handler(event);
    });
}

void FakeWebView::openWindow(const QString &uri)
{
    later([this, uri] {
        NewWindowRequestedEvent event{uri, false};
        for (auto &[token, handler] : std::map(m_newWindows))
            handler(event);
    });
}

void FakeWebView::submitForm(const QString &uri, bool carriesBody)
{
    startNavigation(uri, NavigationKind::newDocument, 0, true, carriesBody);
}

// Handlers run inside this call, unlike the other page-side events, because their answer is the
// return value; it stays defaultState when none of them sets it.
PermissionState FakeWebView::requestPermission(const QString &kind)
{
    PermissionRequestedEvent event{source(), kind, PermissionState::defaultState};
    for (auto &[token, handler] : std::map(m_permissions))
        handler(event);
    return event.state;
}

bool FakeEngine::createEnvironment(
    const QString &userDataFolder,
    std::function<void(bool, std::shared_ptr<Environment>)> completion)
{
    ++environmentStarts;
    userDataFolders.push_back(userDataFolder);
    if (startFails)
        return false;
    // Copied now, so changing creationFails before the timer fires does not alter this start. A
    // start refused through startFails returns false instead and never calls the completion.
    const bool fails = creationFails;
    QTimer::singleShot(0, &m_context, [this, completion, fails] {
        if (fails)
            completion(false, nullptr);
        else
            completion(true, std::make_shared<FakeEnvironment>(*this));
    });
    return true;
}

FakeController *FakeEngine::controller(std::size_t index) const
{
    // The returned pointer does not own the controller, so it is good only while someone else
    // holds it.
    return index < controllers.size() ? controllers[index].lock().get() : nullptr;
}

FakeWebView *FakeEngine::view(std::size_t index) const
{
    FakeController *found = controller(index);
    return found ? found->fakeView() : nullptr;
}

} // namespace corvel::browser
