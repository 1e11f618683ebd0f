/*
 * Turns the controller's state into the widgets on screen. refresh() takes one LayoutState
 * snapshot, chooses the desktop or phone layout from the logical width, pushes props into the
 * bars, rails, work area and page, and lets place() set the geometry last. The steps share
 * m_desktop, m_bodyPlan and m_areaPlan, so the layout choice comes first and the area is planned
 * before the page that reads its plan. User actions go the other way, through callbacks into the
 * controller and services. The phone browser and the document page are overlays outside that plan,
 * held by QPointer because they can be deleted on their own.
 */
#include "app/shell/shell_layout.h"

#include "app/browser/browser_pane.h"
#include "app/browser/phone_browser.h"
#include "app/pages/chat_list_page.h"
#include "app/pages/chat_page.h"
#include "app/pages/home_page.h"
#include "app/pages/library_page.h"
#include "app/pages/more_page.h"
#include "app/pages/profile_page.h"
#include "app/pages/project_list_page.h"
#include "app/pages/project_page.h"
#include "app/pages/settings_page.h"
#include "app/shell/chat_actions.h"
#include "app/shell/chat_pipeline.h"
#include "app/shell/chat_props.h"
#include "app/shell/file_actions.h"
#include "app/shell/layout_props.h"
#include "app/shell/library_props.h"
#include "app/shell/model_manager.h"
#include "app/shell/page_props.h"
#include "app/shell/shell_browser.h"
#include "app/shell/shell_controller.h"
#include "app/shell/workspace_area.h"
#include "app/ui/appearance_context.h"
#include "app/ui/bottom_sections.h"
#include "app/ui/browser_buttons.h"
#include "app/ui/desktop_navigation.h"
#include "app/ui/desktop_rail.h"
#include "app/ui/page_frame.h"
#include "app/ui/pane_grip.h"
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace corvel {

namespace {

const QString kSettingFailed = QStringLiteral("Не удалось сохранить настройку.");

// A kind added here also needs a setHeaderActions() branch in refreshPage(), otherwise the buttons
// made for it are never handed to a page.
bool takesHeaderButtons(PageKind kind)
{
    return kind == PageKind::home || kind == PageKind::chatList || kind == PageKind::chat;
}

// The composer of a page that has one.
ComposerBlock *composerOf(QWidget *page)
{
    // qobject_cast also yields null for a null page, so callers may pass one.
    if (auto *home = qobject_cast<HomePage *>(page))
        return home->composerBlock();
    if (auto *chat = qobject_cast<ChatPage *>(page))
        return chat->composerBlock();
    return nullptr;
}

// Without a model manager the props are built from a default ModelPicker, so the settings page can
// still be filled.
ModelStatusProps modelPicker(ModelManager *models)
{
    return makeModelStatusProps(models ? models->picker() : ModelPicker{}, models);
}

} // namespace

// An animated route starts with offset 1, wholly beyond the right edge, and slides to 0; without
// animation the offset stays 0 and the browser covers the route at once.
PhoneBrowserRoute::PhoneBrowserRoute(PhoneBrowser *browser, bool animate, QWidget *parent)
    : QWidget(parent), m_browser(browser), m_slide(new QVariantAnimation(this)), m_animate(animate)
{
    // Reparenting makes the route the browser's owner, so deleting the route deletes the browser
    // with it.
    browser->setParent(this);
    // The animation only writes a fraction and place() turns it into pixels, so the same
    // connection serves both directions and a resize in mid-slide.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_offset = value.toDouble();
        place();
    });
    if (m_animate) {
        m_offset = 1;
        m_slide->setDuration(kPhoneBrowserInMs);
        m_slide->setEasingCurve(QEasingCurve::OutCubic);
        m_slide->setStartValue(1.0);
        m_slide->setEndValue(0.0);
        m_slide->start();
    }
    place();
}

void PhoneBrowserRoute::pop()
{
    // The flag is never cleared: once a route is leaving it cannot be brought back, and
    // openPhoneBrowser() makes a new one instead.
    if (m_popping)
        return;
    m_popping = true;
    // The slide-in is stopped before the finished handler below is connected, so its end cannot
    // delete the route.
    m_slide->stop();
    if (!m_animate) {
        hide();
        deleteLater();
        return;
    }
    m_slide->setDuration(kPhoneBrowserOutMs);
    m_slide->setEasingCurve(QEasingCurve::InCubic);
    // Leaves from wherever the slide-in had got to: closed at offset 0.4 it runs from 0.4 to 1,
    // without jumping to the fully open position first.
    m_slide->setStartValue(m_offset);
    m_slide->setEndValue(1.0);
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    m_slide->start();
}

void PhoneBrowserRoute::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void PhoneBrowserRoute::place()
{
    // The browser is moved and not narrowed, so its content keeps its layout while sliding. With a
    // width of 400 and an offset of 0.25 it stands at x = 100 and is still 400 wide.
    m_browser->setGeometry(int(std::lround(m_offset * width())), 0, width(), height());
}

// The controller and the browser service must be set, as both are dereferenced here; models, files
// and the other services may be null. m_controller is bound through m_services because the
// parameter has been moved from by then, which relies on m_services being declared before it.
ShellLayout::ShellLayout(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_controller(*m_services.controller),
      m_navigation(new DesktopNavigation(this)), m_chatRail(new DesktopRail(this)),
      m_tabsRail(new DesktopRail(this)), m_railGrip(new PaneGrip(this)),
      m_area(new WorkspaceArea(m_services.browser->desktopSession(), this)),
      m_bottom(new BottomSections(this))
{
    m_chatRail->setObjectName(QStringLiteral("desktop-chat-rail"));
    m_tabsRail->setObjectName(QStringLiteral("desktop-tabs-rail"));
    m_chatRail->hide();
    m_tabsRail->hide();
    m_railGrip->hide();
    m_bottom->hide();
    // A rail reports each change of its shown width, and every report lays the row out again.
    // Reports that arrive during refresh() are covered by the single place() at its end.
    connect(m_chatRail, &DesktopRail::shownWidthChanged, this, &ShellLayout::place);
    connect(m_tabsRail, &DesktopRail::shownWidthChanged, this, &ShellLayout::place);
    m_railGrip->setProps({{}, {[this](double dx) { dragRail(dx); }, [this] { endRailDrag(); }}});
    m_area->divider()->setProps(
        {{}, {[this](double dx) { dragDivider(dx); }, [this] { endDividerDrag(); }}});
    // dragDivider() reads this width back from the controller to turn a pointer movement into a
    // share of the area.
    connect(m_area, &WorkspaceArea::laidOut, this,
            [this](double width) { m_controller.setAreaWidth(width); });
    // The tabs rail follows the desktop tabs as they change.
    connect(m_services.browser->desktopSession(), &BrowserSession::changed, this, [this] {
        // refresh() rebuilds the rails itself, so a change raised in the middle of one is ignored
        // here.
        if (!m_refreshing)
            refreshRails(LayoutState::of(m_controller));
    });
    connect(m_services.browser, &ShellBrowser::dataChanged, this, &ShellLayout::refreshBrowsers);
    if (m_services.models) {
        connect(m_services.models, &ModelManager::activityChanged, this, &ShellLayout::refresh);
    }
    // The answer being produced grows in its own entry only.
    connect(&m_controller, &ShellController::partialAnswerChanged, this,
            [this](const QString &text) {
                // The answer may belong to a chat other than the one on screen, or another kind of
                // page may be showing; the text is passed on only when the page's own chat id
                // matches the answering one.
                auto *page = qobject_cast<ChatPage *>(m_area->page());
                const std::optional<QString> &answering = m_controller.answeringChatId();
                if (page && answering && page->props().data.chat.id == *answering)
                    page->setPendingAnswer(text);
            });
    connect(&m_controller, &ShellController::composerFocusRequested, this,
            &ShellLayout::focusComposer);
    connect(&m_controller, &ShellController::composerFocusReleased, this, [this] {
        QWidget *focus = QApplication::focusWidget();
        QWidget *page = m_area->page();
        // Focus elsewhere in the window is left alone; only focus inside the page is moved to the
        // shell.
        if (focus && page && page->isAncestorOf(focus))
            setFocus(Qt::OtherFocusReason);
    });
    // A zoom change moves the breakpoint and the rails' room with it.
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &ShellLayout::refresh);
    // NoFocus keeps clicks and Tab from landing on the shell, yet an explicit setFocus() still
    // works, which is how focus is parked here when a composer or the document page gives it up.
    setFocusPolicy(Qt::NoFocus);
    refresh();
}

ShellLayout::~ShellLayout() = default;

QWidget *ShellLayout::page() const
{
    return m_area->page();
}

bool ShellLayout::reducedMotion() const
{
    // An empty callback counts as no wish for reduced motion.
    return m_services.reducedMotion && m_services.reducedMotion();
}

// Brings every part in line with the controller. All the steps work from the same snapshot, so
// they cannot disagree if a setter changes the controller on the way.
void ShellLayout::refresh()
{
    // Setting props can raise signals that lead back here. Such a nested call is dropped, not
    // queued.
    if (m_refreshing)
        return;
    m_refreshing = true;
    const LayoutState state = LayoutState::of(m_controller);
    // Set before anything else because the rails, the area plan, the page's bindings and the
    // entrance all read it.
    m_desktop = usesDesktopLayout(UiScale::logical(width()));
    m_navigation->setProps(
        makeDesktopNavigationProps(state, [this](Destination d) { m_controller.select(d); }));
    m_navigation->setVisible(m_desktop);
    const bool bottom = !m_desktop && showsBottomSections(state);
    if (bottom) {
        m_bottom->setProps(
            makeBottomSectionsProps(state, m_controller.workspace(), reducedMotion(),
                                    [this](Destination d) { m_controller.select(d); }));
    }
    m_bottom->setVisible(bottom);
    refreshRails(state);
    // Must come before refreshPage(), which takes the state of the header buttons from m_areaPlan.
    refreshArea(state);
    refreshPage(state);
    refreshBrowsers();
    // Cleared before place(), which returns at once while the flag is set.
    m_refreshing = false;
    place();
}

// Replans the desktop row and updates the rails. It runs as a step of refresh() and also alone,
// for a tab change, a resize, a language change or a grip drag; alone it has to lay out the result
// itself.
void ShellLayout::refreshRails(const LayoutState &state)
{
    const Workspace &workspace = m_controller.workspace();
    m_bodyPlan = planDesktopBody(state, workspace, UiScale::logical(width()));
    // While the grip is held, the dragged width replaces the planned one. The reserved start space
    // is recomputed with it, since the work area begins there and would otherwise overlap the rail
    // or leave a gap.
    if (m_railDrag) {
        m_bodyPlan.chatWidth =
            chatRailWidth(UiScale::logical(width()), workspace.sidebarWidth, m_railDrag);
        m_bodyPlan.reserveStart = reservedRailWidth(m_bodyPlan.chatMode, m_bodyPlan.chatWidth);
    }
    // During a drag the rail has to follow the pointer directly, so width changes are not
    // animated.
    const bool animate = !reducedMotion() && !m_railDrag;
    const bool chat = m_desktop && m_bodyPlan.chatMode != DesktopPaneMode::hidden;
    const bool tabs = m_desktop && m_bodyPlan.tabsMode != DesktopPaneMode::hidden;
    const auto store = [this](const Workspace &candidate) { desktopPreferences(candidate); };
    // A rail that is not shown gets no new props and keeps its last ones until it appears again.
    if (chat) {
        ChatRailCallbacks callbacks;
        callbacks.startChat = [this] { m_controller.startChat(); };
        callbacks.openChat = [this](const Chat &c) { m_controller.openChat(c); };
        callbacks.desktopPreferences = store;
        m_chatRail->setProps(makeChatRailProps(workspace, state, m_controller.chatId(),
                                               m_bodyPlan.chatMode, m_bodyPlan.chatWidth, animate,
                                               callbacks));
    }
    if (tabs) {
        TabsRailCallbacks callbacks;
        callbacks.openTab = [this](std::optional<int> id) { openTab(id); };
        callbacks.closeTab = [this](int id) {
            // Closing goes through the pane's state object; while the pane has none, the request
            // does nothing.
            if (BrowserPaneState *pane = m_area->browserPane()->state())
                pane->closeTab(id);
        };
        callbacks.desktopPreferences = store;
        m_tabsRail->setProps(makeTabsRailProps(
            workspace, m_services.browser->desktopSession()->tabSet(), state.browserVisible,
            m_bodyPlan.tabsMode, m_bodyPlan.tabsWidth, animate, callbacks));
    }
    m_chatRail->setVisible(chat);
    m_tabsRail->setVisible(tabs);
    m_railGrip->setVisible(m_desktop && m_bodyPlan.chatGrip);
    if (!m_refreshing)
        place();
}

// Plans the work area. A divider drag in progress overrides the planned browser share, so a
// refresh in mid-drag does not throw the divider back to the stored position.
void ShellLayout::refreshArea(const LayoutState &state)
{
    m_areaPlan = planWorkArea(state, m_controller.workspace(), m_desktop);
    if (m_shareDrag && m_areaPlan.browserShown)
        m_areaPlan.browserFlex = browserFlex(*m_shareDrag);
    m_area->setPlan(m_areaPlan);
}

// Gives both browsers the current provider and data. It runs after each browser data change as
// well as in refresh(), without touching the page or the rails.
void ShellLayout::refreshBrowsers()
{
    const Workspace &workspace = m_controller.workspace();
    BrowserPaneProps pane;
    pane.data.provider = workspace.searchProvider;
    pane.data.data = m_controller.browserData();
    pane.data.compact = false;
    pane.actions.onProvider = [this](SearchProvider p) { m_services.browser->searchWith(p); };
    pane.actions.onData = [this](const BrowserData &d) { m_services.browser->updateBrowser(d); };
    pane.actions.onClose = [this] { m_controller.setBrowserVisible(false); };
    m_area->browserPane()->setProps(std::move(pane));
    // A route that is sliding out is about to be deleted and is left as it is.
    if (m_route && !m_route->popping()) {
        // Starts from the route's present props, so the callbacks and animation flags set in
        // openPhoneBrowser() survive and only the provider and data are replaced.
        PhoneBrowserProps phone = m_route->browser()->props();
        phone.data.provider = workspace.searchProvider;
        phone.data.data = m_controller.browserData();
        m_route->browser()->setProps(std::move(phone));
    }
}

// Collects what the home, chat list and chat pages need from the services. Callbacks whose service
// is absent stay empty. The result depends on m_desktop, so it has to be built again when the
// layout switches, as refresh() does.
ChatSideBindings ShellLayout::chatBindings()
{
    ChatSideBindings bind;
    bind.actions = m_services.chatActions;
    bind.pipeline = m_services.pipeline;
    bind.models = m_services.models;
    bind.message = m_services.message;
    bind.openSource = [this](const QString &address) { openSource(address); };
    // The lambda captures the service pointer itself, not the layout, so the service must outlive
    // the page holding the callback.
    if (FileActions *files = m_services.files)
        bind.preview = [files](const LibraryFile &file) { files->preview(file); };
    if (ChatPipeline *pipeline = m_services.pipeline)
        bind.attach = [pipeline] { pipeline->chooseAttachment(); };
    // The full-screen browser belongs to the phone layout.
    if (!m_desktop)
        bind.phoneBrowser = [this] { openPhoneBrowser(); };
    return bind;
}

// Does nothing when the current page is neither the home page nor a chat.
void ShellLayout::focusComposer()
{
    if (auto *home = qobject_cast<HomePage *>(m_area->page()))
        home->focusComposer();
    else if (auto *chat = qobject_cast<ChatPage *>(m_area->page()))
        chat->focusComposer();
}

// Makes a new page only when the kind changes, then always gives the page fresh props. Moving from
// one chat to another therefore keeps the same ChatPage and only changes its content.
void ShellLayout::refreshPage(const LayoutState &state)
{
    const Workspace &workspace = m_controller.workspace();
    const PageKind kind = corvel::pageKind(state);
    QWidget *current = m_area->page();
    // The composer's focus is one for every page: when a page is replaced without a
    // navigation (a question sent from home opens its chat) while its composer holds the
    // focus, the composer of the page that follows takes it.
    bool composerKeepsFocus = false;
    // The null check matters on the first run: m_kind starts as home, so comparing kinds alone
    // would never create an initial home page.
    if (!current || kind != m_kind) {
        QWidget *focus = QApplication::focusWidget();
        if (current && focus && current->isAncestorOf(focus)) {
            ComposerBlock *composer = composerOf(current);
            // Focus in some other control of the old page is dropped to the shell and not handed
            // to the new page.
            composerKeepsFocus = composer && composer->isAncestorOf(focus);
            // Taken off the page before it is hidden, which would otherwise pass the focus on
            // along the tab chain to the window's first control.
            setFocus(Qt::OtherFocusReason);
        }
        m_kind = kind;
        switch (kind) {
        case PageKind::home:
            current = new HomePage;
            break;
        case PageKind::chatList:
            current = new ChatListPage;
            break;
        case PageKind::chat:
            current = new ChatPage;
            break;
        case PageKind::files:
        case PageKind::images:
            // Each its own page, so switching between the two starts the page afresh.
            current = new LibraryPage;
            break;
        case PageKind::projectList:
            current = new ProjectListPage;
            break;
        case PageKind::project:
            current = new ProjectPage;
            break;
        case PageKind::profile:
            current = new ProfilePage;
            break;
        case PageKind::more:
            current = new MorePage;
            break;
        case PageKind::settings:
            current = new SettingsPage;
            break;
        }
        // Cleared for every new page, so that on a kind without header buttons the block below
        // does not go on updating those of the page just replaced.
        m_buttons = nullptr;
        if (takesHeaderButtons(kind)) {
            m_buttons = new BrowserButtons;
            if (auto *home = qobject_cast<HomePage *>(current))
                home->setHeaderActions({m_buttons});
            else if (auto *list = qobject_cast<ChatListPage *>(current))
                list->setHeaderActions({m_buttons});
            else if (auto *chat = qobject_cast<ChatPage *>(current))
                chat->setHeaderActions({m_buttons});
        }
        m_area->setPage(current);
    }

    if (m_buttons) {
        BrowserButtonsProps buttons;
        buttons.data.shown = m_areaPlan.browserShown;
        // The swap callback stays empty when the plan offers no swapping; the toggle callback is
        // set either way.
        if (m_areaPlan.swapButton)
            buttons.actions.onSwap = [this] {
                m_controller.setBrowserOnLeft(!m_controller.browserOnLeft());
            };
        buttons.actions.onToggle = [this] { toggleBrowser(); };
        m_buttons->setProps(std::move(buttons));
        m_buttons->setOffered(m_areaPlan.headerButtons);
    }

    FileActions *files = m_services.files;
    ChatActions *actions = m_services.chatActions;
    // The static casts rely on the block above: current was made for the kind now in m_kind. A new
    // kind needs a case in both switches.
    switch (kind) {
    case PageKind::home:
        static_cast<HomePage *>(current)->setProps(makeHomePageProps(m_controller, chatBindings()));
        break;
    case PageKind::chatList:
        static_cast<ChatListPage *>(current)->setProps(
            makeChatListPageProps(m_controller, chatBindings()));
        break;
    case PageKind::chat:
        static_cast<ChatPage *>(current)->setProps(makeChatPageProps(m_controller, chatBindings()));
        break;
    case PageKind::files:
    case PageKind::images: {
        LibraryCallbacks callbacks;
        // Without file actions these callbacks stay empty, while going back still works because it
        // uses the controller.
        if (files) {
            callbacks.import = [files](bool images) { files->import(images); };
            callbacks.preview = [files](const LibraryFile &file) { files->preview(file); };
            callbacks.deleteFile = [files](const LibraryFile &file) { files->deleteFile(file); };
        }
        callbacks.back = [this] { m_controller.back(); };
        static_cast<LibraryPage *>(current)->setProps(makeLibraryProps(
            workspace, m_controller.store(), kind == PageKind::images, state.busy, callbacks));
        break;
    }
    case PageKind::projectList: {
        ProjectListCallbacks callbacks;
        callbacks.open = [this](const Project &project) { m_controller.openProject(project.id); };
        if (actions)
            callbacks.create = [actions] { actions->editProject(); };
        static_cast<ProjectListPage *>(current)->setProps(
            makeProjectListProps(workspace, callbacks));
        break;
    }
    case PageKind::project: {
        ProjectCallbacks callbacks;
        callbacks.back = [this] { m_controller.back(); };
        callbacks.newChat = [this] { m_controller.startChat(); };
        callbacks.openChat = [this](const Chat &chat) { m_controller.openChat(chat); };
        if (actions) {
            callbacks.edit = [actions](const Project &project) { actions->editProject(project); };
            callbacks.remove = [actions](const Project &project) {
                actions->removeProject(project);
            };
        }
        // The controller may have no current project; the page then keeps the props it had.
        if (const Project *project = m_controller.project()) {
            static_cast<ProjectPage *>(current)->setProps(
                makeProjectProps(workspace, *project, callbacks));
        }
        break;
    }
    case PageKind::profile: {
        ProfileCallbacks callbacks;
        if (files) {
            callbacks.onPickAvatar = [files] { files->profileAvatar(); };
            callbacks.onRemoveAvatar = [files] { files->removeAvatar(); };
            callbacks.onEditName = [files] { files->editName(); };
        }
        callbacks.onSettings = [this] { m_controller.select(Destination::settings); };
        callbacks.onProjects = [this] { m_controller.select(Destination::projects); };
        static_cast<ProfilePage *>(current)->setProps(makeProfilePageProps(workspace, callbacks));
        break;
    }
    case PageKind::more:
        static_cast<MorePage *>(current)->setProps(
            makeMorePageProps([this](Destination d) { m_controller.select(d); }));
        break;
    case PageKind::settings: {
        SettingsCallbacks callbacks;
        callbacks.onBack = [this] { m_controller.back(); };
        callbacks.onZoom = [this](int zoom) { m_controller.setZoom(zoom); };
        callbacks.onProvider = [this](SearchProvider p) { m_services.browser->searchWith(p); };
        if (files) {
            callbacks.onPreferences = [files](const Workspace &candidate) {
                files->changePreferences(candidate);
            };
            callbacks.onDesktop = [files](const Workspace &candidate) {
                files->desktopPreferences(candidate);
            };
            callbacks.onLargeText = [files](bool on) { files->setLargeText(on); };
            callbacks.onChangeLocation = [files] { files->changeLocation(); };
            callbacks.onShowLocation = [files] { files->showLocation(); };
            callbacks.onClearCache = [files] { files->clearCache(); };
            callbacks.onClearHistory = [files] { files->clearHistory(); };
            callbacks.onReset = [files] { files->reset(); };
        }
        static_cast<SettingsPage *>(current)->setProps(makeSettingsPageProps(
            workspace, m_controller.languages(), m_controller.store().root(),
            modelPicker(m_services.models), state.busy, callbacks, HostTraits::current(),
            [](const QString &code) { return LanguagePack::download(code); }));
        break;
    }
    }

    // Done only after the new page is in the area and has its props.
    if (composerKeepsFocus) {
        if (ComposerBlock *composer = composerOf(current))
            composer->focusMessage();
    }

    // The page plays in whenever the place in the shell changes.
    const Place place{state.destination, state.inChat(), m_controller.chatId(),
                      m_controller.projectId()};
    // Compares more than the page kind: opening a second chat keeps the page but changes the chat
    // id, so the entrance still plays. An ordinary refresh in the same place leaves it alone.
    if (m_place != place) {
        const bool first = !m_place;
        m_place = place;
        int duration = kPageEntranceMs;
        // The first page appears without animation. The workspace's navigation setting counts only
        // in the phone layout; on the desktop just reduced motion and the first showing turn the
        // entrance off.
        if (first || reducedMotion() || (!m_desktop && !workspace.animateNavigation))
            duration = 0;
        m_area->startEntrance(m_desktop, duration);
    }
}

// Sets all geometry from the plans already made and changes no props. During refresh() it returns
// at once, because the plans and visibilities may be only partly updated.
void ShellLayout::place()
{
    if (m_refreshing)
        return;
    const QRect all = rect();
    const Qt::LayoutDirection direction = layoutDirection();
    // The full-screen browser and the document page stand over everything.
    const auto raiseOverlays = [this, &all] {
        // Called at the end of both layouts, after the rails have been raised, so the overlays end
        // up above them. The document page is raised last and covers the browser route too.
        if (m_route) {
            m_route->setGeometry(all);
            m_route->raise();
        }
        if (m_document) {
            m_document->setGeometry(all);
            m_document->raise();
        }
    };
    if (!m_desktop) {
        int bottom = 0;
        // isVisibleTo() tells whether the bar would show with its parent, so the layout is also
        // right before the window itself is on screen, when isVisible() is still false.
        if (m_bottom->isVisibleTo(this)) {
            bottom = m_bottom->sizeHint().height();
            m_bottom->setGeometry(0, all.height() - bottom, all.width(), bottom);
        }
        m_area->setGeometry(0, 0, all.width(), all.height() - bottom);
        raiseOverlays();
        return;
    }
    const int bar = m_navigation->sizeHint().height();
    QRect body = all;
    if (m_bodyPlan.navigationAtBottom) {
        m_navigation->setGeometry(0, all.height() - bar, all.width(), bar);
        // QRect's bottom edge is inclusive, hence the -1: with a height of 700 and a bar of 50 the
        // body ends at row 649 and is 650 high.
        body.setBottom(all.height() - bar - 1);
    } else {
        m_navigation->setGeometry(0, 0, all.width(), bar);
        body.setTop(bar);
    }
    // Laid out from the start edge; visualRect turns it round for right to left.
    const auto visual = [&](const QRect &logical) {
        // In a window 1000 wide, a rail at x = 0 with width 200 stays there from left to right and
        // moves to x = 800 from right to left.
        return QStyle::visualRect(direction, all, logical);
    };
    int start = UiScale::px(m_bodyPlan.reserveStart);
    // A hidden grip takes no room, so the area then starts right at the reserved space.
    int grip = m_railGrip->isVisibleTo(this) ? m_railGrip->sizeHint().width() : 0;
    int end = UiScale::px(m_bodyPlan.reserveEnd);
    if (m_railGrip->isVisibleTo(this))
        m_railGrip->setGeometry(visual(QRect(start, body.top(), grip, body.height())));
    // The area gets what the reserved edges and the grip leave: with a width of 1200, a start of
    // 280, a grip of 8 and an end of 60, it starts at 288 and is 852 wide. The lower bound of 0
    // covers a window too narrow for them.
    m_area->setGeometry(visual(
        QRect(start + grip, body.top(), qMax(0, all.width() - start - grip - end), body.height())));
    // The rails lie over the row at its edges, so one opening on hover covers the area.
    if (m_chatRail->isVisibleTo(this)) {
        // Uses the width shown at this moment, which during an animation or a hover can differ
        // from the space reserved in the plan.
        m_chatRail->setGeometry(
            visual(QRect(0, body.top(), m_chatRail->shownWidth(), body.height())));
        m_chatRail->raise();
    }
    if (m_tabsRail->isVisibleTo(this)) {
        const int width = m_tabsRail->shownWidth();
        m_tabsRail->setGeometry(
            visual(QRect(all.width() - width, body.top(), width, body.height())));
        m_tabsRail->raise();
    }
    raiseOverlays();
}

void ShellLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool desktop = usesDesktopLayout(UiScale::logical(width()));
    // Crossing the breakpoint changes which parts exist and what the page's callbacks offer, so
    // everything is rebuilt. With the limit at 740 logical pixels, shrinking from 760 to 720 does
    // that, while growing from 760 to 900 only replans the rails.
    if (desktop != m_desktop) {
        refresh();
        return;
    }
    // The rails' widths follow the window.
    refreshRails(LayoutState::of(m_controller));
    place();
}

void ShellLayout::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refreshRails(LayoutState::of(m_controller));
    // The start and end edges are resolved only in place(), so a direction change needs no new
    // plans.
    if (event->type() == QEvent::LayoutDirectionChange)
        place();
}

void ShellLayout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppearanceContext::palette(this).surface));
}

void ShellLayout::toggleBrowser()
{
    const LayoutState state = LayoutState::of(m_controller);
    // On the chat list the pane comes with a chat to write beside it.
    if (!state.browserVisible && state.destination == Destination::chats && !state.inChat())
        m_controller.startChat(false);
    // Reads the flag from the controller again and not from the snapshot, which startChat() may
    // have made out of date.
    m_controller.setBrowserVisible(!m_controller.browserVisible());
}

void ShellLayout::openTab(std::optional<int> id)
{
    if (!m_controller.browserVisible())
        m_controller.setBrowserVisible(true);
    // The pane is made visible first; if it still has no state, it stays open and no tab is
    // selected or added.
    BrowserPaneState *pane = m_area->browserPane()->state();
    if (!pane)
        return;
    if (id)
        pane->selectTab(*id);
    else
        pane->addTab();
}

void ShellLayout::openSource(const QString &address)
{
    // Measures the width directly, so the choice follows the window's present size.
    if (!usesDesktopLayout(UiScale::logical(width()))) {
        openPhoneBrowser(address);
        return;
    }
    m_controller.setBrowserVisible(true);
    // The pane opens the page once it is shown.
    QTimer::singleShot(0, this, [self = QPointer<ShellLayout>(this), address] {
        if (!self)
            return;
        // The state is looked up when the timer fires, not when it is set, and the address is
        // dropped if there is none by then.
        if (BrowserPaneState *pane = self->m_area->browserPane()->state())
            pane->openAddress(address);
    });
}

void ShellLayout::openPhoneBrowser(std::optional<QString> initial)
{
    // An open route is reused and at most gets the address. One that is already sliding out counts
    // as closed, so a new route is made above it.
    if (m_route && !m_route->popping()) {
        if (initial)
            m_route->browser()->pane()->state()->openAddress(*initial);
        return;
    }
    const Workspace &workspace = m_controller.workspace();
    const bool animate = workspace.animateBrowser && !reducedMotion();
    auto *browser = new PhoneBrowser(m_services.browser->phoneSession(), initial);
    PhoneBrowserProps props;
    props.data.provider = workspace.searchProvider;
    props.data.data = m_controller.browserData();
    props.data.animate = animate;
    props.data.reduceMotion = reducedMotion();
    props.actions.onProvider = [this](SearchProvider p) { m_services.browser->searchWith(p); };
    props.actions.onData = [this](const BrowserData &d) { m_services.browser->updateBrowser(d); };
    props.actions.onClose = [this] {
        // m_route is read when the callback runs. It becomes null once the route is deleted, so a
        // late close does nothing.
        if (m_route)
            m_route->pop();
    };
    browser->setProps(std::move(props));
    // This may overwrite the pointer to a route still sliding out; that one hides and deletes
    // itself without help from here.
    m_route = new PhoneBrowserRoute(browser, animate, this);
    m_route->setGeometry(rect());
    m_route->show();
    m_route->raise();
    browser->setFocus();
}

void ShellLayout::desktopPreferences(const Workspace &candidate)
{
    // Without file actions the preferences are not stored.
    if (m_services.files)
        m_services.files->desktopPreferences(candidate);
}

QCoro::Task<> ShellLayout::showDocument(DocumentPageProps props)
{
    QPointer<ShellLayout> self(this);
    // Only one document page is kept: showing another discards the one before it.
    if (m_document)
        m_document->deleteLater();
    QPointer<DocumentPage> page = new DocumentPage(std::move(props), this);
    // Remembered so that place() keeps it the size of the window and above everything else.
    m_document = page;
    page->setGeometry(rect());
    page->show();
    page->raise();
    page->setFocus(Qt::OtherFocusReason);
    co_await qCoro(page.data(), &DocumentPage::closed);
    // The layout or the page may have been destroyed during the wait. Both pointers are local to
    // the coroutine, so they can be tested without touching the layout's members.
    if (!self || !page)
        co_return;
    page->hide();
    page->deleteLater();
    // The keyboard goes back to the window.
    setFocus(Qt::OtherFocusReason);
}

void ShellLayout::dragRail(double dx)
{
    // From right to left the rail stands at the right edge and widens as the grip moves left, so a
    // step of +5 is read as -5.
    const double reading = layoutDirection() == Qt::RightToLeft ? -dx : dx;
    // Builds on the width in m_bodyPlan, which the previous step already updated through
    // refreshRails(), so dx has to be the movement since the last call and not since the press.
    m_railDrag = draggedChatRailWidth(m_bodyPlan.chatWidth, reading);
    // Only the rail and what stands beside it move while the grip is held.
    refreshRails(LayoutState::of(m_controller));
}

// Ends the drag in two stages: the width passes from m_railDrag to the controller, which holds it
// while the save runs, and is released once the workspace has it. Without that handover the rail
// could jump back to the old stored width during the save.
void ShellLayout::endRailDrag()
{
    // Releasing the grip without having moved it stores nothing.
    if (!m_railDrag)
        return;
    const double width = *m_railDrag;
    m_railDrag.reset();
    m_controller.setDragSidebarWidth(width);
    m_controller.perform(
        [this, width, self = QPointer<ShellLayout>(this)]() -> QCoro::Task<> {
            Workspace::Changes changes;
            changes.sidebarWidth = width;
            // The changes carry just the width, and copyWith() starts from the workspace as it is
            // now, so the other settings keep their current values.
            co_await m_controller.save(m_controller.workspace().copyWith(changes));
            // A failed save leaves the dragged width in effect.
            if (self)
                m_controller.setDragSidebarWidth(std::nullopt);
        },
        kSettingFailed);
}

void ShellLayout::dragDivider(double dx)
{
    const LayoutState state = LayoutState::of(m_controller);
    const double reading = layoutDirection() == Qt::RightToLeft ? -dx : dx;
    // Takes the newest share known: the drag in progress, then one the controller still holds from
    // an earlier drag whose save is running or failed, then the stored one.
    const double share = m_shareDrag.value_or(
        state.dragBrowserFraction.value_or(m_controller.workspace().browserFraction));
    const std::optional<double> next =
        draggedBrowserShare(share, reading, m_controller.areaWidth(), state.browserOnLeft);
    // With no share returned, the step is ignored and the divider stays where it is.
    if (!next)
        return;
    m_shareDrag = next;
    // Only the area's plan is renewed during the drag; the page and rails get no new props.
    refreshArea(state);
}

// Same handover as endRailDrag(), for the browser's share: the controller holds the value until
// the save has succeeded, and a failed save leaves the dragged share in effect.
void ShellLayout::endDividerDrag()
{
    if (!m_shareDrag)
        return;
    const double share = *m_shareDrag;
    m_shareDrag.reset();
    m_controller.setDragBrowserFraction(share);
    m_controller.perform(
        [this, share, self = QPointer<ShellLayout>(this)]() -> QCoro::Task<> {
            Workspace::Changes changes;
            changes.browserFraction = share;
            co_await m_controller.save(m_controller.workspace().copyWith(changes));
            // The layout may be gone by the time the save completes, so the controller is reached
            // through it only after this check.
            if (self)
                m_controller.setDragBrowserFraction(std::nullopt);
        },
        kSettingFailed);
}

} // namespace corvel
