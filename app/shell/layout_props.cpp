#include "app/shell/layout_props.h"

#include "app/core/translation.h"

namespace corvel {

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
    DesktopRailProps props;
    DesktopRailProps::Data &d = props.data;
    d.mode = mode;
    d.alignment = RailEdge::start;
    d.title = QStringLiteral("История чатов");
    d.addLabel = QStringLiteral("Новый чат");
    d.tips = workspace.sidebarTips;
    d.width = width;
    d.animate = animate;
    for (const Chat &chat : workspace.chats) {
        if (chat.archived)
            continue;
        d.items.append({chat.id,
                        chat.favorite ? QStringLiteral("star-filled") : QStringLiteral("chat"),
                        chat.title, openChatId && *openChatId == chat.id, false});
    }
    props.actions.onAdd = callbacks.startChat;
    if (callbacks.desktopPreferences) {
        props.actions.onMode = [workspace, state,
                                store = callbacks.desktopPreferences](DesktopPaneMode next) {
            store(withChatRailMode(workspace, state, next));
        };
    }
    if (callbacks.openChat) {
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
    DesktopRailProps props;
    DesktopRailProps::Data &d = props.data;
    d.mode = mode;
    d.alignment = RailEdge::end;
    d.title = QStringLiteral("Вкладки браузера");
    d.addLabel = QStringLiteral("Новая вкладка");
    d.tips = workspace.sidebarTips;
    d.width = width;
    d.animate = animate;
    for (const BrowserTabEntry &tab : tabs.tabs) {
        const QString label =
            tab.visit ? tab.visit->label : TranslationContext::tr(QStringLiteral("Новая вкладка"));
        d.items.append({QString::number(tab.id), QStringLiteral("globe"), label,
                        browserVisible && tab.id == tabs.active, true});
    }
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
    if (callbacks.openTab) {
        props.actions.onOpen = [open = callbacks.openTab](const QString &id) {
            bool ok = false;
            const int tab = id.toInt(&ok);
            if (ok)
                open(tab);
        };
    }
    if (callbacks.closeTab) {
        props.actions.onClose = [close = callbacks.closeTab](const QString &id) {
            bool ok = false;
            const int tab = id.toInt(&ok);
            if (ok)
                close(tab);
        };
    }
    return props;
}

} // namespace corvel
