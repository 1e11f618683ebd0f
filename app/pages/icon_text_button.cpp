#include "app/pages/icon_text_button.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icons.h"
#include "app/ui/push_button.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvel {

namespace {

// Lays a row out from the leading edge: each call gives the next box's left edge.
class Cursor
{
public:
    Cursor(const QWidget *widget, int start)
        : m_width(widget->width()), m_rtl(widget->layoutDirection() == Qt::RightToLeft), m_x(start)
    {}
    int next(int width, int gapAfter = 0)
    {
        const int start = m_x;
        m_x += width + gapAfter;
        return m_rtl ? m_width - start - width : start;
    }

private:
    int m_width;
    bool m_rtl;
    int m_x;
};

void paintStateLayer(QPainter &p, const QPainterPath &shape, QRgb ink, bool hovered, bool down)
{
    if (!hovered && !down)
        return;
    QColor layer = QColor::fromRgba(ink);
    layer.setAlphaF(down ? 0.12 : 0.08);
    p.fillPath(shape, layer);
}

} // namespace

IconTextButton::IconTextButton(QString icon, QString label, QWidget *parent)
    : QAbstractButton(parent), m_icon(std::move(icon)), m_label(std::move(label))
{
    followFocusReasons();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(labelText());
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QString IconTextButton::labelText() const
{
    return TranslationContext::tr(m_label);
}

QSize IconTextButton::sizeHint() const
{
    const QFontMetrics metrics(UiScale::font(TextStyle::labelLarge));
    return {UiScale::px(12 + 18 + kIconTextGap + 16) + metrics.horizontalAdvance(labelText()) + 1,
            UiScale::px(40)};
}

void IconTextButton::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    QColor ink = QColor::fromRgba(s.primary);
    if (isEnabled()) {
        paintStateLayer(p, pill, s.primary, m_hovered, isDown());
    } else {
        ink = QColor::fromRgba(s.onSurface);
        ink.setAlphaF(0.38);
    }
    if (showsFocusRing(this)) {
        p.setPen(QPen(QColor::fromRgba(s.primary), UiScale::px(2)));
        p.drawPath(pill);
    }
    Cursor cursor(this, UiScale::px(12));
    const int icon = UiScale::px(18);
    paintIcon(
        p, m_icon,
        QRectF(cursor.next(icon, UiScale::px(kIconTextGap)), (height() - icon) / 2.0, icon, icon),
        ink, layoutDirection());
    const QFont font = UiScale::font(TextStyle::labelLarge);
    p.setFont(font);
    p.setPen(ink);
    const int room = width() - UiScale::px(12 + 18 + kIconTextGap + 16);
    const QString label = QFontMetrics(font).elidedText(labelText(), Qt::ElideRight, qMax(0, room));
    p.drawText(QRect(cursor.next(room), 0, room, height()),
               int(Qt::AlignVCenter |
                   (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft)),
               label);
}

void IconTextButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        setAccessibleName(labelText());
        updateGeometry();
    }
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::LanguageChange)
        update();
    QAbstractButton::changeEvent(event);
}

void IconTextButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconTextButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace corvel
