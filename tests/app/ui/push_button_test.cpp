// The kit's push button: its icon stands a scaled gap before its text, on the reading side,
// under the application's style sheet as the program shows it.

#include "app/core/corvel_theme.h"
#include "app/ui/icons.h"
#include "app/ui/push_button.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace corvel {
namespace {

// The first and last columns between `from` and `to` holding the icon's red ink (`text`
// false) or the text's dark ink (`text` true: much less red than the light fill `fill`, which
// the icon's soft red edges never are), within the button's middle band.
std::optional<std::pair<int, int>> inkColumns(const QImage &image, QRgb fill, int from, int to,
                                              bool text)
{
    std::optional<std::pair<int, int>> span;
    for (int x = qMax(0, from); x <= qMin(image.width() - 1, to); ++x) {
        for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            const bool ink = text ? pixel.red() < qRed(fill) - 80
                                  : pixel.red() - qMax(pixel.green(), pixel.blue()) > 120;
            if (ink) {
                if (!span)
                    span = std::pair{x, x};
                span->second = x;
                break;
            }
        }
    }
    return span;
}

class PushButtonTest : public ::testing::TestWithParam<int>
{
protected:
    void TearDown() override
    {
        UiScale::setZoom(100);
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
};

TEST_P(PushButtonTest, TheIconStandsAScaledGapBeforeTheTextOnTheReadingSide)
{
    UiScale::setZoom(GetParam());
    ThemeStyle::apply(buildTheme(CorvelTheme::paper));
    const QRgb red = qRgb(255, 0, 0);
    for (const StyleRole role : {StyleRole::text, StyleRole::outlined, StyleRole::tonal}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(testing::Message() << "role " << int(role) << " zoom " << GetParam()
                                            << (direction == Qt::RightToLeft ? " rtl" : " ltr"));
            QApplication::setLayoutDirection(direction);
            // On a light page, as in the paper theme.
            QWidget page;
            page.setAutoFillBackground(true);
            QPalette light = page.palette();
            light.setColor(QPalette::Window, Qt::white);
            page.setPalette(light);
            PushButton button(&page);
            setStyleRole(&button, role);
            button.setText(QStringLiteral("История браузера"));
            const int icon = UiScale::px(18);
            button.setIcon(makeIcon(QStringLiteral("square"), QColor(red), icon));
            button.setIconSize(QSize(icon, icon));
            button.resize(button.sizeHint());
            page.resize(button.size());
            page.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

            // The boxes: the gap between them, the icon on the start side, both inside.
            const QRect iconBox = button.iconRect();
            const QRect textBox = button.textRect();
            const int gap = UiScale::px(kIconTextGap);
            if (direction == Qt::LeftToRight)
                EXPECT_EQ(textBox.left() - iconBox.right() - 1, gap);
            else
                EXPECT_EQ(iconBox.left() - textBox.right() - 1, gap);
            EXPECT_TRUE(button.rect().contains(iconBox.united(textBox)));

            // The pixels: the icon's ink and the text's stand at least the gap apart.
            const QImage image = page.grab().toImage();
            const QRgb fill = image.pixel(iconBox.center().x(), iconBox.top() - UiScale::px(3));
            const QRect group = iconBox.united(textBox);
            const int from = group.left() - gap;
            const int to = group.right() + gap;
            const auto iconInk = inkColumns(image, fill, from, to, false);
            const auto textInk = inkColumns(image, fill, from, to, true);
            ASSERT_TRUE(iconInk && textInk);
            const int apart = direction == Qt::LeftToRight ? textInk->first - iconInk->second - 1
                                                           : iconInk->first - textInk->second - 1;
            EXPECT_GE(apart, gap);
            EXPECT_LE(apart, gap + UiScale::px(6));
            // Nothing is cut: the text's ink stays inside its box.
            EXPECT_GE(textInk->first, textBox.left());
            EXPECT_LE(textInk->second, textBox.right());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zooms, PushButtonTest, ::testing::Values(100, 150, 200));

// In a column narrower than its text, a button that may shrink (as the browser's start page
// lets its buttons) cuts its text with an ellipsis inside its own box instead of clipping it;
// its minimum keeps the icon and the ellipsis.
TEST(PushButton, InANarrowColumnItCutsItsTextInsideItsBox)
{
    UiScale::setZoom(100);
    ThemeStyle::apply(buildTheme(CorvelTheme::paper));
    const QString text = QStringLiteral("История браузера");
    const QRgb red = qRgb(255, 0, 0);
    for (const bool withIcon : {true, false}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            // How much narrower than the button's hint the column is.
            for (const int less : {-30, 0, 30, 70, 1000}) {
                SCOPED_TRACE(testing::Message()
                             << (withIcon ? "icon" : "text only") << " less " << less
                             << (direction == Qt::RightToLeft ? " rtl" : " ltr"));
                QApplication::setLayoutDirection(direction);
                QWidget page;
                page.setAutoFillBackground(true);
                QPalette light = page.palette();
                light.setColor(QPalette::Window, Qt::white);
                page.setPalette(light);
                auto *column = new QVBoxLayout(&page);
                column->setContentsMargins(0, 0, 0, 0);
                auto *button = new PushButton;
                setStyleRole(button, StyleRole::outlined);
                button->setText(text);
                if (withIcon) {
                    const int icon = UiScale::px(18);
                    button->setIcon(makeIcon(QStringLiteral("square"), QColor(red), icon));
                    button->setIconSize(QSize(icon, icon));
                }
                button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
                column->addWidget(button, 0, Qt::AlignHCenter);
                const int hint = button->sizeHint().width();
                const int least = button->minimumSizeHint().width();
                ASSERT_LT(least, hint);
                const int room = qMax(least, hint - less);
                page.resize(room, button->sizeHint().height());
                page.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

                EXPECT_EQ(page.width(), room);
                EXPECT_EQ(button->width(), qMin(room, hint));
                const QString shown = button->shownText();
                if (room >= hint) {
                    EXPECT_EQ(shown, text);
                } else {
                    EXPECT_NE(shown, text);
                    EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
                    EXPECT_TRUE(text.startsWith(shown.chopped(1))) << shown.toStdString();
                }
                const QRect textBox = button->textRect();
                EXPECT_TRUE(button->rect().contains(textBox));
                if (withIcon) {
                    EXPECT_TRUE(button->rect().contains(button->iconRect()));
                    EXPECT_FALSE(button->iconRect().intersects(textBox));
                }

                // The text's ink stays in the text's box: none spills into the padding on
                // either side (short of the rounded outline).
                const QImage image = page.grab().toImage();
                const int x = button->x();
                const int spill = UiScale::px(6);
                const int endPadding =
                    direction == Qt::LeftToRight ? textBox.right() + 2 : textBox.left() - 2;
                const QRgb fill = image.pixel(x + endPadding, button->height() / 2);
                const auto ink = inkColumns(image, fill, x + textBox.left() - spill,
                                            x + textBox.right() + spill, true);
                ASSERT_TRUE(ink);
                EXPECT_GE(ink->first, x + textBox.left() - 1);
                EXPECT_LE(ink->second, x + textBox.right() + 1);
            }
        }
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(PushButton, MeasuresAndDrawsLikeAStockButtonWithoutAnIcon)
{
    UiScale::setZoom(100);
    ThemeStyle::apply(buildTheme(CorvelTheme::midnight));
    PushButton button;
    QPushButton stock;
    for (QPushButton *b : {static_cast<QPushButton *>(&button), &stock}) {
        setStyleRole(b, StyleRole::outlined);
        b->setText(QStringLiteral("Выбрать аватар"));
    }
    EXPECT_EQ(button.sizeHint(), stock.sizeHint());
    EXPECT_TRUE(button.iconRect().isNull());
    // With an icon it asks for the gap beyond the four pixels Qt counts.
    const int icon = UiScale::px(18);
    for (QPushButton *b : {static_cast<QPushButton *>(&button), &stock}) {
        b->setIcon(makeIcon(QStringLiteral("camera"), Qt::white, icon));
        b->setIconSize(QSize(icon, icon));
    }
    EXPECT_EQ(button.sizeHint().width(), stock.sizeHint().width() + UiScale::px(kIconTextGap) - 4);
    UiScale::setZoom(200);
    EXPECT_EQ(button.sizeHint().width() - stock.sizeHint().width(), UiScale::px(kIconTextGap) - 4);
    UiScale::setZoom(100);
}

} // namespace
} // namespace corvel
