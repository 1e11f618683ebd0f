#pragma once

// What the desktop navigation, the two rails and the phone's section bar show, decided from
// the shell's state; the callbacks are the shell's, bound by the caller.

#include "app/browser/browser_session.h"
#include "app/core/workspace.h"
#include "app/shell/layout_rules.h"
#include "app/ui/bottom_sections.h"
#include "app/ui/desktop_navigation.h"
#include "app/ui/desktop_rail.h"

#include <functional>
#include <optional>

namespace corvel {

DesktopNavigationProps makeDesktopNavigationProps(const LayoutState &state,
                                                  std::function<void(Destination)> onSelect);

BottomSectionsProps makeBottomSectionsProps(const LayoutState &state, const Workspace &workspace,
                                            bool reducedMotion,
                                            std::function<void(Destination)> onSelect);

struct ChatRailCallbacks
{
    std::function<void()> startChat;
    std::function<void(const Chat &)> openChat;
    // Stores a new mode of the chat rail (where it goes is decided here).
    std::function<void(const Workspace &candidate)> desktopPreferences;
};

// The chat history at the start edge: the chats that are not archived, in workspace order.
DesktopRailProps makeChatRailProps(const Workspace &workspace, const LayoutState &state,
                                   const std::optional<QString> &openChatId, DesktopPaneMode mode,
                                   double width, bool animate, const ChatRailCallbacks &callbacks);

struct TabsRailCallbacks
{
    std::function<void(std::optional<int> id)> openTab;
    std::function<void(int id)> closeTab;
    std::function<void(const Workspace &candidate)> desktopPreferences;
};

// The desktop browser's tabs at the end edge; a tab is marked only while the pane is shown.
DesktopRailProps makeTabsRailProps(const Workspace &workspace, const BrowserTabSet &tabs,
                                   bool browserVisible, DesktopPaneMode mode, double width,
                                   bool animate, const TabsRailCallbacks &callbacks);

} // namespace corvel
