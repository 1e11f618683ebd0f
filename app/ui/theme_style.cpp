/*
 * Turns a VisualTheme into the two things stock Qt widgets draw from, a QPalette and one style
 * sheet text, and installs both on the application. The upper half is pure conversion: small
 * colour helpers feed paletteFromScheme and themeStyleSheet, which touch no widget. The lower half
 * keeps one shared AppliedStyle: apply() stores the theme there and calls request(), which either
 * runs setNow() at once or, inside a Batch, leaves a pending flag for the outermost Batch to act
 * on as it ends. Zoom changes enter through the same request() once the first apply() has
 * connected to the notifier. showFrame() goes round all of this and only swaps the scheme and
 * repaints.
 */
#include "app/ui/theme_style.h"

#include "app/ui/appearance_context.h"
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QColor>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

namespace corvel {

namespace {

// Material's state layers: disabled content at 38 % opacity, disabled containers at 12 %.
constexpr int kDisabledContentAlpha = 97;
// 0.12 * 255 is 30.6, rounded to 31, and 0.38 * 255 is 96.9, rounded to 97. The style sheet
// reaches the same two values through alpha(), so change both places together or disabled widgets
// will differ between palette and sheet.
constexpr int kDisabledContainerAlpha = 31;

// Replaces the alpha instead of multiplying it: a colour that was already translucent loses its
// own alpha.
QColor withAlpha(QRgb rgb, int alpha)
{
    QColor color = QColor::fromRgba(rgb);
    color.setAlpha(alpha);
    return color;
}

// The short hex form has no room for alpha, so it serves opaque colours only; others are written
// with alpha as an integer from 0 to 255, such as 31 for 12 %.
QString css(QRgb rgb)
{
    const QColor c = QColor::fromRgba(rgb);
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// `ink` laid over `base` at `opacity`: the hover and press layers of Material components.
QRgb overlay(QRgb base, QRgb ink, double opacity)
{
    const QColor b = QColor::fromRgba(base);
    const QColor i = QColor::fromRgba(ink);
    // Adding 0.5 before the cut to int rounds to the nearest step, since channels are never
    // negative. From 100 towards 200 at 0.08 gives 108; from 255 towards 0 gives 235.1, so 235.
    const auto mix = [opacity](int from, int to) {
        return int(from + (to - from) * opacity + 0.5);
    };
    // The layer tints the base without changing how opaque it is; the ink's own alpha plays no
    // part.
    return qRgba(mix(b.red(), i.red()), mix(b.green(), i.green()), mix(b.blue(), i.blue()),
                 b.alpha());
}

// Takes an opacity from 0 to 1 and rounds it to the nearest alpha: 0.08 becomes 20 and 0.3 becomes
// 77.
QRgb alpha(QRgb rgb, double opacity)
{
    return withAlpha(rgb, int(opacity * 255 + 0.5)).rgba();
}

// Used in two ways: as the alpha of a tint where the control has no fill of its own, and as the
// mixing share in overlay() where it has one.
constexpr double kHoverLayer = 0.08;
constexpr double kPressLayer = 0.12;

} // namespace

// Fills all colour groups alike first, then overrides the disabled group. The order matters,
// because a later write with QPalette::All would wipe out the disabled colours.
QPalette paletteFromScheme(const color::ColorScheme &s)
{
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, QRgb rgb) {
        p.setColor(QPalette::All, role, QColor::fromRgba(rgb));
    };
    set(QPalette::Window, s.surface);
    set(QPalette::WindowText, s.onSurface);
    set(QPalette::Base, s.surfaceContainer);
    set(QPalette::AlternateBase, s.surfaceContainerLow);
    set(QPalette::Text, s.onSurface);
    set(QPalette::PlaceholderText, s.onSurfaceVariant);
    set(QPalette::Button, s.surfaceContainerHigh);
    set(QPalette::ButtonText, s.onSurface);
    set(QPalette::BrightText, s.error);
    set(QPalette::Highlight, s.primary);
    set(QPalette::HighlightedText, s.onPrimary);
    set(QPalette::Link, s.primary);
    set(QPalette::LinkVisited, s.tertiary);
    set(QPalette::ToolTipBase, s.inverseSurface);
    set(QPalette::ToolTipText, s.onInverseSurface);
    // Bevel shades for styles that draw frames: lighter towards the surface, darker towards
    // the outline, whichever way the theme runs.
    set(QPalette::Light, s.surfaceContainerHighest);
    set(QPalette::Midlight, s.surfaceContainerHigh);
    set(QPalette::Mid, s.outlineVariant);
    set(QPalette::Dark, s.outline);
    set(QPalette::Shadow, s.shadow);

    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::HighlightedText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, withAlpha(s.onSurface, kDisabledContentAlpha));
    // Disabled fills are a faint layer of the text colour, not a paler button or highlight colour,
    // so they look alike whatever the accent of the theme is.
    p.setColor(QPalette::Disabled, QPalette::Button,
               withAlpha(s.onSurface, kDisabledContainerAlpha));
    p.setColor(QPalette::Disabled, QPalette::Highlight,
               withAlpha(s.onSurface, kDisabledContainerAlpha));
    return p;
}

QPalette themePalette(const VisualTheme &theme)
{
    return paletteFromScheme(theme.scheme);
}

// The returned names serve both as the property value on widgets and inside the sheet's selectors,
// so the two cannot drift apart. The switch has no default, which lets a compiler warn when a new
// role is left out.
QString styleRoleName(StyleRole role)
{
    switch (role) {
    case StyleRole::card:
        return QStringLiteral("card");
    case StyleRole::topBar:
        return QStringLiteral("topBar");
    case StyleRole::divider:
        return QStringLiteral("divider");
    case StyleRole::messageBar:
        return QStringLiteral("messageBar");
    case StyleRole::filled:
        return QStringLiteral("filled");
    case StyleRole::tonal:
        return QStringLiteral("tonal");
    case StyleRole::outlined:
        return QStringLiteral("outlined");
    case StyleRole::text:
        return QStringLiteral("text");
    case StyleRole::bare:
        return QStringLiteral("bare");
    }
    // Reached only with a value that is no enumerator; the null string then matches none of the
    // role names.
    return {};
}

void setStyleRole(QWidget *widget, StyleRole role)
{
    const QString name = styleRoleName(role);
    // A widget without the property reads as an empty string, which differs from each role name,
    // so a first assignment goes through. Setting the same role again costs no polish.
    if (widget->property(kStyleRoleProperty).toString() == name)
        return;
    widget->setProperty(kStyleRoleProperty, name);
    // Property selectors are matched when a widget is polished.
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        // The style first lets go of what it set up under the old role, then matches the rules
        // afresh. A widget not polished yet skips this, as its first polish will read the new
        // property.
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

void setScrolledContent(QScrollArea *area, QWidget *content)
{
    area->viewport()->setAutoFillBackground(false);
    // The area takes ownership of the content here and deletes any other widget it held before.
    area->setWidget(content);
    content->setAutoFillBackground(false);
}

std::optional<StyleRole> styleRole(const QWidget *widget)
{
    const QString name = widget->property(kStyleRoleProperty).toString();
    // Looks the name up by generating each role's name in turn, so a role missing from kStyleRoles
    // could be set but not read back. No property, or an unknown name, gives nullopt.
    for (StyleRole role : kStyleRoles) {
        if (styleRoleName(role) == name)
            return role;
    }
    return std::nullopt;
}

// Builds the sheet by appending rules in order. Where two selectors weigh the same, the later rule
// wins, and an attribute counts as much as a pseudo-class, so moving a rule can change the look
// even if its text stays the same.
QString themeStyleSheet(const VisualTheme &theme, double factor)
{
    const color::ColorScheme &s = theme.scheme;
    const InputFieldStyle &in = theme.inputField;
    const CardStyle &card = theme.card;
    // Every length scales with the zoom; a border stays at least one pixel wide.
    const auto len = [factor](double logical) {
        // Rounds to whole pixels: 10 at factor 1.25 is 12.5 and becomes 13px. The floor of 0
        // matters for differences such as a padding of 0 less 1, which must not reach the sheet as
        // a negative length.
        return QString::number(qMax(0, int(logical * factor + 0.5))) + QStringLiteral("px");
    };
    const auto line = [factor](double logical) {
        // At factor 0.4 a width of 1 would round to 0 and the line would vanish; here it stays
        // 1px. At 1.5 it becomes 2px.
        return QString::number(qMax(1, int(logical * factor + 0.5))) + QStringLiteral("px");
    };
    // Gives a selector part such as [corvelRole="card"], to be put after a widget type or used
    // alone to match a widget of any type.
    const auto role = [](StyleRole r) {
        return QStringLiteral("[%1=\"%2\"]")
            .arg(QLatin1String(kStyleRoleProperty), styleRoleName(r));
    };
    const QString disabledInk = css(alpha(s.onSurface, 0.38));
    const QString disabledFill = css(alpha(s.onSurface, 0.12));

    QString sheet;
    const auto rule = [&sheet](const QString &selector, const QString &body) {
        sheet += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    };

    rule(QStringLiteral("QFrame") + role(StyleRole::card),
         QStringLiteral("background-color: %1; border: none; border-radius: %2; "
                        "margin: %3 %4 %5 %6;")
             .arg(css(card.color), len(card.cornerRadius), len(card.margin.top()),
                  len(card.margin.right()), len(card.margin.bottom()), len(card.margin.left())));

    // Text fields. A focused field's border is one pixel wider; its padding shrinks by as
    // much so the text does not move.
    const QString fields = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit");
    // A suffix has to follow each type in the list; added to the end of `fields` it would apply to
    // QTextEdit alone. A single arg() call fills all three places.
    const auto each = [](const QString &suffix) {
        return QStringLiteral("QLineEdit%1, QPlainTextEdit%1, QTextEdit%1").arg(suffix);
    };
    rule(fields, QStringLiteral("background-color: %1; color: %2; border: %3 solid %4; "
                                "border-radius: %5; padding: %6 %7; "
                                "selection-background-color: %8; selection-color: %9;")
                     .arg(css(in.fillColor), css(s.onSurface), line(1), css(in.borderColor),
                          len(in.cornerRadius), len(in.verticalPadding), len(in.horizontalPadding),
                          css(s.primary), css(s.onPrimary)));
    // At factor 1.0 with a padding of 12, the text starts 1 + 12 = 13 pixels in without focus and
    // 2 + 11 = 13 with it.
    rule(each(QStringLiteral(":focus")),
         QStringLiteral("border: %1 solid %2; padding: %3 %4;")
             .arg(line(2), css(in.focusedBorderColor), len(in.verticalPadding - 1),
                  len(in.horizontalPadding - 1)));
    // Follows the focus rule and weighs the same, so a focused field in error shows the error
    // colour but keeps the wider focus border. The name in the selector must equal
    // kStyleErrorProperty.
    rule(each(QStringLiteral("[corvelError=\"true\"]")),
         QStringLiteral("border-color: %1;").arg(css(in.errorBorderColor)));
    rule(each(QStringLiteral(":disabled")),
         QStringLiteral("color: %1; border-color: %2;").arg(disabledInk, disabledFill));
    // Bare fields and text views sit on a surface that is drawn for them.
    const QString bare = role(StyleRole::bare);
    // Focus and disabled are listed with the role so that they outweigh the general rules for
    // those states, which would bring a border back. The text colour is not set here, so the
    // disabled ink still applies.
    rule(each(bare) + QStringLiteral(", ") + each(bare + QStringLiteral(":focus")) +
             QStringLiteral(", ") + each(bare + QStringLiteral(":disabled")),
         QStringLiteral("background: transparent; border: none; padding: 0px; "
                        "selection-background-color: %1; selection-color: %2;")
             .arg(css(alpha(s.primary, 0.3)), css(s.onSurface)));

    // Buttons: a pill as tall as Material's (40 px), with a border that is transparent unless
    // the role draws one, so that every role has the same geometry.
    const QString buttonBase =
        QStringLiteral("border: %1 solid transparent; border-radius: %2; min-height: %3; "
                       "padding: 0px %4;")
            .arg(line(1), len(20), len(38), len(12));
    // The minimum height covers the content only: 38 plus two borders of 1 makes 40 at factor 1.0,
    // and the radius of 20 is half of that, which rounds the ends fully.
    rule(QStringLiteral("QPushButton"),
         buttonBase +
             QStringLiteral(" background-color: transparent; color: %1;").arg(css(s.primary)));
    rule(QStringLiteral("QPushButton:hover"),
         QStringLiteral("background-color: %1;").arg(css(alpha(s.primary, kHoverLayer))));
    // A pressed button is normally hovered too, and both selectors weigh the same, so this rule
    // must come after the hover rule.
    rule(QStringLiteral("QPushButton:pressed"),
         QStringLiteral("background-color: %1;").arg(css(alpha(s.primary, kPressLayer))));
    rule(QStringLiteral("QPushButton:disabled"),
         QStringLiteral("background-color: transparent; color: %1;").arg(disabledInk));
    rule(QStringLiteral("QPushButton") + role(StyleRole::text),
         buttonBase +
             QStringLiteral(" background-color: transparent; color: %1;").arg(css(s.primary)));
    // A filled look: the fill and the ink that is readable on it, which also tints the fill on
    // hover and press.
    struct Container
    {
        StyleRole role;
        QRgb fill;
        QRgb ink;
    };
    for (const Container &c :
         {Container{StyleRole::filled, s.primary, s.onPrimary},
          Container{StyleRole::tonal, s.secondaryContainer, s.onSecondaryContainer}}) {
        const QString button = QStringLiteral("QPushButton") + role(c.role);
        // The second padding comes after the one in buttonBase and replaces it, so a button with a
        // container gets 24 at its sides instead of 12.
        rule(button,
             buttonBase + QStringLiteral(" padding: 0px %1; background-color: %2; color: %3;")
                              .arg(len(24), css(c.fill), css(c.ink)));
        // A state's background replaces the fill instead of lying over it, so the tint is mixed in
        // beforehand. A fill channel of 100 with an ink channel of 200 gives 108 on hover and 112
        // when pressed.
        rule(button + QStringLiteral(":hover"),
             QStringLiteral("background-color: %1;").arg(css(overlay(c.fill, c.ink, kHoverLayer))));
        rule(button + QStringLiteral(":pressed"),
             QStringLiteral("background-color: %1;").arg(css(overlay(c.fill, c.ink, kPressLayer))));
        rule(button + QStringLiteral(":disabled"),
             QStringLiteral("background-color: %1; color: %2;").arg(disabledFill, disabledInk));
    }
    const QString outlined = QStringLiteral("QPushButton") + role(StyleRole::outlined);
    // border-color comes after the border in buttonBase and changes its colour only; the width,
    // and so the button's size, stays that of the other roles.
    rule(outlined, buttonBase + QStringLiteral(" padding: 0px %1; border-color: %2; "
                                               "background-color: transparent; color: %3;")
                                    .arg(len(24), css(s.outline), css(s.primary)));
    rule(outlined + QStringLiteral(":disabled"),
         QStringLiteral("border-color: %1; color: %2;").arg(disabledFill, disabledInk));

    rule(role(StyleRole::topBar),
         QStringLiteral("background-color: %1; border: none;").arg(css(theme.topBar.background)));
    // Equal minimum and maximum heights fix the thickness, and line() keeps it visible at small
    // zooms.
    rule(role(StyleRole::divider),
         QStringLiteral("background-color: %1; border: none; min-height: %2; max-height: %2;")
             .arg(css(theme.dividerColor), line(1)));
    rule(role(StyleRole::messageBar),
         QStringLiteral("background-color: %1; color: %2; border-radius: %3;")
             .arg(css(theme.messageBar.background), css(theme.messageBar.text), len(10)));

    // Thin scroll bars without arrows, a rounded thumb on no track.
    for (const bool vertical : {true, false}) {
        const QString bar = vertical ? QStringLiteral("QScrollBar:vertical")
                                     : QStringLiteral("QScrollBar:horizontal");
        const QString across = vertical ? QStringLiteral("width") : QStringLiteral("height");
        const QString along = vertical ? QStringLiteral("min-height") : QStringLiteral("min-width");
        rule(bar, QStringLiteral("background: transparent; border: none; margin: 0px; %1: %2;")
                      .arg(across, len(10)));
        const QString part = vertical ? QStringLiteral(":vertical") : QStringLiteral(":horizontal");
        // At factor 1.0 the bar is 10 across and the margin takes 2 on each side, which leaves a
        // thumb of 6 whose radius of 3 makes round ends. The minimum length keeps the thumb large
        // enough to grab when the content is very long.
        rule(QStringLiteral("QScrollBar::handle%1").arg(part),
             QStringLiteral("background: %1; border-radius: %2; margin: %3; %4: %5;")
                 .arg(css(alpha(s.onSurfaceVariant, 0.35)), len(3), len(2), along, len(32)));
        rule(QStringLiteral("QScrollBar::handle%1:hover").arg(part),
             QStringLiteral("background: %1;").arg(css(alpha(s.onSurfaceVariant, 0.6))));
        // The arrow buttons are given no length along the bar: height for a vertical one, width
        // for a horizontal one.
        rule(QStringLiteral("QScrollBar::add-line%1, QScrollBar::sub-line%1").arg(part),
             QStringLiteral("border: none; background: none; %1: 0px;")
                 .arg(vertical ? QStringLiteral("height") : QStringLiteral("width")));
        rule(QStringLiteral("QScrollBar::add-page%1, QScrollBar::sub-page%1").arg(part),
             QStringLiteral("background: none;"));
    }

    // Context menus, such as the selection menu of text views.
    rule(QStringLiteral("QMenu"),
         QStringLiteral("background-color: %1; color: %2; border: %3 solid %4; padding: %5;")
             .arg(css(s.surfaceContainerHigh), css(s.onSurface), line(1), css(s.outlineVariant),
                  len(6)));
    rule(QStringLiteral("QMenu::item"),
         QStringLiteral("padding: %1 %2; border-radius: %3; background: transparent;")
             .arg(len(7), len(16), len(8)));
    // A translucent tint, so the menu's own background shows through the selected item.
    rule(QStringLiteral("QMenu::item:selected"),
         QStringLiteral("background-color: %1;").arg(css(alpha(s.onSurface, kHoverLayer))));
    rule(QStringLiteral("QMenu::item:disabled"), QStringLiteral("color: %1;").arg(disabledInk));
    rule(QStringLiteral("QMenu::separator"),
         QStringLiteral("height: %1; background: %2; margin: %3 %4;")
             .arg(line(1), css(s.outlineVariant), len(5), len(8)));

    // The same inverse pair that paletteFromScheme gives to the tool tip roles.
    rule(QStringLiteral("QToolTip"),
         QStringLiteral("background-color: %1; color: %2; border: none; padding: %3 %4;")
             .arg(css(s.inverseSurface), css(s.onInverseSurface), len(4), len(8)));
    return sheet;
}

namespace {

// What apply(), the zoom listener and the batches share; the theme is kept so that a zoom change
// can rebuild the sheet without being handed one.
struct AppliedStyle
{
    std::optional<VisualTheme> theme; // the theme in force, once apply() has run
    // Counts nested batches; only the return to 0 lets a pending change through.
    int batchDepth = 0;
    bool pending = false;
    // Guards the connection to the zoom notifier, since connecting on each apply() would run
    // request() several times for one zoom change.
    bool listening = false;
};

AppliedStyle &applied()
{
    static AppliedStyle state;
    return state;
}

void setNow()
{
    AppliedStyle &state = applied();
    state.pending = false;
    if (!state.theme)
        return;
    // Published before the palette and the sheet, so that a repaint they set off already finds the
    // new scheme.
    AppearanceContext::setApplicationScheme(state.theme->scheme);
    // Either one re-polishes every widget, so neither is set when it would not change.
    const QPalette palette = themePalette(*state.theme);
    if (QApplication::palette() != palette)
        QApplication::setPalette(palette);
    // Compared as finished text, so a change of zoom that rounds to the same pixel lengths costs
    // no polish.
    const QString sheet = themeStyleSheet(*state.theme, UiScale::factor());
    if (qApp->styleSheet() != sheet)
        qApp->setStyleSheet(sheet);
    // Needed even if palette and sheet were equal, because views that paint from the scheme get no
    // other notice here.
    for (QWidget *window : QApplication::topLevelWidgets())
        window->update();
}

void request()
{
    AppliedStyle &state = applied();
    // Only a flag is kept, however many requests arrive. setNow() reads the stored theme and the
    // current zoom when the batch ends, so the last values win.
    if (state.batchDepth > 0)
        state.pending = true;
    else
        setNow();
}

} // namespace

void ThemeStyle::apply(const VisualTheme &theme)
{
    AppliedStyle &state = applied();
    // Stored before request(), because setNow() reads the theme from the shared state.
    state.theme = theme;
    if (!state.listening) {
        state.listening = true;
        // qApp as the context object ends the connection with the application.
        // UiScale::setTextScale emits the same signal, so a text scale change comes through here
        // as well.
        QObject::connect(UiScale::notifier(), &ZoomNotifier::changed, qApp, [] { request(); });
    }
    request();
}

// Leaves the stored theme alone and ignores batches: a zoom change during the frames puts the
// scheme of the last apply() back.
void ThemeStyle::showFrame(const color::ColorScheme &scheme)
{
    AppearanceContext::setApplicationScheme(scheme);
    for (QWidget *window : QApplication::topLevelWidgets())
        window->update();
}

ThemeStyle::Batch::Batch()
{
    ++applied().batchDepth;
}

ThemeStyle::Batch::~Batch()
{
    AppliedStyle &state = applied();
    // A batch in which nothing was requested ends without touching the application.
    if (--state.batchDepth == 0 && state.pending)
        setNow();
}

} // namespace corvel
