/*
 * Drives the profile page and the list of further sections by clicking their widgets and comparing
 * what the callbacks recorded. Both pages get data and callbacks through setProps. One ordered
 * list collects the calls, so a missing, repeated or misdirected click shows up in the comparison.
 */
#include "app/pages/more_page.h"
#include "app/pages/profile_page.h"

#include "app/pages/profile_avatar.h"
#include "app/pages/setting_rows.h"
#include "app/ui/elided_text.h"
#include "app/ui/icon_button.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

TEST(ProfilePage, NameOrTheDefaultAndEveryButtonReachesItsCallback)
{
    QList<QString> calls;
    ProfilePageProps::Actions actions;
    actions.onPickAvatar = [&] { calls << "pick"; };
    actions.onEditName = [&] { calls << "name"; };
    actions.onSettings = [&] { calls << "settings"; };
    actions.onProjects = [&] { calls << "projects"; };
    ProfilePage page;
    page.resize(600, 800);
    // The empty name selects the default text. There is neither a picture nor a remove callback
    // yet, and the remove button is hidden.
    page.setProps({{QString(), std::nullopt}, actions});
    page.show();
    EXPECT_EQ(page.nameText()->text(), QStringLiteral("Пользователь Corvel"));
    EXPECT_FALSE(page.removeButton()->isVisible());

    QTest::mouseClick(page.avatar(), Qt::LeftButton);
    QTest::mouseClick(page.pickButton(), Qt::LeftButton);
    QTest::mouseClick(page.editNameButton(), Qt::LeftButton);
    QTest::mouseClick(page.settingsRow(), Qt::LeftButton);
    QTest::mouseClick(page.projectsRow(), Qt::LeftButton);
    // The avatar's tap area is round: its corner is outside.
    QTest::mouseClick(page.avatar(), Qt::LeftButton, {}, QPoint(1, 1));
    // The avatar and the pick button share one callback, hence two "pick" entries. A third would
    // mean that the corner click was taken as a hit.
    EXPECT_EQ(calls, (QList<QString>{"pick", "pick", "name", "settings", "projects"}));

    calls.clear();
    actions.onRemoveAvatar = [&] { calls << "remove"; };
    // The new callback reaches the page only through another setProps. The name holds an ampersand
    // and tags to show that it is kept as plain text.
    page.setProps({{QStringLiteral("Мария & <b>Анна</b>"), QStringLiteral("aGVsbG8=")}, actions});
    EXPECT_TRUE(page.removeButton()->isVisible());
    EXPECT_EQ(page.nameText()->text(), QStringLiteral("Мария & <b>Анна</b>"));
    QTest::mouseClick(page.removeButton(), Qt::LeftButton);
    EXPECT_EQ(calls, (QList<QString>{"remove"}));
}

TEST(MorePage, ListsTheSectionsTheBarDoesNotShow)
{
    QList<Destination> selected;
    MorePage page;
    page.resize(600, 800);
    page.setProps({{}, {[&](Destination d) { selected << d; }}});
    page.show();
    QStringList titles;
    // Titles and destinations are gathered in the same pass, so equal positions in the two
    // expected lists belong to the same row.
    for (SettingRow *row : page.rows()) {
        titles << row->title()->text();
        QTest::mouseClick(row, Qt::LeftButton);
    }
    EXPECT_EQ(titles, (QStringList{"Файлы", "Изображения", "Проекты", "Профиль", "Настройки"}));
    EXPECT_EQ(selected,
              (QList<Destination>{Destination::files, Destination::images, Destination::projects,
                                  Destination::profile, Destination::settings}));
}

} // namespace
} // namespace corvel
