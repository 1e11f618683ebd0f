/*
 * Checks an ink colour dialog from its conversions up to what it returns. Hex text, HSV values and
 * ARGB colours are first converted on their own; then swatches, the saturation and value square,
 * the hue slider and the hex field are operated on a shown dialog. All of these work on one HSV
 * ink, so a change through one control is checked in the others. The result appears in chosen()
 * only after the dialog is accepted, and is opaque.
 */
#include "app/core/translation.h"
#include "app/documents/ink_dialog.h"
#include "app/ui/theme_style.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace corvel {
namespace {

TEST(InkHex, ParseTakesSixDigitsAfterAnOptionalSign)
{
    struct Case
    {
        const char *text;
        std::optional<QRgb> color;
    };
    // Outer white space and one sign are dropped, then exactly six hex digits must remain:
    // "##F05454" still has a sign left and fails. The result has alpha FF. The full-width literal
    // is split in two because a hex escape would otherwise swallow the digits after it.
    const Case cases[] = {
        {"F05454", 0xFFF05454},
        {"#f05454 ", 0xFFF05454},
        {"  #21B978\t", 0xFF21B978},
        {"000000", 0xFF000000},
        {"F0#5454", 0xFFF05454}, // the first sign goes wherever it stands
        {"F05", std::nullopt},
        {"#F05454FF", std::nullopt},
        {"##F05454", std::nullopt},
        {"GG0000", std::nullopt},
        {"", std::nullopt},
        {"F0 5454", std::nullopt},
        {"\xef\xbc\xa6"
         "05454",
         std::nullopt}, // a full-width F is no hex digit
    };
    for (const Case &c : cases)
        EXPECT_EQ(InkDialog::parse(QString::fromUtf8(c.text)), c.color) << c.text;
}

TEST(InkHex, FormatDropsAlphaAndPadsToSixUpperCaseDigits)
{
    EXPECT_EQ(InkDialog::format(0xFFF05454), QStringLiteral("F05454"));
    // Without padding, the leading zero byte would be lost and the text would no longer parse as
    // six digits.
    EXPECT_EQ(InkDialog::format(0x80000A0B), QStringLiteral("000A0B"));
    EXPECT_EQ(InkDialog::format(0xFF000000), QStringLiteral("000000"));
    EXPECT_EQ(InkDialog::format(0x00FFFFFF), QStringLiteral("FFFFFF"));
}

TEST(InkColour, HsvRoundTripsEverySwatchAndPureHues)
{
    // The round trip must be exact, because a swatch is marked as checked by its colour and one
    // unit of rounding would lose the mark.
    for (const InkSwatch &swatch : kInkSwatches)
        EXPECT_EQ(HsvInk::fromArgb(swatch.color).toArgb(), swatch.color) << swatch.label;
    EXPECT_EQ((HsvInk{0, 1, 1, 1}).toArgb(), 0xFFFF0000u);
    EXPECT_EQ((HsvInk{120, 1, 1, 1}).toArgb(), 0xFF00FF00u);
    EXPECT_EQ((HsvInk{240, 1, 1, 1}).toArgb(), 0xFF0000FFu);
    // 360 degrees is the same red as 0, so the end of the hue range needs no special value.
    EXPECT_EQ((HsvInk{360, 1, 1, 1}).toArgb(), 0xFFFF0000u);
    // Half of 255 is 127.5, which rounds to 128 (80); the lowest channel is 0.5 * (1 - 0.5) =
    // 0.25, or 63.75, which rounds to 64 (40).
    EXPECT_EQ((HsvInk{60, 0.5, 0.5, 1}).toArgb(), 0xFF808040u);
    const HsvInk white = HsvInk::fromArgb(0xFFFFFFFF);
    EXPECT_EQ(white.saturation, 0);
    EXPECT_EQ(white.value, 1);
    // Green and blue are both 54 here, so their difference, and with it the hue, is exactly 0.
    EXPECT_EQ(HsvInk::fromArgb(0xFFF05454).hue, 0);
}

TEST(InkColour, CheckMarkContrastsWithItsSwatch)
{
    EXPECT_NEAR(relativeLuminance(0xFFFFFFFF), 1, 1e-12);
    EXPECT_NEAR(relativeLuminance(0xFF000000), 0, 1e-12);
    struct Case
    {
        QRgb swatch;
        QRgb mark;
    };
    // Orange is the only coloured swatch light enough for a black mark.
    const Case cases[] = {{0xFFF05454, 0xFFFFFFFF}, {0xFFF9A52D, 0xFF000000},
                          {0xFF21B978, 0xFFFFFFFF}, {0xFF4B8AFF, 0xFFFFFFFF},
                          {0xFFFFFFFF, 0xFF000000}, {0xFF000000, 0xFFFFFFFF}};
    // By the usual sRGB formula green has a luminance of about 0.36 and orange about 0.47, so a
    // cutoff between the two fits this table.
    for (const Case &c : cases)
        EXPECT_EQ(contrastingInk(c.swatch), c.mark) << std::hex << c.swatch;
}

// Finds and reads swatches through their accessible names, so the tests do not depend on the order
// of the buttons.
class InkDialogTest : public testing::Test
{
protected:
    static QAbstractButton *swatch(InkDialog &dialog, const char *label)
    {
        for (QAbstractButton *button : dialog.swatches()) {
            // The label is source text and goes through the same translation as the button's name,
            // so the match does not depend on the language.
            if (button->accessibleName() == TranslationContext::tr(label))
                return button;
        }
        ADD_FAILURE() << "no swatch " << label;
        return nullptr;
    }

    // The swatches that show their check mark.
    static QStringList checked(InkDialog &dialog)
    {
        // Returns a list so that a comparison with one name also fails when no swatch or more than
        // one is checked.
        QStringList names;
        for (QAbstractButton *button : dialog.swatches()) {
            if (button->isChecked())
                names << button->accessibleName();
        }
        return names;
    }
};

TEST_F(InkDialogTest, OpensWithTheInitialColourInHexAndOnItsSwatch)
{
    InkDialog dialog(0xFFF05454);
    dialog.show();
    EXPECT_EQ(dialog.hexField()->text(), QStringLiteral("F05454"));
    EXPECT_EQ(checked(dialog), QStringList{TranslationContext::tr("Красный")});
    EXPECT_EQ(dialog.windowTitle(), TranslationContext::tr("Цвет линии"));
    EXPECT_EQ(dialog.square()->accessibleName(), TranslationContext::tr("Насыщенность и яркость"));
    EXPECT_EQ(dialog.hueSlider()->accessibleName(), TranslationContext::tr("Оттенок"));
    EXPECT_EQ(dialog.sample()->accessibleName(), TranslationContext::tr("Образец линии"));
    EXPECT_EQ(dialog.swatches().size(), 6);
    EXPECT_EQ(styleRole(dialog.chooseButton()), StyleRole::filled);
    EXPECT_EQ(styleRole(dialog.cancelButton()), StyleRole::text);
}

TEST_F(InkDialogTest, SwatchAndSquareUpdateTheInkAndTheHexText)
{
    InkDialog dialog(0xFFF05454);
    dialog.show();
    QTest::mouseClick(swatch(dialog, "Синий"), Qt::LeftButton);
    EXPECT_EQ(dialog.hexField()->text(), QStringLiteral("4B8AFF"));
    EXPECT_EQ(checked(dialog), QStringList{TranslationContext::tr("Синий")});

    // The top right corner of the square is the pure hue; the bottom is black.
    QWidget *square = dialog.square();
    // The last pixel column falls just short of full width, hence the tolerance for saturation;
    // row 0 gives value 1 exactly.
    QTest::mouseClick(square, Qt::LeftButton, {}, QPoint(square->width() - 1, 0));
    EXPECT_NEAR(dialog.ink().saturation, 1, 0.01);
    EXPECT_EQ(dialog.ink().value, 1);
    // This point is one row below the square's last pixel, and the value must still end at 0.
    QTest::mouseClick(square, Qt::LeftButton, {}, QPoint(square->width() / 2, square->height()));
    EXPECT_EQ(dialog.hexField()->text(), QStringLiteral("000000"));
    // Black has no hue of its own. The hue of 4B8AFF, 219 degrees, survives because the ink stays
    // in HSV and is not derived again from the hex text.
    EXPECT_NEAR(dialog.ink().hue, HsvInk::fromArgb(0xFF4B8AFF).hue, 1e-9);
    EXPECT_EQ(checked(dialog), QStringList{TranslationContext::tr("Чёрный")});
}

TEST_F(InkDialogTest, HueSliderOnWhiteGivesThePureHue)
{
    InkDialog dialog(0xFFFFFFFF);
    dialog.show();
    // The slider counts tenths of a degree. White has saturation 0, where a new hue would change
    // nothing visible, so moving the slider also raises the saturation to 1.
    dialog.hueSlider()->setValue(1200); // 120 degrees
    EXPECT_EQ(dialog.hexField()->text(), QStringLiteral("00FF00"));
    EXPECT_EQ(dialog.ink().saturation, 1);
    EXPECT_EQ(dialog.ink().value, 1);

    InkDialog black(0xFF000000);
    black.show();
    // Black needs its value raised too, or hue 240 would still show as 000000.
    black.hueSlider()->setValue(2400);
    EXPECT_EQ(black.hexField()->text(), QStringLiteral("0000FF"));
}

TEST_F(InkDialogTest, TypedHexChangesTheInkButKeepsTheText)
{
    InkDialog dialog(0xFFF05454);
    dialog.show();
    dialog.hexField()->clear();
    // The text parses only once the sixth digit is typed. The field must not be rewritten as
    // "21B978" at that point, since that would disturb the user's typing.
    QTest::keyClicks(dialog.hexField(), QStringLiteral(" #21b978"));
    EXPECT_EQ(dialog.hexField()->text(), QStringLiteral(" #21b978"));
    EXPECT_EQ(dialog.ink().toArgb(), 0xFF21B978u);
    EXPECT_EQ(checked(dialog), QStringList{TranslationContext::tr("Зелёный")});
    QTest::keyClick(dialog.hexField(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosen(), 0xFF21B978u);
}

TEST_F(InkDialogTest, ThreeDigitsAreRefusedAndTheDialogStaysOpen)
{
    InkDialog dialog(0xFFF05454);
    dialog.show();
    dialog.hexField()->clear();
    // Three-digit shorthand is not expanded, so the text names no colour and choosing is refused,
    // even though the dialog opened with a valid one.
    QTest::keyClicks(dialog.hexField(), QStringLiteral("F05"));
    QTest::mouseClick(dialog.chooseButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.invalid());
    EXPECT_FALSE(dialog.chosen());
    EXPECT_TRUE(dialog.hexField()->property(kStyleErrorProperty).toBool());
    // The next keystroke takes the error away.
    QTest::keyClicks(dialog.hexField(), QStringLiteral("4"));
    EXPECT_FALSE(dialog.invalid());
}

TEST_F(InkDialogTest, ChosenColourIsTheOneTheHexTextNames)
{
    InkDialog dialog(0xFFF05454);
    dialog.show();
    // This ink is not opaque and its channels fall between whole bytes. The choice has to match
    // the six digits shown, with alpha 255, and not the finer ink behind them.
    dialog.updateInk(HsvInk{200, 0.5, 0.5, 0.25});
    QTest::mouseClick(dialog.chooseButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.chosen());
    EXPECT_EQ(*dialog.chosen(), 0xFF000000u | InkDialog::parse(dialog.hexField()->text()).value());
    EXPECT_EQ(qAlpha(*dialog.chosen()), 255);
}

TEST_F(InkDialogTest, CancelClosesWithNothing)
{
    InkDialog dialog(0xFFF05454);
    dialog.show();
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The initial colour is not returned, so a caller can tell cancelling from choosing the same
    // colour again.
    EXPECT_FALSE(dialog.chosen());
}

} // namespace
} // namespace corvel
