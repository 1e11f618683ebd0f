/*
 * Checks the builders that turn a Workspace into the data and callbacks of the settings, setup and
 * profile pages. A control's action does not edit anything in place: it makes a copy of the
 * workspace with one value changed and hands that to the caller's callback. The tests therefore
 * record whole workspaces and compare them with copies made through Workspace::Changes. They also
 * check which actions stay empty, since that is how a page learns that a control is missing or
 * disabled.
 */
#include "app/shell/page_props.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Derives the second field from the code, so packs made from different codes differ and two made
// from the same code are equal.
LanguagePack packOf(const QString &code)
{
    return LanguagePack{code, code.toUpper(), {}, false};
}

// Records the workspaces a builder's callbacks are given.
struct Received
{
    QList<Workspace> workspaces;
    // The returned callback points to this object, which must therefore outlive the props built
    // with it and must not be moved.
    WorkspaceCallback callback()
    {
        return [this](const Workspace &w) { workspaces << w; };
    }
};

// Sets a name, installed languages and a navigation size, so that a builder that loses one of
// these values while changing another fails the comparison.
Workspace base()
{
    Workspace::Changes c;
    c.name = QStringLiteral("Ольга");
    c.installedLanguages = QList<LanguagePack>{packOf("uk"), packOf("pl")};
    c.navigationSize = 1;
    return Workspace::initial().copyWith(c);
}

TEST(PreferenceControlsProps, EachChangeIsTheWorkspaceWithThatOneValueChanged)
{
    const Workspace w = base();
    Received received;
    // Both platform flags are set here, so that all the controls in the table have an action to
    // call.
    PreferenceControlsProps props = makePreferenceControlsProps(
        w, {LanguagePack::russian()}, received.callback(), false, {true, true}, {});
    const PreferenceControlsProps::Actions &a = props.actions;
    // Each case pairs a call on the page with the same change written by hand. Note the turned
    // sense of onAnimations: false for animations means true for reduceMotion. onNavigationSize(1)
    // repeats the value base() already has, and must still be delivered.
    struct Case
    {
        std::function<void()> act;
        std::function<void(Workspace::Changes &)> expected;
    } const cases[] = {
        {[&] { a.onTheme(CorvelTheme::forest); },
         [](Workspace::Changes &c) { c.theme = CorvelTheme::forest; }},
        {[&] { a.onAnimations(false); }, [](Workspace::Changes &c) { c.reduceMotion = true; }},
        {[&] { a.onBackdrop(false); }, [](Workspace::Changes &c) { c.showBackdrop = false; }},
        {[&] { a.onNavigationSize(1); }, [](Workspace::Changes &c) { c.navigationSize = 1; }},
        {[&] { a.onNavigationSize(2); }, [](Workspace::Changes &c) { c.navigationSize = 2; }},
        {[&] { a.onNavigationSwipe(true); },
         [](Workspace::Changes &c) { c.navigationSwipe = true; }},
        {[&] { a.onAnimateNavigation(false); },
         [](Workspace::Changes &c) { c.animateNavigation = false; }},
        {[&] { a.onAnimateBrowser(false); },
         [](Workspace::Changes &c) { c.animateBrowser = false; }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The receiver is shared, so without this only the first case would find a single
        // workspace.
        received.workspaces.clear();
        cases[i].act();
        Workspace::Changes expected;
        cases[i].expected(expected);
        ASSERT_EQ(received.workspaces.size(), 1) << i;
        // Compares the whole workspace, so a second field changed by mistake fails as well as the
        // wrong value.
        EXPECT_EQ(received.workspaces[0], w.copyWith(expected)) << i;
    }
    // The settings page has its own provider picker.
    EXPECT_FALSE(a.onProvider);
    EXPECT_TRUE(props.data.enabled);
}

TEST(PreferenceControlsProps, SetupHasTheProviderButNotThePhoneSwitchesAndNoneDisablesAll)
{
    const Workspace w = base();
    Received received;
    // The fourth argument selects the setup variant, which adds the provider. The swipe and
    // animation switches stay away although the phone flag is set.
    PreferenceControlsProps setup =
        makePreferenceControlsProps(w, {}, received.callback(), true, {false, true}, {});
    ASSERT_TRUE(setup.actions.onProvider);
    setup.actions.onProvider(SearchProvider::brave);
    Workspace::Changes c;
    c.searchProvider = SearchProvider::brave;
    // value(0) gives a default workspace when nothing was received, so a missing call fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(received.workspaces.value(0), w.copyWith(c));
    EXPECT_TRUE(setup.actions.onNavigationSize);
    EXPECT_FALSE(setup.actions.onNavigationSwipe);
    EXPECT_FALSE(setup.actions.onAnimateNavigation);
    EXPECT_FALSE(setup.actions.onAnimateBrowser);
    // Not on a phone: no bottom-bar settings at all.
    EXPECT_FALSE(makePreferenceControlsProps(w, {}, received.callback(), false, {true, false}, {})
                     .actions.onNavigationSize);

    // Without a callback for changes there is nowhere to send them, so even the setup variant
    // offers nothing and reports itself disabled.
    const PreferenceControlsProps off = makePreferenceControlsProps(w, {}, {}, true, {}, {});
    EXPECT_FALSE(off.data.enabled);
    EXPECT_FALSE(off.actions.onTheme || off.actions.onLanguage || off.actions.onAnimations ||
                 off.actions.onBackdrop || off.actions.onProvider);
}

TEST(WithLanguage, ADownloadedPackGoesFirstAndAnAppPackLeavesTheInstalledOnesAlone)
{
    const Workspace w = base();
    // base() has uk and pl installed. Choosing pl must give pl, uk and not pl, uk, pl: a pack is
    // moved, never listed twice.
    struct Case
    {
        LanguagePack pack;
        QStringList installed;
    } const cases[] = {
        {packOf("it"), {"it", "uk", "pl"}}, // downloadable: first
        {packOf("pl"), {"pl", "uk"}},       // already installed: moves to the front
        {packOf("en"), {"uk", "pl"}},       // one of the application's packs
        {LanguagePack::system(), {"uk", "pl"}},
    };
    for (const Case &c : cases) {
        const Workspace next = withLanguage(w, c.pack);
        QStringList codes;
        for (const LanguagePack &p : next.installedLanguages)
            codes << p.code;
        EXPECT_EQ(codes, c.installed) << c.pack.code.toStdString();
        // The language changes in all the cases, including those that leave the installed list as
        // it was.
        EXPECT_EQ(next.language, c.pack);
        EXPECT_EQ(next.name, w.name);
    }
}

TEST(SettingsPageProps, ValuesAndWhereEachControlLeads)
{
    Workspace::Changes c;
    c.zoom = 130;
    c.tamsoAutoSearch = false;
    const Workspace w = base().copyWith(c);
    // Two receivers, because the page sends its changes along two routes. One sent along the wrong
    // route makes one list too long and the other too short.
    Received preferences, desktop;
    QList<QString> calls;
    SettingsCallbacks cb;
    cb.onBack = [&] { calls << "back"; };
    cb.onPreferences = preferences.callback();
    cb.onDesktop = desktop.callback();
    // Records the number itself, so the list of calls also checks that the zoom value passes
    // through unchanged.
    cb.onZoom = [&](int z) { calls << QString::number(z); };
    cb.onLargeText = [&](bool) { calls << "large"; };
    cb.onProvider = [&](SearchProvider) { calls << "provider"; };
    cb.onShowLocation = [&] { calls << "show"; };
    cb.onChangeLocation = [&] { calls << "change"; };
    cb.onClearCache = [&] { calls << "cache"; };
    cb.onClearHistory = [&] { calls << "history"; };
    cb.onReset = [&] { calls << "reset"; };
    const SettingsPageProps props =
        makeSettingsPageProps(w, {}, QStringLiteral("/data"), {}, false, cb, {true, false}, {});
    EXPECT_EQ(props.data.zoom, 130);
    EXPECT_FALSE(props.data.autoSearch);
    // The chat rail shows its effective mode even when none is stored.
    EXPECT_EQ(props.data.chatPane, w.chatPane());
    EXPECT_EQ(props.data.storagePath, QStringLiteral("/data"));

    props.actions.onAutoSearch(true);
    props.actions.onReplyStyle(ReplyStyle::concise);
    props.actions.preferences.onTheme(CorvelTheme::paper);
    // The theme arrives here too: the nested preference controls report to the same callback as
    // the page's own switches.
    ASSERT_EQ(preferences.workspaces.size(), 3);
    EXPECT_TRUE(preferences.workspaces[0].tamsoAutoSearch);
    EXPECT_EQ(preferences.workspaces[1].replyStyle, ReplyStyle::concise);
    EXPECT_EQ(preferences.workspaces[2].theme, CorvelTheme::paper);

    props.actions.onChatPane(DesktopPaneMode::hover);
    props.actions.onTabsPane(DesktopPaneMode::expanded);
    props.actions.onNavigationAtBottom(true);
    props.actions.onSidebarTips(false);
    props.actions.onChatWithBrowser(DesktopPaneMode::icons);
    ASSERT_EQ(desktop.workspaces.size(), 5);
    EXPECT_EQ(desktop.workspaces[0].chatPaneMode, DesktopPaneMode::hover);
    EXPECT_EQ(desktop.workspaces[1].tabsPaneMode, DesktopPaneMode::expanded);
    EXPECT_TRUE(desktop.workspaces[2].navigationAtBottom);
    EXPECT_FALSE(desktop.workspaces[3].sidebarTips);
    EXPECT_EQ(desktop.workspaces[4].chatWithBrowserPane, DesktopPaneMode::icons);
    // Each changes that one value only.
    Workspace::Changes only;
    only.sidebarTips = false;
    // This is the fourth change, yet it equals w with one value changed. Each action starts from
    // the workspace the props were built with, so earlier changes do not add up; new props are
    // needed to build on a change.
    EXPECT_EQ(desktop.workspaces[3], w.copyWith(only));

    props.actions.onBack();
    props.actions.onZoom(170);
    props.actions.onLargeText(true);
    props.actions.onProvider(SearchProvider::google);
    props.actions.onShowLocation();
    props.actions.onChangeLocation();
    props.actions.onClearCache();
    props.actions.onClearHistory();
    props.actions.onReset();
    // These actions pass straight to their callbacks instead of producing a workspace. One list
    // for all of them catches two actions that have been swapped.
    EXPECT_EQ(calls, (QList<QString>{"back", "170", "large", "provider", "show", "change", "cache",
                                     "history", "reset"}));
}

TEST(SettingsPageProps, WhileBusyOnlyBackAndZoomRemainAndADesktopIsNeededForRails)
{
    // All the callbacks that the checks below rely on are set, so an empty action comes from the
    // busy flag or the platform, not from a callback left out.
    SettingsCallbacks cb;
    cb.onBack = [] {};
    cb.onZoom = [](int) {};
    cb.onPreferences = [](const Workspace &) {};
    cb.onDesktop = [](const Workspace &) {};
    cb.onLargeText = [](bool) {};
    cb.onProvider = [](SearchProvider) {};
    cb.onShowLocation = cb.onChangeLocation = cb.onClearCache = cb.onClearHistory =
        cb.onReset = [] {};
    // The fifth argument is the busy flag. The desktop flag is set as well, so the missing rail
    // actions are due to busy alone.
    const SettingsPageProps busy =
        makeSettingsPageProps(base(), {}, QString(), {}, true, cb, {true, false}, {});
    const SettingsPageProps::Actions &a = busy.actions;
    EXPECT_TRUE(a.onBack && a.onZoom);
    EXPECT_FALSE(a.onAutoSearch || a.onReplyStyle || a.onLargeText || a.onChatPane ||
                 a.onTabsPane || a.onNavigationAtBottom || a.onSidebarTips || a.onProvider ||
                 a.onChatWithBrowser || a.onShowLocation || a.onChangeLocation || a.onClearCache ||
                 a.onClearHistory || a.onReset);
    EXPECT_FALSE(busy.data.preferences.enabled);

    // Now not busy, so the rail actions can be missing only because this is no desktop; auto
    // search remains as the counterexample.
    const SettingsPageProps phone =
        makeSettingsPageProps(base(), {}, QString(), {}, false, cb, {false, true}, {});
    EXPECT_FALSE(phone.data.desktop);
    EXPECT_FALSE(phone.actions.onChatPane || phone.actions.onChatWithBrowser);
    EXPECT_TRUE(phone.actions.onAutoSearch);
}

TEST(ProfilePageProps, RemovingIsOfferedOnlyWithAnAvatar)
{
    int removed = 0;
    ProfileCallbacks cb{[] {}, [&] { ++removed; }, [] {}, [] {}, [] {}};
    // The callback is given, but base() has no avatar, so the action stays empty.
    EXPECT_FALSE(makeProfilePageProps(base(), cb).actions.onRemoveAvatar);
    Workspace::Changes c;
    c.avatar = QStringLiteral("aGVsbG8=");
    const ProfilePageProps props = makeProfilePageProps(base().copyWith(c), cb);
    ASSERT_TRUE(props.actions.onRemoveAvatar);
    props.actions.onRemoveAvatar();
    EXPECT_EQ(removed, 1);
    // The stored text is passed on as it is, without being decoded on the way.
    EXPECT_EQ(props.data.avatar, QStringLiteral("aGVsbG8="));
    EXPECT_EQ(props.data.name, QStringLiteral("Ольга"));
}

} // namespace
} // namespace corvel
