/*
 * Draws a floating bar of section buttons and reports a choice, made by a click or a sideways
 * drag, through the same onSelect callback. The bar does not change the current section itself:
 * the owner answers with new props, and these set the checked state and fill of the items. The bar
 * also filters its items' mouse events to tell a drag from a click. Item positions and the painted
 * card come from the same geometry, which follows the size level and the zoom.
 */
#include "app/ui/bottom_sections.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icons.h"
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace corvel {

namespace {

constexpr double kMaxBarWidth = 430;
constexpr int kFillMs = 160;
constexpr double kBarInset = 6;  // between the card's edge and its items
constexpr double kBarMargin = 8; // around the card

} // namespace

// Movement to the right (positive) gives the previous section, to the left the next. Movements
// below the threshold or past either end give nothing. For a current section that is not in the
// bar, position stays -1, so only a movement to the left gives a result, the first section.
std::optional<Destination> swipeTarget(Destination current, double movement)
{
    if (std::abs(movement) < kSwipeThreshold)
        return std::nullopt;
    int position = -1;
    for (int i = 0; i < int(kBottomSections.size()); ++i) {
        if (kBottomSections[i] == current)
            position = i;
    }
    const int next = movement >= 0 ? position - 1 : position + 1;
    if (next < 0 || next >= int(kBottomSections.size()))
        return std::nullopt;
    return kBottomSections[next];
}

// Sizes 0, 1 and 2 give 44, 50 and 56; other values are clamped to that range. The result is
// unscaled, so callers pass it through UiScale::px.
double bottomItemHeight(int size)
{
    return 44 + 6 * std::clamp(size, 0, 2);
}

double bottomItemPadding(int size)
{
    return 3 + 2 * std::clamp(size, 0, 2);
}

BottomSectionItem::BottomSectionItem(Destination destination, QWidget *parent)
    : QAbstractButton(parent), m_destination(destination), m_animation(new QVariantAnimation(this))
{
    followFocusReasons();
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the item, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step only stores the fill; paintEvent derives both the background's opacity
    // and the ink colour from it.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fill = v.toDouble();
        update();
    });
    setAccessibleName(TranslationContext::tr(destinationLabel(destination)));
}

void BottomSectionItem::setCurrent(bool current, bool animate)
{
    // Checked is what accessibility reports as selected.
    setChecked(current);
    const double target = current ? 1.0 : 0.0;
    // Stopped first, or a running animation would go on overwriting m_fill. The new one starts
    // from the present fill, so a change at 0.6 fades from 0.6 back to 0 without a jump.
    m_animation->stop();
    if (!animate || m_fill == target) {
        m_fill = target;
        update();
        return;
    }
    m_animation->setDuration(kFillMs);
    m_animation->setStartValue(m_fill);
    m_animation->setEndValue(target);
    m_animation->start();
}

void BottomSectionItem::setNavigationSize(int size)
{
    m_size = size;
    updateGeometry();
}

QSize BottomSectionItem::sizeHint() const
{
    return {UiScale::px(96), UiScale::px(bottomItemHeight(m_size))};
}

QSize BottomSectionItem::minimumSizeHint() const
{
    return {UiScale::px(48), UiScale::px(bottomItemHeight(m_size))};
}

void BottomSectionItem::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF box = rect();
    shape.addRoundedRect(box, UiScale::px(16), UiScale::px(16));
    if (m_fill > 0) {
        QColor fill = QColor::fromRgba(s.primaryContainer);
        fill.setAlphaF(m_fill);
        p.fillPath(shape, fill);
    }
    if (isDown()) {
        QColor layer = QColor::fromRgba(s.onSurface);
        layer.setAlphaF(0.08);
        p.fillPath(shape, layer);
    }
    if (showsFocusRing(this)) {
        p.setPen(QPen(QColor::fromRgba(s.primary), UiScale::px(2)));
        p.drawPath(shape);
    }
    // The ink moves from on-surface-variant to on-primary-container with the fill.
    const QColor from = QColor::fromRgba(s.onSurfaceVariant);
    const QColor to = QColor::fromRgba(s.onPrimaryContainer);
    // Adding 0.5 rounds to the nearest value: from 100 to 200 at a fill of 0.25 gives 125. The
    // easing curve does not overshoot, so the channels stay between their two ends.
    const auto mix = [this](int a, int b) { return int(a + (b - a) * m_fill + 0.5); };
    const QColor ink(mix(from.red(), to.red()), mix(from.green(), to.green()),
                     mix(from.blue(), to.blue()));
    // The icon variant and font weight switch at once with the checked state, while the colours
    // fade with m_fill.
    const bool current = isChecked();
    const int pad = UiScale::px(bottomItemPadding(m_size));
    const int icon = UiScale::px(22);
    const QFont font = UiScale::font(11, current ? QFont::Bold : QFont::Medium);
    const QFontMetrics metrics(font);
    const int content = icon + UiScale::px(2) + metrics.height();
    // Centres icon and label between the paddings. At scale 1 and size 1 with a label 13 high, the
    // content is 37, the spare height 50 - 10 - 37 = 3, and top is 5 + 1 = 6. Content that is too
    // tall starts at the padding instead of above it.
    const int top = pad + qMax(0, (height() - 2 * pad - content) / 2);
    paintIcon(p, destinationIcon(m_destination, current),
              QRectF((width() - icon) / 2.0, top, icon, icon), ink);
    p.setPen(ink);
    p.setFont(font);
    const QRect label(UiScale::px(4), top + icon + UiScale::px(2), width() - UiScale::px(8),
                      metrics.height());
    p.drawText(label, Qt::AlignCenter,
               metrics.elidedText(TranslationContext::tr(destinationLabel(m_destination)),
                                  Qt::ElideRight, label.width()));
}

void BottomSectionItem::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The accessible name is stored text and must be set again, whereas the painted label is
        // translated anew at each paint.
        setAccessibleName(TranslationContext::tr(destinationLabel(m_destination)));
        update();
    }
    QAbstractButton::changeEvent(event);
}

BottomSections::BottomSections(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (std::size_t i = 0; i < kBottomSections.size(); ++i) {
        const Destination d = kBottomSections[i];
        auto *item = new BottomSectionItem(d, this);
        // The items cover most of the card and receive the mouse events first; the filter lets the
        // bar follow a drag across them.
        item->installEventFilter(this);
        connect(item, &QAbstractButton::clicked, this, [this, item, d] {
            // Clicking keeps the check state in step with the props, not with the click.
            item->setChecked(m_props.data.current == d);
            if (m_props.actions.onSelect)
                m_props.actions.onSelect(d);
        });
        m_items[i] = item;
    }
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &BottomSections::applyMetrics);
    // Gives the items a defined size, state and place from the start. With no onSelect yet, they
    // are disabled until the owner supplies one.
    setProps({});
}

BottomSectionItem *BottomSections::item(Destination destination) const
{
    for (BottomSectionItem *item : m_items) {
        if (item->destination() == destination)
            return item;
    }
    return nullptr;
}

void BottomSections::setProps(BottomSectionsProps props)
{
    // Actions are replaced even when the data is equal, because functions cannot be compared; the
    // early return below skips only the data's work.
    m_props.actions = std::move(props.actions);
    for (BottomSectionItem *item : m_items)
        item->setEnabled(bool(m_props.actions.onSelect));
    if (m_initialised && props.data == m_props.data)
        return;
    const bool first = !m_initialised;
    m_initialised = true;
    m_props.data = std::move(props.data);
    for (BottomSectionItem *item : m_items) {
        item->setNavigationSize(m_props.data.size);
        item->setCurrent(item->destination() == m_props.data.current,
                         m_props.data.animate && !first);
    }
    // With swiping off, eventFilter no longer looks at the release that would end a drag, so one
    // in progress is dropped here.
    if (!m_props.data.swipe) {
        m_pressX.reset();
        m_dragging = false;
    }
    applyMetrics();
}

void BottomSections::applyMetrics()
{
    updateGeometry();
    // Placed directly as well, since a new size hint does not bring a resize event when the bar's
    // actual size stays the same.
    place();
}

QSize BottomSections::sizeHint() const
{
    const int height =
        UiScale::px(bottomItemHeight(m_props.data.size) + 2 * kBarInset + 2 * kBarMargin);
    return {UiScale::px(kMaxBarWidth), height};
}

// The card is centred and held to the bottom margin. At scale 1, a bar 600 wide gets a 430 card at
// x = 85, and a bar 300 wide gets a 284 card at x = 8.
QRect BottomSections::cardGeometry() const
{
    const int margin = UiScale::px(kBarMargin);
    const int width = qMin(this->width() - 2 * margin, UiScale::px(kMaxBarWidth));
    const int height = UiScale::px(bottomItemHeight(m_props.data.size) + 2 * kBarInset);
    return {(this->width() - width) / 2, this->height() - margin - height, width, height};
}

void BottomSections::place()
{
    const QRect card = cardGeometry();
    const int inset = UiScale::px(kBarInset);
    const int gap = UiScale::px(4);
    const int count = int(m_items.size());
    // Whole pixels only: were there four items in a 430 card, each would get (430 - 12 - 12) / 4 =
    // 101, and the 2 left over would stay at the right.
    const int itemWidth = (card.width() - 2 * inset - gap * (count - 1)) / count;
    const int itemHeight = UiScale::px(bottomItemHeight(m_props.data.size));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < count; ++i) {
        // The items are in no layout, so mirroring is done by hand: from right to left, the first
        // section takes the rightmost slot.
        const int slot = rtl ? count - 1 - i : i;
        m_items[i]->setGeometry(card.left() + inset + slot * (itemWidth + gap), card.top() + inset,
                                itemWidth, itemHeight);
    }
}

void BottomSections::resizeEvent(QResizeEvent *)
{
    place();
}

void BottomSections::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-pixel outline on pixel centres, which keeps it sharp and
    // inside the card.
    const QRectF card = QRectF(cardGeometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = UiScale::px(22);
    // A soft shadow under the card: a few widening translucent outlines.
    QColor shade = QColor::fromRgba(s.shadow);
    // Drawn from the widest and faintest (0.006) to the narrowest (0.036). The shapes overlap, so
    // the shade builds up towards the card, which then covers the middle.
    for (int i = 6; i >= 1; --i) {
        shade.setAlphaF(0.006 * (7 - i));
        QPainterPath halo;
        const double grow = i * UiScale::factor();
        halo.addRoundedRect(
            card.adjusted(-grow, -grow + UiScale::px(2), grow, grow + UiScale::px(2)),
            radius + grow, radius + grow);
        p.fillPath(halo, shade);
    }
    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    p.fillPath(shape, QColor::fromRgba(s.surfaceContainerLow));
    p.setPen(QPen(QColor::fromRgba(s.outlineVariant), 1));
    p.drawPath(shape);
}

// Works as press, moves, release: m_pressX is set only while a left press is being followed.
// Events passed on reach the item as usual, so a press without a drag remains a normal click.
bool BottomSections::eventFilter(QObject *watched, QEvent *event)
{
    // Drags are followed over the items, which would otherwise take the presses for clicks.
    auto *item = qobject_cast<BottomSectionItem *>(watched);
    if (!item || !m_props.data.swipe)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressX = mouse->globalPosition().x();
            m_dragging = false;
        }
        break;
    }
    case QEvent::MouseMove: {
        if (!m_pressX)
            break;
        const double x = static_cast<QMouseEvent *>(event)->globalPosition().x();
        // With a drag distance of 10, a press at 100 and a move to 112 start the drag at 112; a
        // later move to 172 counts as 60 before conversion to logical units.
        if (!m_dragging && std::abs(x - *m_pressX) >= QApplication::startDragDistance()) {
            // The drag starts here; movement is counted from this point on.
            m_dragging = true;
            m_dragStartX = x;
            m_movement = 0;
            item->setDown(false);
        }
        if (m_dragging) {
            m_movement = UiScale::logical(x - m_dragStartX);
            // Moves are withheld from the item during a drag, as the button would otherwise show
            // itself pressed again whenever the pointer is over it.
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_pressX)
            break;
        m_pressX.reset();
        // No drag began, so the release goes on to the item and becomes its click.
        if (!m_dragging)
            break;
        // Drag state is cleared before onSelect runs, because the callback may set new props on
        // this bar straight away. A drag too short or past the ends selects nothing, yet its
        // release is still consumed.
        m_dragging = false;
        item->setDown(false);
        const std::optional<Destination> target = swipeTarget(m_props.data.current, m_movement);
        if (target && m_props.actions.onSelect)
            m_props.actions.onSelect(*target);
        // The release ends the drag, not a click.
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvel
