/*
 * Draws the parts that painted buttons share and tracks the hover they depend on. Mouse and
 * enabled changes just record state and ask for a repaint; a subclass's paintEvent then calls the
 * helpers. Paint the state layer first, so that the ring, icon and text lie on top of it.
 */
#include "app/ui/kit_button.h"

#include "app/ui/focus_ring.h"
#include "app/ui/icons.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace corvel {

KitButton::KitButton(QWidget *parent) : QAbstractButton(parent)
{
    followFocusReasons();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void KitButton::paintStateLayer(QPainter &painter, const QPainterPath &shape, QColor ink) const
{
    // A press counts without the mouse, so a button held down from the keyboard shows the layer
    // too.
    if (!isEnabled() || (!m_hovered && !isDown()))
        return;
    ink.setAlphaF(isDown() ? 0.12 : 0.08);
    painter.fillPath(shape, ink);
}

void KitButton::paintFocusRing(QPainter &painter, const QPainterPath &shape,
                               const color::ColorScheme &scheme) const
{
    if (!showsFocusRing(this))
        return;
    painter.setPen(QPen(QColor::fromRgba(scheme.primary), UiScale::px(2)));
    painter.drawPath(shape);
}

void KitButton::paintCentredIcon(QPainter &painter, const QString &icon, int size,
                                 const QColor &ink) const
{
    paintIcon(painter, icon, QRectF((width() - size) / 2.0, (height() - size) / 2.0, size, size),
              ink, layoutDirection());
}

void KitButton::paintIconLabel(QPainter &painter, const QString &icon, const QFont &font,
                               const QColor &ink, IconLabel metrics) const
{
    // The slot is given for left-to-right and mirrored by visualRect: in a button 200 wide,
    // padding 16 and icon 24 put it at 16, or at 160 right-to-left.
    const QRect iconSlot = QStyle::visualRect(
        layoutDirection(), rect(), QRect(metrics.startPadding, 0, metrics.icon, height()));
    paintIcon(painter, icon,
              QRectF(iconSlot.x(), (height() - metrics.icon) / 2.0, metrics.icon, metrics.icon),
              ink, layoutDirection());
    // With a gap of 8 and end padding 16, the same button has text from 48 to 184, mirrored to 16
    // to 152.
    const int textStart = metrics.startPadding + metrics.icon + metrics.gap;
    const QRect textBox = QStyle::visualRect(layoutDirection(), rect(),
                                             rect().adjusted(textStart, 0, -metrics.endPadding, 0));
    painter.setPen(ink);
    painter.setFont(font);
    // The cut is measured with the painter's metrics, so the font must be set before this.
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
}

void KitButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void KitButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void KitButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace corvel
