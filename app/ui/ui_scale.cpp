/*
 * Holds the interface zoom and the text scale, and derives the application font and the fonts of
 * the text styles from them. Both setters work in the same order: store the value, apply the font,
 * then emit changed(), so listeners that measure text already see the new font. Values that are
 * not positive are ignored.
 */
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QWidget>

namespace corvel {

namespace {

constexpr double kBaseFontPixels = 14.0;

} // namespace

void UiScale::setZoom(int percent)
{
    const double next = percent / 100.0;
    // While s_basePixelSize is still 0, an equal factor goes through too, so the font is applied
    // at least once.
    if (next <= 0 || (next == s_factor && s_basePixelSize != 0))
        return;
    s_factor = next;
    applyFont();
    emit notifier()->changed();
}

void UiScale::setTextScale(double scale)
{
    // Written as a negation so that NaN is rejected too.
    if (!(scale > 0) || scale == s_textScale)
        return;
    s_textScale = scale;
    applyFont();
    emit notifier()->changed();
}

void UiScale::applyFont()
{
    s_basePixelSize = textPx(kBaseFontPixels);
    // Without a QApplication only the size is stored.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QFont font = QApplication::font();
        font.setPixelSize(s_basePixelSize);
        setApplicationFont(font);
    }
}

void UiScale::setApplicationFont(const QFont &font)
{
    QApplication::setFont(font);
    QEvent change(QEvent::ApplicationFontChange);
    for (QWidget *widget : QApplication::allWidgets())
        QCoreApplication::sendEvent(widget, &change);
}

ZoomNotifier *UiScale::notifier()
{
    static ZoomNotifier notifier;
    return &notifier;
}

QFont UiScale::font(double logicalPixels, int weight)
{
    // Only the size and the weight count as set: the families stay the application font's
    // wherever the font is used, so a widget given this font takes the interface font of a
    // language chosen later.
    QFont font = QApplication::font();
    // Must precede the two setters, which mark size and weight as set again.
    font.setResolveMask(0);
    font.setPixelSize(qMax(1, textPx(logicalPixels)));
    font.setWeight(QFont::Weight(weight));
    return font;
}

double UiScale::textSize(TextStyle style)
{
    switch (style) {
    case TextStyle::headlineSmall:
        return 24;
    case TextStyle::titleLarge:
        return 22;
    case TextStyle::titleMedium:
    case TextStyle::bodyLarge:
        return 16;
    case TextStyle::titleSmall:
    case TextStyle::bodyMedium:
    case TextStyle::labelLarge:
        return 14;
    case TextStyle::bodySmall:
    case TextStyle::labelMedium:
        return 12;
    case TextStyle::labelSmall:
        return 11;
    }
    return kBaseFontPixels;
}

QFont UiScale::font(TextStyle style, int weight)
{
    // A negative weight asks for the style's own default.
    if (weight < 0) {
        switch (style) {
        case TextStyle::titleMedium:
        case TextStyle::titleSmall:
        case TextStyle::labelLarge:
        case TextStyle::labelMedium:
        case TextStyle::labelSmall:
            weight = QFont::Medium;
            break;
        default:
            weight = QFont::Normal;
            break;
        }
    }
    return font(textSize(style), weight);
}

} // namespace corvel
