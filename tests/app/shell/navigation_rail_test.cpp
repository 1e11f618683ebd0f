#include "app/shell/navigation_rail.h"

#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace corvel {
namespace {

struct InkColumns
{
    int iconFirst = -1, iconLast = -1;   // the icon at the leading edge
    int labelFirst = -1, labelLast = -1; // everything after it
};

// Where the button's ink lies across its width. The icon is the first run of inked columns
// from the leading side; the label is the ink beyond the gap that follows it.
InkColumns inkColumns(RailButton &button)
{
    // Painted as on screen: a shown widget's painter takes the layout direction.
    button.show();
    const QImage image = button.grab().toImage();
    const QRgb background = image.pixel(0, 0);
    QList<int> inked;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != background) {
                inked << x;
                break;
            }
        }
    }
    if (button.layoutDirection() == Qt::RightToLeft)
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

InkColumns inkColumnsIn(Qt::LayoutDirection direction, Destination destination, int &width)
{
    // As the program does for a right-to-left language: the whole application turns.
    QGuiApplication::setLayoutDirection(direction);
    RailButton button(destination, nullptr);
    button.resize(button.sizeHint());
    width = button.width();
    const InkColumns ink = inkColumns(button);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    return ink;
}

// In a right-to-left layout the entry mirrors: the icon at the right edge and its label just
// to its left, as far from the icon as in a left-to-right one.
TEST(RailButton, LabelSitsBesideItsIconInBothDirections)
{
    for (const Destination destination : {Destination::chats, Destination::settings}) {
        int width = 0;
        const InkColumns ltr = inkColumnsIn(Qt::LeftToRight, destination, width);
        const InkColumns rtl = inkColumnsIn(Qt::RightToLeft, destination, width);

        ASSERT_GE(ltr.labelFirst, 0) << "no label drawn";
        ASSERT_GE(rtl.labelFirst, 0) << "no label drawn";
        EXPECT_LT(ltr.iconLast, ltr.labelFirst);
        EXPECT_LT(rtl.labelLast, rtl.iconFirst);
        // The icon mirrors across the button.
        EXPECT_NEAR(rtl.iconFirst, width - 1 - ltr.iconLast, 1);
        EXPECT_NEAR(rtl.iconLast, width - 1 - ltr.iconFirst, 1);
        // The label keeps its distance from the icon.
        const int ltrGap = ltr.labelFirst - ltr.iconLast;
        const int rtlGap = rtl.iconFirst - rtl.labelLast;
        EXPECT_NEAR(rtlGap, ltrGap, 2) << "label " << rtl.labelFirst << ".." << rtl.labelLast
                                       << ", icon " << rtl.iconFirst << ".." << rtl.iconLast;
    }
}

} // namespace
} // namespace corvel
