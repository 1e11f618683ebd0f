#include "app/browser/browser_pane_state.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace corvel;

namespace {

BrowserVisit page(const char *host)
{
    return BrowserVisit{QStringLiteral("https://%1/").arg(QLatin1String(host)),
                        QString::fromLatin1(host)};
}

// A session written as "0:- 3:b* 4:c", the star marking the active tab and "-" a blank one.
std::string describe(const BrowserSession &session)
{
    std::string out;
    for (const BrowserTabEntry &tab : session.tabSet().tabs) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(tab.id) + ':' +
               (tab.visit ? tab.visit->label.toStdString() : std::string("-"));
        if (tab.id == session.active())
            out += '*';
    }
    return out;
}

std::string closed(const BrowserSession &session)
{
    const auto &visit = session.tabSet().lastClosed;
    return visit ? visit->label.toStdString() : std::string("-");
}

using Step = std::function<void(BrowserPaneState &)>;

Step open(const char *host)
{
    return [host](BrowserPaneState &state) { state.openVisit(page(host)); };
}
Step add()
{
    return [](BrowserPaneState &state) { state.addTab(); };
}
Step shut(int id)
{
    return [id](BrowserPaneState &state) { state.closeTab(id); };
}
Step select(int id)
{
    return [id](BrowserPaneState &state) { state.selectTab(id); };
}
Step reopen()
{
    return [](BrowserPaneState &state) { state.reopenClosedTab(); };
}
Step closeOthers()
{
    return [](BrowserPaneState &state) { state.closeOtherTabs(); };
}

} // namespace

TEST(BrowserPaneState, TabCommandsFollowTheirOrderAndLimit)
{
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
        std::string tabs;
        std::string lastClosed;
    };
    const std::vector<Step> threePages = {open("a"), open("b"), open("c")};
    auto with = [](std::vector<Step> first, std::vector<Step> more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    const std::vector<Step> eight = {open("a"), open("b"), open("c"), open("d"),
                                     open("e"), open("f"), open("g")};
    const Case cases[] = {
        {"a new session", {}, "0:-*", "-"},
        {"the first added tab gets id 1", {add()}, "0:- 1:-*", "-"},
        {"closing the active middle tab activates the next", with(threePages, {select(2), shut(2)}),
         "0:- 1:a 3:c*", "b"},
        {"closing the active last tab activates the new last", with(threePages, {shut(3)}),
         "0:- 1:a 2:b*", "c"},
        {"closing an inactive tab keeps the active one", with(threePages, {shut(1)}),
         "0:- 2:b 3:c*", "a"},
        {"closing the only tab leaves a new blank one", {shut(0)}, "1:-*", "-"},
        {"closing a blank tab keeps the page to reopen", with(threePages, {shut(1), shut(0)}),
         "2:b 3:c*", "a"},
        {"closing a tab that is gone changes nothing", with(threePages, {shut(9)}),
         "0:- 1:a 2:b 3:c*", "-"},
        {"selecting a tab that is gone changes nothing", with(threePages, {select(9)}),
         "0:- 1:a 2:b 3:c*", "-"},
        {"reopen with other tabs adds it at the end", with(threePages, {shut(2), reopen()}),
         "0:- 1:a 3:c 4:b*", "-"},
        {"reopen into a single blank tab takes a new id",
         {open("a"), shut(0), shut(1), reopen()},
         "3:a*",
         "-"},
        {"reopen twice brings back only one page", with(threePages, {shut(2), reopen(), reopen()}),
         "0:- 1:a 3:c 4:b*", "-"},
        {"close others keeps the active tab, the last page is reopened",
         with(threePages, {select(2), closeOthers()}), "2:b*", "c"},
        {"close others among blank tabs keeps the page to reopen",
         {open("a"), shut(1), add(), add(), closeOthers()},
         "3:-*",
         "a"},
        {"add does nothing at eight tabs", with(eight, {add()}), "0:- 1:a 2:b 3:c 4:d 5:e 6:f 7:g*",
         "-"},
        {"opening at eight replaces the active tab", with(eight, {select(3), open("h")}),
         "0:- 1:a 2:b 4:d 5:e 6:f 7:g 8:h*", "c"},
        // Refused at the limit, the page stays ready to reopen.
        {"reopen at eight keeps the page", with(eight, {shut(2), add(), reopen()}),
         "0:- 1:a 3:c 4:d 5:e 6:f 7:g 8:-*", "b"},
        {"reopen after room was made", with(eight, {shut(2), add(), reopen(), shut(8), reopen()}),
         "0:- 1:a 3:c 4:d 5:e 6:f 7:g 9:b*", "-"},
    };
    for (const Case &c : cases) {
        BrowserSession session;
        BrowserPaneState state(&session);
        for (const Step &step : c.steps)
            step(state);
        EXPECT_EQ(describe(session), c.tabs) << c.name;
        EXPECT_EQ(closed(session), c.lastClosed) << c.name;
    }
}

TEST(BrowserPaneState, OpenAddressTakesOnlyWebAddressesAndLabelsThemWithTheHost)
{
    struct Case
    {
        const char *uri;
        std::string tabs;
    };
    const Case cases[] = {
        {"https://Example.org/a?b=1", "0:- 1:example.org*"},
        {"http://[::1]:8080/", "0:- 1:::1*"},
        {"ftp://example.org/", "0:-*"},
        {"https://user@example.org/", "0:-*"},
        {"https:///path", "0:-*"},
        {"example.org", "0:-*"},
        {"javascript:alert(1)", "0:-*"},
    };
    for (const Case &c : cases) {
        BrowserSession session;
        BrowserPaneState state(&session);
        state.openAddress(QString::fromLatin1(c.uri));
        EXPECT_EQ(describe(session), c.tabs) << c.uri;
    }

    BrowserSession session;
    BrowserPaneState state(&session);
    state.openAddress(QStringLiteral("https://Example.org/a?b=1"));
    EXPECT_EQ(state.initialVisit(1), (BrowserVisit{QStringLiteral("https://example.org/a?b=1"),
                                                   QStringLiteral("example.org")}));
}

TEST(BrowserPaneState, OpenAddressAtEightTabsClosesTheActiveOne)
{
    BrowserSession session;
    BrowserPaneState state(&session);
    for (int i = 0; i < 7; ++i)
        state.addTab();
    state.openAddress(QStringLiteral("https://example.org/"));
    EXPECT_EQ(describe(session), "0:- 1:- 2:- 3:- 4:- 5:- 6:- 8:example.org*");
}

TEST(BrowserPaneState, MenuStatesFollowTheTabs)
{
    BrowserSession session;
    BrowserPaneState state(&session);
    EXPECT_TRUE(state.canAddTab());
    EXPECT_FALSE(state.canReopen());
    EXPECT_FALSE(state.canCloseOthers());
    state.openVisit(page("a"));
    state.closeTab(1);
    EXPECT_TRUE(state.canReopen());
    for (int i = 0; i < 7; ++i)
        state.addTab();
    EXPECT_FALSE(state.canAddTab());
    EXPECT_FALSE(state.canReopen()) << "eight tabs leave no room";
    EXPECT_TRUE(state.canCloseOthers());
    state.reopenClosedTab();
    EXPECT_EQ(closed(session), "a");
}

TEST(BrowserPaneState, OnlyRealChangesNotifyListeners)
{
    BrowserSession session;
    BrowserPaneState state(&session);
    state.openVisit(page("a"));
    QSignalSpy spy(&session, &BrowserSession::changed);
    state.updateVisit(1, page("a"));
    state.selectTab(1);
    state.updateVisit(7, page("z"));
    EXPECT_EQ(spy.count(), 0);

    state.updateVisit(1, page("a").copyWith(std::nullopt, QStringLiteral("query")));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(describe(session), "0:- 1:query*");
}

TEST(BrowserPaneState, InitialVisitsComeFromTheSessionAndFollowTheCommands)
{
    BrowserSession session;
    {
        BrowserPaneState first(&session);
        first.openVisit(page("a"));
        first.openVisit(page("b"));
        first.updateVisit(2, page("c"));
        EXPECT_EQ(first.initialVisit(2), page("b")) << "a tab loads what it was opened with";
    }
    // A new pane finds the tabs' current pages, to be loaded when they are first shown.
    BrowserPaneState second(&session);
    EXPECT_EQ(second.initialVisit(0), std::nullopt);
    EXPECT_EQ(second.initialVisit(1), page("a"));
    EXPECT_EQ(second.initialVisit(2), page("c"));
    second.closeTab(1);
    EXPECT_EQ(second.initialVisit(1), std::nullopt);
    second.closeOtherTabs();
    EXPECT_EQ(second.initialVisit(2), page("c"));

    second.reopenClosedTab();
    EXPECT_EQ(second.initialVisit(3), page("a"));
}

TEST(BrowserPaneState, ResetLeavesOneBlankTabAndForgetsPagesToLoad)
{
    BrowserSession session;
    BrowserPaneState state(&session);
    state.openVisit(page("a"));
    state.openVisit(page("b"));
    state.closeTab(1);
    QSignalSpy spy(&session, &BrowserSession::changed);
    session.reset();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(describe(session), "0:-*");
    EXPECT_EQ(closed(session), "-");
    EXPECT_EQ(session.generation(), 1);
    state.addTab();
    state.addTab();
    EXPECT_EQ(describe(session), "0:- 1:- 2:-*");
    EXPECT_EQ(state.initialVisit(2), std::nullopt) << "the old tab 2 must not come back";
}
