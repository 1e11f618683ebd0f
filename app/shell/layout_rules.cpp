/*
 * Answers the window's layout questions from plain values and keeps nothing between calls.
 * `LayoutState::of` is the one function that reads the controller; the others take that snapshot,
 * the workspace or a size and give back a new value. `planDesktopBody` and `planWorkArea` combine
 * the small tests and width functions into whole plans. `withChatRailMode` picks its field by the
 * same `browserAtRight` test as `planDesktopBody`, and the two must stay in step, or a newly
 * chosen mode would not be the one shown.
 */
#include "app/shell/layout_rules.h"

#include "app/shell/shell_controller.h"
#include "app/ui/desktop_rail.h"

#include <algorithm>
#include <cmath>

namespace corvel {

bool usesDesktopLayout(double logicalWidth)
{
    return logicalWidth >= kPhoneBreakpoint;
}

LayoutState LayoutState::of(const ShellController &controller)
{
    LayoutState state;
    state.destination = controller.destination();
    state.newChat = controller.newChat();
    // The pointers become flags, so a snapshot can be kept and compared without referring to a
    // chat or project.
    state.chatOpen = controller.chat() != nullptr;
    state.projectOpen = controller.project() != nullptr;
    state.busy = controller.busy();
    state.browserVisible = controller.browserVisible();
    state.browserOnLeft = controller.browserOnLeft();
    state.dragSidebarWidth = controller.dragSidebarWidth();
    state.dragBrowserFraction = controller.dragBrowserFraction();
    return state;
}

bool browserAvailable(const LayoutState &state)
{
    return state.destination == Destination::home || state.destination == Destination::chats ||
           state.inChat();
}

bool browserAtRight(const LayoutState &state)
{
    return browserAvailable(state) && state.browserVisible && !state.browserOnLeft;
}

double chatRailWidth(double bodyWidth, double stored, std::optional<double> dragged)
{
    // The upper bound is clamped first so that it cannot fall below the lower one, which
    // `std::clamp` does not allow. A body of 1000 gives 290, so a stored 350 shows as 290; a body
    // of 500 gives 145, raised to 180, and the rail is then 180 whatever is stored.
    const double most =
        std::clamp(0.29 * bodyWidth, Workspace::minSidebarWidth, Workspace::maxSidebarWidth);
    return std::clamp(dragged.value_or(stored), Workspace::minSidebarWidth, most);
}

double tabsRailWidth(double bodyWidth)
{
    // A body of 740 gives 148, raised to 150; from 1100 on the width stays at 220.
    return std::clamp(0.2 * bodyWidth, 150.0, 220.0);
}

double reservedRailWidth(DesktopPaneMode mode, double width)
{
    switch (mode) {
    case DesktopPaneMode::expanded:
        return width;
    case DesktopPaneMode::icons:
    case DesktopPaneMode::hover:
        return kClosedRailWidth;
    case DesktopPaneMode::hidden:
        return 0;
    }
    return 0;
}

double draggedChatRailWidth(double shownWidth, double dx)
{
    // Just the fixed limits apply here; `chatRailWidth` adds the limit that depends on the body.
    return std::clamp(shownWidth + dx, Workspace::minSidebarWidth, Workspace::maxSidebarWidth);
}

std::optional<double> draggedBrowserShare(double share, double dx, double areaWidth,
                                          bool browserAtStart)
{
    // An area that has not been laid out yet (or has no room) gives no ratio to drag by.
    if (!(areaWidth > 0) || !std::isfinite(areaWidth) || !std::isfinite(dx) ||
        !std::isfinite(share))
        return std::nullopt;
    // The same movement widens a pane at the start and narrows one at the end: with a share of
    // 0.4, an area of 1000 and a `dx` of 100, the result before clamping is 0.5 or 0.3.
    const double d = browserAtStart ? dx : -dx;
    return std::clamp(share + d / areaWidth, Workspace::minBrowserFraction,
                      Workspace::maxBrowserFraction);
}

int browserFlex(double share)
{
    return int(std::lround(100 * share));
}

DesktopBodyPlan planDesktopBody(const LayoutState &state, const Workspace &workspace,
                                double bodyWidth)
{
    DesktopBodyPlan plan;
    plan.chatMode = browserAtRight(state) ? workspace.chatWithBrowserPane : workspace.chatPane();
    plan.tabsMode = browserAvailable(state) ? workspace.tabsPaneMode : DesktopPaneMode::hidden;
    plan.chatWidth = chatRailWidth(bodyWidth, workspace.sidebarWidth, state.dragSidebarWidth);
    plan.tabsWidth = tabsRailWidth(bodyWidth);
    plan.reserveStart = reservedRailWidth(plan.chatMode, plan.chatWidth);
    plan.reserveEnd = reservedRailWidth(plan.tabsMode, plan.tabsWidth);
    plan.chatGrip = plan.chatMode == DesktopPaneMode::expanded;
    plan.navigationAtBottom = workspace.navigationAtBottom;
    return plan;
}

WorkAreaPlan planWorkArea(const LayoutState &state, const Workspace &workspace, bool desktop)
{
    WorkAreaPlan plan;
    const bool available = desktop && browserAvailable(state);
    plan.browserShown = available && state.browserVisible;
    plan.browserFirst = plan.browserShown && state.browserOnLeft;
    // A share being dragged wins over the stored one, so the pane follows the pointer before
    // anything is saved.
    plan.browserFlex =
        plan.browserShown
            ? browserFlex(state.dragBrowserFraction.value_or(workspace.browserFraction))
            : 0;
    plan.headerButtons = available;
    plan.swapButton = plan.browserShown;
    return plan;
}

Workspace withChatRailMode(const Workspace &workspace, const LayoutState &state,
                           DesktopPaneMode mode)
{
    Workspace::Changes changes;
    if (browserAtRight(state))
        changes.chatWithBrowserPane = mode;
    else
        changes.chatPaneMode = mode;
    return workspace.copyWith(changes);
}

PageKind pageKind(const LayoutState &state)
{
    // Tested before the section, so a chat opened from a project shows the chat and not the
    // project.
    if (state.inChat())
        return PageKind::chat;
    switch (state.destination) {
    case Destination::home:
        return PageKind::home;
    case Destination::chats:
        return PageKind::chatList;
    case Destination::files:
        return PageKind::files;
    case Destination::images:
        return PageKind::images;
    case Destination::projects:
        return state.projectOpen ? PageKind::project : PageKind::projectList;
    case Destination::profile:
        return PageKind::profile;
    case Destination::more:
        return PageKind::more;
    case Destination::settings:
        return PageKind::settings;
    }
    return PageKind::home;
}

bool showsBottomSections(const LayoutState &state)
{
    return !state.inChat() && state.destination != Destination::settings;
}

Destination bottomSectionFor(Destination destination)
{
    return destination == Destination::home || destination == Destination::chats
               ? destination
               : Destination::more;
}

PageEntranceFrame pageEntranceAt(bool desktop, int elapsed, int duration)
{
    // A duration of zero or less counts as finished, which also avoids the division. Halfway,
    // `eased` is 1 - 0.125 = 0.875: the desktop page has opacity 0.975, the phone page 0.9125 and
    // stands 1.125 pixels low. Past the end both rest at opacity 1 and rise 0.
    const double t = duration <= 0 ? 1.0 : std::clamp(double(elapsed) / duration, 0.0, 1.0);
    const double eased = 1 - std::pow(1 - t, 3);
    if (desktop)
        return {0.8 + 0.2 * eased, 0};
    return {0.3 + 0.7 * eased, 9 * (1 - eased)};
}

} // namespace corvel
