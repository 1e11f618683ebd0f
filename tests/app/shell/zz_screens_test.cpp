/*
 * Renders the application window in a table of themes, languages and sizes and saves a picture of
 * each. A rendered row gets its own temporary home folder with a saved workspace, starts the
 * window on it, waits for the shell, applies the row's extra step and grabs the result. The
 * workspace must be on disk before the window starts. A second test only prints measurements of
 * one navigation item.
 */
#include "app/shell/app_shell.h"
#include "app/shell/root_view.h"
#include "app/shell/shell_layout.h"
#include "app/shell/workspace_area.h"
#include "app/ui/desktop_navigation.h"
#include "app/ui/ui_scale.h"
#include <QApplication>
#include "app/core/ids.h"
#include "platform/desktop/fake_preferred_locales.h"
#include "tests/support/source_tree.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// One picture: the name is both the value SHOT is matched against and the file name, and a null
// act means the shell is grabbed as it first appears.
struct Shot
{
    const char *name;
    CorvelTheme theme;
    const char *language;
    int width, height;
    std::function<void(AppShell *)> act;
};

TEST(Screens, Save)
{
    // With SHOT unset the pointer is null and every row runs; SHOT=desk-ar renders that row alone.
    const char *only = getenv("SHOT");
    const Shot shots[] = {
        {"desk-light", CorvelTheme::paper, "ru", 1280, 800, nullptr},
        {"desk-dark", CorvelTheme::midnight, "ru", 1280, 800, nullptr},
        {"desk-ar", CorvelTheme::paper, "ar", 1280, 800, nullptr},
        {"desk-browser", CorvelTheme::paper, "ru", 1280, 800,
         [](AppShell *s) { s->controller()->setBrowserVisible(true); }},
        {"desk-settings-dark", CorvelTheme::midnight, "ru", 1280, 800,
         [](AppShell *s) { s->controller()->select(Destination::settings); }},
        {"desk-narrow", CorvelTheme::paper, "ru", 900, 700, nullptr},
        {"phone-light", CorvelTheme::paper, "ru", 600, 800, nullptr},
        {"phone-dark", CorvelTheme::midnight, "ru", 600, 800, nullptr},
        {"phone-ar", CorvelTheme::paper, "ar", 600, 800, nullptr},
        {"phone-more", CorvelTheme::paper, "ru", 600, 800,
         [](AppShell *s) { s->controller()->select(Destination::more); }},
    };
    for (const Shot &shot : shots) {
        if (only && QString::fromLatin1(only) != QLatin1String(shot.name))
            continue;
        QTemporaryDir dir;
        const QString home = dir.path() + QStringLiteral("/home");
        QDir().mkpath(home);
        Workspace::Changes c;
        c.profileConfigured = true;
        c.name = QStringLiteral("Алексей");
        c.theme = shot.theme;
        c.chatPaneMode = DesktopPaneMode::expanded;
        c.tabsPaneMode = DesktopPaneMode::icons;
        QList<Chat> chats;
        const char *titles[] = {"Планирование отпуска в Италии", "Как работает трансформер",
                                "Рецепт борща", "Список покупок на неделю",
                                "Код для парсинга JSON на C++"};
        for (int i = 0; i < 5; ++i) {
            Chat chat;
            chat.id = newId();
            chat.title = QString::fromUtf8(titles[i]);
            chat.favorite = i == 1;
            chats << chat;
        }
        c.chats = chats;
        WorkspaceStore store = WorkspaceStore::configured(home).result();
        Workspace w = Workspace::initial().copyWith(c);
        // The save is asynchronous, and both the rewrite below and the window use this folder, so
        // it has to finish first.
        store.save(w).waitForFinished();
        // For "ar" the whole of assets/languages/ar.json becomes the value of the "language" key;
        // Russian rows keep the file as the store wrote it.
        if (QString::fromLatin1(shot.language) != QLatin1String("ru")) {
            QFile f(home + QStringLiteral("/workspace.json"));
            f.open(QIODevice::ReadOnly);
            auto json = nlohmann::ordered_json::parse(f.readAll().toStdString());
            f.close();
            QFile pf(testsupport::sourcePath(QStringLiteral("assets/languages/%1.json").arg(QLatin1String(shot.language))));
            pf.open(QIODevice::ReadOnly);
            json["language"] = nlohmann::ordered_json::parse(pf.readAll().toStdString());
            // Truncate drops the old text, so a shorter result leaves no tail. The file is flushed
            // when f goes out of scope, before the window starts.
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(QByteArray::fromStdString(json.dump()));
        }
        RootOptions options;
        options.assetsFolder = testsupport::sourcePath(QStringLiteral("assets"));
        options.homeFolder = home;
        options.locales = std::make_shared<desktop::FakePreferredLocales>();
        options.platformReducedMotion = true;
        auto app = std::make_unique<CorvelApp>(options);
        app->resize(shot.width, shot.height);
        app->show();
        // Events are processed while waiting, for up to ten seconds, because act needs the shell.
        // A timeout ends the test, so later rows are not rendered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->screen() == CorvelApp::Screen::shell; }, 10000));
        if (shot.act)
            shot.act(app->shell());
        if (auto *nav = app->findChild<DesktopNavigation *>()) {
            auto *item = nav->item(Destination::home);
            qDebug() << "ITEM" << item->sizeHint() << item->size() << item->text() << QFontMetrics(UiScale::font(TextStyle::labelLarge)).horizontalAdvance(item->text()) << item->font() << QApplication::font();
        }
        // Keeps the event loop running after act, so pending layouts and repaints happen before
        // the grab.
        QTest::qWait(400);
        app->grab().save(QStringLiteral("/tmp/layout_shots/%1.png").arg(QLatin1String(shot.name)));
        app.reset();
        // The direction belongs to the whole application and outlives the window; without this a
        // right-to-left row could affect the next one.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
    SUCCEED();
}

} // namespace
} // namespace corvel
#include "app/ui/desktop_navigation.h"
#include "app/ui/ui_scale.h"
#include <QPainter>
namespace corvel { namespace {
TEST(Screens, Debug)
{
    UiScale::setZoom(100);
    DesktopNavigation bar;
    bar.resize(1280, 56);
    bar.show();
    QTest::qWaitForWindowExposed(&bar);
    auto *item = bar.item(Destination::home);
    const QFont f = UiScale::font(TextStyle::labelLarge);
    // The image serves only as a paint device, so that a painter's metrics for the font can be
    // printed beside those of QFontMetrics.
    QImage img(10, 10, QImage::Format_ARGB32);
    QPainter p(&img);
    p.setFont(f);
    qDebug() << item->sizeHint() << item->size() << item->text() << QFontMetrics(f).horizontalAdvance(item->text()) << p.fontMetrics().horizontalAdvance(item->text()) << f;
    QPainter p2(item);
}
}}
