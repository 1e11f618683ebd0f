#pragma once

// The application's root view: loads the interface languages and the workspace, shows a
// black page while loading, an error page with a retry button when loading fails, and then
// the shell under the brand splash. Around every screen it keeps the theme, the language,
// the locale and direction, the zoom and the reduced-motion flag in step with the workspace.

#include "app/assistant/research.h"
#include "app/core/language_pack.h"
#include "app/core/workspace.h"
#include "app/core/workspace_store.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/desktop/launcher.h"
#include "platform/desktop/preferred_locales.h"
#include "platform/engine/binary_messenger.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;
class QTranslator;
class QVariantAnimation;

namespace corvel {

class AppShell;
class DesktopScale;
class LanguageScope;

// The asset packs, in the order the language list shows them after Russian.
inline constexpr const char *kAssetLanguages[] = {"en", "zh", "es", "fr", "de", "ja", "pt", "ar"};

struct LoadResult
{
    QList<LanguagePack> languages; // Russian first, then the asset packs
    WorkspaceStore store;
    Workspace workspace;
};

// Reads the asset packs concurrently with opening and reading the store in `home`. A stored
// language that an asset pack also has is replaced by that pack. Throws on any failure.
QCoro::Task<LoadResult> loadApplication(QString assetsFolder, QString home);

// The pack to show: the workspace's, or for "system" the best of `loaded` and the installed
// packs for the preferred locales.
LanguagePack packInForce(const Workspace &workspace, const QList<desktop::LocaleTag> &preferred,
                         const QList<LanguagePack> &loaded);

// The locale of a pack code: its language with script (4 letters) and region (2 or 3) when
// the toolkit's own translations cover that language, else English.
QLocale localeForPack(const QString &code, const std::function<bool(const QString &)> &supported);

struct RootOptions
{
    QString assetsFolder;
    QString homeFolder; // the application-support folder joined with "/corvel"
    std::shared_ptr<desktop::PreferredLocales> locales;
    bool platformReducedMotion = false;
    QStringList arguments;
    // Answers reference questions (the chat pipeline asks it).
    ResearchFunction research;
    // The desktop services the program hands to the application.
    std::shared_ptr<desktop::FileDialogs> fileDialogs;
    std::shared_ptr<desktop::Launcher> launcher;
    // The application's end of the channels to the program; none in a window of its own.
    engine::BinaryMessenger *messenger = nullptr;
};

class CorvelApp : public QWidget
{
    Q_OBJECT
public:
    enum class Screen
    {
        loading,
        error,
        shell
    };

    explicit CorvelApp(RootOptions options, QWidget *parent = nullptr);
    ~CorvelApp() override;

    Screen screen() const { return m_screen; }
    AppShell *shell() const;
    // The workspace whose settings are in force around the screens.
    const Workspace &workspaceInForce() const;
    QLocale locale() const { return m_locale; }
    bool reducedMotion() const;

signals:
    void screenChanged(corvel::CorvelApp::Screen screen);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> runLoad();
    void showShell(LoadResult result);
    void onShellChanged(const Workspace &workspace);
    void applyEnvironment(bool animateTheme);
    void applyTheme(const Workspace &workspace, bool animate);
    void applyLanguage(const Workspace &workspace);
    void setScreen(Screen screen);

    RootOptions m_options;
    Screen m_screen = Screen::loading;
    int m_loadSerial = 0;
    std::optional<LoadResult> m_loaded;
    std::optional<Workspace> m_reported;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_black = nullptr;
    QWidget *m_error = nullptr;
    QPointer<AppShell> m_shell;
    DesktopScale *m_scale = nullptr;
    LanguageScope *m_scope = nullptr;
    QTranslator *m_qtTranslator = nullptr;
    QVariantAnimation *m_themeAnimation = nullptr;
    std::optional<CorvelTheme> m_theme;
    QLocale m_locale;
};

} // namespace corvel
