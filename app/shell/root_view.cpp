/*
 * Brings the application from launch to its shell and keeps application-wide settings in step with
 * the workspace. The constructor applies an initial workspace, then runLoad() awaits
 * loadApplication() and either shows the error page, whose button starts runLoad() again, or
 * passes the result to showShell(). Later changes arrive from the shell through onShellChanged().
 * These paths meet in applyEnvironment(), which reads workspaceInForce() and pushes language, zoom
 * and theme outward, so the workspace members must be updated before it is called.
 */
#include "app/shell/root_view.h"

#include "app/core/corvel_theme.h"
#include "app/core/posix_file.h"
#include "app/core/translation.h"
#include "app/shell/app_shell.h"
#include "app/shell/brand_splash.h"
#include "app/shell/desktop_scale.h"
#include "app/ui/appearance_context.h"
#include "app/ui/brand_views.h"
#include "app/ui/interface_font.h"
#include "app/ui/ltext.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QHash>
#include <QLibraryInfo>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent>

namespace corvel {

namespace {

constexpr int kThemeAnimationMs = 220;

// Whether Qt's own translations cover a language. Asked on every view-wide change, so each
// language's answer is looked up on disk once.
bool qtTranslationsCover(const QString &language)
{
    // Qt's own source strings are English, so no translation file is needed.
    if (language == QLatin1String("en"))
        return true;
    static QHash<QString, bool> known;
    const auto it = known.constFind(language);
    if (it != known.cend())
        return *it;
    QTranslator probe;
    const bool covered =
        probe.load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Misses are stored too, so a translation file added while the program runs goes unnoticed.
    known.insert(language, covered);
    return covered;
}

// The page shown when loading fails. A plain button keeps the text it was given, so retranslate()
// runs at construction and again on each LanguageChange event.
class ErrorPage : public QWidget
{
public:
    explicit ErrorPage(std::function<void()> retry)
    {
        auto *layout = new QVBoxLayout(this);
        layout->addStretch(1);
        auto *text = new LText(QStringLiteral("Не удалось открыть локальное хранилище."), this);
        text->setAlignment(Qt::AlignHCenter);
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addSpacing(UiScale::px(16));
        m_retry = new QPushButton(this);
        setStyleRole(m_retry, StyleRole::filled);
        m_retry->setCursor(Qt::PointingHandCursor);
        connect(m_retry, &QPushButton::clicked, this, std::move(retry));
        layout->addWidget(m_retry, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        retranslate();
    }
    QPushButton *retryButton() const { return m_retry; }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        QWidget::changeEvent(event);
    }

private:
    void retranslate() { m_retry->setText(TranslationContext::tr("Повторить")); }
    QPushButton *m_retry;
};

} // namespace

QCoro::Task<LoadResult> loadApplication(QString assetsFolder, QString home)
{
    // The pack reads start before the store is opened, so the two overlap; the packs are awaited
    // only after the workspace has been read.
    QList<QFuture<LanguagePack>> packs;
    for (const char *code : kAssetLanguages) {
        const QString path = assetsFolder + QStringLiteral("/languages/") + QLatin1String(code) +
                             QStringLiteral(".json");
        // The path is captured by value because the job can outlive this loop pass.
        packs << QtConcurrent::run([path] {
            return LanguagePack::fromBytes(posix::readRegularFile(path, LanguagePack::kMaxBytes));
        });
    }
    // Let every pack reader finish before an error leaves this frame.
    const auto settle = [&packs] {
        for (QFuture<LanguagePack> &f : packs)
            f.waitForFinished();
    };
    try {
        if (home.isEmpty())
            throw IoError("", "no application-support folder");
        WorkspaceStore store = co_await WorkspaceStore::configured(home);
        Workspace workspace = co_await store.load();
        QList<LanguagePack> languages{LanguagePack::russian()};
        // Awaited in the order of kAssetLanguages, whichever job ends first, so the list order is
        // fixed. A job that threw rethrows here and fails the whole load.
        for (QFuture<LanguagePack> &f : packs)
            languages << co_await f;
        for (const LanguagePack &pack : languages) {
            // A workspace stored with code "fr" takes the "fr" pack just read in place of its
            // stored copy. A code that none of these packs has keeps the stored pack.
            if (pack.code == workspace.language.code) {
                Workspace::Changes changes;
                changes.language = pack;
                workspace = workspace.copyWith(changes);
                break;
            }
        }
        co_return LoadResult{std::move(languages), std::move(store), std::move(workspace)};
    } catch (...) {
        settle();
        throw;
    }
}

LanguagePack packInForce(const Workspace &workspace, const QList<desktop::LocaleTag> &preferred,
                         const QList<LanguagePack> &loaded)
{
    // The system code stands for a choice still to be made; any other pack is used as it is, even
    // when `loaded` does not contain it.
    if (workspace.language.code != LanguagePack::system().code)
        return workspace.language;
    QList<LanguagePack> candidates = loaded;
    candidates << workspace.installedLanguages;
    return LanguagePack::resolveSystem(preferred, candidates);
}

// Parts after the language are told apart by length alone: the first with four characters is the
// script, the first with two or three is the region, and the rest are skipped. With the language
// covered, "zh-hant-tw" becomes "zh_Hant_TW" and "es-419" becomes "es_419".
QLocale localeForPack(const QString &code, const std::function<bool(const QString &)> &supported)
{
    const QStringList parts = code.split(u'-');
    const QString language = parts.value(0).toLower();
    if (language.isEmpty() || !supported(language))
        return QLocale(QLocale::English);
    QString script, region;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (script.isEmpty() && parts[i].size() == 4)
            script = parts[i];
        else if (region.isEmpty() && (parts[i].size() == 2 || parts[i].size() == 3))
            region = parts[i];
    }
    QString name = language;
    if (!script.isEmpty())
        name += u'_' + script.left(1).toUpper() + script.mid(1).toLower();
    if (!region.isEmpty())
        name += u'_' + region.toUpper();
    return QLocale(name);
}

CorvelApp::CorvelApp(RootOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    if (!m_options.locales)
        m_options.locales = std::make_shared<desktop::EnvironmentLocales>();
    setWindowTitle(QStringLiteral("Corvel"));
    m_stack = new QStackedLayout(this);
    m_stack->setStackingMode(QStackedLayout::StackOne);
    m_black = new QWidget(this);
    m_black->setAutoFillBackground(true);
    QPalette black = m_black->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_black->setPalette(black);
    // The error page stays until the new load has ended.
    m_error = new ErrorPage([this] { runLoad(); });
    // The first widget added to a QStackedLayout becomes the current one, so the black page shows
    // until a load ends.
    m_stack->addWidget(m_black);
    m_stack->addWidget(m_error);
    m_scale = new DesktopScale(
        this, [this] { return workspaceInForce().zoom; },
        [this](int zoom) {
            // Before the shell exists a zoom request has nowhere to go.
            if (m_shell)
                m_shell->controller()->setZoom(zoom);
        });
    // A change of the platform's languages resolves a "system" language anew.
    m_options.locales->setOnChanged([self = QPointer<CorvelApp>(this)] {
        // The locale source is shared and can outlive this view, hence the guarded pointer.
        if (self)
            self->applyEnvironment(false);
    });
    // Nothing is loaded yet, so this gives the loading screen the initial workspace's language,
    // zoom and theme.
    applyEnvironment(false);
    // The pages' brand pictures decode on the pool while the workspace loads.
    BrandPictures::preload();
    // The load starts from the event loop: its reads may all be done before the first await,
    // and the view must leave its constructor on the loading screen either way, so whoever
    // made it sees every change of screen.
    QTimer::singleShot(0, this, [this] { runLoad(); });
}

CorvelApp::~CorvelApp() = default;

AppShell *CorvelApp::shell() const
{
    return m_shell.data();
}

// The newest source wins: the shell's last report, then the loaded workspace, then the initial
// one. The next report overwrites the member behind the reference, so copy whatever must outlast
// it.
const Workspace &CorvelApp::workspaceInForce() const
{
    if (m_reported)
        return *m_reported;
    if (m_loaded)
        return m_loaded->workspace;
    return Workspace::initial();
}

bool CorvelApp::reducedMotion() const
{
    return m_options.platformReducedMotion || workspaceInForce().reduceMotion;
}

// Callers switch the stack first, so a listener finds the new page in place. The signal is sent
// even for an unchanged value: a second failed load reports the error screen again.
void CorvelApp::setScreen(Screen screen)
{
    m_screen = screen;
    emit screenChanged(screen);
}

QCoro::Task<> CorvelApp::runLoad()
{
    QPointer<CorvelApp> self(this);
    // Only the latest load may change the screen. If the first load fails and retry is pressed
    // twice, the serial goes from 1 to 3, and the load that holds 2 is dropped when it ends.
    const int serial = ++m_loadSerial;
    std::optional<LoadResult> result;
    try {
        result = co_await loadApplication(m_options.assetsFolder, m_options.homeFolder);
    } catch (...) {
    }
    // The view is tested first, since reading m_loadSerial needs a live object.
    if (!self || serial != m_loadSerial)
        co_return;
    if (!result) {
        m_stack->setCurrentWidget(m_error);
        setScreen(Screen::error);
        co_return;
    }
    showShell(std::move(*result));
}

void CorvelApp::showShell(LoadResult result)
{
    // Copied, not moved, because the shell is built from the same result below. Setting it before
    // applyEnvironment() lets the shell be constructed under the loaded language, zoom and theme.
    m_loaded = result;
    applyEnvironment(false);
    auto *shell = new AppShell(
        result.store, result.workspace, result.languages,
        [self = QPointer<CorvelApp>(this)](const Workspace &w) {
            if (self)
                self->onShellChanged(w);
        },
        m_options.arguments,
        AppShell::Services{m_options.research, m_options.fileDialogs, m_options.launcher,
                           m_options.assetsFolder, m_options.messenger,
                           m_options.platformReducedMotion},
        this);
    m_shell = shell;
    m_stack->addWidget(shell);
    m_stack->setCurrentWidget(shell);
    if (!reducedMotion()) {
        const QString welcome = result.workspace.profileConfigured
                                    ? QString()
                                    : QStringLiteral("Добро пожаловать в Corvel");
        new BrandSplash(shell, welcome, false);
    }
    setScreen(Screen::shell);
    shell->setFocus();
}

void CorvelApp::onShellChanged(const Workspace &workspace)
{
    // Stored first because applyEnvironment() reads it through workspaceInForce(). Only changes
    // reported by the shell may fade the theme; loading and locale changes switch it at once.
    m_reported = workspace;
    applyEnvironment(true);
}

void CorvelApp::applyEnvironment(bool animateTheme)
{
    const Workspace &workspace = workspaceInForce();
    // A theme and a zoom that change together re-style the application once.
    ThemeStyle::Batch batch;
    applyLanguage(workspace);
    UiScale::setZoom(workspace.zoom);
    applyTheme(workspace, animateTheme && !reducedMotion());
}

void CorvelApp::applyLanguage(const Workspace &workspace)
{
    const QList<LanguagePack> loaded = m_loaded ? m_loaded->languages : QList<LanguagePack>{};
    const LanguagePack pack = packInForce(workspace, m_options.locales->preferredLocales(), loaded);
    std::optional<LanguagePack> english;
    for (const LanguagePack &p : loaded) {
        if (p.code == QLatin1String("en"))
            english = p;
    }
    // The comparison keeps a report that changed only, say, the zoom from setting an equal
    // language again.
    if (!m_scope)
        m_scope = new LanguageScope(pack, english, this);
    else if (!(m_scope->language() == pack) || m_scope->fallback() != english)
        m_scope->setLanguage(pack, english);

    const QLocale locale = localeForPack(pack.code, qtTranslationsCover);
    // m_locale starts as the default locale and may already equal the wanted one, so the missing
    // translator forces the first pass.
    if (locale != m_locale || !m_qtTranslator) {
        m_locale = locale;
        QLocale::setDefault(locale);
        if (m_qtTranslator) {
            QCoreApplication::removeTranslator(m_qtTranslator);
            delete m_qtTranslator;
        }
        m_qtTranslator = new QTranslator(this);
        // When no file loads, nothing is installed and Qt falls back to its source strings. The
        // object is kept, so loading is not tried again until the locale changes.
        if (m_qtTranslator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(m_qtTranslator);
    }
    applyInterfaceFont(pack.code);
    // The pack's flag goes first because the locale may be the English substitute: a right-to-left
    // pack whose language Qt does not cover would otherwise be laid out left to right.
    QGuiApplication::setLayoutDirection(pack.rtl ? Qt::RightToLeft : locale.textDirection());
}

void CorvelApp::applyTheme(const Workspace &workspace, bool animate)
{
    if (m_theme == workspace.theme)
        return;
    const VisualTheme &target = buildTheme(workspace.theme);
    // Read before the new theme takes hold, so a change in the middle of a fade starts from the
    // colours then on screen.
    const color::ColorScheme from = AppearanceContext::palette(this);
    m_theme = workspace.theme;
    // Stopping in mid-fade does not emit finished, so the abandoned theme is never applied in
    // full.
    if (m_themeAnimation)
        m_themeAnimation->stop();
    if (!animate) {
        ThemeStyle::apply(target);
        return;
    }
    if (!m_themeAnimation) {
        m_themeAnimation = new QVariantAnimation(this);
        m_themeAnimation->setDuration(kThemeAnimationMs);
        m_themeAnimation->setStartValue(0.0);
        m_themeAnimation->setEndValue(1.0);
    }
    // The animation object is reused, and its earlier handlers hold the previous colours and
    // theme. Left connected, they would run beside the new ones on each frame and at the end.
    m_themeAnimation->disconnect(this);
    const color::ColorScheme to = target.scheme;
    // Each frame only repaints: views paint from the scheme in force. Setting the palette or
    // the style sheet re-polishes every widget, so that happens once, at the end.
    connect(m_themeAnimation, &QVariantAnimation::valueChanged, this,
            [from, to](const QVariant &value) {
                // The value is the fraction of the fade done: 110 ms into the 220 it is 0.5, as
                // the easing is linear by default.
                ThemeStyle::showFrame(color::ColorScheme::lerp(from, to, value.toDouble()));
            });
    // The built themes are cached for the program's life, so the pointer stays valid.
    connect(m_themeAnimation, &QVariantAnimation::finished, this,
            [theme = &target] { ThemeStyle::apply(*theme); });
    m_themeAnimation->start();
}

void CorvelApp::paintEvent(QPaintEvent *)
{
    // The page colour follows a theme change frame by frame, as every painted view does.
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(AppearanceContext::palette(this).surface));
}

} // namespace corvel
