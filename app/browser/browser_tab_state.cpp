/*
 * Turns typed text or a remembered visit into a page load and keeps the state that a tab's views
 * show: location, loading, error, history and marker. open() resolves the text and shows the
 * address, then load() creates a controller if there is none, configures it once and sends it the
 * request. From then on the navigation delegate's callbacks drive the state, including for links
 * followed inside the page. Asynchronous steps hold guarded pointers, because the tab or
 * controller can disappear while they wait. A controller that fails to load is discarded, and the
 * next open() makes a new one.
 */
#include "app/browser/browser_tab_state.h"

#include "app/browser/address_rules.h"
#include "app/browser/page_marker.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QPromise>

#include <memory>

namespace corvel {

using veltane::NavigationDecision;
using veltane::NavigationDelegate;
using veltane::NavigationRequest;
using veltane::UrlChange;
using veltane::WebResourceError;
using veltane::WebViewController;

namespace {

// The order in which providers are asked to recognise an address; the first match wins.
constexpr SearchProvider kQueryOrder[] = {SearchProvider::yandex, SearchProvider::google,
                                          SearchProvider::duckDuckGo, SearchProvider::brave};

// Limits a label to kMaxLabelLength UTF-16 units without splitting a surrogate pair. If the limit
// falls between the two halves, the whole character goes and the result is one unit shorter than
// the limit.
QString cutLabel(QString label)
{
    constexpr qsizetype limit = BrowserVisit::kMaxLabelLength;
    if (label.size() <= limit)
        return label;
    qsizetype cut = limit;
    if (label[cut - 1].isHighSurrogate() && label[cut].isLowSurrogate())
        --cut;
    return label.first(cut);
}

// After the current frame: the views that a change asked for have been built by then.
QCoro::Task<> nextFrame()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

std::optional<QString> searchQueryAt(const QString &address)
{
    const std::optional<WebAddress> parsed = WebAddress::parse(address);
    if (!parsed)
        return std::nullopt;
    for (SearchProvider provider : kQueryOrder)
        if (std::optional<QString> query = queryAt(provider, *parsed))
            return query;
    return std::nullopt;
}

QString visitLabel(const QString &address, const WebAddress &parsed)
{
    const std::optional<QString> query = searchQueryAt(address);
    // A results address with a blank query would give an empty label, so it falls through to the
    // host.
    if (query && !query->trimmed().isEmpty())
        return cutLabel(*query);
    return cutLabel(parsed.host());
}

BrowserTabState::BrowserTabState(QObject *parent)
    : QObject(parent), m_markerColor(QColor::fromRgba(kDefaultMarkerColor))
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (!m_loading)
            return;
        // The page itself keeps loading in the web view.
        m_loading = false;
        m_error = QString::fromUtf8(browser_messages::kTooSlow);
        notify();
    });
}

BrowserTabState::~BrowserTabState()
{
    m_timeout.stop();
    if (m_controller)
        m_controller->dispose();
}

void BrowserTabState::setInitial(std::optional<BrowserVisit> visit)
{
    m_initial = std::move(visit);
    restore();
}

void BrowserTabState::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    restore();
}

void BrowserTabState::restore()
{
    // m_uri is set once an address has been opened, so the remembered visit never replaces a page
    // the tab already has.
    if (!m_active || !m_initial || m_uri || m_restoreScheduled)
        return;
    m_restoreScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_restoreScheduled = false;
        // Checked again because the tab may have been deactivated, or an address opened, before
        // this queued call ran.
        if (m_active && m_initial && !m_uri)
            open(m_initial->address);
    });
}

std::optional<QString> BrowserTabState::currentQuery() const
{
    return m_visit ? searchQueryAt(m_visit->address) : std::nullopt;
}

void BrowserTabState::open(const QString &text, std::optional<SearchProvider> provider)
{
    if (text.trimmed().isEmpty())
        return;
    const std::optional<WebAddress> destination =
        browserDestination(text, provider.value_or(m_provider));
    // A refused text changes only the error; the current page, address and loading state stay as
    // they were.
    if (!destination) {
        m_error = QString::fromUtf8(browser_messages::kRefused);
        notify();
        return;
    }
    const QString uri = destination->toString();
    emit addressReleased();
    m_uri = uri;
    // Shows and reports the address at once, before the web view has answered.
    displayLocation(uri);
    load(uri);
}

// Takes the address by value, since the coroutine can outlive the caller's string. A failure in
// configuring or requesting ends in dropController().
QCoro::Task<> BrowserTabState::load(QString uri)
{
    QPointer<BrowserTabState> self(this);
    bool made = false;
    if (!m_controller) {
        m_controller = new WebViewController(this);
        // Configuration belongs to one controller, so a new one must not reuse the finished future
        // of the last.
        m_configured.reset();
        made = true;
    }
    QPointer<WebViewController> controller = m_controller;
    m_loading = true;
    m_error.reset();
    m_loaded = false;
    // Marking was switched on by a script in the page being left, so it ends with that page.
    m_marking = false;
    startTimeout();
    if (made)
        emit controllerChanged(this);
    notify();

    bool failed = false;
    try {
        // Kept as a future so that a second load started during configuration waits for the same
        // run instead of repeating it.
        if (!m_configured)
            m_configured = configure(controller);
        co_await QFuture<void>(*m_configured);
        // The web view is built from the change above and holds its creation parameters by
        // the end of this frame; the address then goes to the view it made.
        co_await nextFrame();
        if (!self || !controller)
            co_return;
        co_await controller->loadRequest(uri);
    } catch (...) {
        failed = true;
    }
    if (failed && self)
        dropController(controller);
}

QFuture<void> BrowserTabState::configure(WebViewController *target)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    QPointer<BrowserTabState> self(this);
    QPointer<WebViewController> controller(target);

    NavigationDelegate delegate;
    // Repeats the reset done in load(), because a followed link or a history step starts a page
    // without going through it.
    delegate.onPageStarted = [self](const QString &url) {
        if (!self)
            return;
        self->m_loading = true;
        self->m_error.reset();
        self->m_loaded = false;
        self->m_marking = false;
        self->startTimeout();
        self->displayLocation(url);
        self->notify();
    };
    delegate.onPageFinished = [self](const QString &url) {
        if (!self)
            return;
        self->m_timeout.stop();
        self->displayLocation(url);
        self->m_loading = false;
        // An error reported before the finish still counts: a main page that failed and then
        // finished stays unloaded, so mark() ignores it and onLoaded is not called.
        self->m_loaded = !self->m_error;
        if (self->m_visit && self->m_loaded && self->m_hooks.onLoaded)
            self->m_hooks.onLoaded(*self->m_visit);
        // The onLoaded hook is outside code and may have destroyed this object.
        if (self) {
            self->notify();
            self->readHistory();
        }
    };
    delegate.onWebResourceError = [self](const WebResourceError &error) {
        // A failed image or inner frame does not make the page itself a failure.
        if (!self || error.isForMainFrame == false)
            return;
        self->m_timeout.stop();
        self->m_loading = false;
        self->m_loaded = false;
        self->m_error = QString::fromUtf8(browser_messages::kPageFailed);
        self->notify();
    };
    delegate.onNavigationRequest = [](const NavigationRequest &request) {
        // Only http and https addresses with a host and without user information.
        return browserAddress(request.url, false) ? NavigationDecision::navigate
                                                  : NavigationDecision::prevent;
    };
    delegate.onUrlChange = [self](const UrlChange &change) {
        if (self)
            self->displayLocation(change.url);
    };

    // The coroutine gets everything as parameters, which are kept in its frame. Captures would die
    // with the temporary lambda at the first suspension.
    [](QPointer<WebViewController> controller, NavigationDelegate delegate,
       std::shared_ptr<QPromise<void>> promise) -> QCoro::Task<> {
        try {
            if (controller)
                co_await controller->setNavigationDelegate(std::move(delegate));
            if (controller)
                co_await controller->setJavaScriptMode(veltane::JavaScriptMode::unrestricted);
            if (controller)
                co_await controller->setBackgroundColor(Qt::white);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Reached on success, on failure and when the controller has gone, so whoever awaits the
        // future always resumes.
        promise->finish();
    }(controller, std::move(delegate), promise);
    return future;
}

void BrowserTabState::dropController(WebViewController *controller)
{
    m_timeout.stop();
    m_loading = false;
    m_error = QString::fromUtf8(browser_messages::kNoBrowser);
    // A late failure of a controller that has already been replaced must not discard its
    // successor.
    if (controller && controller == m_controller) {
        // Cleared before the signal, so listeners already see that there is no controller.
        m_controller = nullptr;
        m_configured.reset();
        m_canGoBack = false;
        m_canGoForward = false;
        controller->dispose();
        controller->deleteLater();
        emit controllerChanged(this);
    }
    notify();
}

void BrowserTabState::startTimeout()
{
    m_timeout.start(m_loadTimeout);
}

void BrowserTabState::displayLocation(const std::optional<QString> &url)
{
    if (!url)
        return;
    // Addresses that are not web pages, such as about:blank, leave the last visit and the address
    // field unchanged.
    const std::optional<WebAddress> address = browserAddress(*url, false);
    if (!address)
        return;
    const std::optional<QString> query = searchQueryAt(*url);
    m_visit = BrowserVisit{*url, visitLabel(*url, *address)};
    emit addressShown(query.value_or(*url));
    notify();
    // One load can report the same address several times, from open(), the page start and the
    // finish, so the receiver has to accept repeats.
    if (m_hooks.onVisit)
        m_hooks.onVisit(*m_visit);
}

QCoro::Task<> BrowserTabState::readHistory()
{
    QPointer<BrowserTabState> self(this);
    QPointer<WebViewController> controller = m_controller;
    if (!controller)
        co_return;
    bool back = false, forward = false;
    try {
        back = co_await controller->canGoBack();
        if (controller)
            forward = co_await controller->canGoForward();
    } catch (...) {
        // If the history cannot be read, both directions are treated as unavailable.
        back = forward = false;
    }
    if (!self)
        co_return;
    // Notifies only on a real change, as this runs after every finished page.
    if (m_canGoBack != back || m_canGoForward != forward) {
        m_canGoBack = back;
        m_canGoForward = forward;
        notify();
    }
}

void BrowserTabState::reload()
{
    if (!m_controller) {
        // After a dropped controller this starts afresh from the last address given to open(), not
        // from a link followed later.
        if (m_uri)
            open(*m_uri);
        return;
    }
    navigate(Navigation::reload);
}

void BrowserTabState::navigate(Navigation operation)
{
    if (m_controller)
        runNavigation(operation);
}

// Only a failed call is handled here; a page that does start moving reports through the delegate
// callbacks.
QCoro::Task<> BrowserTabState::runNavigation(Navigation operation)
{
    QPointer<BrowserTabState> self(this);
    QPointer<WebViewController> controller = m_controller;
    bool failed = false;
    try {
        switch (operation) {
        case Navigation::back:
            co_await controller->goBack();
            break;
        case Navigation::forward:
            co_await controller->goForward();
            break;
        case Navigation::reload:
            co_await controller->reload();
            break;
        }
    } catch (...) {
        failed = true;
    }
    if (failed && self) {
        m_error = QString::fromUtf8(browser_messages::kPageFailed);
        notify();
    }
}

void BrowserTabState::mark(bool enabled, bool clear, std::optional<QColor> color)
{
    // The marker script needs a finished page to run in, so requests made while loading or after
    // an error are ignored.
    if (!m_controller || !m_loaded)
        return;
    runMarker(enabled, clear, color.value_or(m_markerColor));
}

QCoro::Task<> BrowserTabState::runMarker(bool enabled, bool clear, QColor color)
{
    QPointer<BrowserTabState> self(this);
    QPointer<WebViewController> controller = m_controller;
    bool failed = false;
    try {
        co_await controller->runJavaScript(markerScript(enabled, color, clear));
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        m_error = QString::fromUtf8(browser_messages::kMarkerFailed);
    } else {
        // Updated only after the script succeeds; on failure the previous marker state and colour
        // remain.
        m_marking = enabled;
        m_markerColor = color;
    }
    notify();
}

} // namespace corvel
