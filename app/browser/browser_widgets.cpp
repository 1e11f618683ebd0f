/*
 * Paints four small widgets: a sweeping progress line, a button with the tab count, a round colour
 * choice and an overlay that rounds its parent's corners. They take their colours from
 * AppearanceContext at paint time, so no colour scheme is stored. The first three ask for a new
 * size when the zoom changes, and the two buttons translate their tooltips again on a language
 * change. The overlay instead follows its parent through an event filter.
 */
#include "app/browser/browser_widgets.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvel {

namespace {

// Multiplies the colour's own alpha: an opaque value with 0.2 gives 0.2, a half-transparent one
// gives 0.1.
QColor ink(color::Argb argb, double alpha = 1.0)
{
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

} // namespace

ProgressLine::ProgressLine(QWidget *parent) : QWidget(parent), m_sweep(this)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_sweep.setStartValue(0.0);
    m_sweep.setEndValue(1.0);
    m_sweep.setDuration(1400);
    // Repeats until stopped; hideEvent() is what ends it.
    m_sweep.setLoopCount(-1);
    connect(&m_sweep, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        setFixedHeight(UiScale::px(2));
        updateGeometry();
    });
    setFixedHeight(UiScale::px(2));
}

QSize ProgressLine::sizeHint() const
{
    return {UiScale::px(120), UiScale::px(2)};
}

// The animation runs just while the line is shown, so a hidden one causes no repaints.
void ProgressLine::showEvent(QShowEvent *event)
{
    m_sweep.start();
    QWidget::showEvent(event);
}

void ProgressLine::hideEvent(QHideEvent *event)
{
    m_sweep.stop();
    QWidget::hideEvent(event);
}

void ProgressLine::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.fillRect(rect(), ink(s.primary, 0.2));
    // A bar a third of the width that sweeps across, entering from the reading start.
    const double t = m_sweep.currentValue().toDouble();
    const double w = width();
    // For a width of 300 the bar is 100 wide and its left side goes from -100 through 100 at the
    // halfway point to 300. It starts and ends out of sight, so the loop restarts without a
    // visible jump.
    double left = -w / 3 + t * (w + w / 3);
    if (layoutDirection() == Qt::RightToLeft)
        left = w - left - w / 3;
    p.fillRect(QRectF(left, 0, w / 3, height()), ink(s.primary));
}

TabCountButton::TabCountButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] { updateGeometry(); });
    retranslate();
}

// The size does not depend on the count, so a repaint is enough.
void TabCountButton::setCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    update();
}

QSize TabCountButton::sizeHint() const
{
    return UiScale::size(40, 40);
}

// The button paints a bare number, so the accessible name is what tells assistive tools its
// purpose.
void TabCountButton::retranslate()
{
    const QString text = TranslationContext::tr("Вкладки браузера");
    setToolTip(text);
    setAccessibleName(text);
}

void TabCountButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QAbstractButton::changeEvent(event);
}

void TabCountButton::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor content = isEnabled() ? ink(s.onSurfaceVariant) : ink(s.onSurface, 0.38);
    if (underMouse() || isDown()) {
        QPainterPath disc;
        disc.addEllipse(QRectF(rect()));
        p.fillPath(disc, ink(s.onSurfaceVariant, isDown() ? 0.12 : 0.08));
    }
    const double side = UiScale::px(20);
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    // Never thinner than one pixel, however small the scale.
    p.setPen(QPen(content, qMax(1.0, UiScale::factor() * 1.6)));
    // The inset of 0.8 is half the unscaled pen width of 1.6, which keeps the stroke inside the
    // box at factor 1.
    p.drawRoundedRect(box.adjusted(0.8, 0.8, -0.8, -0.8), UiScale::px(4), UiScale::px(4));
    // Counts from 10 up use the smaller size so that two digits fit in the box.
    QFont font = UiScale::font(m_count > 9 ? 9 : 11, QFont::DemiBold);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, QString::number(m_count));
}

ColorSwatch::ColorSwatch(QColor color, QString toolTipSource, QWidget *parent)
    : QAbstractButton(parent), m_color(color), m_toolTip(std::move(toolTipSource))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] { updateGeometry(); });
    retranslate();
}

QSize ColorSwatch::sizeHint() const
{
    return UiScale::size(36, 36);
}

void ColorSwatch::retranslate()
{
    const QString text = TranslationContext::tr(m_toolTip);
    setToolTip(text);
    setAccessibleName(text);
}

void ColorSwatch::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QAbstractButton::changeEvent(event);
}

// Paints from the outside in: the ring of a checked swatch, then the colour disc, with the focus
// ring last so that it stays on top.
void ColorSwatch::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = qMin(width(), height());
    const QRectF outer((width() - d) / 2, (height() - d) / 2, d, d);
    if (isChecked()) {
        p.setPen(QPen(ink(s.onSurface), UiScale::px(2)));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(
            outer.adjusted(UiScale::px(2), UiScale::px(2), -UiScale::px(2), -UiScale::px(2)));
    }
    // Leaves a gap between ring and disc: in a swatch of 36, before scaling, the ring's radius is
    // 16 and the disc's is 11.
    const double inset = UiScale::px(7);
    p.setPen(Qt::NoPen);
    QColor fill = m_color;
    // Sets the alpha outright, so a disabled swatch has this opacity whatever the colour's own
    // alpha.
    if (!isEnabled())
        fill.setAlphaF(0.38f);
    p.setBrush(fill);
    p.drawEllipse(outer.adjusted(inset, inset, -inset, -inset));
    if (hasFocus()) {
        p.setPen(QPen(ink(s.primary), UiScale::px(2)));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(outer.adjusted(1, 1, -1, -1));
    }
}

// Covers the whole parent but lets the mouse through and paints no background, so the parent's
// content stays visible and usable. Without a parent there is nothing to follow and the geometry
// is left alone.
CornerMask::CornerMask(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    raise();
}

// Takes a logical radius that is scaled at paint time; zero or less turns the mask off.
void CornerMask::setRadius(double logical)
{
    m_radius = logical;
    update();
}

bool CornerMask::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // A child added later is stacked above the mask and would cover the corners, so the mask
        // moves back to the top.
        if (event->type() == QEvent::ChildAdded)
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void CornerMask::paintEvent(QPaintEvent *)
{
    if (m_radius <= 0)
        return;
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    QPainterPath inside;
    const double r = UiScale::px(m_radius);
    inside.addRoundedRect(QRectF(rect()), r, r);
    // Subtracting the rounded rectangle from the full one leaves just the four corner pieces,
    // filled with the surface colour so that the parent looks rounded.
    p.fillPath(outside.subtracted(inside), ink(s.surface));
}

} // namespace corvel
