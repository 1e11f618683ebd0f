/*
 * Paints the side rail and its section buttons by hand, and passes a click to the callback in the
 * current props. The rail builds its buttons once from kDestinations; after that setProps changes
 * which is marked and whether they are enabled. Selection is not decided here: a click calls
 * onSelect, and the mark moves when the owner hands in new props. Sizes come from UiScale, so
 * applyMetrics runs at construction and again on a zoom change.
 */
#include "app/shell/navigation_rail.h"

#include "app/core/translation.h"
#include "app/ui/brand_views.h"
#include "app/ui/appearance_context.h"
#include "app/ui/icons.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

namespace corvel {

RailButton::RailButton(Destination destination, QWidget *parent)
    : QAbstractButton(parent), m_destination(destination)
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button but a click gives it no focus, so clicking does not bring up the ring
    // drawn in paintEvent.
    setFocusPolicy(Qt::TabFocus);
    setText(TranslationContext::tr(destinationLabel(destination)));
    setAccessibleName(text());
}

void RailButton::setCurrent(bool current)
{
    if (m_current == current)
        return;
    m_current = current;
    update();
}

QSize RailButton::sizeHint() const
{
    return QSize(UiScale::px(200), UiScale::px(44));
}

void RailButton::paintEvent(QPaintEvent *)
{
    const color::ColorScheme scheme = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset above and below keeps neighbouring pills apart and leaves room for the outer half
    // of the focus ring's stroke. At the hinted height of 44 the pill is 40 high with an end
    // radius of 20.
    const QRectF box = QRectF(rect()).adjusted(0, UiScale::px(2), 0, -UiScale::px(2));
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    if (m_current)
        p.fillPath(pill, QColor::fromRgba(scheme.secondaryContainer));
    else if (m_hovered && isEnabled())
        p.fillPath(pill, QColor::fromRgba(scheme.surfaceContainerHigh));
    if (hasFocus()) {
        p.setPen(QPen(QColor::fromRgba(scheme.primary), UiScale::px(2)));
        p.drawPath(pill);
    }

    QColor ink =
        QColor::fromRgba(m_current ? scheme.onSecondaryContainer : scheme.onSurfaceVariant);
    if (!isEnabled())
        ink.setAlphaF(0.5);
    // Laid out from the leading edge; visualRect and the leading alignment put the icon and
    // its label at the right in a right-to-left layout. The painter starts in the
    // application's direction, so it is given the button's.
    p.setLayoutDirection(layoutDirection());
    const int iconSize = UiScale::px(22);
    const int lead = UiScale::px(16);
    const QRect iconSlot =
        QStyle::visualRect(layoutDirection(), rect(), QRect(lead, 0, iconSize, height()));
    const QRectF iconBox(iconSlot.x(), (height() - iconSize) / 2.0, iconSize, iconSize);
    paintIcon(p, destinationIcon(m_destination, m_current), iconBox, ink);
    p.setPen(ink);
    // Set before the label is elided, since the painter's metrics follow its font and the current
    // entry uses a heavier one.
    p.setFont(UiScale::font(14, m_current ? QFont::DemiBold : QFont::Normal));
    // Unscaled, the label starts at 16 + 22 + 14 = 52. In a button 208 wide laid out right to
    // left, the icon slot moves from x 16 to 170 and the text box from 52 to 8.
    const int textStart = lead + iconSize + UiScale::px(14);
    const QRect textBox = QStyle::visualRect(layoutDirection(), rect(),
                                             rect().adjusted(textStart, 0, -UiScale::px(8), 0));
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
}

void RailButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RailButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RailButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        setText(TranslationContext::tr(destinationLabel(m_destination)));
        setAccessibleName(text());
    }
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

NavigationRail::NavigationRail(QWidget *parent) : QWidget(parent)
{
    auto *layout = m_layout = new QVBoxLayout(this);
    auto *mark = new BrandMark(34, this);
    layout->addWidget(mark, 0, Qt::AlignLeading);
    m_gap = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout->addItem(m_gap);
    for (const Destination d : kDestinations) {
        auto *button = new RailButton(d, this);
        // The handler looks m_props up at click time, so a later setProps takes effect without
        // reconnecting.
        connect(button, &QAbstractButton::clicked, this, [this, d] {
            if (m_props.onSelect)
                m_props.onSelect(d);
        });
        m_buttons.push_back(button);
        layout->addWidget(button);
        // The stretch takes the spare height, which pushes the entries after projects to the
        // bottom.
        if (d == Destination::projects)
            layout->addStretch(1);
    }
    applyMetrics();
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &NavigationRail::applyMetrics);
}

void NavigationRail::applyMetrics()
{
    m_layout->setContentsMargins(UiScale::px(12), UiScale::px(20), UiScale::px(12),
                                 UiScale::px(16));
    m_layout->setSpacing(UiScale::px(2));
    m_gap->changeSize(0, UiScale::px(22), QSizePolicy::Minimum, QSizePolicy::Fixed);
    for (RailButton *button : m_buttons)
        button->updateGeometry();
    setFixedWidth(UiScale::px(232));
    // The layout picks up a spacer's changeSize once it is invalidated.
    m_layout->invalidate();
}

void NavigationRail::setProps(NavigationRailProps props)
{
    m_props = std::move(props);
    for (RailButton *button : m_buttons) {
        button->setCurrent(button->destination() == m_props.current);
        button->setEnabled(bool(m_props.onSelect));
    }
}

// Indexes by enum value, so kDestinations must list the destinations in enum order, starting at
// zero.
RailButton *NavigationRail::button(Destination destination) const
{
    return m_buttons[std::size_t(destination)];
}

void NavigationRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppearanceContext::palette(this).surfaceContainerLow));
}

} // namespace corvel
