#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QFontInfo>

namespace corvel {

namespace {

constexpr double kBaseFontPixels = 14.0;

} // namespace

void UiScale::setZoom(int percent)
{
    const double next = percent / 100.0;
    if (next <= 0 || (next == s_factor && s_basePixelSize != 0))
        return;
    s_factor = next;
    s_basePixelSize = px(kBaseFontPixels);
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QFont font = QApplication::font();
        font.setPixelSize(s_basePixelSize);
        QApplication::setFont(font);
    }
    emit notifier()->changed();
}

ZoomNotifier *UiScale::notifier()
{
    static ZoomNotifier notifier;
    return &notifier;
}

QFont UiScale::font(double logicalPixels, int weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(qMax(1, px(logicalPixels)));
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
