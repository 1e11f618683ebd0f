/*
 * Turns the workspace, the layout state and the open tabs into the props of the navigation, the
 * bottom sections and the two side rails. Each builder fills in plain data first, then connects
 * the actions to the callbacks it was given. Nothing is kept between calls, and the rail handlers
 * that need the workspace capture copies of it, so props show and act on the state they were built
 * from until they are built again.
 */
#include "app/shell/layout_props.h"

#include "app/core/translation.h"

namespace corvel {

namespace {

// What both side rails take from the workspace and the layout; the items and actions differ.
DesktopRailProps railProps(const Workspace &workspace, DesktopPaneMode mode, RailEdge alignment,
                           const QString &title, const QString &addLabel, double width,
                           bool animate)
{
    DesktopRailProps props;
    DesktopRailProps::Data &d = props.data;
    d.mode = mode;
    d.alignment = alignment;
    d.title = title;
    d.addLabel = addLabel;
    d.tips = workspace.sidebarTips;
    d.width = width;
    d.animate = animate;
    return props;
}

// A tab row's id is its tab number; anything else names no tab.
std::function<void(const QString &)> onTabId(std::function<void(int)> act)
{
    // The returned function is never empty, even around an empty `act`, so callers test their
    // callback before wrapping it. The id "12" calls act(12); "abc" makes toInt return 0 with `ok`
    // false, and without the check that would act on tab 0.
    return [act = std::move(act)](const QString &id) {
        bool ok = false;
        const int tab = id.toInt(&ok);
        if (ok)
            act(tab);
    };
}

} // namespace

DesktopNavigationProps makeDesktopNavigationProps(const LayoutState &state,
                                                  std::function<void(Destination)> onSelect)
{
    DesktopNavigationProps props;
    props.data.current = state.destination;
    props.actions.onSelect = std::move(onSelect);
    return props;
}

BottomSectionsProps makeBottomSectionsProps(const LayoutState &state, const Workspace &workspace,
                                            bool reducedMotion,
                                            std::function<void(Destination)> onSelect)
{
    BottomSectionsProps props;
    props.data.current = bottomSectionFor(state.destination);
    // Reduced motion wins over the preference: with animateNavigation true and reducedMotion true
    // the result is false.
    props.data.animate = workspace.animateNavigation && !reducedMotion;
    props.data.size = workspace.navigationSize;
    props.data.swipe = workspace.navigationSwipe;
    props.actions.onSelect = std::move(onSelect);
    return props;
}

DesktopRailProps makeChatRailProps(const Workspace &workspace, const LayoutState &state,
                                   const std::optional<QString> &openChatId, DesktopPaneMode mode,
                                   double width, bool animate, const ChatRailCallbacks &callbacks)
{
    DesktopRailProps props =
        railProps(workspace, mode, RailEdge::start, QStringLiteral("История чатов"),
                  QStringLiteral("Новый чат"), width, animate);
    DesktopRailProps::Data &d = props.data;
    for (const Chat &chat : workspace.chats) {
        if (chat.archived)
            continue;
        // Testing openChatId first keeps an empty optional from being dereferenced; with no open
        // chat, no row is marked.
        d.items.append({chat.id,
                        chat.favorite ? QStringLiteral("star-filled") : QStringLiteral("chat"),
                        chat.title, openChatId && *openChatId == chat.id, false});
    }
    props.actions.onAdd = callbacks.startChat;
    // The handler is set only when there is a callback to store with, so an empty callback leaves
    // onMode unset instead of throwing when called.
    if (callbacks.desktopPreferences) {
        props.actions.onMode = [workspace, state,
                                store = callbacks.desktopPreferences](DesktopPaneMode next) {
            store(withChatRailMode(workspace, state, next));
        };
    }
    if (callbacks.openChat) {
        // The chats are copied because the handler can run after `workspace` is gone. It passes on
        // the chat as it was when the props were built, and an id not in that copy does nothing.
        props.actions.onOpen = [chats = workspace.chats,
                                open = callbacks.openChat](const QString &id) {
            for (const Chat &chat : chats) {
                if (chat.id == id) {
                    open(chat);
                    return;
                }
            }
        };
    }
    return props;
}

DesktopRailProps makeTabsRailProps(const Workspace &workspace, const BrowserTabSet &tabs,
                                   bool browserVisible, DesktopPaneMode mode, double width,
                                   bool animate, const TabsRailCallbacks &callbacks)
{
    DesktopRailProps props =
        railProps(workspace, mode, RailEdge::end, QStringLiteral("Вкладки браузера"),
                  QStringLiteral("Новая вкладка"), width, animate);
    DesktopRailProps::Data &d = props.data;
    for (const BrowserTabEntry &tab : tabs.tabs) {
        // A tab without a visit has no label of its own, so it gets the translated text for a new
        // tab.
        const QString label =
            tab.visit ? tab.visit->label : TranslationContext::tr(QStringLiteral("Новая вкладка"));
        // The number written as text here is what onTabId parses back. The active tab is marked
        // only while the browser is visible: with active 3 and the browser hidden, row "3" stays
        // unmarked.
        d.items.append({QString::number(tab.id), QStringLiteral("globe"), label,
                        browserVisible && tab.id == tabs.active, true});
    }
    // One callback serves both actions: nullopt asks for a new tab, while onOpen below passes the
    // number of an existing one.
    if (callbacks.openTab)
        props.actions.onAdd = [open = callbacks.openTab] { open(std::nullopt); };
    if (callbacks.desktopPreferences) {
        props.actions.onMode = [workspace,
                                store = callbacks.desktopPreferences](DesktopPaneMode next) {
            Workspace::Changes changes;
            changes.tabsPaneMode = next;
            store(workspace.copyWith(changes));
        };
    }
    if (callbacks.openTab)
        props.actions.onOpen = onTabId(callbacks.openTab);
    if (callbacks.closeTab)
        props.actions.onClose = onTabId(callbacks.closeTab);
    return props;
}

} // namespace corvel
