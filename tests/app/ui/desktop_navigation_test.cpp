#include "app/ui/desktop_navigation.h"

#include "app/core/translation.h"
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

class DesktopNavigationTest : public ::testing::Test
{
protected:
    std::unique_ptr<DesktopNavigation> bar;
    QList<Destination> selected;

    void SetUp() override
    {
        UiScale::setZoom(100);
        bar = std::make_unique<DesktopNavigation>();
        bar->setProps({{Destination::chats}, {[this](Destination d) { selected << d; }}});
        bar->resize(1280, bar->sizeHint().height());
        bar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    }
    void TearDown() override
    {
        bar.reset();
        UiScale::setZoom(100);
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
};

TEST_F(DesktopNavigationTest, LabelsAndTheNameAppearFrom940LogicalPixelsAtEveryZoom)
{
    for (int zoom : {75, 100, 160}) {
        UiScale::setZoom(zoom);
        // The last real width below 940 logical pixels and the first one at it (at 75 % a
        // real pixel is 1.33 logical ones, so 939 itself falls between two widths).
        const int first = int(std::ceil(940 * zoom / 100.0));
        for (const auto &[real, wide] : {std::pair{first - 1, false}, std::pair{first, true}}) {
            bar->resize(real, bar->sizeHint().height());
            EXPECT_EQ(bar->isWide(), wide) << zoom << " " << real;
            EXPECT_EQ(bar->brand()->showsName(), wide);
            NavigationItem *files = bar->item(Destination::files);
            EXPECT_EQ(files->isWide(), wide);
            // Compact items are icons with their label as the tool tip.
            EXPECT_EQ(files->toolTip().isEmpty(), wide);
            EXPECT_EQ(files->accessibleName(), TranslationContext::tr(QStringLiteral("Файлы")));
        }
        if (zoom != 75) {
            bar->resize(int(939 * zoom / 100.0 + 0.5), bar->sizeHint().height());
            EXPECT_FALSE(bar->isWide()) << zoom;
        }
        // A wide item is wider than it is high; a compact one is square.
        bar->resize(UiScale::px(1200), bar->sizeHint().height());
        EXPECT_GT(bar->item(Destination::home)->sizeHint().width(),
                  bar->item(Destination::home)->sizeHint().height());
        bar->resize(UiScale::px(800), bar->sizeHint().height());
        EXPECT_EQ(bar->item(Destination::home)->sizeHint().width(),
                  bar->item(Destination::home)->sizeHint().height());
    }
}

TEST_F(DesktopNavigationTest, ItemsSelectTheirSectionsAndTheBrandSelectsHome)
{
    EXPECT_EQ(bar->item(Destination::more), nullptr);
    for (Destination d : kNavigationRow)
        QTest::mouseClick(bar->item(d), Qt::LeftButton);
    for (Destination d : kNavigationEnd)
        QTest::mouseClick(bar->item(d), Qt::LeftButton);
    QTest::mouseClick(bar->brand(), Qt::LeftButton);
    const QList<Destination> expected{
        Destination::home,     Destination::chats,    Destination::files,   Destination::images,
        Destination::projects, Destination::settings, Destination::profile, Destination::home};
    EXPECT_EQ(selected, expected);
    // Only the props move the mark; a click only asks.
    EXPECT_TRUE(bar->item(Destination::chats)->isChecked());
    EXPECT_FALSE(bar->item(Destination::home)->isChecked());
    // Items stand in the bar's order, the end pair after the row.
    int last = -1;
    for (Destination d :
         {Destination::home, Destination::chats, Destination::files, Destination::images,
          Destination::projects, Destination::settings, Destination::profile}) {
        const int x = bar->item(d)->mapTo(bar.get(), QPoint()).x();
        EXPECT_GT(x, last) << int(d);
        last = x;
    }

    bar->setProps({{Destination::settings}, {}});
    EXPECT_TRUE(bar->item(Destination::settings)->isChecked());
    EXPECT_FALSE(bar->item(Destination::chats)->isChecked());
    // Without a callback nothing can be chosen.
    EXPECT_FALSE(bar->item(Destination::home)->isEnabled());
    EXPECT_FALSE(bar->brand()->isEnabled());
}

TEST_F(DesktopNavigationTest, ANarrowWideBarScrollsItsRowAndKeepsTheEndItems)
{
    bar->resize(960, bar->sizeHint().height());
    QApplication::processEvents();
    // Settings and profile always show whole.
    for (Destination d : kNavigationEnd) {
        const QRect r(bar->item(d)->mapTo(bar.get(), QPoint()), bar->item(d)->size());
        EXPECT_TRUE(bar->rect().contains(r)) << int(d);
    }
    EXPECT_LE(bar->row()->geometry().right(),
              bar->item(Destination::settings)->mapTo(bar.get(), QPoint()).x());
}

TEST_F(DesktopNavigationTest, RightToLeftPutsTheBrandAtTheRight)
{
    bar->setLayoutDirection(Qt::RightToLeft);
    QApplication::processEvents();
    const int brand = bar->brand()->mapTo(bar.get(), QPoint()).x();
    const int profile = bar->item(Destination::profile)->mapTo(bar.get(), QPoint()).x();
    const int home = bar->item(Destination::home)->mapTo(bar.get(), QPoint()).x();
    EXPECT_GT(brand, home);
    EXPECT_GT(home, profile);
    EXPECT_GT(brand + bar->brand()->width(), 1280 - 20);
}

} // namespace
} // namespace corvel
