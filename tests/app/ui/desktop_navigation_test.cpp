#include "app/ui/desktop_navigation.h"

#include "app/core/translation.h"
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

struct InkColumns
{
    int iconFirst = -1, iconLast = -1;   // the icon at the leading edge
    int labelFirst = -1, labelLast = -1; // everything after it
};

// Where a wide item's ink lies across its width: the icon is the first run of inked columns
// from the leading side, the label the ink beyond the gap after it. The fill of the current
// item is left out by reading an item that is not current.
InkColumns inkColumnsIn(Qt::LayoutDirection direction, Destination destination, int &width)
{
    // As the program does for a right-to-left language: the whole application turns.
    QGuiApplication::setLayoutDirection(direction);
    NavigationItem item(destination, nullptr);
    item.setWide(true);
    item.resize(item.sizeHint());
    width = item.width();
    // Painted as on screen: a shown widget's painter takes the layout direction.
    item.show();
    const QImage image = item.grab().toImage();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    const QRgb background = image.pixel(0, image.height() / 2);
    QList<int> inked;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != background) {
                inked << x;
                break;
            }
        }
    }
    if (direction == Qt::RightToLeft)
        std::reverse(inked.begin(), inked.end());
    InkColumns ink;
    if (inked.isEmpty())
        return ink;
    qsizetype i = 1;
    while (i < inked.size() && std::abs(inked[i] - inked[i - 1]) < 4)
        ++i;
    ink.iconFirst = std::min(inked.front(), inked[i - 1]);
    ink.iconLast = std::max(inked.front(), inked[i - 1]);
    if (i < inked.size()) {
        ink.labelFirst = std::min(inked[i], inked.back());
        ink.labelLast = std::max(inked[i], inked.back());
    }
    return ink;
}

// In a right-to-left layout a wide item mirrors: the icon at the right edge and its label just
// to its left, as far from the icon as in a left-to-right one.
TEST(NavigationItem, LabelSitsBesideItsIconInBothDirections)
{
    for (const Destination destination : {Destination::chats, Destination::settings}) {
        int width = 0;
        const InkColumns ltr = inkColumnsIn(Qt::LeftToRight, destination, width);
        const InkColumns rtl = inkColumnsIn(Qt::RightToLeft, destination, width);
        ASSERT_GE(ltr.labelFirst, 0) << "no label drawn";
        ASSERT_GE(rtl.labelFirst, 0) << "no label drawn";
        EXPECT_LT(ltr.iconLast, ltr.labelFirst);
        EXPECT_LT(rtl.labelLast, rtl.iconFirst);
        EXPECT_NEAR(rtl.iconFirst, width - 1 - ltr.iconLast, 1);
        EXPECT_NEAR(rtl.iconLast, width - 1 - ltr.iconFirst, 1);
        const int ltrGap = ltr.labelFirst - ltr.iconLast;
        const int rtlGap = rtl.iconFirst - rtl.labelLast;
        EXPECT_NEAR(rtlGap, ltrGap, 2);
    }
}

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
