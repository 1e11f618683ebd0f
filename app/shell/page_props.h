#pragma once

// What the profile, settings, more and first-run setup pages show, and which shell callback
// each of their controls reaches: pure builders from the workspace and the shell's callbacks,
// table-tested without widgets. The pages themselves never see the workspace.

#include "app/core/workspace.h"
#include "app/pages/more_page.h"
#include "app/pages/preference_controls.h"
#include "app/pages/profile_page.h"
#include "app/pages/settings_page.h"
#include "app/ui/model_status.h"

#include <functional>

namespace corvel {

// What the platform offers the pages: the desktop rows (Windows, Linux) and the phone's
// bottom-bar settings (Android).
struct HostTraits
{
    bool desktop = true;
    bool phone = false;

    static HostTraits current();
};

using WorkspaceCallback = std::function<void(const Workspace &)>;

// The workspace with `pack` as its language. A downloadable language's pack goes to the front
// of the installed languages; every installed pack of another code stays, in order.
Workspace withLanguage(const Workspace &workspace, const LanguagePack &pack);

// The preference controls for a workspace. Each change calls `onChanged` with a copy of the
// workspace that has that one value changed; without `onChanged` every control is disabled.
PreferenceControlsProps makePreferenceControlsProps(const Workspace &workspace,
                                                    const QList<LanguagePack> &languages,
                                                    WorkspaceCallback onChanged, bool setup,
                                                    HostTraits host, LanguageDownload download);

// The shell's callbacks for the settings page, as the shell has them.
struct SettingsCallbacks
{
    std::function<void()> onBack;
    WorkspaceCallback onPreferences; // "Не удалось сохранить настройку."
    std::function<void(int)> onZoom; // clamps to 75..160 and saves
    std::function<void(SearchProvider)> onProvider;
    WorkspaceCallback onDesktop; // "Не удалось сохранить настройку."
    std::function<void(bool)> onLargeText;
    std::function<void()> onChangeLocation;
    std::function<void()> onShowLocation;
    std::function<void()> onClearCache;
    std::function<void()> onClearHistory;
    std::function<void()> onReset;
};

// The settings page. While `busy`, every callback but back and zoom is left out, which makes
// the controls inert (the data rows, the switches, the drop-downs) and hides "Открыть папку".
SettingsPageProps makeSettingsPageProps(const Workspace &workspace,
                                        const QList<LanguagePack> &languages,
                                        const QString &storagePath, ModelStatusProps modelPicker,
                                        bool busy, const SettingsCallbacks &callbacks,
                                        HostTraits host, LanguageDownload download);

struct ProfileCallbacks
{
    std::function<void()> onPickAvatar;
    std::function<void()> onRemoveAvatar; // handed on only while an avatar is set
    std::function<void()> onEditName;
    std::function<void()> onSettings;
    std::function<void()> onProjects;
};

ProfilePageProps makeProfilePageProps(const Workspace &workspace,
                                      const ProfileCallbacks &callbacks);

MorePageProps makeMorePageProps(std::function<void(Destination)> onSelect);

} // namespace corvel
