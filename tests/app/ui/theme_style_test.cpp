#include "app/core/corvel_theme.h"
#include "app/ui/appearance_context.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"
#include "tests/support/palette_changes.h"
#include "tests/support/source_tree.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace corvel;

namespace {

TEST(ThemeStyle, PaletteTakesItsRolesFromTheScheme)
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
TEST(ThemeStyle, StyleSheetPaintsCardsAndFieldsInThemeColours)
{
    for (CorvelTheme t : {CorvelTheme::paper, CorvelTheme::forest}) {
        const VisualTheme &theme = buildTheme(t);
        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.setPalette(themePalette(theme));
        window.setStyleSheet(themeStyleSheet(theme, 1.0));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *card = new QFrame;
        setStyleRole(card, StyleRole::card);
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

TEST(ThemeStyle, StyleSheetIsDeterministicAndDiffersPerTheme)
{
    EXPECT_EQ(themeStyleSheet(buildTheme(CorvelTheme::sand), 1.0),
              themeStyleSheet(buildTheme(CorvelTheme::sand), 1.0));
    EXPECT_NE(themeStyleSheet(buildTheme(CorvelTheme::sand), 1.0),
              themeStyleSheet(buildTheme(CorvelTheme::darkSand), 1.0));
    // Every colour in the sheet is a plain CSS colour Qt reads (no alpha in hex form).
    const QString sheet = themeStyleSheet(buildTheme(CorvelTheme::graphite), 1.0);
    EXPECT_FALSE(sheet.contains(QRegularExpression(QStringLiteral("#[0-9a-f]{8}"))));
    EXPECT_TRUE(sheet.contains(
        QColor::fromRgba(buildTheme(CorvelTheme::graphite).card.color).name(QColor::HexRgb)));
}

// A widget of the kind each role is meant for.
std::unique_ptr<QWidget> widgetFor(StyleRole role)
{
    switch (role) {
    case StyleRole::filled:
    case StyleRole::tonal:
    case StyleRole::outlined:
    case StyleRole::text:
        return std::make_unique<QPushButton>(QStringLiteral("Сохранить"));
    case StyleRole::bare:
        return std::make_unique<QTextEdit>(QStringLiteral("text"));
    case StyleRole::card:
    case StyleRole::topBar:
    case StyleRole::divider:
    case StyleRole::messageBar:
        break;
    }
    auto frame = std::make_unique<QFrame>();
    frame->setMinimumSize(60, 30);
    return frame;
}

QImage paint(QWidget &widget, const VisualTheme &theme)
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    QPalette palette = themePalette(theme);
    // A page colour no role uses, so that a frame painted in the page colour shows its rule.
    palette.setColor(QPalette::Window, Qt::magenta);
    widget.setPalette(palette);
    widget.setStyleSheet(themeStyleSheet(theme, 1.0));
    widget.resize(qMax(120, widget.sizeHint().width()), qMax(44, widget.sizeHint().height()));
    widget.show();
    QApplication::processEvents();
    return widget.grab().toImage();
}

// Every role a view may give a widget has a rule in the sheet, and the rule takes hold: the
// widget paints differently with the role than without it. Plain buttons share the look of
// text buttons, so that role is compared with an outlined button instead.
TEST(ThemeStyle, EveryRoleHasARuleThatTakesHold)
{
    const VisualTheme &theme = buildTheme(CorvelTheme::paper);
    const QString sheet = themeStyleSheet(theme, 1.0);
    for (StyleRole role : kStyleRoles) {
        const QString name = styleRoleName(role);
        ASSERT_FALSE(name.isEmpty());
        EXPECT_TRUE(sheet.contains(QStringLiteral("[corvelRole=\"%1\"]").arg(name)))
            << name.toStdString();

        auto plain = widgetFor(role);
        auto styled = widgetFor(role);
        if (role == StyleRole::text)
            setStyleRole(plain.get(), StyleRole::outlined);
        setStyleRole(styled.get(), role);
        EXPECT_EQ(styleRole(styled.get()), role);
        EXPECT_NE(paint(*plain, theme), paint(*styled, theme)) << name.toStdString();
    }
}

// The dialogs' main buttons and the retry button are filled: the primary colour with its
// text colour on it, and the disabled state greyed.
TEST(ThemeStyle, FilledButtonsTakeThePrimaryColour)
{
    for (CorvelTheme t : {CorvelTheme::paper, CorvelTheme::midnight}) {
        const VisualTheme &theme = buildTheme(t);
        QPushButton button(QStringLiteral("Повторить"));
        setStyleRole(&button, StyleRole::filled);
        const QImage image = paint(button, theme);
        EXPECT_EQ(image.pixelColor(4 + image.height() / 2, image.height() / 2).rgb(),
                  QColor::fromRgba(theme.scheme.primary).rgb());
        EXPECT_GE(button.height(), 40);
        button.setEnabled(false);
        QApplication::processEvents();
        const QImage disabled = button.grab().toImage();
        EXPECT_NE(disabled.pixelColor(4 + disabled.height() / 2, disabled.height() / 2).rgb(),
                  QColor::fromRgba(theme.scheme.primary).rgb());
    }
}

// Roles are given only through setStyleRole, so every role in use is a StyleRole member,
// and each member has a rule (above). A property set by hand would escape that check.
TEST(ThemeStyle, NoCodeSetsTheRolePropertyByHand)
{
    QStringList offenders;
    for (const char *folder : {"app", "platform", "veltane", "plugin", "runner"}) {
        QDirIterator it(testsupport::sourcePath(QLatin1String(folder)), {"*.h", "*.cpp"},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String("app/ui/theme_style.h")) ||
                path.endsWith(QLatin1String("app/ui/theme_style.cpp")))
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray code = file.readAll();
            if (code.contains("corvelRole") || code.contains("kStyleRoleProperty"))
                offenders << path;
        }
    }
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u'\n').toStdString();
}

TEST(ThemeStyle, EveryLengthFollowsTheZoom)
{
    const VisualTheme &theme = buildTheme(CorvelTheme::forest);
    const QString normal = themeStyleSheet(theme, 1.0);
    const QString large = themeStyleSheet(theme, 1.5);
    // The card's 14 px corner and the fields' 12 px padding, at 150 %.
    EXPECT_TRUE(normal.contains(QStringLiteral("border-radius: 14px")));
    EXPECT_TRUE(large.contains(QStringLiteral("border-radius: 21px")));
    EXPECT_TRUE(large.contains(QStringLiteral("padding: 18px 21px")));
    // No length of the normal sheet survives unscaled except one-pixel lines.
    static const QRegularExpression length(QStringLiteral(R"((\d+)px)"));
    auto it = length.globalMatch(large);
    while (it.hasNext()) {
        const int value = it.next().captured(1).toInt();
        EXPECT_TRUE(value == 0 || value >= 2) << value;
    }

    QLineEdit field;
    field.setStyleSheet(normal);
    const int normalHeight = field.sizeHint().height();
    field.setStyleSheet(large);
    EXPECT_GT(field.sizeHint().height(), normalHeight + 10);
}

using corvel::testing::PaletteChanges;

TEST(ThemeStyle, ApplyingSetsEachPartOnceAndFollowsTheZoom)
{
    const VisualTheme &paper = buildTheme(CorvelTheme::paper);
    const VisualTheme &forest = buildTheme(CorvelTheme::forest);
    UiScale::setZoom(100);
    ThemeStyle::apply(paper);
    QWidget probe;
    PaletteChanges palettes;
    EXPECT_EQ(qApp->styleSheet(), themeStyleSheet(paper, 1.0));
    EXPECT_EQ(AppearanceContext::palette(&probe), paper.scheme);

    // The same theme again changes nothing.
    ThemeStyle::apply(paper);
    EXPECT_EQ(palettes.count, 0);

    // A frame of a theme change is painted from its scheme; palette and sheet stay.
    const color::ColorScheme halfway = color::ColorScheme::lerp(paper.scheme, forest.scheme, 0.5);
    ThemeStyle::showFrame(halfway);
    EXPECT_EQ(AppearanceContext::palette(&probe), halfway);
    EXPECT_EQ(QApplication::palette(), themePalette(paper));
    EXPECT_EQ(palettes.count, 0);

    // A theme and a zoom changed together: one palette change, the sheet for both.
    {
        ThemeStyle::Batch batch;
        UiScale::setZoom(150);
        ThemeStyle::apply(forest);
        EXPECT_EQ(qApp->styleSheet(), themeStyleSheet(paper, 1.0));
    }
    EXPECT_EQ(qApp->styleSheet(), themeStyleSheet(forest, 1.5));
    EXPECT_EQ(QApplication::palette(), themePalette(forest));
    EXPECT_EQ(palettes.count, 1);
    EXPECT_EQ(AppearanceContext::palette(&probe), forest.scheme);

    // A zoom change alone brings the sheet for the new zoom.
    UiScale::setZoom(100);
    EXPECT_EQ(qApp->styleSheet(), themeStyleSheet(forest, 1.0));
    EXPECT_EQ(palettes.count, 1);
    qApp->setStyleSheet(QString());
}

} // namespace
