#include "app/core/corvel_theme.h"
#include "app/ui/theme_style.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace corvel;

TEST(VisualTheme, PaletteTakesItsRolesFromTheScheme)
{
    const VisualTheme &theme = buildTheme(CorvelTheme::paper);
    const color::ColorScheme &s = theme.scheme;
    const QPalette p = themePalette(theme);
    struct Case
    {
        QPalette::ColorRole role;
        QRgb expected;
    };
    const Case cases[] = {
        {QPalette::Window, s.surface},
        {QPalette::WindowText, s.onSurface},
        {QPalette::Base, s.surfaceContainer},
        {QPalette::Text, s.onSurface},
        {QPalette::PlaceholderText, s.onSurfaceVariant},
        {QPalette::Button, s.surfaceContainerHigh},
        {QPalette::ButtonText, s.onSurface},
        {QPalette::Highlight, s.primary},
        {QPalette::HighlightedText, s.onPrimary},
        {QPalette::Link, s.primary},
        {QPalette::ToolTipBase, s.inverseSurface},
        {QPalette::ToolTipText, s.onInverseSurface},
        {QPalette::Mid, s.outlineVariant},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(p.color(QPalette::Active, c.role).rgba(), c.expected) << int(c.role);
        EXPECT_EQ(p.color(QPalette::Inactive, c.role).rgba(), c.expected) << int(c.role);
    }
    // Disabled text is the on-surface colour at 38 % opacity.
    const QColor disabled = p.color(QPalette::Disabled, QPalette::Text);
    EXPECT_EQ(disabled.rgb(), QColor::fromRgba(s.onSurface).rgb());
    EXPECT_EQ(disabled.alpha(), 97);
    EXPECT_EQ(themePalette(buildTheme(CorvelTheme::midnight)).color(QPalette::Window).rgba(),
              0xFF0A0A0Au);
}

// The style sheet is checked by what Qt paints with it: a card in the panel colour with
// rounded corners, an input field filled with the panel colour inside its outline.
TEST(VisualTheme, StyleSheetPaintsCardsAndFieldsInThemeColours)
{
    for (CorvelTheme t : {CorvelTheme::paper, CorvelTheme::forest}) {
        const VisualTheme &theme = buildTheme(t);
        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.setPalette(themePalette(theme));
        window.setStyleSheet(themeStyleSheet(theme));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *card = new QFrame;
        card->setProperty(kStyleRoleProperty, QStringLiteral("card"));
        card->setFixedSize(120, 80);
        auto *field = new QLineEdit;
        field->setFixedWidth(200);
        layout->addWidget(card);
        layout->addWidget(field);
        window.resize(220, 200);
        window.show();
        QApplication::processEvents();

        // Grab the window, so that what the card leaves unpainted shows the page behind it.
        const QImage page = window.grab().toImage();
        const QPoint origin = card->mapTo(&window, QPoint(0, 0));
        const auto at = [&](int x, int y) { return page.pixelColor(origin + QPoint(x, y)).rgb(); };
        const QRgb panel = QColor::fromRgba(theme.card.color).rgb();
        const QRgb background = QColor::fromRgba(theme.pageBackground).rgb();
        ASSERT_NE(panel, background);
        // The centre is the panel colour; the corner is cut by the 14 px radius.
        EXPECT_EQ(at(60, 36), panel);
        EXPECT_EQ(at(1, 1), background);
        EXPECT_EQ(at(14, 1), panel);
        // 8 px of margin below the card body are left to the page.
        EXPECT_EQ(at(60, 68), panel);
        EXPECT_EQ(at(60, 76), background);

        const QImage fieldImage = field->grab().toImage();
        EXPECT_EQ(fieldImage.pixelColor(100, fieldImage.height() / 2).rgb(),
                  QColor::fromRgba(theme.inputField.fillColor).rgb());
        // The padding makes the field taller than its text: 12 px above and below.
        EXPECT_GE(field->sizeHint().height(), field->fontMetrics().height() + 24);
    }
}

TEST(VisualTheme, StyleSheetIsDeterministicAndDiffersPerTheme)
{
    EXPECT_EQ(themeStyleSheet(buildTheme(CorvelTheme::sand)),
              themeStyleSheet(buildTheme(CorvelTheme::sand)));
    EXPECT_NE(themeStyleSheet(buildTheme(CorvelTheme::sand)),
              themeStyleSheet(buildTheme(CorvelTheme::darkSand)));
    // Every colour in the sheet is a plain CSS colour Qt reads (no alpha in hex form).
    const QString sheet = themeStyleSheet(buildTheme(CorvelTheme::graphite));
    EXPECT_FALSE(sheet.contains(QRegularExpression(QStringLiteral("#[0-9a-f]{8}"))));
    EXPECT_TRUE(sheet.contains(
        QColor::fromRgba(buildTheme(CorvelTheme::graphite).card.color).name(QColor::HexRgb)));
}
