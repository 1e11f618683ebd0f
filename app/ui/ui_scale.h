#pragma once

// The desktop zoom (75..160 %). Every metric, font and icon size of a view goes through the
// one factor here, so a zoom change resizes the whole interface alike.

#include <QFont>
#include <QObject>
#include <QSize>

namespace corvel {

// The type scale every view draws its text in (sizes in logical pixels at 100 %).
enum class TextStyle
{
    headlineSmall, // 24, page titles
    titleLarge,    // 22, titles of menus, sheets and empty pages
    titleMedium,   // 16, medium weight: card titles
    titleSmall,    // 14, medium weight
    bodyLarge,     // 16: answers and messages
    bodyMedium,    // 14: most interface text
    bodySmall,     // 12: secondary lines
    labelLarge,    // 14, medium weight: buttons
    labelMedium,   // 12, medium weight
    labelSmall,    // 11, medium weight: captions under icons
};

// Tells views that the zoom changed, so that they re-read their metrics.
class ZoomNotifier : public QObject
{
    Q_OBJECT
signals:
    void changed();
};

class UiScale
{
public:
    static double factor() { return s_factor; }
    // Sets the factor from a zoom percent and rescales the application font; widgets get a
    // font-change event, on which they re-read their metrics.
    static void setZoom(int percent);

    static int px(double logical) { return int(logical * s_factor + 0.5); }
    // A text size in real pixels: the zoom and the text scale applied.
    static int textPx(double logical) { return int(logical * s_factor * s_textScale + 0.5); }
    // The scale of text alone (the larger-text setting), on top of the zoom; lengths keep to
    // the zoom. Views hear of a change as of a zoom change.
    static double textScale() { return s_textScale; }
    static void setTextScale(double scale);
    static QSize size(double w, double h) { return QSize(px(w), px(h)); }
    // A font at a size and weight in the application font's families; a widget given it keeps
    // following those families when the interface font changes with the language.
    static QFont font(double logicalPixels, int weight = QFont::Normal);
    // A step of the type scale; `weight` overrides the step's own weight when given.
    static QFont font(TextStyle style, int weight = -1);
    // The logical pixel size of a step.
    static double textSize(TextStyle style);
    // The size a layout rule compares with: the real size divided by the factor.
    static double logical(double real) { return real / s_factor; }
    static ZoomNotifier *notifier();
    // Makes `font` the application font and has every widget take it, keeping what a widget
    // set itself (a size, a weight): under an application style sheet Qt hands a new
    // application font to windows only, and the widgets inside keep the one they had.
    static void setApplicationFont(const QFont &font);

private:
    static void applyFont();

    static inline double s_factor = 1.0;
    static inline double s_textScale = 1.0;
    static inline int s_basePixelSize = 0;
};

} // namespace corvel
