#include "app/ui/theme_style.h"

#include <QColor>

namespace corvel {

namespace {

// Material's state layers: disabled content at 38 % opacity, disabled containers at 12 %.
constexpr int kDisabledContentAlpha = 97;
constexpr int kDisabledContainerAlpha = 31;

QColor withAlpha(QRgb rgb, int alpha)
{
    QColor color = QColor::fromRgba(rgb);
    color.setAlpha(alpha);
    return color;
}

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

QString px(double value)
{
    return QString::number(value, 'g', 6) + QStringLiteral("px");
}

} // namespace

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

QString themeStyleSheet(const VisualTheme &theme)
{
    const color::ColorScheme &s = theme.scheme;
    const InputFieldStyle &in = theme.inputField;
    const CardStyle &card = theme.card;
    // A focused field's border is one pixel wider; its padding shrinks by as much so the text
    // does not move.
    const QString fields = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit");
    const QString focused =
        QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus");
    QString sheet;
    sheet += QStringLiteral("QFrame[corvelRole=\"card\"] { background-color: %1; border: none; "
                            "border-radius: %2; margin: %3 %4 %5 %6; }\n")
                 .arg(css(card.color), px(card.cornerRadius), px(card.margin.top()),
                      px(card.margin.right()), px(card.margin.bottom()), px(card.margin.left()));
    sheet += fields + QStringLiteral(" { background-color: %1; color: %2; border: 1px solid %3; "
                                     "border-radius: %4; padding: %5 %6; "
                                     "selection-background-color: %7; selection-color: %8; }\n")
                          .arg(css(in.fillColor), css(s.onSurface), css(in.borderColor),
                               px(in.cornerRadius), px(in.verticalPadding),
                               px(in.horizontalPadding), css(s.primary), css(s.onPrimary));
    sheet += focused + QStringLiteral(" { border: 2px solid %1; padding: %2 %3; }\n")
                           .arg(css(in.focusedBorderColor), px(in.verticalPadding - 1),
                                px(in.horizontalPadding - 1));
    sheet += QStringLiteral("QLineEdit[corvelError=\"true\"], QPlainTextEdit[corvelError=\"true\"],"
                            " QTextEdit[corvelError=\"true\"] { border-color: %1; }\n")
                 .arg(css(in.errorBorderColor));
    sheet += QStringLiteral("QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled "
                            "{ color: %1; border-color: %2; }\n")
                 .arg(css(withAlpha(s.onSurface, kDisabledContentAlpha).rgba()),
                      css(withAlpha(s.onSurface, kDisabledContainerAlpha).rgba()));
    sheet += QStringLiteral("[corvelRole=\"topBar\"] { background-color: %1; border: none; }\n")
                 .arg(css(theme.topBar.background));
    sheet += QStringLiteral("[corvelRole=\"divider\"] { background-color: %1; border: none; }\n")
                 .arg(css(theme.dividerColor));
    sheet += QStringLiteral("[corvelRole=\"messageBar\"] { background-color: %1; color: %2; "
                            "border-radius: 4px; }\n")
                 .arg(css(theme.messageBar.background), css(theme.messageBar.text));
    sheet += QStringLiteral("QToolTip { background-color: %1; color: %2; border: none; }\n")
                 .arg(css(s.inverseSurface), css(s.onInverseSurface));
    return sheet;
}

} // namespace corvel
