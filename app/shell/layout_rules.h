#pragma once

// The rules of the window's layouts as pure functions of the shell's state, the workspace and
// the size available: which layout, the rails' modes and widths, what the work area holds,
// the drags of the rail grip and the divider, which page a section shows, and the page's
// entrance. Widths are logical pixels (the real size divided by the zoom).

#include "app/core/app_enums.h"
#include "app/core/workspace.h"
#include "app/ui/destination.h"

#include <optional>

namespace corvel {

class ShellController;

// Below this width the phone layout, from it the desktop layout.
inline constexpr double kPhoneBreakpoint = 740;
// The larger-text setting scales every text by this on top of the platform's own scale.
inline constexpr double kLargerTextFactor = 1.18;
// A browser pane that is not shown is still laid out at this size.
inline constexpr int kHiddenBrowserWidth = 360;
inline constexpr int kHiddenBrowserHeight = 420;
inline constexpr int kPageEntranceMs = 185;
inline constexpr int kPhoneBrowserInMs = 250;
inline constexpr int kPhoneBrowserOutMs = 245;

bool usesDesktopLayout(double logicalWidth);

// What the layouts read of the shell, as one value.
struct LayoutState
{
    Destination destination = Destination::home;
    bool newChat = false;
    bool chatOpen = false;    // a chat is open and exists
    bool projectOpen = false; // a project is open and exists
    bool busy = false;
    bool browserVisible = false;
    bool browserOnLeft = false; // the pane stands at the start side of the page
    std::optional<double> dragSidebarWidth;
    std::optional<double> dragBrowserFraction;

    static LayoutState of(const ShellController &controller);
    bool inChat() const { return newChat || chatOpen; }
    bool operator==(const LayoutState &) const = default;
};

// The browser pane, its buttons and the tabs rail exist only on home and chats, or with a
// chat open or being written.
bool browserAvailable(const LayoutState &state);
bool browserAtRight(const LayoutState &state);

// The chat rail's width: the dragged or stored width within 180 and 0.29 of the body's width,
// itself within 180..380.
double chatRailWidth(double bodyWidth, double stored, std::optional<double> dragged);
double tabsRailWidth(double bodyWidth);
// The room the body keeps for a rail: its width when expanded, 56 when it shows icons or
// opens on hover, nothing when hidden.
double reservedRailWidth(DesktopPaneMode mode, double width);
// A drag of the chat rail's grip by `dx` (towards the work area is positive) from the width
// shown now.
double draggedChatRailWidth(double shownWidth, double dx);
// A drag of the divider by `dx` (logical, in reading direction) with the pane's share now.
// Dragging towards the browser widens the page. Nothing while the area has no width.
std::optional<double> draggedBrowserShare(double share, double dx, double areaWidth,
                                          bool browserAtStart);
// The pane's share as an integer out of 100.
int browserFlex(double share);

struct DesktopBodyPlan
{
    DesktopPaneMode chatMode = DesktopPaneMode::expanded;
    DesktopPaneMode tabsMode = DesktopPaneMode::hidden;
    double chatWidth = 0;
    double tabsWidth = 0;
    double reserveStart = 0;
    double reserveEnd = 0;
    bool chatGrip = false; // only beside an expanded chat rail
    bool navigationAtBottom = false;

    bool operator==(const DesktopBodyPlan &) const = default;
};

DesktopBodyPlan planDesktopBody(const LayoutState &state, const Workspace &workspace,
                                double bodyWidth);

struct WorkAreaPlan
{
    bool browserShown = false;
    bool browserFirst = false; // the pane stands before the page, with the divider between
    int browserFlex = 0;       // out of 100, while shown
    bool headerButtons = false;
    bool swapButton = false;

    bool operator==(const WorkAreaPlan &) const = default;
};

WorkAreaPlan planWorkArea(const LayoutState &state, const Workspace &workspace, bool desktop);

// The chat rail's mode once a new one is chosen: it goes to the mode used beside the browser
// while the pane is shown at the side, else to the rail's own mode.
Workspace withChatRailMode(const Workspace &workspace, const LayoutState &state,
                           DesktopPaneMode mode);

enum class PageKind
{
    home,
    chat,
    chatList,
    files,
    images,
    project,
    projectList,
    profile,
    more,
    settings,
};

// The page a state shows: the chat while one is open or being written, else the section's.
PageKind pageKind(const LayoutState &state);

// The phone's section bar: absent in a chat and on settings; it marks home, chats or more.
bool showsBottomSections(const LayoutState &state);
Destination bottomSectionFor(Destination destination);

// The page's entrance at `elapsed` ms of `duration`: its opacity and how far below its place it
// stands, in logical pixels.
struct PageEntranceFrame
{
    double opacity = 1;
    double rise = 0;

    bool operator==(const PageEntranceFrame &) const = default;
};
PageEntranceFrame pageEntranceAt(bool desktop, int elapsed, int duration);

} // namespace corvel
