/*
 * Paints an endless progress animation whose moving state is one number running from 0 to 1. The
 * looping animation requests a repaint at each new value, and `paintEvent` derives the position of
 * the segment or arc from it. Show and hide events start and stop the animation, so a hidden
 * indicator requests no repaints.
 */
#include "app/documents/progress_indicator.h"

#include "app/ui/appearance_context.h"
#include "app/ui/ui_scale.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace corvel {

namespace {

constexpr int kBarCycleMs = 1600;
constexpr int kSpinCycleMs = 1100;
constexpr double kBarHeight = 4;
constexpr double kSpinner = 36;
constexpr double kSpinnerStroke = 4;

} // namespace

ProgressIndicator::ProgressIndicator(Shape shape, QWidget *parent)
    : QWidget(parent), m_shape(shape), m_animation(new QVariantAnimation(this))
{
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(shape == Shape::bar ? kBarCycleMs : kSpinCycleMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    if (shape == Shape::bar)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize ProgressIndicator::sizeHint() const
{
    return m_shape == Shape::bar ? QSize(UiScale::px(120), UiScale::px(kBarHeight))
                                 : UiScale::size(kSpinner, kSpinner);
}

QSize ProgressIndicator::minimumSizeHint() const
{
    // A zero minimum width lets a layout squeeze the bar as far as it needs; the spinner keeps its
    // full size.
    return m_shape == Shape::bar ? QSize(0, UiScale::px(kBarHeight)) : sizeHint();
}

void ProgressIndicator::showEvent(QShowEvent *event)
{
    m_animation->start();
    QWidget::showEvent(event);
}

void ProgressIndicator::hideEvent(QHideEvent *event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

void ProgressIndicator::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    const double t = m_animation->currentValue().toDouble();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_shape == Shape::bar) {
        const QRectF track(0, (height() - UiScale::px(kBarHeight)) / 2.0, width(),
                           UiScale::px(kBarHeight));
        p.fillRect(track, QColor::fromRgba(s.secondaryContainer));
        // A segment a third of the width wide slides across and leaves at the far end.
        const double segment = track.width() / 3;
        // At width 300 the segment is 100 wide and x runs from -100 to 300, so both ends of the
        // cycle are off the track and the jump back is not seen.
        const double x = -segment + t * (track.width() + segment);
        const double from = std::max(track.left(), x);
        const double to = std::min(track.right(), x + segment);
        if (to > from) {
            QRectF moving(from, track.top(), to - from, track.height());
            // Mirrors within the track: of 300, a piece from 0 to 50 moves to 250.
            if (layoutDirection() == Qt::RightToLeft)
                moving.moveLeft(track.right() - moving.right());
            p.fillRect(moving, QColor::fromRgba(s.primary));
        }
        return;
    }
    const double stroke = UiScale::px(kSpinnerStroke);
    // The pen is centred on the ring, so half a stroke must fit on each side.
    const double side = std::min(width(), height()) - stroke;
    const QRectF ring((width() - side) / 2, (height() - side) / 2, side, side);
    p.setPen(QPen(QColor::fromRgba(s.primary), stroke, Qt::SolidLine, Qt::RoundCap));
    // The arc grows and shrinks while it turns, as Material's spinner does.
    const double span = 60 + 200 * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * t));
    // Both angles are in sixteenths of a degree, and a start that falls below zero turns the arc
    // clockwise. The span goes from 60 degrees to 260 at half the cycle and back to 60, so loops
    // join without a jump.
    const int start = int((-360 * t) * 16);
    p.drawArc(ring, start, int(span * 16));
}

} // namespace corvel
