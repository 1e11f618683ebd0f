/*
 * Shows one tab as either the start page or a web view, below a toolbar and above the marker bar.
 * Input goes to BrowserTabState, which owns the browsing; its signals come back here, where
 * showController swaps the view and refresh brings every control in line with the state and the
 * props. The toolbar depends on the form, so it is built by the first setProps, and until then
 * refresh does nothing. Menus and sheets are built anew for each opening from the state at that
 * moment.
 */
#include "app/browser/browser_tab.h"

#include "app/browser/browser_start_page.h"
#include "app/browser/browser_tabs_sheet.h"
#include "app/browser/browser_widgets.h"
#include "app/browser/page_marker.h"
#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/back_region.h"
#include "app/ui/elided_text.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/popup.h"
#include "app/ui/push_button.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"
#include "veltane/webview_widget.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr double kCompactToolbarHeight = 48;
constexpr double kMarkerBarHeight = 47;
constexpr double kWebCornerRadius = 14;
// In logical pixels of the window's width; above it the desktop toolbar has room for the forward
// and reload buttons.
constexpr double kWideWindow = 520;

// The compact page's list of providers for a repeated search.
class ProviderSheet : public PopupContent
{
public:
    explicit ProviderSheet(SearchProvider current)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(UiScale::px(12), 0, UiScale::px(12), UiScale::px(8));
        auto *title = new ElidedText(this);
        title->setSourceText(QStringLiteral("Искать через другую систему"));
        title->setTextStyle(TextStyle::titleMedium);
        title->setContentsMargins(UiScale::px(16), UiScale::px(4), UiScale::px(16), UiScale::px(8));
        column->addWidget(title);
        for (SearchProvider provider : kSearchProviders) {
            auto *row = new SheetRow(provider == current ? QStringLiteral("check")
                                                         : QStringLiteral("search"),
                                     label(provider), this);
            connect(row, &QAbstractButton::clicked, this,
                    [this, provider] { finish(int(provider)); });
            column->addWidget(row);
        }
    }
};

} // namespace

BrowserTab::BrowserTab(QWidget *parent) : QWidget(parent), m_state(new BrowserTabState(this))
{
    // The hooks are set once and look up the callback in m_props when they run, so later props
    // take effect without setting them again.
    m_state->setHooks({[this](const BrowserVisit &visit) {
                           if (m_props.actions.onVisit)
                               m_props.actions.onVisit(visit);
                       },
                       [this](const BrowserVisit &visit) {
                           if (m_props.actions.onLoaded)
                               m_props.actions.onLoaded(visit);
                       }});
    connect(m_state, &BrowserTabState::changed, this, &BrowserTab::refresh);
    connect(m_state, &BrowserTabState::controllerChanged, this, &BrowserTab::showController);
    connect(m_state, &BrowserTabState::addressShown, this, [this](const QString &text) {
        // The user's typing is never overwritten.
        if (!m_address->hasFocus() && m_address->text() != text) {
            m_address->setText(text);
            m_address->setCursorPosition(0); // the start of an address says most
        }
    });
    connect(m_state, &BrowserTabState::addressReleased, this, [this] {
        if (m_address->hasFocus())
            m_address->clearFocus();
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The region wraps the whole body so that back and forward gestures reach the tab; refresh
    // gives it the handlers.
    m_region = new BackRegion(this);
    outer->addWidget(m_region);
    m_body = new QWidget;
    m_region->setChild(m_body);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_address = new QLineEdit(m_body);
    m_address->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    m_address->setClearButtonEnabled(false);
    connect(m_address, &QLineEdit::returnPressed, this, [this] { open(m_address->text()); });
    m_providerAction = m_address->addAction(QIcon(), QLineEdit::LeadingPosition);
    connect(m_providerAction, &QAction::triggered, this, [this] {
        // popup returns at once, and the menu deletes itself when it closes.
        QMenu *menu = buildProviderMenu(false);
        menu->popup(m_address->mapToGlobal(QPoint(0, m_address->height())));
    });

    m_message = new QLabel(m_body);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->hide();
    m_progress = new ProgressLine(m_body);
    m_progress->hide();
    m_gap = new QWidget(m_body);
    // Two pages share this place: the start page and the frame for the web view. showController
    // picks between them by whether the state has a controller.
    m_content = new QStackedWidget(m_body);
    m_start = new BrowserStartPage(m_content);
    m_content->addWidget(m_start);
    m_webFrame = new QWidget(m_content);
    auto *frameLayout = new QVBoxLayout(m_webFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_content->addWidget(m_webFrame);

    // The toolbar goes first; it is made once the form (desktop or compact) is known.
    column->addWidget(m_message);
    column->addWidget(m_progress);
    column->addWidget(m_gap);
    // Only the content stretches, so a message or the marker bar takes its height from the page
    // and not from the toolbar.
    column->addWidget(m_content, 1);
    buildMarkerBar();
    column->addWidget(m_markerBar);

    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &BrowserTab::applyMetrics);
}

BrowserTab::~BrowserTab()
{
    // The page's view goes before the state disposes the controller it shows.
    delete m_webView;
    m_webView = nullptr;
}

// The go button and the return key both end in open() with the field's text. Which of the other
// buttons are visible and enabled is left to refresh.
void BrowserTab::buildDesktopToolbar()
{
    m_back = new IconButton(QStringLiteral("back"), IconButton::Kind::standard, 40, m_toolbar);
    m_back->setToolTipSource(QStringLiteral("Назад"));
    connect(m_back, &QAbstractButton::clicked, this,
            [this] { m_state->navigate(BrowserTabState::Navigation::back); });
    m_forward =
        new IconButton(QStringLiteral("forward"), IconButton::Kind::standard, 40, m_toolbar);
    m_forward->setToolTipSource(QStringLiteral("Вперёд"));
    connect(m_forward, &QAbstractButton::clicked, this,
            [this] { m_state->navigate(BrowserTabState::Navigation::forward); });
    m_reload = new IconButton(QStringLiteral("reload"), IconButton::Kind::standard, 40, m_toolbar);
    m_reload->setToolTipSource(QStringLiteral("Обновить"));
    connect(m_reload, &QAbstractButton::clicked, this, [this] { m_state->reload(); });
    m_go = new IconButton(QStringLiteral("forward"), IconButton::Kind::tonal, 40, m_toolbar);
    m_go->setToolTipSource(QStringLiteral("Перейти"));
    connect(m_go, &QAbstractButton::clicked, this, [this] { open(m_address->text()); });
    m_toolbarLayout->addWidget(m_back);
    m_toolbarLayout->addWidget(m_forward);
    m_toolbarLayout->addWidget(m_reload);
    m_toolbarLayout->addWidget(m_address, 1);
    m_toolbarLayout->addWidget(m_go);
}

// The back arrow here leaves for the chat. Going back within the page is in the page menu,
// together with the other page actions that the desktop form shows as buttons.
void BrowserTab::buildCompactToolbar()
{
    m_toolbar->setObjectName(QStringLiteral("compact-browser-toolbar"));
    m_toChat = new IconButton(QStringLiteral("back"), IconButton::Kind::standard, 40, m_toolbar);
    m_toChat->setToolTipSource(QStringLiteral("Вернуться в чат"));
    connect(m_toChat, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onBack)
            m_props.actions.onBack();
    });
    m_tabs = new TabCountButton(m_toolbar);
    connect(m_tabs, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onTabs)
            m_props.actions.onTabs();
    });
    m_pageMenuButton =
        new IconButton(QStringLiteral("dots"), IconButton::Kind::standard, 40, m_toolbar);
    m_pageMenuButton->setToolTipSource(QStringLiteral("Действия со страницей"));
    connect(m_pageMenuButton, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = buildPageMenu();
        // The menu lines up with the outer edge of its button. From left to right it starts at the
        // button's bottom right corner and moves left by its own width: with that corner at x =
        // 340 and a menu 200 wide, it spans 140 to 340. From right to left the bottom left corner
        // is used without a shift.
        const QPoint corner = layoutDirection() == Qt::RightToLeft
                                  ? QPoint(0, m_pageMenuButton->height())
                                  : QPoint(m_pageMenuButton->width(), m_pageMenuButton->height());
        menu->popup(m_pageMenuButton->mapToGlobal(corner) -
                    QPoint(layoutDirection() == Qt::RightToLeft ? 0 : menu->sizeHint().width(), 0));
    });
    m_toolbarLayout->addWidget(m_toChat);
    m_toolbarLayout->addWidget(m_address, 1);
    m_toolbarLayout->addWidget(m_tabs);
    m_toolbarLayout->addWidget(m_pageMenuButton);
}

// The bar has two faces, switched by refresh: while marking it shows the colour swatches,
// otherwise the repeated search and the pin. All of them are created here once, and the bar stays
// hidden until a page exists.
void BrowserTab::buildMarkerBar()
{
    m_markerBar = new QWidget(m_body);
    auto *row = new QHBoxLayout(m_markerBar);
    m_marker = new PushButton(m_markerBar);
    setStyleRole(m_marker, StyleRole::tonal);
    m_marker->setCursor(Qt::PointingHandCursor);
    connect(m_marker, &QPushButton::clicked, this,
            [this] { m_state->mark(!m_state->isMarking()); });
    row->addWidget(m_marker);
    for (const MarkerColor &color : kMarkerColors) {
        auto *swatch = new ColorSwatch(QColor::fromRgba(color.argb),
                                       QString::fromUtf8(color.toolTip), m_markerBar);
        connect(swatch, &QAbstractButton::clicked, this, [this, swatch] {
            // Puts the check back to the state's colour before anything else. Choosing the colour
            // already in use may bring no change and so no refresh, and the click must not leave
            // that swatch unchecked.
            swatch->setChecked(swatch->color() == m_state->markerColor());
            m_state->mark(true, false, swatch->color());
        });
        row->addWidget(swatch);
        m_swatches.append(swatch);
    }
    row->addStretch(1);
    m_searchAgain = new QPushButton(m_markerBar);
    setStyleRole(m_searchAgain, StyleRole::text);
    m_searchAgain->setCursor(Qt::PointingHandCursor);
    connect(m_searchAgain, &QPushButton::clicked, this, [this] {
        QMenu *menu = buildProviderMenu(true);
        // The bar sits at the bottom, so the menu opens upwards: with the button's top at y = 700
        // and a menu 180 high, it starts at 520.
        menu->popup(m_searchAgain->mapToGlobal(QPoint(0, 0)) -
                    QPoint(0, menu->sizeHint().height()));
    });
    row->addWidget(m_searchAgain);
    m_pin = new IconButton(QStringLiteral("star"), IconButton::Kind::standard, 40, m_markerBar);
    m_pin->setToolTipSource(QStringLiteral("Закрепить сайт"));
    connect(m_pin, &QAbstractButton::clicked, this, [this] {
        // The visit is read at the click. The same callback serves pinning and unpinning, and the
        // icon shows which of the two applies.
        if (m_state->visit() && m_props.actions.onPin)
            m_props.actions.onPin(*m_state->visit());
    });
    row->addWidget(m_pin);
    m_clearMarks = new QPushButton(m_markerBar);
    setStyleRole(m_clearMarks, StyleRole::text);
    m_clearMarks->setCursor(Qt::PointingHandCursor);
    connect(m_clearMarks, &QPushButton::clicked, this,
            [this] { m_state->mark(m_state->isMarking(), true); });
    row->addWidget(m_clearMarks);
    m_markerBar->hide();
}

// Runs when the zoom changes and after a toolbar is built. The toolbar, the web view and its
// corner mask may each be absent at that time, hence the checks. It ends with retranslate and
// refresh because the icons they draw are also sized by the scale.
void BrowserTab::applyMetrics()
{
    const double side = m_compact ? 0 : 8;
    m_body->layout()->setContentsMargins(UiScale::px(side), 0, UiScale::px(side), 0);
    if (m_toolbar) {
        if (m_compact) {
            m_toolbar->setFixedHeight(UiScale::px(kCompactToolbarHeight));
            m_toolbarLayout->setContentsMargins(UiScale::px(4), 0, UiScale::px(4), 0);
        } else {
            // A minimum, unlike the compact form's fixed height, so the desktop toolbar can grow
            // with its contents.
            m_toolbar->setMinimumHeight(UiScale::px(52));
            m_toolbarLayout->setContentsMargins(0, UiScale::px(6), 0, UiScale::px(6));
        }
        m_toolbarLayout->setSpacing(UiScale::px(m_compact ? 2 : 4));
    }
    m_address->setMinimumHeight(UiScale::px(m_compact ? 36 : 40));
    m_message->setFont(UiScale::font(TextStyle::bodyMedium));
    m_message->setContentsMargins(UiScale::px(m_compact ? 12 : 4), UiScale::px(4),
                                  UiScale::px(m_compact ? 12 : 4), UiScale::px(4));
    m_gap->setFixedHeight(m_compact ? 0 : UiScale::px(8));
    m_markerBar->setFixedHeight(UiScale::px(kMarkerBarHeight));
    m_markerBar->layout()->setContentsMargins(UiScale::px(m_compact ? 8 : 0), UiScale::px(4),
                                              UiScale::px(m_compact ? 8 : 0), UiScale::px(4));
    m_markerBar->layout()->setSpacing(UiScale::px(4));
    if (m_corners)
        m_corners->setRadius(m_compact ? 0 : kWebCornerRadius);
    // The page is zoomed with the interface around it.
    if (m_webView)
        m_webView->setContentZoom(UiScale::factor());
    retranslate();
    refresh();
}

// Besides the texts it redraws the search icon from the palette and the scale, so it has to run on
// a change of colours or zoom as well as of language. Texts that depend on the state are set in
// refresh.
void BrowserTab::retranslate()
{
    m_address->setPlaceholderText(TranslationContext::tr("Адрес или поиск"));
    m_providerAction->setToolTip(TranslationContext::tr("Поисковая система"));
    const color::ColorScheme s = AppearanceContext::palette(this);
    m_providerAction->setIcon(
        makeIcon(QStringLiteral("search"), QColor::fromRgba(s.onSurfaceVariant), UiScale::px(20)));
    m_searchAgain->setText(TranslationContext::tr("Искать через другую систему"));
    m_clearMarks->setText(TranslationContext::tr("Очистить разметку"));
}

void BrowserTab::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        refresh();
    } else if (event->type() == QEvent::PaletteChange) {
        retranslate();
        refresh();
    }
    QWidget::changeEvent(event);
}

void BrowserTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The width of the window decides whether the forward and reload buttons are shown.
    refresh();
}

void BrowserTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window may have been resized, or the tab moved to another window, while it was hidden.
    refresh();
}

bool BrowserTab::isWideWindow() const
{
    // The window is measured, not the tab, so a narrow pane in a wide window still counts as wide.
    return UiScale::logical(window()->width()) > kWideWindow;
}

bool BrowserTab::isPinned() const
{
    // Only the address is compared, so a page whose label has changed still counts as pinned.
    return m_state->visit() && m_props.data.data.isPinned(m_state->visit()->address);
}

void BrowserTab::setProps(BrowserTabProps props)
{
    const bool first = !m_initialised;
    // Has to be worked out before the move replaces m_props.
    const bool same = m_initialised && props.data == m_props.data;
    m_props = std::move(props);
    m_initialised = true;
    if (first || m_compact != m_props.data.compact) {
        m_compact = m_props.data.compact;
        delete m_toolbar;
        // Just one form's buttons exist at a time and the other form's stay null, so code that
        // uses them must first look at m_compact.
        m_back = m_forward = m_reload = m_go = m_toChat = m_pageMenuButton = nullptr;
        m_tabs = nullptr;
        m_toolbar = new QWidget(m_body);
        m_toolbarLayout = new QHBoxLayout(m_toolbar);
        if (m_compact)
            buildCompactToolbar();
        else
            buildDesktopToolbar();
        // Index 0 places it above the message, the progress line and the content added by the
        // constructor.
        static_cast<QVBoxLayout *>(m_body->layout())->insertWidget(0, m_toolbar);
        applyMetrics();
    }
    m_state->setProvider(m_props.data.provider);
    // Equal data can still come with new callbacks, and refresh enables buttons and passes
    // handlers on according to these.
    if (same) {
        refresh();
        return;
    }
    // The initial page is handed over before the tab is made active, so that the state already
    // knows what to load when it is activated.
    m_state->setInitial(m_props.data.initial);
    m_state->setActive(m_props.data.active);
    refresh();
}

void BrowserTab::open(const QString &text, std::optional<SearchProvider> provider)
{
    m_state->open(text, provider);
}

// Each call undoes one thing, the most temporary first. With marking on, the address focused and a
// page to go back to, the first call ends marking, the second leaves the address field and the
// third navigates. With none of these, nothing happens.
void BrowserTab::goBack()
{
    if (m_state->isMarking())
        m_state->mark(false);
    else if (m_address->hasFocus())
        m_address->clearFocus();
    else if (m_state->canGoBack())
        m_state->navigate(BrowserTabState::Navigation::back);
}

// A view is bound to one controller, so a new controller gets a new view, and the old one is
// deleted first. Without a controller the tab falls back to the start page.
void BrowserTab::showController()
{
    delete m_webView;
    m_webView = nullptr;
    delete m_corners;
    m_corners = nullptr;
    if (veltane::WebViewController *controller = m_state->controller()) {
        m_webView = new veltane::WebViewWidget(controller, m_webFrame);
        // applyMetrics zooms only a view that exists when the scale changes, so a new one has to
        // be given the current factor here.
        m_webView->setContentZoom(UiScale::factor());
        m_webFrame->layout()->addWidget(m_webView);
        m_corners = new CornerMask(m_webView);
        m_corners->setRadius(m_compact ? 0 : kWebCornerRadius);
        m_content->setCurrentWidget(m_webFrame);
    } else {
        m_content->setCurrentWidget(m_start);
    }
    // The start page gets its props only while there is no controller, so this call also brings it
    // up to date when it comes back.
    refresh();
}

// Builds the start page's props from the tab's own. Its pins open in this tab, and its unpin
// button uses the same callback as the tab's pin button. The callbacks are copied, so this has to
// run again when the tab gets new ones.
void BrowserTab::refreshStartPage()
{
    BrowserStartPageProps start;
    start.data.provider = m_props.data.provider;
    start.data.pins = m_props.data.data.pins;
    start.actions.onProvider = m_props.actions.onProvider;
    start.actions.onHistory = m_props.actions.onHistory;
    start.actions.onOpen = [this](const QString &address) { open(address); };
    start.actions.onUnpin = m_props.actions.onPin;
    m_start->setProps(std::move(start));
}

// The one place where the controls are set from the state and the props. It works out everything
// from scratch and may be called at any time and as often as needed; state changes, new props,
// resizing, showing and changes of language, colours or zoom all end here.
void BrowserTab::refresh()
{
    // Before the first setProps the toolbar's buttons don't exist yet.
    if (!m_initialised)
        return;
    const BrowserTabState &s = *m_state;
    const bool hasController = s.controller() != nullptr;
    const bool loaded = s.isLoaded();
    // A query is present only when the page shows search results.
    const bool results = s.currentQuery().has_value();
    const color::ColorScheme scheme = AppearanceContext::palette(this);

    // An empty forward handler tells the region that there is nowhere to go. The back handler is
    // always given, because goBack has more to undo than the page's history.
    m_region->setProps({{},
                        {[this] { goBack(); }, s.canGoForward() ? std::function<void()>([this] {
                             m_state->navigate(BrowserTabState::Navigation::forward);
                         })
                                                                : std::function<void()>()}});

    if (!m_compact) {
        // Back stays at any width, as the way out of a page. Forward and reload need more than 520
        // logical pixels: they are hidden at 520 and shown at 521.
        const bool wide = isWideWindow();
        m_back->setVisible(hasController);
        m_back->setEnabled(s.canGoBack());
        m_forward->setVisible(hasController && wide);
        m_forward->setEnabled(s.canGoForward());
        m_reload->setVisible(hasController && wide);
        m_reload->setEnabled(s.uri().has_value());
    } else {
        m_tabs->setCount(m_props.data.tabCount);
        m_tabs->setEnabled(bool(m_props.actions.onTabs));
        m_toChat->setEnabled(bool(m_props.actions.onBack));
    }

    const QString message = s.error() ? TranslationContext::tr(*s.error()) : QString();
    if (m_message->text() != message)
        m_message->setText(message);
    QPalette messagePalette = m_message->palette();
    messagePalette.setColor(QPalette::WindowText, QColor::fromRgba(scheme.error));
    // Set on the label alone, so the change of palette is reported to the label and not to this
    // tab, where changeEvent would call refresh again.
    m_message->setPalette(messagePalette);
    m_message->setVisible(s.error().has_value());
    m_progress->setVisible(s.isLoading());

    // Skipped while a web page covers it, since the start page can't be seen then.
    if (!hasController)
        refreshStartPage();

    // On the compact form the bar appears only during marking, which is started from the page
    // menu. The desktop form shows it for as long as there is a page.
    const bool barShown = hasController && (!m_compact || s.isMarking());
    m_markerBar->setVisible(barShown);
    const QString markerText = TranslationContext::tr(s.isMarking() ? "Готово" : "Маркер");
    if (m_marker->text() != markerText)
        m_marker->setText(markerText);
    const int markerIcon = UiScale::px(18);
    m_marker->setIcon(
        makeIcon(s.isMarking() ? QStringLiteral("check") : QStringLiteral("pencil"),
                 QColor::fromRgba(loaded ? scheme.onSecondaryContainer : scheme.onSurfaceVariant),
                 markerIcon));
    m_marker->setIconSize(QSize(markerIcon, markerIcon));
    m_marker->setEnabled(loaded);
    for (ColorSwatch *swatch : m_swatches) {
        swatch->setVisible(s.isMarking());
        swatch->setChecked(swatch->color() == s.markerColor());
        swatch->setEnabled(loaded);
    }
    const bool hasVisit = s.visit().has_value();
    // The repeated search needs a query to repeat, so it is offered only on a results page.
    m_searchAgain->setVisible(!s.isMarking() && hasVisit && results);
    m_pin->setVisible(!s.isMarking() && hasVisit);
    m_pin->setIconName(isPinned() ? QStringLiteral("star-filled") : QStringLiteral("star"));
    m_pin->setEnabled(loaded && bool(m_props.actions.onPin));
    m_clearMarks->setEnabled(loaded);
}

// One menu with two uses. From the address field it only changes the provider; with searchAgain it
// also runs the current query through the chosen one.
QMenu *BrowserTab::buildProviderMenu(bool searchAgain)
{
    if (m_openMenu)
        m_openMenu->deleteLater();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_openMenu = menu;
    if (!searchAgain)
        menu->setToolTip(TranslationContext::tr("Поисковая система"));
    // Taken when the menu is built, so the search repeated is the one the user saw when opening
    // it, even if the page moves on meanwhile.
    const std::optional<QString> query = m_state->currentQuery();
    for (SearchProvider provider : kSearchProviders) {
        QString text = TranslationContext::tr(label(provider));
        // A menu takes a single & as the mark of a shortcut letter. Doubling it turns "A&B" into
        // "A&&B", which is shown as "A&B".
        QAction *action = menu->addAction(text.replace(u'&', QStringLiteral("&&")));
        action->setCheckable(true);
        action->setChecked(provider == m_props.data.provider);
        connect(action, &QAction::triggered, this, [this, provider, searchAgain, query] {
            if (m_props.actions.onProvider)
                m_props.actions.onProvider(provider);
            if (searchAgain && query)
                open(*query, provider);
        });
    }
    return menu;
}

// Labels, icons and enabled entries are fixed when the menu is built. Handlers that depend on the
// page therefore look at the state again when they run.
QMenu *BrowserTab::buildPageMenu()
{
    if (m_openMenu)
        m_openMenu->deleteLater();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_openMenu = menu;
    const BrowserTabState &s = *m_state;
    // Captures by reference, which holds because it is used only within this call. The handlers
    // given to it outlive the call and so capture only the tab.
    const auto add = [&](const char *source, const char *icon, bool enabled,
                         std::function<void()> run) {
        QAction *action = menu->addAction(TranslationContext::tr(source));
        action->setIcon(makeIcon(QString::fromLatin1(icon),
                                 QColor::fromRgba(AppearanceContext::palette(this).onSurface),
                                 UiScale::px(18)));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, std::move(run));
        return action;
    };
    add("Назад", "back", s.canGoBack(),
        [this] { m_state->navigate(BrowserTabState::Navigation::back); });
    add("Вперёд", "forward", s.canGoForward(),
        [this] { m_state->navigate(BrowserTabState::Navigation::forward); });
    add("Обновить", "reload", s.uri().has_value(), [this] { m_state->reload(); });
    add(isPinned() ? "Открепить сайт" : "Закрепить сайт", isPinned() ? "star-filled" : "star",
        s.isLoaded() && s.visit().has_value() && bool(m_props.actions.onPin), [this] {
            // The page may have gone while the menu was open, so the check made for the enabled
            // state is repeated here.
            if (m_state->visit() && m_props.actions.onPin)
                m_props.actions.onPin(*m_state->visit());
        });
    add(s.isMarking() ? "Готово" : "Маркер", s.isMarking() ? "check" : "pencil", s.isLoaded(),
        [this] { m_state->mark(!m_state->isMarking()); });
    if (s.currentQuery())
        add("Искать через другую систему", "search", true, [this] { searchAgainWithSheet(); });
    return menu;
}

void BrowserTab::searchAgainWithSheet()
{
    const std::optional<QString> query = m_state->currentQuery();
    if (!query)
        return;
    // The tab can be destroyed while the sheet is open. The guarded pointer turns null then, and
    // the code after the wait relies on that.
    QPointer<BrowserTab> self(this);
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine and outlive this call. Captures would belong to the temporary lambda, which is
    // gone once the coroutine first waits.
    [](QPointer<BrowserTab> self, QString query) -> QCoro::Task<> {
        const std::optional<int> choice =
            co_await presentPopup(self, new ProviderSheet(self->m_props.data.provider), 380);
        // No choice means the sheet was dismissed. The range check keeps the result usable as an
        // index: a result of 1 picks kSearchProviders[1].
        if (!self || !choice || *choice < 0 || *choice >= int(kSearchProviders.size()))
            co_return;
        const SearchProvider provider = kSearchProviders[*choice];
        if (self->m_props.actions.onProvider)
            self->m_props.actions.onProvider(provider);
        // Checked again because the callback above runs the owner's code, which may remove this
        // tab.
        if (self)
            self->open(query, provider);
    }(self, *query);
}

} // namespace corvel
