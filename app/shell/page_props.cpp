/*
 * Turns a workspace and the shell's callbacks into the data and actions the pages are built from.
 * Data is copied out at once; an action stays empty where its control must do nothing or the
 * platform has no such setting. makeSettingsPageProps first blanks callbacks for a busy shell,
 * then passes the result to makePreferenceControlsProps, so the nested preference controls follow
 * the same rule.
 */
#include "app/shell/page_props.h"

#include "app/pages/language_picker.h"

namespace corvel {

// The pair is desktop, phone. Android has to be tested first because Qt defines Q_OS_LINUX there
// as well; the other way round a phone would get the desktop rows.
HostTraits HostTraits::current()
{
#if defined(Q_OS_ANDROID)
    return {false, true};
#elif defined(Q_OS_LINUX) || defined(Q_OS_WIN)
    return {true, false};
#else
    return {false, false};
#endif
}

// An older pack with the same code is dropped, so the new one replaces it. With [de, fr]
// installed, choosing a downloadable fr gives [fr, de]; a pack that cannot be downloaded still
// becomes the language but is not listed.
Workspace withLanguage(const Workspace &workspace, const LanguagePack &pack)
{
    QList<LanguagePack> installed;
    if (findDownloadableLanguage(pack.code))
        installed << pack;
    for (const LanguagePack &kept : workspace.installedLanguages) {
        if (kept.code != pack.code)
            installed << kept;
    }
    Workspace::Changes changes;
    changes.language = pack;
    changes.installedLanguages = std::move(installed);
    return workspace.copyWith(changes);
}

PreferenceControlsProps makePreferenceControlsProps(const Workspace &workspace,
                                                    const QList<LanguagePack> &languages,
                                                    WorkspaceCallback onChanged, bool setup,
                                                    HostTraits host, LanguageDownload download)
{
    PreferenceControlsProps props;
    PreferenceControlsProps::Data &d = props.data;
    d.theme = workspace.theme;
    d.languageCode = workspace.language.code;
    d.languageName = workspace.language.name;
    d.offered = collectLanguagePacks(languages, workspace.installedLanguages, workspace.language);
    d.reduceMotion = workspace.reduceMotion;
    d.showBackdrop = workspace.showBackdrop;
    d.searchProvider = workspace.searchProvider;
    d.navigationSize = workspace.navigationSize;
    d.navigationSwipe = workspace.navigationSwipe;
    d.animateNavigation = workspace.animateNavigation;
    d.animateBrowser = workspace.animateBrowser;
    d.setup = setup;
    d.phone = host.phone;
    d.enabled = bool(onChanged);
    // Handed over before the early return, so the download action is kept even when the controls
    // are disabled.
    props.actions.download = std::move(download);
    if (!onChanged)
        return props;

    // Every change is the given workspace with one value replaced.
    const auto change = [workspace, onChanged](auto fill) {
        // fill writes one field into fresh Changes and copyWith keeps the rest. The workspace is
        // the captured copy, so props must be rebuilt after a change: a theme change followed by a
        // backdrop change through the same props would send the old theme with the second.
        return [workspace, onChanged, fill](auto value) {
            Workspace::Changes changes;
            fill(changes, value);
            onChanged(workspace.copyWith(changes));
        };
    };
    PreferenceControlsProps::Actions &a = props.actions;
    a.onTheme = change([](Workspace::Changes &c, CorvelTheme v) { c.theme = v; });
    a.onLanguage = [workspace, onChanged](const LanguagePack &pack) {
        onChanged(withLanguage(workspace, pack));
    };
    // The switch means animations on, the field means motion reduced, so the value is inverted: on
    // stores reduceMotion as false.
    a.onAnimations = change([](Workspace::Changes &c, bool on) { c.reduceMotion = !on; });
    a.onBackdrop = change([](Workspace::Changes &c, bool on) { c.showBackdrop = on; });
    // Stays empty for the settings page, which takes its provider action from
    // SettingsCallbacks::onProvider.
    if (setup)
        a.onProvider =
            change([](Workspace::Changes &c, SearchProvider v) { c.searchProvider = v; });
    if (host.phone) {
        a.onNavigationSize = change([](Workspace::Changes &c, int v) { c.navigationSize = v; });
        // Setup offers a phone the bar size alone; these three are left to the settings page.
        if (!setup) {
            a.onNavigationSwipe =
                change([](Workspace::Changes &c, bool v) { c.navigationSwipe = v; });
            a.onAnimateNavigation =
                change([](Workspace::Changes &c, bool v) { c.animateNavigation = v; });
            a.onAnimateBrowser =
                change([](Workspace::Changes &c, bool v) { c.animateBrowser = v; });
        }
    }
    return props;
}

SettingsPageProps makeSettingsPageProps(const Workspace &workspace,
                                        const QList<LanguagePack> &languages,
                                        const QString &storagePath, ModelStatusProps modelPicker,
                                        bool busy, const SettingsCallbacks &callbacks,
                                        HostTraits host, LanguageDownload download)
{
    SettingsPageProps props;
    SettingsPageProps::Data &d = props.data;
    d.autoSearch = workspace.tamsoAutoSearch;
    d.replyStyle = workspace.replyStyle;
    d.largeText = workspace.largeText;
    d.zoom = workspace.zoom;
    d.desktop = host.desktop;
    d.chatPane = workspace.chatPane();
    d.tabsPane = workspace.tabsPaneMode;
    d.navigationAtBottom = workspace.navigationAtBottom;
    d.sidebarTips = workspace.sidebarTips;
    d.provider = workspace.searchProvider;
    d.chatWithBrowser = workspace.chatWithBrowserPane;
    d.storagePath = storagePath;
    d.model = modelPicker.data;

    SettingsPageProps::Actions &a = props.actions;
    a.onBack = callbacks.onBack;
    // The zoom is always offered; the shell drops a change while it is busy.
    a.onZoom = callbacks.onZoom;
    // Passed on as the caller built them: busy has no effect here on the model's actions, nor on
    // the language download below.
    a.model = modelPicker.actions;
    const auto given = [busy](const auto &callback) {
        // Busy swaps a callback for an empty one of the same type; decay_t strips the const
        // reference so that a std::function can be constructed.
        return busy ? std::decay_t<decltype(callback)>() : callback;
    };
    const WorkspaceCallback onPreferences = given(callbacks.onPreferences);
    const WorkspaceCallback onDesktop = given(callbacks.onDesktop);
    // The false is setup. An onPreferences emptied by busy also turns enabled off in the nested
    // data.
    PreferenceControlsProps preferences = makePreferenceControlsProps(
        workspace, languages, onPreferences, false, host, std::move(download));
    d.preferences = preferences.data;
    a.preferences = std::move(preferences.actions);
    const auto change = [workspace](const WorkspaceCallback &to, auto fill) {
        using Fill = decltype(fill);
        // The target is a parameter because these rows save through either onPreferences or
        // onDesktop. Calling an empty std::function throws, hence the tests before a handler is
        // built.
        return [workspace, to, fill = Fill(fill)](auto value) {
            Workspace::Changes changes;
            fill(changes, value);
            to(workspace.copyWith(changes));
        };
    };
    if (onPreferences) {
        a.onAutoSearch =
            change(onPreferences, [](Workspace::Changes &c, bool v) { c.tamsoAutoSearch = v; });
        a.onReplyStyle =
            change(onPreferences, [](Workspace::Changes &c, ReplyStyle v) { c.replyStyle = v; });
    }
    a.onLargeText = given(callbacks.onLargeText);
    // A phone, a busy shell or a missing callback leaves these five empty.
    if (onDesktop && host.desktop) {
        a.onChatPane =
            change(onDesktop, [](Workspace::Changes &c, DesktopPaneMode v) { c.chatPaneMode = v; });
        a.onTabsPane =
            change(onDesktop, [](Workspace::Changes &c, DesktopPaneMode v) { c.tabsPaneMode = v; });
        a.onNavigationAtBottom =
            change(onDesktop, [](Workspace::Changes &c, bool v) { c.navigationAtBottom = v; });
        a.onSidebarTips =
            change(onDesktop, [](Workspace::Changes &c, bool v) { c.sidebarTips = v; });
        a.onChatWithBrowser = change(
            onDesktop, [](Workspace::Changes &c, DesktopPaneMode v) { c.chatWithBrowserPane = v; });
    }
    a.onProvider = given(callbacks.onProvider);
    a.onShowLocation = given(callbacks.onShowLocation);
    a.onChangeLocation = given(callbacks.onChangeLocation);
    a.onClearCache = given(callbacks.onClearCache);
    a.onClearHistory = given(callbacks.onClearHistory);
    a.onReset = given(callbacks.onReset);
    return props;
}

// Callbacks are copied as given, with no busy state to blank them; an empty one stays empty.
ProfilePageProps makeProfilePageProps(const Workspace &workspace, const ProfileCallbacks &callbacks)
{
    ProfilePageProps props;
    props.data.name = workspace.name;
    props.data.avatar = workspace.avatar;
    props.actions.onPickAvatar = callbacks.onPickAvatar;
    if (workspace.avatar)
        props.actions.onRemoveAvatar = callbacks.onRemoveAvatar;
    props.actions.onEditName = callbacks.onEditName;
    props.actions.onSettings = callbacks.onSettings;
    props.actions.onProjects = callbacks.onProjects;
    return props;
}

MorePageProps makeMorePageProps(std::function<void(Destination)> onSelect)
{
    MorePageProps props;
    props.actions.onSelect = std::move(onSelect);
    return props;
}

} // namespace corvel
