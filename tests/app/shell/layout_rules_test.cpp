/*
 * Pins down the shell's layout rules as plain calculations, without opening a window. A
 * LayoutState says where the user is and what is open or being dragged, a Workspace holds the
 * saved preferences, and the planning functions combine them into rail widths, browser placement
 * and page choice. A drag in progress takes precedence over the saved value, and widths and shares
 * are held within fixed bounds. The zoom is the one piece of shared state, and the test that
 * changes it puts it back.
 */
#include "app/shell/layout_rules.h"

#include "app/ui/ui_scale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvel {
namespace {

// The limit itself counts as desktop. At zoom 160, 740 logical pixels are 1184 real ones, and at
// zoom 75 they are 555, yet both must give the same answer.
TEST(LayoutRules, ThePhoneLayoutEndsAt740LogicalPixelsAtEveryZoom)
{
    struct Case
    {
        double logical;
        bool desktop;
    } const cases[] = {{739.9, false}, {740, true}, {0, false}, {1280, true}};
    for (int zoom : {75, 100, 160}) {
        UiScale::setZoom(zoom);
        for (const Case &c : cases) {
            // The window reports real pixels; the rule compares them at the zoom.
            const double real = c.logical * zoom / 100.0;
            EXPECT_EQ(usesDesktopLayout(UiScale::logical(real)), c.desktop)
                << zoom << " " << c.logical;
        }
    }
    // The zoom is global, so it returns to 100 for the tests that follow.
    UiScale::setZoom(100);
}

TEST(LayoutRules, RailWidthsFollowTheWindow)
{
    // An empty dragged value means no drag is going on, so the stored width is used. The upper
    // bound is 0.29 of the body, itself held within 180 to 380: a body of 1000 gives 290, which
    // cuts both a stored 320 and a dragged 350.
    struct Case
    {
        double body;
        double stored;
        std::optional<double> dragged;
        double width;
    } const cases[] = {
        // 0.29 × 500 is below 180, so the rail is 180 whatever was stored.
        {500, 232, std::nullopt, 180},
        {500, 380, std::nullopt, 180},
        {500, 100, std::nullopt, 180},
        // At 2000 the room is capped at 380.
        {2000, 1000, std::nullopt, 380},
        {2000, 232, std::nullopt, 232},
        {1000, 320, std::nullopt, 290},
        // A drag wins over the stored width, within the same bounds.
        {2000, 232, 300, 300},
        {1000, 232, 350, 290},
        {2000, 232, 10, 180},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(chatRailWidth(c.body, c.stored, c.dragged), c.width) << c.body;

    // The results fit a fifth of the width held within 150 to 220: 900 gives 180, while 600 would
    // give 120 and is raised to 150, and 1200 would give 240 and is lowered to 220.
    EXPECT_DOUBLE_EQ(tabsRailWidth(600), 150);
    EXPECT_DOUBLE_EQ(tabsRailWidth(1200), 220);
    EXPECT_DOUBLE_EQ(tabsRailWidth(900), 180);
    EXPECT_DOUBLE_EQ(tabsRailWidth(500), 150);
    EXPECT_DOUBLE_EQ(tabsRailWidth(2000), 220);

    // Only an expanded rail takes its full width from the page. A hover rail reserves the same 56
    // as the icons, whatever its width, and a hidden one reserves nothing.
    EXPECT_DOUBLE_EQ(reservedRailWidth(DesktopPaneMode::expanded, 240), 240);
    EXPECT_DOUBLE_EQ(reservedRailWidth(DesktopPaneMode::icons, 240), 56);
    EXPECT_DOUBLE_EQ(reservedRailWidth(DesktopPaneMode::hover, 240), 56);
    EXPECT_DOUBLE_EQ(reservedRailWidth(DesktopPaneMode::hidden, 240), 0);
}

TEST(LayoutRules, DragsStayWithinTheirBoundsAndFollowTheBrowsersSide)
{
    // The movement is added to the width and the sum is then bounded: 232 + 40 is 272, 232 - 100
    // is raised to 180, and 360 + 100 is lowered to 380.
    EXPECT_DOUBLE_EQ(draggedChatRailWidth(232, 40), 272);
    EXPECT_DOUBLE_EQ(draggedChatRailWidth(232, -100), 180);
    EXPECT_DOUBLE_EQ(draggedChatRailWidth(360, 100), 380);

    // The movement counts as a part of the area, so 100 of 1000 shifts the share by 0.1. The side
    // of the browser decides whether that is added or subtracted.
    struct Case
    {
        double share, dx, area;
        bool browserAtStart;
        double result;
    } const cases[] = {
        // With the browser at the start side, dragging towards the page widens the browser.
        {0.5, 100, 1000, true, 0.6},
        {0.5, -100, 1000, true, 0.4},
        // With the browser after the page, dragging towards the browser widens the page.
        {0.5, 100, 1000, false, 0.4},
        {0.5, -100, 1000, false, 0.6},
        // The share never leaves 0.27..0.73.
        {0.5, 5000, 1000, true, 0.73},
        {0.5, -5000, 1000, true, 0.27},
        {0.7, 500, 1000, false, 0.27},
        {0.3, 500, 1000, true, 0.73},
    };
    for (const Case &c : cases) {
        const std::optional<double> share =
            draggedBrowserShare(c.share, c.dx, c.area, c.browserAtStart);
        // Must stop the test here, because the next line reads the value.
        ASSERT_TRUE(share) << c.dx;
        // A small tolerance, since sums such as 0.5 + 0.1 are not exact in binary.
        EXPECT_NEAR(*share, c.result, 1e-12) << c.share << " " << c.dx << " " << c.browserAtStart;
    }
    // An area without width gives no share at all rather than an infinite or NaN one.
    for (double area : {0.0, -20.0, std::nan("")})
        EXPECT_FALSE(draggedBrowserShare(0.5, 30, area, true)) << area;
    // A movement that is not a number is refused too, so it can't turn the share into NaN.
    EXPECT_FALSE(draggedBrowserShare(0.5, std::nan(""), 800, true));
    // The share becomes a whole percentage, rounded rather than cut: 0.275 gives 28, not 27.
    EXPECT_EQ(browserFlex(0.59), 59);
    EXPECT_EQ(browserFlex(0.275), 28);
}

// Everything but the destination keeps its default, so each test switches on only the flags it is
// about.
LayoutState at(Destination destination)
{
    LayoutState state;
    state.destination = destination;
    return state;
}

TEST(LayoutRules, TheBrowserBelongsToHomeChatsAndOpenChats)
{
    // A new or open chat brings the browser to every destination, even those that don't offer it
    // themselves.
    for (Destination d : kDestinations) {
        const bool expected = d == Destination::home || d == Destination::chats;
        EXPECT_EQ(browserAvailable(at(d)), expected) << int(d);
        LayoutState writing = at(d);
        writing.newChat = true;
        EXPECT_TRUE(browserAvailable(writing));
        LayoutState open = at(d);
        open.chatOpen = true;
        EXPECT_TRUE(browserAvailable(open));
    }
    // Three things are needed for the right side: the browser is switched on, it is not set to the
    // left, and the destination offers it. Files fails the last one although its visible flag is
    // set.
    LayoutState shown = at(Destination::home);
    shown.browserVisible = true;
    EXPECT_TRUE(browserAtRight(shown));
    shown.browserOnLeft = true;
    EXPECT_FALSE(browserAtRight(shown));
    LayoutState elsewhere = at(Destination::files);
    elsewhere.browserVisible = true;
    EXPECT_FALSE(browserAtRight(elsewhere));
}

// The chat rail has two saved modes, one of them for when the browser stands at the right. The
// modes here all differ, so a plan that read the wrong one would show.
TEST(LayoutRules, TheDesktopBodyReservesRoomByRailMode)
{
    Workspace::Changes c;
    c.chatPaneMode = DesktopPaneMode::expanded;
    c.chatWithBrowserPane = DesktopPaneMode::hover;
    c.tabsPaneMode = DesktopPaneMode::icons;
    c.sidebarWidth = 250;
    const Workspace workspace = Workspace::initial().copyWith(c);

    // Start is the room kept for the chat rail and end the room for the tabs rail; grip tells
    // whether the chat rail can be dragged.
    struct Case
    {
        const char *name;
        LayoutState state;
        DesktopPaneMode chat, tabs;
        double start, end;
        bool grip;
    };
    LayoutState browserRight = at(Destination::home);
    browserRight.browserVisible = true;
    // Moving the browser to the left brings back the ordinary chat mode, so the rail reserves 250
    // again instead of 56.
    LayoutState browserLeft = browserRight;
    browserLeft.browserOnLeft = true;
    LayoutState dragged = at(Destination::chats);
    // Replaces the saved 250 while the drag lasts.
    dragged.dragSidebarWidth = 300;
    const Case cases[] = {
        {"home", at(Destination::home), DesktopPaneMode::expanded, DesktopPaneMode::icons, 250, 56,
         true},
        {"beside the browser", browserRight, DesktopPaneMode::hover, DesktopPaneMode::icons, 56, 56,
         false},
        {"browser on the left", browserLeft, DesktopPaneMode::expanded, DesktopPaneMode::icons, 250,
         56, true},
        // Without a browser there is no tabs rail.
        {"files", at(Destination::files), DesktopPaneMode::expanded, DesktopPaneMode::hidden, 250,
         0, true},
        {"dragged", dragged, DesktopPaneMode::expanded, DesktopPaneMode::icons, 300, 56, true},
    };
    for (const Case &k : cases) {
        // At 1280 the chat rail may take up to 371.2, so neither 250 nor 300 is cut.
        const DesktopBodyPlan plan = planDesktopBody(k.state, workspace, 1280);
        EXPECT_EQ(plan.chatMode, k.chat) << k.name;
        EXPECT_EQ(plan.tabsMode, k.tabs) << k.name;
        EXPECT_DOUBLE_EQ(plan.reserveStart, k.start) << k.name;
        EXPECT_DOUBLE_EQ(plan.reserveEnd, k.end) << k.name;
        EXPECT_EQ(plan.chatGrip, k.grip) << k.name;
        // The tabs width is worked out even when the rail is hidden; only the reserved room drops
        // to 0.
        EXPECT_DOUBLE_EQ(plan.tabsWidth, 220) << k.name;
    }
}

TEST(LayoutRules, TheWorkAreaShowsTheBrowserOnlyOnDesktop)
{
    Workspace::Changes c;
    c.browserFraction = 0.41;
    const Workspace workspace = Workspace::initial().copyWith(c);
    LayoutState shown = at(Destination::chats);
    shown.browserVisible = true;

    // The last argument selects the desktop layout. The saved fraction 0.41 becomes a flex of 41.
    WorkAreaPlan plan = planWorkArea(shown, workspace, true);
    EXPECT_TRUE(plan.browserShown);
    EXPECT_FALSE(plan.browserFirst);
    EXPECT_EQ(plan.browserFlex, 41);
    EXPECT_TRUE(plan.headerButtons);
    EXPECT_TRUE(plan.swapButton);

    shown.browserOnLeft = true;
    // The dragged fraction wins over the saved 0.41, giving 60.
    shown.dragBrowserFraction = 0.6;
    plan = planWorkArea(shown, workspace, true);
    EXPECT_TRUE(plan.browserFirst);
    EXPECT_EQ(plan.browserFlex, 60);

    // The phone never shows the pane, nor its buttons.
    plan = planWorkArea(shown, workspace, false);
    EXPECT_FALSE(plan.browserShown);
    EXPECT_FALSE(plan.headerButtons);

    // With the browser closed the header buttons remain, but the swap button needs a browser on
    // show.
    LayoutState hidden = at(Destination::home);
    plan = planWorkArea(hidden, workspace, true);
    EXPECT_FALSE(plan.browserShown);
    EXPECT_TRUE(plan.headerButtons);
    EXPECT_FALSE(plan.swapButton);

    // The visible flag alone isn't enough: settings doesn't offer the browser, so neither pane nor
    // buttons appear.
    LayoutState settings = at(Destination::settings);
    settings.browserVisible = true;
    plan = planWorkArea(settings, workspace, true);
    EXPECT_FALSE(plan.browserShown);
    EXPECT_FALSE(plan.headerButtons);
}

// The new mode goes into the field the rail is reading at that moment, chosen by whether the
// browser is at the right. The other field must stay as it was, or changing one arrangement would
// disturb the other. Both results start from the same unchanged workspace.
TEST(LayoutRules, ANewChatRailModeGoesWhereTheRailReadsIt)
{
    LayoutState plain = at(Destination::home);
    LayoutState beside = plain;
    beside.browserVisible = true;
    const Workspace w = Workspace::initial();
    const Workspace a = withChatRailMode(w, plain, DesktopPaneMode::icons);
    EXPECT_EQ(a.chatPaneMode, DesktopPaneMode::icons);
    EXPECT_EQ(a.chatWithBrowserPane, w.chatWithBrowserPane);
    const Workspace b = withChatRailMode(w, beside, DesktopPaneMode::expanded);
    EXPECT_EQ(b.chatWithBrowserPane, DesktopPaneMode::expanded);
    EXPECT_EQ(b.chatPaneMode, w.chatPaneMode);
}

// A new or open chat outranks the destination, even with a project open. After that the
// destination decides, and projects splits into the list or one project by projectOpen.
TEST(LayoutRules, EverySectionHasItsPage)
{
    struct Case
    {
        Destination destination;
        bool newChat, chatOpen, projectOpen;
        PageKind page;
    } const cases[] = {
        {Destination::home, false, false, false, PageKind::home},
        {Destination::chats, false, false, false, PageKind::chatList},
        {Destination::files, false, false, false, PageKind::files},
        {Destination::images, false, false, false, PageKind::images},
        {Destination::projects, false, false, false, PageKind::projectList},
        {Destination::projects, false, false, true, PageKind::project},
        {Destination::profile, false, false, false, PageKind::profile},
        {Destination::more, false, false, false, PageKind::more},
        {Destination::settings, false, false, false, PageKind::settings},
        {Destination::chats, true, false, false, PageKind::chat},
        {Destination::projects, true, false, true, PageKind::chat},
        {Destination::home, false, true, false, PageKind::chat},
    };
    for (const Case &c : cases) {
        LayoutState state = at(c.destination);
        state.newChat = c.newChat;
        state.chatOpen = c.chatOpen;
        state.projectOpen = c.projectOpen;
        EXPECT_EQ(pageKind(state), c.page) << int(c.destination) << c.newChat << c.chatOpen;
    }
}

TEST(LayoutRules, ThePhoneBarLeavesChatsAndSettings)
{
    EXPECT_TRUE(showsBottomSections(at(Destination::home)));
    EXPECT_TRUE(showsBottomSections(at(Destination::profile)));
    EXPECT_FALSE(showsBottomSections(at(Destination::settings)));
    // Chats itself is a bar section; writing a new chat is what hides the bar.
    LayoutState writing = at(Destination::chats);
    writing.newChat = true;
    EXPECT_FALSE(showsBottomSections(writing));
    // Home and chats map to themselves, while the other sections listed here light up the entry
    // for more. Settings isn't among them, as the bar is hidden there.
    EXPECT_EQ(bottomSectionFor(Destination::home), Destination::home);
    EXPECT_EQ(bottomSectionFor(Destination::chats), Destination::chats);
    for (Destination d : {Destination::files, Destination::images, Destination::projects,
                          Destination::profile, Destination::more})
        EXPECT_EQ(bottomSectionFor(d), Destination::more) << int(d);
}

TEST(LayoutRules, ThePageEntersFromItsStartingLook)
{
    // With the first flag true the page only fades, from 0.8 to 1, and never moves. With it false
    // it starts at 0.3 and 9 away from its place.
    EXPECT_EQ(pageEntranceAt(true, 0, kPageEntranceMs), (PageEntranceFrame{0.8, 0}));
    EXPECT_EQ(pageEntranceAt(true, kPageEntranceMs, kPageEntranceMs), (PageEntranceFrame{1, 0}));
    const PageEntranceFrame start = pageEntranceAt(false, 0, kPageEntranceMs);
    EXPECT_DOUBLE_EQ(start.opacity, 0.3);
    EXPECT_DOUBLE_EQ(start.rise, 9);
    // A straight line would be at opacity 0.65 and rise 4.5 by now. The margins of 0.1 and 1 make
    // sure that linear motion fails.
    const PageEntranceFrame middle = pageEntranceAt(false, kPageEntranceMs / 2, kPageEntranceMs);
    // Ease-out: past the middle of the way at half time.
    EXPECT_GT(middle.opacity, 0.65 + 0.1);
    EXPECT_LT(middle.rise, 4.5 - 1);
    // Without a duration the final look applies at once, with no division by zero.
    EXPECT_EQ(pageEntranceAt(false, 5, 0), (PageEntranceFrame{1, 0}));
}

} // namespace
} // namespace corvel
