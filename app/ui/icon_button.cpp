/*
 * Paints a round icon button from a few stored values. The setters for its look store a value and
 * ask for a repaint; paintEvent then takes the colours from the current palette and draws in
 * layers: disc, state layer, focus ring, icon. Sizes are kept in logical pixels and scaled on use,
 * so a zoom change needs just a new layout and a repaint. The tool tip is kept as source text and
 * translated again when the language changes.
 */
#include "app/ui/icon_button.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icons.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvel {

// A diameter of 36 or more gets an icon of 22; a smaller one gets 0.6 of the diameter, so 30 gives
// 18. setIconSize replaces this value.
IconButton::IconButton(QString icon, Kind kind, double diameter, QWidget *parent)
    : KitButton(parent), m_icon(std::move(icon)), m_kind(kind), m_diameter(diameter),
      m_iconSize(diameter >= 36 ? 22 : diameter * 0.6)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void IconButton::setIconName(const QString &icon)
{
    if (m_icon == icon)
        return;
    m_icon = icon;
    update();
}

void IconButton::setKind(Kind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    update();
}

void IconButton::setIconSize(double logical)
{
    m_iconSize = logical;
    update();
}

void IconButton::setToolTipSource(const QString &source)
{
    m_toolTip = source;
    retranslate();
}

void IconButton::retranslate()
{
    // An empty source clears both texts without a lookup.
    const QString text = m_toolTip.isEmpty() ? QString() : TranslationContext::tr(m_toolTip);
    setToolTip(text);
    setAccessibleName(text);
}

QSize IconButton::sizeHint() const
{
    return UiScale::size(m_diameter, m_diameter);
}

void IconButton::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = qMin(width(), height());
    const QRectF disc((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    const bool enabled = isEnabled();

    QColor fill = Qt::transparent;
    QColor ink = QColor::fromRgba(s.onSurfaceVariant);
    switch (m_kind) {
    case Kind::standard:
        break;
    case Kind::filled:
        fill = QColor::fromRgba(s.primary);
        ink = QColor::fromRgba(s.onPrimary);
        break;
    case Kind::tonal:
        fill = QColor::fromRgba(s.secondaryContainer);
        ink = QColor::fromRgba(s.onSecondaryContainer);
        break;
    case Kind::overlay:
        fill = QColor(0, 0, 0, 150);
        ink = Qt::white;
        break;
    case Kind::selected:
        ink = QColor::fromRgba(s.primary);
        break;
    case Kind::selectedContainer:
        fill = QColor::fromRgba(s.primaryContainer);
        ink = QColor::fromRgba(s.onPrimaryContainer);
        break;
    }
    // Comes after the switch because it overrides the colours chosen there. Kinds without a fill
    // stay without one, and overlay keeps its black and white.
    if (!enabled && m_kind != Kind::overlay) {
        if (m_kind != Kind::standard && m_kind != Kind::selected) {
            fill = QColor::fromRgba(s.onSurface);
            fill.setAlphaF(0.12);
        }
        ink = QColor::fromRgba(s.onSurface);
        ink.setAlphaF(0.38);
    }
    QPainterPath circle;
    circle.addEllipse(disc);
    if (fill.alpha() > 0)
        p.fillPath(circle, fill);
    // The state layer is the content colour over the container.
    paintStateLayer(p, circle, ink);
    if (showsFocusRing(this)) {
        // The pen is centred on the ellipse, so at a width of 2 the inset of 1 keeps the ring
        // inside the disc.
        p.setPen(QPen(QColor::fromRgba(s.primary), UiScale::px(2)));
        p.drawEllipse(disc.adjusted(1, 1, -1, -1));
    }
    const double icon = qMin(double(UiScale::px(m_iconSize)), d);
    const QRectF box(disc.center().x() - icon / 2, disc.center().y() - icon / 2, icon, icon);
    paintIcon(p, m_icon, box, ink, layoutDirection());
}

void IconButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    KitButton::changeEvent(event);
}

} // namespace corvel
