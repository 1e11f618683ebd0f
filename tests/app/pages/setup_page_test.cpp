/*
 * Drives the profile setup page through its props, as its owner would, and reads the result back
 * from the child widgets. Each test builds data with shown(), hands it over together with
 * callbacks in setProps(), then types, clicks or resizes and checks fields, counters or geometry.
 * Props may be set again on a live page, and the name being typed has to survive that.
 */
#include "app/pages/setup_page.h"

#include "app/pages/profile_avatar.h"
#include "app/ui/elided_text.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// The limit counts UTF-16 units, and the emoji takes two. 47 letters plus the emoji are 49 units;
// a cut at 48 would leave half a pair, so the whole emoji goes and 47 remain. With 46 letters the
// pair ends exactly at 48 and stays.
TEST(LimitProfileName, FortyEightUnitsWithoutSplittingAPair)
{
    const QString pair = QStringLiteral("😀");
    struct Case
    {
        QString text;
        QString expected;
    } const cases[] = {
        {QString(48, u'a'), QString(48, u'a')},
        {QString(49, u'a'), QString(48, u'a')},
        {QString(47, u'a') + pair, QString(47, u'a')},
        {QString(46, u'a') + pair + u'b', QString(46, u'a') + pair},
    };
    for (const Case &c : cases)
        EXPECT_EQ(limitProfileName(c.text), c.expected) << c.text.size();
}

SetupPageProps::Data shown(bool busy)
{
    SetupPageProps::Data d;
    d.name = QStringLiteral("Ирина");
    d.busy = busy;
    // Preferences are enabled exactly when the page is not busy, so one flag switches both.
    d.preferences.enabled = !busy;
    d.preferences.setup = true;
    return d;
}

TEST(SetupPage, TheNameFieldKeepsWhatWasTypedAcrossUpdates)
{
    QList<QString> finished;
    SetupPage page;
    page.resize(1000, 800);
    SetupPageProps::Actions actions;
    actions.onFinish = [&](const QString &name) { finished << name; };
    actions.onAvatar = [] {};
    page.setProps({shown(false), actions});
    page.show();
    EXPECT_EQ(page.nameField()->text(), QStringLiteral("Ирина"));
    page.nameField()->setFocus();
    page.nameField()->end(false);
    page.nameField()->insert(QStringLiteral(" К."));
    // A preview rebuilds the page from a workspace whose name is still the old one.
    SetupPageProps::Data preview = shown(false);
    preview.showBackdrop = false;
    preview.preferences.theme = CorvelTheme::paper;
    page.setProps({preview, actions});
    EXPECT_EQ(page.nameField()->text(), QStringLiteral("Ирина К."));
    // Five letters of the name plus the three inserted characters put the cursor at 8; a field
    // refilled by setProps() could lose that position.
    EXPECT_EQ(page.nameField()->cursorPosition(), 8);

    // Eight characters plus sixty typed would be 68, so the field itself has to stop at the limit
    // before the name is handed to onFinish.
    QTest::keyClicks(page.nameField(), QString(60, u'x'));
    EXPECT_EQ(page.nameField()->text().size(), kProfileNameMaxLength);
    QTest::mouseClick(page.startButton(), Qt::LeftButton);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0].size(), kProfileNameMaxLength);
    // Starting takes the keyboard focus away.
    EXPECT_FALSE(page.nameField()->hasFocus());
}

TEST(SetupPage, WhileSavingTheAvatarTheControlsAndTheButtonAreDisabled)
{
    int avatars = 0, finishes = 0;
    SetupPage page;
    page.resize(600, 800);
    SetupPageProps::Actions actions;
    actions.onFinish = [&](const QString &) { ++finishes; };
    actions.onAvatar = [&] { ++avatars; };
    page.setProps({shown(true), actions});
    page.show();
    EXPECT_FALSE(page.startButton()->isEnabled());
    EXPECT_FALSE(page.avatarButton()->isEnabled());
    QTest::mouseClick(page.startButton(), Qt::LeftButton);
    QTest::mouseClick(page.avatarButton(), Qt::LeftButton);
    // Return in the name field is tried as well as the two buttons. Both counters only grow, so a
    // sum of zero means that neither callback ran.
    QTest::keyClick(page.nameField(), Qt::Key_Return);
    EXPECT_EQ(avatars + finishes, 0);

    SetupPageProps::Data error = shown(false);
    error.error = QStringLiteral("Не удалось сохранить профиль.");
    page.setProps({error, actions});
    EXPECT_TRUE(page.errorLine()->isVisible());
    EXPECT_EQ(page.errorLine()->text(), QStringLiteral("Не удалось сохранить профиль."));
    QTest::mouseClick(page.avatarButton(), Qt::LeftButton);
    EXPECT_EQ(avatars, 1);
}

TEST(SetupPage, TheColumnIsCentredAtTheWidthOfTheWindow)
{
    SetupPage page;
    page.setProps({shown(false), {}});
    page.show();
    // The column narrows between 740 and 739 pixels, and a 400 pixel window leaves 16 on each
    // side. The offset is an integer division: (739 - 520) / 2 gives 109.
    for (const auto &[width, column] : {std::pair{1280, 620}, std::pair{740, 620},
                                        std::pair{739, 520}, std::pair{400, 400 - 32}}) {
        page.resize(width, 800);
        QCoreApplication::processEvents();
        EXPECT_EQ(page.column()->width(), column) << width;
        EXPECT_EQ(page.column()->x(), (width - column) / 2) << width;
    }
    // Escape only takes the focus away.
    page.nameField()->setFocus();
    QTest::keyClick(page.nameField(), Qt::Key_Escape);
    EXPECT_FALSE(page.nameField()->hasFocus());
    EXPECT_TRUE(page.isVisible());
}

} // namespace
} // namespace corvel
