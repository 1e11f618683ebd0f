#pragma once

// What one browser tab knows about its page: the web-view controller it made on the first
// address, whether a page is loading or loaded, the message to show, the current location
// and its label, back and forward, and the page marker. The tab page shows this state and
// calls the operations here; the state tells the page through changed().

#include "app/core/browser_data.h"
#include "app/core/search_provider.h"
#include "veltane/webview_controller.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace corvel {

// The messages of the tab's message line (Russian source texts).
namespace browser_messages {
inline constexpr char kRefused[] = "Введите адрес сайта с HTTP или HTTPS.";
inline constexpr char kNoBrowser[] = "Не удалось запустить встроенный браузер.";
inline constexpr char kPageFailed[] = "Не удалось открыть страницу.";
inline constexpr char kTooSlow[] = "Страница отвечает слишком долго. Обновите её.";
inline constexpr char kMarkerFailed[] = "Не удалось включить разметку страницы.";
} // namespace browser_messages

// The search query of a results page of any provider (yandex, google, duckDuckGo, brave, in
// that order), or nothing.
std::optional<QString> searchQueryAt(const QString &address);
// The label of a location: the query on a results page when it is not blank, else the host;
// cut to 512 units, never inside a surrogate pair.
QString visitLabel(const QString &address, const WebAddress &parsed);

class BrowserTabState : public QObject
{
    Q_OBJECT

public:
    enum class Navigation
    {
        back,
        forward,
        reload
    };

    struct Hooks
    {
        // The location changed (the pane relabels the tab).
        std::function<void(const BrowserVisit &)> onVisit;
        // A page finished without an error (the pane records it).
        std::function<void(const BrowserVisit &)> onLoaded;
    };

    static constexpr std::chrono::milliseconds kLoadTimeout{20000};

    explicit BrowserTabState(QObject *parent = nullptr);
    // Stops the timer and closes the native view.
    ~BrowserTabState() override;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    void setProvider(SearchProvider provider) { m_provider = provider; }
    SearchProvider provider() const { return m_provider; }
    // How long a load may take before the slow-page message.
    void setLoadTimeout(std::chrono::milliseconds timeout) { m_loadTimeout = timeout; }

    // The page to load when the tab is first shown, and whether it is shown now. An active tab
    // with an initial page and nothing opened yet opens it after the current frame.
    void setInitial(std::optional<BrowserVisit> visit);
    void setActive(bool active);

    // Opens typed text: an address, or a search with the provider (the tab's when none is
    // given). Refused text shows a message.
    void open(const QString &text, std::optional<SearchProvider> provider = std::nullopt);
    void reload();
    void navigate(Navigation operation);
    // Switches the marker, changes its colour (when given) or clears its strokes; only once a
    // page has finished loading.
    void mark(bool enabled, bool clear = false, std::optional<QColor> color = std::nullopt);

    veltane::WebViewController *controller() const { return m_controller; }
    // A Russian source text, or nothing.
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &uri() const { return m_uri; }
    const std::optional<BrowserVisit> &visit() const { return m_visit; }
    // The query when the current location is a results page.
    std::optional<QString> currentQuery() const;
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    bool isLoading() const { return m_loading; }
    bool isLoaded() const { return m_loaded; }
    bool isMarking() const { return m_marking; }
    QColor markerColor() const { return m_markerColor; }

signals:
    // After any change of what the tab shows.
    void changed(corvel::BrowserTabState *state);
    // The controller was made or dropped; the page shows its web view or the start page.
    void controllerChanged(corvel::BrowserTabState *state);
    // The address field should show this text unless the user is typing in it.
    void addressShown(const QString &text);
    // Opening takes the focus away from the address field.
    void addressReleased();

private:
    QCoro::Task<> load(QString uri);
    QFuture<void> configure(veltane::WebViewController *controller);
    QCoro::Task<> runNavigation(Navigation operation);
    QCoro::Task<> runMarker(bool enabled, bool clear, QColor color);
    QCoro::Task<> readHistory();
    void restore();
    void startTimeout();
    void displayLocation(const std::optional<QString> &url);
    void dropController(veltane::WebViewController *controller);
    void notify() { emit changed(this); }

    Hooks m_hooks;
    SearchProvider m_provider = SearchProvider::yandex;
    std::chrono::milliseconds m_loadTimeout = kLoadTimeout;
    std::optional<BrowserVisit> m_initial;
    bool m_active = false;
    bool m_restoreScheduled = false;

    QPointer<veltane::WebViewController> m_controller;
    // The configuration of m_controller, started once.
    std::optional<QFuture<void>> m_configured;
    std::optional<QString> m_error;
    std::optional<QString> m_uri;
    std::optional<BrowserVisit> m_visit;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_marking = false;
    QColor m_markerColor;
    QTimer m_timeout;
};

} // namespace corvel
