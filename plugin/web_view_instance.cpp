/*
 * Drives one web view from creation to disposal: method calls go in, page events and frames come
 * out. initialize asks the environment for a controller; onControllerCreated applies the settings
 * collected so far, starts the initial load and then runs the calls that arrived meanwhile.
 * handleViewMethod sends page work through runOrQueue, which runs it, keeps it or fails it
 * depending on the state of the view. Event callbacks that reach the view hold a weak pointer, so
 * they do nothing once it is gone. dispose may come at any point, even while a context menu is
 * open.
 */
#include "plugin/web_view_instance.h"

#include "plugin/page_text.h"
#include "plugin/veltane_plugin.h"
#include "plugin/view_input.h"
#include "veltane/webview_channel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

#include <cstdio>

namespace corvel::plugin {

using engine::EncodableMap;
using engine::EncodableValue;

namespace {

// A missing key and a value of another type both read as an empty string, so callers cannot tell
// these from an empty argument.
std::string readString(const EncodableMap &args, const char *key)
{
    const EncodableValue *value = args.find(key);
    const std::string *text = value ? value->getIf<std::string>() : nullptr;
    return text ? *text : std::string();
}

bool readBool(const EncodableMap &args, const char *key, bool fallback)
{
    const EncodableValue *value = args.find(key);
    const bool *flag = value ? value->getIf<bool>() : nullptr;
    return flag ? *flag : fallback;
}

// Returns nothing for a missing or non-integer value, which leaves the choice of a default to the
// caller.
std::optional<std::int64_t> readInteger(const EncodableMap &args, const char *key)
{
    const EncodableValue *value = args.find(key);
    if (value && value->isInteger())
        return value->integerValue();
    return std::nullopt;
}

double readDouble(const EncodableMap &args, const char *key, double fallback)
{
    const EncodableValue *value = args.find(key);
    if (!value)
        return fallback;
    if (const double *real = value->getIf<double>())
        return *real;
    // Whole numbers may arrive encoded as integers, so 12 is accepted and read as 12.0.
    if (value->isInteger())
        return double(value->integerValue());
    return fallback;
}

std::string toNarrow(const QString &text)
{
    return text.toStdString();
}

QString toWide(const std::string &text)
{
    return QString::fromStdString(text);
}

// A text shorter than the prefix compares as unequal, so no length check is needed. The comparison
// is case-sensitive.
bool startsWith(const std::string &text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool isHttpUrl(const std::string &url)
{
    return startsWith(url, "http://") || startsWith(url, "https://");
}

} // namespace

WebViewInstance::WebViewInstance(std::int64_t controllerId, VeltanePlugin *plugin,
                                 engine::TextureRegistrar *textures, GraphicsContext *graphics)
    : m_controllerId(controllerId), m_plugin(plugin), m_textures(textures), m_graphics(graphics)
{}

WebViewInstance::~WebViewInstance()
{
    // dispose returns at once when it has already run, so an explicit call before destruction does
    // no harm.
    dispose();
    // Queued operations are destroyed without being called.
}

std::int64_t WebViewInstance::registerTexture()
{
    // The result -1 stands for no texture; onFrame and dispose test for an id of at least 0 before
    // they use the registrar.
    if (!m_textures)
        return -1;
    // The callback holds the frame state, not the view: the registrar's raster thread may
    // still read a frame after the view is gone.
    std::shared_ptr<TextureFrameState> state = m_frameState;
    m_texture = std::make_shared<engine::PixelBufferTexture>(
        [state](std::size_t, std::size_t) { return state->pixelBuffer(); });
    m_textureId = m_textures->registerTexture(m_texture);
    return m_textureId;
}

// Stores the creation arguments and asks for a controller. The view must already be owned by a
// shared pointer: otherwise the weak pointer taken below is empty and the answer is dropped. Until
// onControllerCreated has finished, runOrQueue keeps the calls that need the page.
void WebViewInstance::initialize(std::shared_ptr<browser::Environment> environment,
                                 const EncodableMap &args)
{
    // Failing here also answers the calls already queued, which would otherwise wait for a
    // controller that is never requested.
    if (m_disposed || !environment) {
        markFailed();
        return;
    }
    m_environment = std::move(environment);
    m_javaScriptEnabled = readBool(args, "javaScriptEnabled", true);
    m_zoomEnabled = readBool(args, "zoomEnabled", true);
    m_hasNavigationDecision = readBool(args, "hasNavigationDecision", false);
    if (const std::optional<std::int64_t> color = readInteger(args, "backgroundColor"))
        m_backgroundColor = std::uint32_t(*color);
    if (const std::string agent = readString(args, "userAgent"); !agent.empty())
        m_customUserAgent = toWide(agent);
    // Entries that are not strings, or are empty, are skipped one by one; the rest of the list
    // still counts.
    if (const EncodableValue *names = args.find("channelNames")) {
        if (const auto *list = names->getIf<engine::EncodableList>()) {
            for (const EncodableValue &name : *list) {
                const std::string *text = name.getIf<std::string>();
                if (text && !text->empty())
                    m_channelNames.insert(*text);
            }
        }
    }
    std::weak_ptr<WebViewInstance> weak = weak_from_this();
    // The arguments are captured by copy because the initial page is read from them later, when
    // the caller's map may be gone.
    m_environment->createController(
        [weak, args](bool ok, std::shared_ptr<browser::Controller> controller) {
            if (auto self = weak.lock())
                self->onControllerCreated(ok, std::move(controller), args);
        });
}

// Finishes the creation in a fixed order: capture, settings, scripts and events, initial load,
// queued calls, then the onViewCreated event. An early return through markFailed answers the
// queued calls.
void WebViewInstance::onControllerCreated(bool ok, std::shared_ptr<browser::Controller> controller,
                                          const EncodableMap &args)
{
    // A controller that arrives after dispose is closed here, since dispose had no controller to
    // close at that time.
    if (m_disposed || !ok || !controller) {
        if (controller)
            controller->close();
        markFailed();
        return;
    }
    m_controller = std::move(controller);
    m_webView = m_controller->webView();
    if (!m_webView) {
        markFailed();
        return;
    }
    std::weak_ptr<WebViewInstance> weak = weak_from_this();
    if (!m_controller->startCapture([weak](const QImage &frame) {
            if (auto self = weak.lock())
                self->onFrame(frame);
        })) {
        markFailed();
        return;
    }
    m_controller->setContextMenuHandler([weak](browser::ContextMenuRequest request) {
        if (auto self = weak.lock())
            self->onContextMenuRequested(std::move(request));
    });
    // These values may have changed since initialize: calls such as enableZoom update the members
    // at once, so the latest ones are applied here.
    m_webView->setScriptEnabled(m_javaScriptEnabled);
    m_webView->setWebMessageEnabled(true);
    m_webView->setStatusBarEnabled(false);
    m_webView->setZoomControlEnabled(m_zoomEnabled);
    // Read before a custom agent is set, so that setUserAgent with an empty string can later
    // restore the engine's own value.
    m_defaultUserAgent = m_webView->userAgent();
    if (!m_customUserAgent.isEmpty())
        m_webView->setUserAgent(m_customUserAgent);
    // Both methods store their values even without a controller. Calling them again with the
    // stored values passes on what was set before the controller existed.
    setBackgroundColor(m_backgroundColor);
    resize(m_width, m_height, m_scale);
    m_controller->setVisible(m_visible);
    installChannelScripts();
    // The handlers are in place before the initial load below, so the first page's navigation
    // passes through them too.
    registerEvents();

    // HTML wins over an address when both are given, and an empty HTML string still counts as
    // given.
    if (const EncodableValue *html = args.find("initialHtml"); html && html->getIf<std::string>()) {
        loadHtml(*html->getIf<std::string>(), readString(args, "initialBaseUrl"));
    } else if (const std::string url = readString(args, "initialUrl"); !url.empty()) {
        loadRequest(url, readString(args, "initialMethod"), args.find("initialHeaders"),
                    args.find("initialBody"));
    }

    // Set after the initial load has been started, so that queued calls follow it: a loadRequest
    // made during creation replaces the initial page and not the other way round.
    m_ready = true;
    // Moved to a local list because an operation may dispose the view, and failPending would then
    // work on the member. The operations still left in the loop take the fail branch and so get an
    // answer.
    std::vector<Operation> pending = std::move(m_pendingOperations);
    m_pendingOperations.clear();
    for (Operation &operation : pending) {
        if (!m_disposed && operation.run)
            operation.run();
        else if (m_disposed && operation.fail)
            operation.fail();
    }
    // Sent last, so the application hears of the view after the calls it made early have been
    // started or failed.
    if (!m_disposed)
        sendEvent("onViewCreated", {});
}

// Connects the engine's events to the methods of this view. The tokens are collected so that
// dispose can remove the handlers. The lambda called alive returns null once the view is destroyed
// or disposed, so a late event is ignored.
void WebViewInstance::registerEvents()
{
    std::weak_ptr<WebViewInstance> weak = weak_from_this();
    auto alive = [weak]() -> std::shared_ptr<WebViewInstance> {
        auto self = weak.lock();
        return self && !self->m_disposed ? self : nullptr;
    };

    // Covers the made-up host under which loadHtml serves large pages. Pages served at a base
    // address get a filter of their own there.
    m_webView->addWebResourceRequestedFilter(QStringLiteral("http://") + QLatin1String(inlineHost) +
                                             QStringLiteral("/*"));
    m_tokens.push_back(
        m_webView->addWebResourceRequested([alive](browser::WebResourceRequestedEvent &event) {
            if (auto self = alive())
                self->onWebResourceRequested(event);
        }));
    // Every permission a page asks for is denied.
    m_tokens.push_back(
        m_webView->addPermissionRequested([](browser::PermissionRequestedEvent &event) {
            event.state = browser::PermissionState::deny;
        }));
    m_tokens.push_back(
        m_webView->addNavigationStarting([alive](browser::NavigationStartingEvent &event) {
            if (auto self = alive())
                self->onNavigationStarting(event);
        }));
    m_tokens.push_back(
        m_webView->addNewWindowRequested([alive](browser::NewWindowRequestedEvent &event) {
            auto self = alive();
            if (!self)
                return;
            // Marked as handled for all addresses, so the engine opens no window of its own. Web
            // addresses load in this view instead, and others go nowhere.
            event.handled = true;
            const std::string url = toNarrow(event.uri);
            if (isHttpUrl(url) && self->m_webView)
                self->m_webView->navigate(event.uri);
        }));
    m_tokens.push_back(
        m_webView->addNavigationCompleted([alive](const browser::NavigationCompletedEvent &event) {
            if (auto self = alive())
                self->onNavigationCompleted(event);
        }));
    m_tokens.push_back(m_webView->addSourceChanged([alive] {
        auto self = alive();
        if (!self || !self->m_webView)
            return;
        self->sendEvent("onUrlChange",
                        {{"url", self->reportedUrl(toNarrow(self->m_webView->source()))}});
    }));
    m_tokens.push_back(
        m_webView->addWebMessageReceived([alive](const browser::WebMessageEvent &event) {
            if (auto self = alive())
                self->onWebMessage(event);
        }));
}

// Hides the address of a page loaded from a string, which is reported as "about:blank". The test
// for an empty m_inlineUrl keeps an empty source from being reported that way when no such page is
// loaded.
std::string WebViewInstance::reportedUrl(const std::string &url) const
{
    return !m_inlineUrl.empty() && url == m_inlineUrl ? std::string("about:blank") : url;
}

// Puts the controller id in front of the event's own values, so that the receiver can tell which
// view is speaking.
void WebViewInstance::sendEvent(const char *name, EncodableMap map)
{
    if (!m_plugin)
        return;
    EncodableMap event{{"controllerId", EncodableValue(m_controllerId)}};
    for (const auto &[key, value] : map)
        event.append(key, value);
    m_plugin->invokeMethod(name, std::move(event));
}

// Reports the start of a page or holds it back to ask the application. A held navigation is
// cancelled, and on approval it is started again by address. That second start comes through here
// too and is recognised by m_approvedUrl.
void WebViewInstance::onNavigationStarting(browser::NavigationStartingEvent &event)
{
    const std::string url = toNarrow(event.uri);
    // Tested first, so pages loaded from a string are not put to the application and their
    // internal address is not shown.
    if (!m_inlineUrl.empty() && url == m_inlineUrl) {
        sendEvent("onPageStarted", {{"url", "about:blank"}});
        return;
    }
    // History steps and reloads revisit addresses that already passed, and a form that sends
    // its data in the body would lose it if it were held back and loaded again by address;
    // none of these is asked. A form sent by address is asked like any other navigation.
    const bool exempt = url == "about:blank" || startsWith(url, "data:") ||
                        event.kind != browser::NavigationKind::newDocument ||
                        (event.isFormSubmission && event.carriesBody);
    if (m_hasNavigationDecision && !exempt && m_plugin) {
        // Traced for page A: the first start finds no approval, is cancelled and asks. On yes, A
        // is stored and loaded again, and the second start matches and goes on.
        if (url != m_approvedUrl) {
            event.cancel = true;
            std::weak_ptr<WebViewInstance> weak = weak_from_this();
            // The answer may come much later, so the view is checked again. A refusal needs no
            // action, as the navigation is already cancelled.
            m_plugin->requestNavigationDecision(m_controllerId, url, true, [weak, url](bool allow) {
                auto self = weak.lock();
                if (!allow || !self || self->m_disposed || !self->m_webView)
                    return;
                self->m_approvedUrl = url;
                // A request with its own method, headers or body is sent again in full; loading it
                // by address alone would turn it into a plain GET.
                if (self->m_requestPending && self->m_requestUrl == url)
                    self->navigateWithRequest(url);
                else
                    self->m_webView->navigate(toWide(url));
            });
            return;
        }
        // An approval counts for one start, so the next visit to the same address is asked again.
        m_approvedUrl.clear();
    }
    sendEvent("onPageStarted", {{"url", url}});
}

void WebViewInstance::onNavigationCompleted(const browser::NavigationCompletedEvent &event)
{
    if (!m_webView)
        return;
    // Uses the view's current source, put through reportedUrl, so the address matches the one sent
    // with onUrlChange.
    const std::string url = reportedUrl(toNarrow(m_webView->source()));
    if (event.isSuccess) {
        sendEvent("onProgress", {{"progress", EncodableValue(std::int32_t(100))}});
        sendEvent("onPageFinished", {{"url", url}});
        return;
    }
    const int status = int(event.webErrorStatus);
    // A cancelled navigation is no page error: onNavigationStarting itself cancels those it holds
    // for a decision.
    if (event.webErrorStatus == browser::WebErrorStatus::operationCanceled)
        return;
    sendEvent("onWebResourceError", {{"errorCode", EncodableValue(std::int32_t(status))},
                                     {"description", "Navigation failed"},
                                     {"errorType", "unknown"},
                                     {"isForMainFrame", true},
                                     {"url", url}});
}

void WebViewInstance::onWebMessage(const browser::WebMessageEvent &event)
{
    // The message is optional in the event; without one there is nothing to parse.
    if (!event.message)
        return;
    const std::optional<ChannelMessage> message = parseChannelMessage(toNarrow(*event.message));
    // Only channels the application registered may reach it.
    if (!message || !m_channelNames.contains(message->channel))
        return;
    sendEvent("onJavaScriptMessage",
              {{"channel", message->channel}, {"message", message->message}});
}

// Answers the request for the current inline page from memory. m_inlineHtml is kept after the
// answer, so a reload of the same address is served again.
void WebViewInstance::onWebResourceRequested(browser::WebResourceRequestedEvent &event)
{
    if (!m_environment)
        return;
    const std::string url = toNarrow(event.uri);
    // The filters can match more than the page itself. Other addresses are left without a response
    // from here, and an older inline page no longer matches either.
    if (m_inlineUrl.empty() || url != m_inlineUrl)
        return;
    browser::WebResourceResponse response;
    response.statusCode = 200;
    response.reasonPhrase = QStringLiteral("OK");
    // With no-store the engine keeps no copy, so different HTML loaded later under the same base
    // address is not replaced by the earlier page.
    response.headers =
        QStringLiteral("Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store");
    response.body = QByteArray::fromStdString(m_inlineHtml);
    event.response = std::move(response);
}

// The single gate for work that needs the page. A failed or disposed view calls fail at once, a
// ready one calls run at once, and one still being created keeps both for onControllerCreated. The
// fail function may be empty when the caller has already answered.
void WebViewInstance::runOrQueue(std::function<void()> run, std::function<void()> fail)
{
    if (m_disposed || m_failed) {
        if (fail)
            fail();
    } else if (m_ready && m_webView) {
        run();
    } else {
        m_pendingOperations.push_back({std::move(run), std::move(fail)});
    }
}

void WebViewInstance::failPending()
{
    // The list is emptied before the first call, so a fail function that reaches back into this
    // object does not change the vector being walked.
    std::vector<Operation> pending = std::move(m_pendingOperations);
    m_pendingOperations.clear();
    for (Operation &operation : pending) {
        if (operation.fail)
            operation.fail();
    }
}

void WebViewInstance::markFailed()
{
    // Set before the queue is failed, so an operation added from one of those calls fails at once
    // instead of being queued.
    m_failed = true;
    failPending();
}

// Takes the view apart in an order that matters: first the flag and the waiting calls, then the
// event handlers, the controller, the frames and the texture. Later calls return at the first
// test.
void WebViewInstance::dispose()
{
    if (m_disposed)
        return;
    // Set first, because closing the menu and failing calls can lead back into this object, which
    // must then already count as disposed.
    m_disposed = true;
    closeContextMenu();
    failPending();
    // The handlers go before stop is called, so that stopping a load sends no more events to this
    // view.
    if (m_webView) {
        for (browser::EventToken token : m_tokens)
            m_webView->removeEventHandler(token);
        m_webView->stop();
    }
    m_tokens.clear();
    // The pointer came from the controller, so it is dropped before the controller is closed. Code
    // that tests m_webView then sees that the page is gone.
    m_webView = nullptr;
    if (m_controller) {
        m_controller->stopCapture();
        m_controller->setContextMenuHandler({});
        m_controller->close();
        m_controller.reset();
    }
    m_frameState->clear();
    if (m_textures && m_textureId >= 0) {
        // The id is kept in a local and the member reset first, so onFrame cannot announce a frame
        // for a texture being unregistered.
        const std::int64_t id = m_textureId;
        m_textureId = -1;
        // The texture and its frames stay alive until the registrar has stopped reading them.
        m_textures->unregisterTexture(id, [holder = std::move(m_texture), state = m_frameState] {});
    }
}

// Shows a page from a string in one of two ways. A short document without a web base address goes
// straight to the engine. A longer one, or one with an http or https base, is stored and navigated
// to by address, and onWebResourceRequested then answers with it.
void WebViewInstance::loadHtml(const std::string &html, const std::string &baseUrl)
{
    if (!m_webView)
        return;
    const std::string document = insertBaseTag(html, baseUrl);
    // An earlier loadRequest must not be sent again in place of this page once a decision comes
    // back.
    m_requestPending = false;
    const bool servedAtBase = isHttpUrl(baseUrl);
    // The size is counted in bytes after the base tag is inserted, and a document of exactly the
    // threshold still goes the direct way. The inline fields are cleared so that an earlier page
    // no longer matches.
    if (!servedAtBase && document.size() <= inlineThreshold) {
        m_inlineHtml.clear();
        m_inlineUrl.clear();
        m_webView->navigateToString(toWide(document));
        return;
    }
    std::string url;
    if (servedAtBase) {
        url = baseUrl;
    } else {
        // A new number gives each stored page its own address: with the counter at 2, the next
        // page is "/__inline_3.html".
        ++m_inlineCounter;
        url = std::string("http://") + inlineHost + "/__inline_" + std::to_string(m_inlineCounter) +
              ".html";
    }
    // Document and address must both be in place before navigate below, because the event handlers
    // compare against them.
    m_inlineHtml = document;
    m_inlineUrl = url;
    if (!servedAtBase)
        m_approvedUrl = url;
    // One extra filter is kept at a time. The same base address again reuses it, and another one
    // removes the old filter before adding its own.
    if (servedAtBase && m_inlineFilterUrl != toWide(url)) {
        if (!m_inlineFilterUrl.isEmpty())
            m_webView->removeWebResourceRequestedFilter(m_inlineFilterUrl);
        m_inlineFilterUrl = toWide(url);
        m_webView->addWebResourceRequestedFilter(m_inlineFilterUrl);
    }
    m_webView->navigate(toWide(url));
}

// Loads an address, with a method, headers and body when given. The request is kept in members
// because onNavigationStarting may cancel it for a decision, and it must then be sent a second
// time unchanged.
void WebViewInstance::loadRequest(const std::string &url, const std::string &method,
                                  const EncodableValue *headers, const EncodableValue *body)
{
    if (!m_webView)
        return;
    // Without this, an address that earlier served as a base for HTML would be answered from
    // memory again instead of from the network.
    m_inlineHtml.clear();
    m_inlineUrl.clear();
    m_requestUrl = url;
    m_requestMethod = method.empty() ? std::string("GET") : method;
    m_requestHeaders.clear();
    m_requestBody.clear();
    if (body) {
        if (const auto *bytes = body->getIf<std::vector<std::uint8_t>>())
            m_requestBody = *bytes;
    }
    if (headers) {
        if (const auto *map = headers->getIf<EncodableMap>()) {
            for (const auto &[key, value] : *map) {
                const std::string *name = key.getIf<std::string>();
                const std::string *text = value.getIf<std::string>();
                // Builds the header block line by line: a name "Accept" with the value "text/html"
                // adds "Accept: text/html" and a line break. Pairs that are not both strings are
                // left out.
                if (name && text)
                    m_requestHeaders += *name + ": " + *text + "\r\n";
            }
        }
    }
    // A plain GET carries nothing but its address, so nothing has to be kept for a second sending.
    if (m_requestMethod == "GET" && m_requestHeaders.empty() && m_requestBody.empty()) {
        m_requestPending = false;
        m_webView->navigate(toWide(url));
        return;
    }
    navigateWithRequest(url);
    // Set after the call because navigateWithRequest clears the flag. In the other order an
    // approved request would be repeated by address alone, losing its method, headers and body.
    m_requestPending = true;
}

void WebViewInstance::navigateWithRequest(const std::string &url)
{
    if (!m_webView)
        return;
    browser::WebResourceRequest request;
    request.uri = toWide(url);
    request.method = toWide(m_requestMethod.empty() ? std::string("GET") : m_requestMethod);
    request.headers = toWide(m_requestHeaders);
    // Copies the bytes, so the request does not depend on m_requestBody, which the next
    // loadRequest clears.
    request.body = QByteArray(reinterpret_cast<const char *>(m_requestBody.data()),
                              qsizetype(m_requestBody.size()));
    // Cleared on sending, so the approved repeat from onNavigationStarting uses the stored request
    // once.
    m_requestPending = false;
    m_webView->navigateWithRequest(request);
}

// Replaces the channel script as a whole: one script covers all names, so adding or removing a
// single name means building it again. Without names, the method ends after the removal.
void WebViewInstance::installChannelScripts()
{
    if (!m_webView)
        return;
    if (!m_documentScriptId.isEmpty()) {
        m_webView->removeScriptToExecuteOnDocumentCreated(m_documentScriptId);
        m_documentScriptId.clear();
    }
    if (m_channelNames.empty())
        return;
    const std::vector<std::string> names(m_channelNames.begin(), m_channelNames.end());
    std::weak_ptr<WebViewInstance> weak = weak_from_this();
    m_webView->addScriptToExecuteOnDocumentCreated(toWide(channelScript(names)),
                                                   [weak](bool ok, const QString &id) {
                                                       auto self = weak.lock();
                                                       if (!self || !ok || id.isEmpty())
                                                           return;
                                                       if (self->m_disposed || !self->m_webView)
                                                           return;
                                                       // A newer installation may have replaced
                                                       // this one while it was being added.
                                                       self->m_documentScriptId = id;
                                                   });
}

void WebViewInstance::setBackgroundColor(std::uint32_t argb)
{
    m_backgroundColor = argb;
    if (!m_controller)
        return;
    const std::uint32_t alpha = argb >> 24;
    // The view is either fully transparent or fully opaque: 0x80336699 becomes 0xFF336699, and
    // 0x00336699 becomes 0.
    m_controller->setDefaultBackgroundColor(alpha == 0 ? 0u : (0xFF000000u | (argb & 0xFFFFFFu)));
}

// Stores usable values in any case and passes them on if there is a controller; otherwise
// onControllerCreated does so. A width of 0 becomes 1, and one of 5000000000 becomes 2147483647. A
// scale that is zero, negative or not a number becomes 1.0.
void WebViewInstance::resize(std::int64_t width, std::int64_t height, double scale)
{
    m_width = std::int32_t(std::clamp<std::int64_t>(width, 1, INT32_MAX));
    m_height = std::int32_t(std::clamp<std::int64_t>(height, 1, INT32_MAX));
    m_scale = scale > 0 ? scale : 1.0;
    if (m_controller) {
        m_controller->setRasterizationScale(m_scale);
        m_controller->setBounds(QSize(m_width, m_height));
    }
}

void WebViewInstance::setVisibility(const EncodableMap &args)
{
    // A call without the argument shows the view. The value is kept for onControllerCreated and is
    // also what decides whether a context menu may appear.
    m_visible = readBool(args, "visible", true);
    if (!m_visible)
        closeContextMenu();
    if (m_controller)
        m_controller->setVisible(m_visible);
}

void WebViewInstance::onFrame(const QImage &frame)
{
    // On little-endian machines this format lies in memory as blue, green, red, alpha, the order
    // publishBgra is given. Frames in other formats are dropped, not converted.
    if (m_disposed || frame.isNull() || frame.format() != QImage::Format_ARGB32)
        return;
    // The length of a line is passed separately because it can be larger than four bytes times the
    // width.
    m_frameState->publishBgra(frame.constBits(), std::size_t(frame.bytesPerLine()),
                              std::size_t(frame.width()), std::size_t(frame.height()));
    if (m_textures && m_textureId >= 0)
        m_textures->markTextureFrameAvailable(m_textureId);
}

// Gives the view the focus and turns the key into a page script through scriptForKey. Keys that
// arrive before the view exists are dropped and not queued, since typing them later would surprise
// the user.
void WebViewInstance::handleKeyEvent(const EncodableMap &args)
{
    if (!m_webView || !m_controller)
        return;
    m_controller->setFocus(true);
    KeyInput key;
    key.logicalKey = readString(args, "logicalKey");
    if (const EncodableValue *character = args.find("character")) {
        if (const std::string *text = character->getIf<std::string>())
            key.character = *text;
    }
    key.control = readBool(args, "control", false);
    key.shift = readBool(args, "shift", false);
    key.alt = readBool(args, "alt", false);
    if (const std::optional<std::string> script = scriptForKey(key))
        m_webView->executeScript(toWide(*script), {});
}

// Reads the event, fills in missing values and sends what translatePointer makes of it: nothing
// for an unknown kind, or two inputs for a wheel moved on both axes.
void WebViewInstance::handlePointerEvent(const EncodableMap &args)
{
    if (!m_controller)
        return;
    // Used for Shift or Control when the caller does not send them. An explicit false in the
    // arguments wins over a key that is held down.
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    PointerInput pointer;
    pointer.kind = readString(args, "kind");
    pointer.button = readInteger(args, "button").value_or(0);
    pointer.buttons = readInteger(args, "buttons").value_or(0);
    pointer.x = readDouble(args, "x", 0);
    pointer.y = readDouble(args, "y", 0);
    pointer.deltaX = readDouble(args, "deltaX", 0);
    pointer.deltaY = readDouble(args, "deltaY", 0);
    pointer.shift = readBool(args, "shift", held.testFlag(Qt::ShiftModifier));
    pointer.control = readBool(args, "control", held.testFlag(Qt::ControlModifier));
    if ((pointer.kind == "down" || pointer.kind == "up") &&
        (pointer.button == 2 || (pointer.buttons & 2)))
        m_lastPointerPosition = QPointF(pointer.x, pointer.y);
    for (const browser::MouseInput &input : translatePointer(pointer, m_zoomEnabled))
        m_controller->sendMouse(input);
}

void WebViewInstance::onContextMenuRequested(browser::ContextMenuRequest request)
{
    if (m_disposed)
        return;
    // A hidden view shows no menu at all, and neither does an empty one.
    if (!m_visible || request.items.empty())
        return;
    // Without a queue there is no place outside the engine's event to run the menu, so none is
    // shown.
    std::shared_ptr<UiTaskQueue> queue = m_graphics ? m_graphics->taskQueue() : nullptr;
    if (!queue)
        return;
    std::weak_ptr<WebViewInstance> weak = weak_from_this();
    // Shown from the queue, not inside the engine's event: the menu runs its own loop.
    queue->post([weak, request = std::move(request)] {
        // Tested again because the view may have been hidden, disposed or destroyed between the
        // request and this task.
        auto self = weak.lock();
        if (self && !self->m_disposed && self->m_visible)
            self->showContextMenu(request);
    });
}

namespace {

// Adds the entries to the menu and notes the number of each command action. Submenus are filled by
// the same function into the same map, so a choice at any depth is found in one lookup.
void fillMenu(QMenu &menu, const std::vector<MenuEntry> &entries,
              std::map<QAction *, unsigned> &numbers)
{
    for (const MenuEntry &entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::separator:
            menu.addSeparator();
            break;
        case MenuEntry::Kind::submenu: {
            QMenu *child = menu.addMenu(QString::fromStdString(entry.text));
            child->setEnabled(entry.enabled);
            fillMenu(*child, entry.children, numbers);
            break;
        }
        case MenuEntry::Kind::command: {
            QAction *action = menu.addAction(QString::fromStdString(entry.text));
            action->setEnabled(entry.enabled);
            action->setCheckable(entry.checkable);
            action->setChecked(entry.checked);
            numbers[action] = entry.number;
            break;
        }
        }
    }
}

} // namespace

// Shows the menu and reports the choice in three steps: the chosen action gives its number, the
// number gives the engine's command id, and the id goes to request.select. If the first entry has
// the id 50, choosing it looks up 1 and selects 50.
void WebViewInstance::showContextMenu(const browser::ContextMenuRequest &request)
{
    std::map<unsigned, int> commands;
    unsigned next = 1;
    std::vector<MenuEntry> entries = buildMenu(request.items, commands, next);
    // buildMenu can leave one separator at the end but never two in a row, so removing one is
    // enough. A menu left empty by this is not shown.
    if (!entries.empty() && entries.back().kind == MenuEntry::Kind::separator)
        entries.pop_back();
    if (entries.empty())
        return;
    // No menu over a window the user cannot see.
    const QWindow *owner = m_plugin ? m_plugin->hostWindow() : nullptr;
    if (owner && (!owner->isVisible() || owner->visibility() == QWindow::Minimized))
        return;
    QMenu menu;
    std::map<QAction *, unsigned> numbers;
    fillMenu(menu, entries, numbers);
    // Points to a local object, so it holds only while exec runs. It lets closeContextMenu end the
    // menu from outside.
    m_menu = &menu;
    m_menuOpen = true;
    std::weak_ptr<WebViewInstance> weak = weak_from_this();
    // Runs a nested event loop, in which the view can be hidden, disposed or released. No member
    // is touched afterwards until the weak pointer has been locked.
    QAction *chosen = menu.exec(QCursor::pos());
    auto self = weak.lock();
    if (!self)
        return;
    m_menuOpen = false;
    m_menu = nullptr;
    // Nothing is selected when the menu was closed without a choice, or when the view was disposed
    // while it was open.
    if (!chosen || m_disposed)
        return;
    const auto number = numbers.find(chosen);
    if (number == numbers.end())
        return;
    const auto command = commands.find(number->second);
    if (command != commands.end() && request.select)
        request.select(command->second);
}

void WebViewInstance::closeContextMenu()
{
    // Closing makes exec return in showContextMenu, which then resets both members itself.
    if (m_menuOpen && m_menu)
        m_menu->close();
}

// Carries out one call from the application and answers it. Some calls change members and are
// answered at once, some are queued and answered before they have run, and those that return
// something from the page are answered by the operation itself or by its fail function.
void WebViewInstance::handleViewMethod(const std::string &method, const EncodableMap &args,
                                       ResultPtr result)
{
    // Calls that arrive late for a closed view are answered with null and not with an error.
    if (m_disposed) {
        result->success();
        return;
    }
    std::weak_ptr<WebViewInstance> weak = weak_from_this();
    // Runs an operation on the live view once it is ready.
    auto onView = [weak](std::function<void(WebViewInstance &)> work) {
        return [weak, work = std::move(work)] {
            auto self = weak.lock();
            if (self && self->m_webView)
                work(*self);
        };
    };
    auto answerNull = [result] { result->success(); };
    // The answer means that the call was accepted, not that the page has finished it. The empty
    // fail function is right here, since a second answer must not follow. The lambda captures by
    // reference and must not outlive this call.
    auto queueAndAnswerNull = [&](std::function<void(WebViewInstance &)> work) {
        runOrQueue(onView(std::move(work)), {});
        result->success();
    };

    if (method == "setSize") {
        resize(readInteger(args, "width").value_or(1), readInteger(args, "height").value_or(1),
               readDouble(args, "scaleFactor", 1.0));
        result->success();
    } else if (method == "setVisibility") {
        setVisibility(args);
        result->success();
    } else if (method == "setFocus") {
        if (m_controller && m_webView)
            m_controller->setFocus(true);
        result->success();
    } else if (method == "keyEvent") {
        handleKeyEvent(args);
        result->success();
    } else if (method == "pointerEvent") {
        handlePointerEvent(args);
        result->success();
    } else if (method == "loadHtmlString") {
        const std::string html = readString(args, "html");
        const std::string baseUrl = readString(args, "baseUrl");
        queueAndAnswerNull(
            [html, baseUrl](WebViewInstance &self) { self.loadHtml(html, baseUrl); });
    } else if (method == "loadRequest") {
        const std::string url = readString(args, "url");
        const std::string requestMethod = readString(args, "method");
        // The whole map is copied into the operation because loadRequest gets pointers to the
        // headers and body inside it, and these must still be valid when a queued call runs.
        queueAndAnswerNull([url, requestMethod, args](WebViewInstance &self) {
            self.loadRequest(url, requestMethod, args.find("headers"), args.find("body"));
        });
    } else if (method == "loadFile") {
        const QString url = toWide(fileUrlForPath(readString(args, "path")));
        // Resets the same state as a load by address: stored HTML no longer answers requests, and
        // no earlier request is repeated.
        queueAndAnswerNull([url](WebViewInstance &self) {
            self.m_inlineHtml.clear();
            self.m_inlineUrl.clear();
            self.m_requestPending = false;
            self.m_webView->navigate(url);
        });
    } else if (method == "loadQtAsset") {
        result->success(false);
    } else if (method == "setJavaScriptEnabled") {
        m_javaScriptEnabled = readBool(args, "enabled", true);
        const bool enabled = m_javaScriptEnabled;
        queueAndAnswerNull(
            [enabled](WebViewInstance &self) { self.m_webView->setScriptEnabled(enabled); });
    } else if (method == "setBackgroundColor") {
        setBackgroundColor(std::uint32_t(readInteger(args, "color").value_or(0)));
        result->success();
    } else if (method == "setUserAgent") {
        m_customUserAgent = toWide(readString(args, "userAgent"));
        // Reads the member when it runs, so of several calls made during creation the last one
        // decides. An empty agent restores the one read from the engine at the start.
        queueAndAnswerNull([](WebViewInstance &self) {
            self.m_webView->setUserAgent(self.m_customUserAgent.isEmpty() ? self.m_defaultUserAgent
                                                                          : self.m_customUserAgent);
        });
    } else if (method == "enableZoom") {
        // The member also steers pointer input: with zoom off, translatePointer takes Control off
        // wheel events.
        m_zoomEnabled = readBool(args, "enabled", true);
        const bool enabled = m_zoomEnabled;
        queueAndAnswerNull(
            [enabled](WebViewInstance &self) { self.m_webView->setZoomControlEnabled(enabled); });
    } else if (method == "setHasNavigationDecision") {
        // Needs no call to the engine, since onNavigationStarting reads the flag at the next
        // navigation.
        m_hasNavigationDecision = readBool(args, "enabled", false);
        result->success();
    } else if (method == "runJavaScript") {
        const QString script = toWide(readString(args, "script"));
        // Answered when the script has finished, with null whether or not it succeeded. If the
        // view fails first, answerNull gives the answer.
        runOrQueue(onView([script, result](WebViewInstance &self) {
                       self.m_webView->executeScript(
                           script, [result](bool, const QString &) { result->success(); });
                   }),
                   answerNull);
    } else if (method == "runJavaScriptReturningResult") {
        const QString script = toWide(readString(args, "script"));
        runOrQueue(
            onView([script, result](WebViewInstance &self) {
                // Unlike runJavaScript, a script that fails is answered with an error here;
                // otherwise the engine's JSON text is parsed into a value.
                self.m_webView->executeScript(script, [result](bool ok, const QString &json) {
                    if (!ok)
                        result->error(std::string(veltane::channel::error::jsError),
                                      std::string(veltane::channel::error::executeScriptFailed));
                    else
                        result->success(parseScriptResult(toNarrow(json)));
                });
            }),
            answerNull);
    } else if (method == "addJavaScriptChannel" || method == "removeJavaScriptChannel") {
        const std::string name = readString(args, "name");
        // The set of names changes at once, so onWebMessage accepts or refuses a channel
        // immediately, while the script follows when the view is ready. Removing an unknown name
        // changes nothing and skips the new script.
        bool changed = false;
        if (!name.empty()) {
            if (method == "addJavaScriptChannel") {
                m_channelNames.insert(name);
                changed = true;
            } else {
                changed = m_channelNames.erase(name) > 0;
            }
        }
        if (changed)
            runOrQueue(onView([](WebViewInstance &self) { self.installChannelScripts(); }), {});
        result->success();
    } else if (method == "reload") {
        queueAndAnswerNull([](WebViewInstance &self) { self.m_webView->reload(); });
    } else if (method == "stopLoading") {
        queueAndAnswerNull([](WebViewInstance &self) { self.m_webView->stop(); });
    } else if (method == "canGoBack" || method == "canGoForward") {
        const bool back = method == "canGoBack";
        runOrQueue(onView([back, result](WebViewInstance &self) {
                       result->success(back ? self.m_webView->canGoBack()
                                            : self.m_webView->canGoForward());
                   }),
                   [result] { result->success(false); });
    } else if (method == "goBack") {
        queueAndAnswerNull([](WebViewInstance &self) {
            // The history is checked when the operation runs, not when the call arrives, because
            // queued loads may change it.
            if (self.m_webView->canGoBack())
                self.m_webView->goBack();
        });
    } else if (method == "goForward") {
        queueAndAnswerNull([](WebViewInstance &self) {
            if (self.m_webView->canGoForward())
                self.m_webView->goForward();
        });
    } else if (method == "currentUrl") {
        runOrQueue(onView([result](WebViewInstance &self) {
                       const std::string url = self.reportedUrl(toNarrow(self.m_webView->source()));
                       // An empty source means that no page has an address yet, and is answered
                       // with null.
                       if (url.empty())
                           result->success();
                       else
                           result->success(url);
                   }),
                   answerNull);
    } else if (method == "getTitle") {
        runOrQueue(onView([result](WebViewInstance &self) {
                       result->success(toNarrow(self.m_webView->documentTitle()));
                   }),
                   answerNull);
    } else if (method == "scrollTo" || method == "scrollBy") {
        // The longest text has 60 characters, two numbers of 20 characters with their signs among
        // them, so 96 bytes leave room to spare.
        char script[96];
        std::snprintf(script, sizeof script,
                      method == "scrollTo" ? "window.scrollTo(%lld, %lld);"
                                           : "window.scrollBy(%lld, %lld);",
                      static_cast<long long>(readInteger(args, "x").value_or(0)),
                      static_cast<long long>(readInteger(args, "y").value_or(0)));
        const QString text = QString::fromLatin1(script);
        queueAndAnswerNull(
            [text](WebViewInstance &self) { self.m_webView->executeScript(text, {}); });
    } else if (method == "getScrollPosition") {
        // Shared by the normal and the failing path, so the caller gets a map with x and y in both
        // cases.
        auto answer = [result](ScrollPosition position) {
            result->success(EncodableMap{{"x", position.x}, {"y", position.y}});
        };
        runOrQueue(onView([answer](WebViewInstance &self) {
                       self.m_webView->executeScript(
                           QStringLiteral("JSON.stringify([window.scrollX||0,window.scrollY||0])"),
                           [answer](bool ok, const QString &json) {
                               answer(readScrollPosition(ok, toNarrow(json)));
                           });
                   }),
                   [answer] { answer({}); });
    } else if (method == "clearCache") {
        queueAndAnswerNull([](WebViewInstance &self) {
            self.m_webView->callDevToolsProtocolMethod(QStringLiteral("Network.clearBrowserCache"),
                                                       QStringLiteral("{}"), {});
        });
    } else if (method == "clearCookies") {
        runOrQueue(onView([result](WebViewInstance &self) {
                       self.m_webView->callDevToolsProtocolMethod(
                           QStringLiteral("Network.clearBrowserCookies"), QStringLiteral("{}"),
                           [result](bool ok, const QString &) { result->success(ok); });
                   }),
                   [result] { result->success(false); });
    } else if (method == "setCookie") {
        const std::string name = readString(args, "name");
        const std::string value = readString(args, "value");
        const std::string domain = readString(args, "domain");
        std::string path = readString(args, "path");
        if (path.empty())
            path = "/";
        // A name or value that could smuggle further attributes or cookies is refused like a
        // cookie without a domain.
        if (name.empty() || domain.empty() || !isCookieTextSafe(name) || !isCookieTextSafe(value)) {
            // A refused cookie gets the same null answer as an accepted one.
            result->success();
            return;
        }
        // The command's parameters are put together as text, so each value goes through jsonQuote
        // to stay a string of its own.
        const QString params =
            toWide("{\"name\":" + jsonQuote(name) + ",\"value\":" + jsonQuote(value) +
                   ",\"domain\":" + jsonQuote(domain) + ",\"path\":" + jsonQuote(path) + "}");
        runOrQueue(onView([params, result](WebViewInstance &self) {
                       self.m_webView->callDevToolsProtocolMethod(
                           QStringLiteral("Network.setCookie"), params,
                           [result](bool, const QString &) { result->success(); });
                   }),
                   answerNull);
    } else if (method == "clearLocalStorage") {
        queueAndAnswerNull([](WebViewInstance &self) {
            self.m_webView->executeScript(QStringLiteral("window.localStorage.clear();"), {});
        });
    } else {
        // An unknown method name gets a distinct answer, so the caller can tell it from a call
        // that returned null.
        result->notImplemented();
    }
}

} // namespace corvel::plugin
