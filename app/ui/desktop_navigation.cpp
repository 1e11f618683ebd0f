/*
 * Lays out and paints the navigation bar across the top of the desktop interface: a brand button,
 * a middle row of destinations that scrolls sideways, and a fixed group at the end. Clicks on the
 * brand and on the items all go through select to the onSelect action, and setProps marks the
 * current destination on the items and enables or disables the bar. The bar derives one wide or
 * narrow flag from its logical width, on resize and on zoom, and passes it to the brand and the
 * items, which show text only when wide. Sizes are logical constants converted through UiScale
 * when used, so a zoom change needs a new layout pass.
 */
#include "app/ui/desktop_navigation.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/brand_views.h"
#include "app/ui/elided_text.h"
#include "app/ui/icons.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

namespace corvel {

namespace {

// The item height of 40 plus the margins of 8 above and below set in applyMetrics; a change to one
// of them needs the others to follow.
constexpr double kBarHeight = 56;
constexpr double kItemHeight = 40;
constexpr double kIconSize = 19;
constexpr double kItemPadding = 14;
constexpr double kIconGap = 8;
constexpr double kBrandMark = 21;

// The middle row scrolls sideways under a vertical wheel too.
class NavigationRow : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const QPoint delta = event->angleDelta();
        // A horizontal delta wins, so a touchpad's sideways swipe is not overridden by its
        // vertical part.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar *bar = horizontalScrollBar();
        // With nothing to scroll the event is left unaccepted, so a parent widget can still use
        // the wheel.
        if (step == 0 || bar->maximum() == 0) {
            event->ignore();
            return;
        }
        // A usual wheel notch reports 120, which moves the row three single steps: with a single
        // step of 20, 120 * 20 / 40 = 60 pixels. Multiplying before the integer division keeps
        // small touchpad deltas from being rounded away too early. Turning the wheel down gives a
        // negative delta and so raises the value; setValue clamps it to the range.
        bar->setValue(bar->value() - step * bar->singleStep() / 40);
        event->accept();
    }
};

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

bool navigationIsWide(double logicalWidth)
{
    return logicalWidth >= kWideNavigationWidth;
}

NavigationItem::NavigationItem(Destination destination, QWidget *parent)
    : KitButton(parent), m_destination(destination)
{
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    retranslate();
}

// The button's checked state is the only record of being current, and paintEvent reads it from
// there for the pill, the ink and the icon.
void NavigationItem::setCurrent(bool current)
{
    if (isChecked() == current)
        return;
    setChecked(current);
    update();
}

void NavigationItem::setWide(bool wide)
{
    if (m_wide == wide)
        return;
    // Must be set before retranslate, which chooses the tool tip by it.
    m_wide = wide;
    retranslate();
    updateGeometry();
    update();
}

// The text is set in the narrow form too, though only the icon is painted then: sizeHint measures
// it once the item turns wide, without another translation.
void NavigationItem::retranslate()
{
    const QString label = TranslationContext::tr(destinationLabel(m_destination));
    setText(label);
    setAccessibleName(label);
    // A label on the item says it already; only the icon needs a tool tip.
    setToolTip(m_wide ? QString() : label);
}

// Narrow items are squares of the item height. Wide ones take 2 * 14 + 19 + 8 = 55 logical pixels
// for padding, icon and gap, plus the room for the label in the font that paintEvent uses.
QSize NavigationItem::sizeHint() const
{
    const int height = UiScale::px(kItemHeight);
    if (!m_wide)
        return {height, height};
    const int width = UiScale::px(2 * kItemPadding + kIconSize + kIconGap) +
                      lineRoom(UiScale::font(TextStyle::labelLarge), text());
    return {width, height};
}

void NavigationItem::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(layoutDirection());
    const QRectF box = rect();
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    const bool current = isChecked();
    QColor ink = QColor::fromRgba(current ? s.onPrimaryContainer : s.onSurface);
    if (current)
        p.fillPath(pill, QColor::fromRgba(s.primaryContainer));
    // Painted before the ink is dimmed below, so the state layer gets the full-strength colour and
    // only the icon and label fade when disabled.
    paintStateLayer(p, pill, ink);
    if (!isEnabled())
        ink = withAlpha(QColor::fromRgba(s.onSurface), 0.38);
    paintFocusRing(p, pill, s);

    const int icon = UiScale::px(kIconSize);
    const QString iconName = destinationIcon(m_destination, current);
    if (!m_wide) {
        paintCentredIcon(p, iconName, icon, ink);
        return;
    }
    const int padding = UiScale::px(kItemPadding);
    paintIconLabel(p, iconName, UiScale::font(TextStyle::labelLarge), ink,
                   {padding, icon, UiScale::px(kIconGap), padding});
}

void NavigationItem::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        updateGeometry();
    }
    // The interface font follows the language; the label's room follows the font.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    KitButton::changeEvent(event);
}

NavigationBrand::NavigationBrand(QWidget *parent) : KitButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The product's name is the same in every language.
    setText(QStringLiteral("Corvel"));
    setAccessibleName(text());
    setToolTip(text());
    m_mark = new BrandMark(kBrandMark, this);
    // Lets presses on the mark reach the button beneath, so the whole brand area is clickable.
    m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The mark's size depends on the zoom, so it is placed at once here; resizeEvent would place
    // it only if the layout gave the button a new size.
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        updateGeometry();
        place();
    });
}

void NavigationBrand::setWide(bool wide)
{
    if (m_wide == wide)
        return;
    m_wide = wide;
    setToolTip(wide ? QString() : text());
    updateGeometry();
    update();
}

bool NavigationBrand::showsName() const
{
    return m_wide;
}

// The wide form adds up the inset before the mark, the mark itself, a gap of 8, the name and 14 of
// room after it. The inset and the gap must match where paintEvent starts the text.
QSize NavigationBrand::sizeHint() const
{
    const int height = UiScale::px(kItemHeight);
    if (!m_wide)
        return {height, height};
    const int side = UiScale::px((kItemHeight - kBrandMark) / 2);
    return {side + UiScale::px(kBrandMark + 8 + 14) +
                lineRoom(UiScale::font(TextStyle::titleMedium, QFont::Bold), text()),
            height};
}

// The name is not translated, so unlike the items only a font change affects the width here.
void NavigationBrand::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    KitButton::changeEvent(event);
}

void NavigationBrand::place()
{
    const int mark = UiScale::px(kBrandMark);
    // The inset comes from the item height, not from the button's width. That centres the mark in
    // the narrow square and keeps it at the same distance from the leading edge when the name
    // appears.
    const int side = (UiScale::px(kItemHeight) - mark) / 2;
    const QRect slot(side, (height() - mark) / 2, mark, mark);
    // Mirrors the slot for right-to-left layouts, where the mark sits at the right edge.
    m_mark->setGeometry(QStyle::visualRect(layoutDirection(), rect(), slot));
}

void NavigationBrand::resizeEvent(QResizeEvent *event)
{
    KitButton::resizeEvent(event);
    place();
}

void NavigationBrand::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(layoutDirection());
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    paintStateLayer(p, pill, QColor::fromRgba(s.onSurface));
    paintFocusRing(p, pill, s);
    if (!m_wide)
        return;
    // The text begins after the inset, the mark and the gap of 8; the mark is a child widget and
    // paints itself.
    const int start = m_mark->geometry().width() + UiScale::px((kItemHeight - kBrandMark) / 2 + 8);
    const QRect textBox =
        QStyle::visualRect(layoutDirection(), rect(), rect().adjusted(start, 0, 0, 0));
    p.setPen(QColor::fromRgba(s.onSurface));
    p.setFont(UiScale::font(TextStyle::titleMedium, QFont::Bold));
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading, text());
}

DesktopNavigation::DesktopNavigation(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_layout = new QHBoxLayout(this);
    m_brand = new NavigationBrand(this);
    connect(m_brand, &QAbstractButton::clicked, this, [this] { select(Destination::home); });
    m_layout->addWidget(m_brand);

    m_scroll = new NavigationRow(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // Hidden bars still keep their range and value, which the wheel handler and
    // ensureWidgetVisible rely on.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Created without a parent because setWidget makes the scroll area its owner.
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    m_rowLayout = new QHBoxLayout(row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidget(row);
    // The area fills the widget it is given; the bar's colour shows through.
    row->setAutoFillBackground(false);
    m_layout->addWidget(m_scroll, 1);

    m_endLayout = new QHBoxLayout;
    m_endLayout->setContentsMargins(0, 0, 0, 0);
    m_layout->addLayout(m_endLayout);

    std::size_t next = 0;
    // Fills m_items in creation order, first the row and then the end group, so the array needs a
    // slot for each entry of both lists. The click handler captures the destination by value, as
    // it outlives this call.
    const auto add = [&](Destination d, QWidget *owner, QHBoxLayout *layout) {
        auto *item = new NavigationItem(d, owner);
        connect(item, &QAbstractButton::clicked, this, [this, d] { select(d); });
        layout->addWidget(item);
        m_items[next++] = item;
        return item;
    };
    for (Destination d : kNavigationRow) {
        // Keyboard focus on an item out of view scrolls it in.
        add(d, row, m_rowLayout)->installEventFilter(this);
    }
    // Takes up the spare width, so the items stay packed at the leading side when the row is wider
    // than they need.
    m_rowLayout->addStretch(1);
    for (Destination d : kNavigationEnd)
        add(d, this, m_endLayout);

    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &DesktopNavigation::applyMetrics);
    // This and setProps dereference each entry of m_items, so they must come after the items are
    // created.
    applyMetrics();
    // Empty props carry no onSelect, so the brand and the items start disabled until real props
    // arrive.
    setProps({});
}

void DesktopNavigation::applyMetrics()
{
    m_layout->setContentsMargins(UiScale::px(12), UiScale::px(8), UiScale::px(12), UiScale::px(8));
    m_layout->setSpacing(UiScale::px(12));
    m_rowLayout->setSpacing(UiScale::px(4));
    m_endLayout->setSpacing(UiScale::px(4));
    m_scroll->setFixedHeight(UiScale::px(kItemHeight));
    // Zoom changes the logical width while the pixel width may stay the same, so no resize event
    // need follow and the form is chosen again here.
    setWide(navigationIsWide(UiScale::logical(width())));
    for (NavigationItem *item : m_items)
        item->updateGeometry();
    updateGeometry();
}

// Depends only on constants and the zoom, not on the wide flag, so switching form in resizeEvent
// cannot change the bar's own hint and set off another resize.
QSize DesktopNavigation::sizeHint() const
{
    return {UiScale::px(kWideNavigationWidth), UiScale::px(kBarHeight)};
}

// Asks for no minimum width, so the bar does not keep its window from narrowing; the middle row
// scrolls instead.
QSize DesktopNavigation::minimumSizeHint() const
{
    return {0, UiScale::px(kBarHeight)};
}

void DesktopNavigation::setProps(DesktopNavigationProps props)
{
    m_props = std::move(props);
    // Without an action to call, a click could do nothing, so the whole bar is disabled.
    const bool enabled = bool(m_props.actions.onSelect);
    m_brand->setEnabled(enabled);
    for (NavigationItem *item : m_items) {
        item->setEnabled(enabled);
        item->setCurrent(item->destination() == m_props.data.current);
    }
}

// Returns null for a destination that has no item on the bar.
NavigationItem *DesktopNavigation::item(Destination destination) const
{
    for (NavigationItem *item : m_items) {
        if (item->destination() == destination)
            return item;
    }
    return nullptr;
}

void DesktopNavigation::select(Destination destination)
{
    // Calling an empty std::function throws, hence the test.
    if (m_props.actions.onSelect)
        m_props.actions.onSelect(destination);
}

void DesktopNavigation::setWide(bool wide)
{
    // The brand's state is compared as well, so the form is still applied when the bar's flag
    // already matches but the brand's does not. Items that already have the form return early.
    if (m_wide == wide && m_brand->showsName() == wide)
        return;
    m_wide = wide;
    m_brand->setWide(wide);
    for (NavigationItem *item : m_items)
        item->setWide(wide);
}

void DesktopNavigation::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setWide(navigationIsWide(UiScale::logical(width())));
}

// Installed only on the items of the scrolling row, which ensureWidgetVisible needs to be inside
// the scroll area. The event is passed on, so the item still handles its own focus.
bool DesktopNavigation::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto *item = qobject_cast<QWidget *>(watched))
            m_scroll->ensureWidgetVisible(item, 0, 0);
    }
    return QWidget::eventFilter(watched, event);
}

void DesktopNavigation::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppearanceContext::palette(this).surfaceContainerLow));
}

} // namespace corvel
