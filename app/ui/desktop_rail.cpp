/*
 * Draws and drives a collapsible side list whose state flows one way: setProps stores the props,
 * hands items and tips to the model, and sync lays out the open or closed form and moves the width
 * towards it. Clicks and keys do not change the entries or the mode here; they end in the
 * callbacks held in m_props, and the owner answers with new props. The mouse entering or leaving
 * in hover mode is the exception, since it flips m_hovered and calls sync directly. Painting, hit
 * testing and tool tips share the delegate's closeRect, so the close button reacts exactly where
 * it is drawn.
 */
#include "app/ui/desktop_rail.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/elided_text.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/ui_scale.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvel {

namespace {

// These are logical pixels. Code that draws or lays out must pass them through UiScale::px first,
// or it ignores the zoom.
constexpr double kPadding = 8;
constexpr double kHeaderHeight = 48;
constexpr double kButtonSize = 40;
constexpr double kRowHeight = 40;
constexpr double kRowSpacing = 2;
constexpr double kRowRadius = 12;
constexpr double kRowIcon = 18;
constexpr double kClosedIcon = 19;
constexpr double kCloseButton = 28;
// A source text for TranslationContext::tr, looked up when the tip is shown, so a language change
// needs no refresh here.
constexpr char kCloseTip[] = "Закрыть вкладку";

// The given alpha replaces the one in the colour; the two are not multiplied.
QColor withAlpha(QRgb rgb, double alpha)
{
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// The mouse counts in hover mode alone; modes other than expanded and hover give a closed rail
// whatever `hovered` says.
bool railIsOpen(DesktopPaneMode mode, bool hovered)
{
    return mode == DesktopPaneMode::expanded || (mode == DesktopPaneMode::hover && hovered);
}

// A reset drops the view's current row, its selection and a press in progress, so it is kept for a
// real change of rows. With ids a, b and a new label for b, row 1 alone is reported; b, a or a, b,
// c resets.
void DesktopRailModel::setItems(const QList<DesktopRailItem> &items)
{
    if (items == m_items)
        return;
    bool sameRows = items.size() == m_items.size();
    // `sameRows` is tested first, so lists of different length are not indexed past the shorter
    // one.
    for (qsizetype i = 0; sameRows && i < items.size(); ++i)
        sameRows = items[i].id == m_items[i].id;
    if (!sameRows) {
        beginResetModel();
        m_items = items;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i] == m_items[i])
            continue;
        m_items[i] = items[i];
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

void DesktopRailModel::setTips(bool tips)
{
    if (m_tips == tips)
        return;
    m_tips = tips;
    // An empty list has no first or last row to build the range from.
    if (!m_items.isEmpty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1), {Qt::ToolTipRole});
}

int DesktopRailModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant DesktopRailModel::data(const QModelIndex &index, int role) const
{
    // An index kept from a longer list may point past the end.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const DesktopRailItem &item = m_items[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.label;
    case Qt::ToolTipRole:
        // The icons of a closed rail name their entry only when tips are asked for.
        return m_tips ? QVariant(item.label) : QVariant();
    case IconRole:
        return item.icon;
    case ActiveRole:
        return item.active;
    case ClosableRole:
        return item.closable;
    case IdRole:
        return item.id;
    default:
        return {};
    }
}

// Works from the row's own origin, mirrors for right-to-left, then moves to the row's place. At
// scale 1 a row 216 wide and 42 high gives size 28 and inset 7, so the button starts at x = 181,
// or at x = 7 when mirrored.
QRect DesktopRailDelegate::closeRect(const QRect &row, Qt::LayoutDirection direction) const
{
    const int size = UiScale::px(kCloseButton);
    const int inset = (row.height() - size) / 2;
    const QRect logical(row.width() - inset - size, inset, size, size);
    return QStyle::visualRect(direction, QRect(0, 0, row.width(), row.height()), logical)
        .translated(row.topLeft());
}

// The spacing between rows is part of the row height, and paint leaves it blank: at scale 1 that
// makes 40 + 2 = 42 open and 40 + 4 = 44 closed. The button size stands in for the width while the
// option carries no rectangle.
QSize DesktopRailDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const int width = option.rect.width() > 0 ? option.rect.width() : UiScale::px(kButtonSize);
    return {width, UiScale::px(m_open ? kRowHeight + kRowSpacing : kButtonSize + 2 * kRowSpacing)};
}

// Layers go from back to front: active fill, hover tint, focus ring, then icon and text. The
// painter is saved on entry, so both the closed and the open path must restore it before
// returning.
void DesktopRailDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const color::ColorScheme s = AppearanceContext::palette(option.widget);
    const bool active = index.data(DesktopRailModel::ActiveRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool enabled = option.state & QStyle::State_Enabled;
    const Qt::LayoutDirection direction = option.direction;
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // The ring belongs to the current row, and just while the view itself reports that focus
    // should be visible.
    const bool focused = view && showsFocusRing(view) && view->currentIndex() == index;
    const QString icon = index.data(DesktopRailModel::IconRole).toString();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setLayoutDirection(direction);
    QColor ink = QColor::fromRgba(active ? s.onPrimaryContainer : s.onSurfaceVariant);
    if (!enabled)
        ink = withAlpha(s.onSurface, 0.38);

    QPainterPath shape;
    QRectF box;
    const double gap = UiScale::px(kRowSpacing);
    if (m_open) {
        // Half the gap is left above and half below, so two neighbouring shapes end up one full
        // gap apart.
        box = QRectF(option.rect).adjusted(0, gap / 2, 0, -gap / 2);
        shape.addRoundedRect(box, UiScale::px(kRowRadius), UiScale::px(kRowRadius));
    } else {
        const double d = UiScale::px(kButtonSize);
        // QRect::center rounds down, because right() is left + width - 1. A row 40 wide from 0 has
        // its centre at 19, and the added 1 gives the true middle, 20.
        box = QRectF(option.rect.center().x() + 1 - d / 2, option.rect.top() + gap, d, d);
        shape.addEllipse(box);
    }
    if (active)
        painter->fillPath(shape, QColor::fromRgba(s.primaryContainer));
    // The style option tells that the mouse is over the row but not where, so the cursor is read
    // at paint time. This stays current because the list repaints on mouse moves.
    const QPoint cursor = view ? view->viewport()->mapFromGlobal(QCursor::pos()) : QPoint();
    const bool overClose = m_open && index.data(DesktopRailModel::ClosableRole).toBool() &&
                           closeRect(option.rect, direction).contains(cursor);
    // Over the close button the row loses its tint and the button gets its own disc instead,
    // showing which of the two a click would hit.
    if (enabled && hovered && !overClose) {
        QColor layer = ink;
        layer.setAlphaF(0.08);
        painter->fillPath(shape, layer);
    }
    if (focused) {
        painter->setPen(QPen(QColor::fromRgba(s.primary), UiScale::px(2)));
        painter->drawPath(shape);
    }

    // A closed row is finished after its icon: no label and no close button.
    if (!m_open) {
        const double size = UiScale::px(kClosedIcon);
        paintIcon(*painter, icon,
                  QRectF(box.center().x() - size / 2, box.center().y() - size / 2, size, size), ink,
                  direction);
        painter->restore();
        return;
    }

    const QRect row = option.rect;
    const int padding = UiScale::px(12);
    const int iconSize = UiScale::px(kRowIcon);
    // Positions are worked out left to right and mirrored inside the row, as closeRect does.
    const QRect iconSlot = QStyle::visualRect(
        direction, row, QRect(row.left() + padding, row.top(), iconSize, row.height()));
    paintIcon(*painter, icon,
              QRectF(iconSlot.x(), row.top() + (row.height() - iconSize) / 2.0, iconSize, iconSize),
              ink, direction);

    const bool closable = index.data(DesktopRailModel::ClosableRole).toBool();
    // At scale 1 the text starts at 12 + 18 + 10 = 40. It stops 28 + 8 = 36 before the end on a
    // closable row and 12 before it otherwise, so a row 216 wide leaves 140 or 164 for the label.
    const int textStart = padding + iconSize + UiScale::px(10);
    const int textEnd = closable ? UiScale::px(kCloseButton) + UiScale::px(8) : padding;
    const QRect textBox = QStyle::visualRect(
        direction, row,
        QRect(row.left() + textStart, row.top(), row.width() - textStart - textEnd, row.height()));
    // An inactive label is stronger than its icon, which keeps onSurfaceVariant; when disabled
    // both use the same faded ink.
    painter->setPen(active ? ink : QColor::fromRgba(enabled ? s.onSurface : ink.rgba()));
    painter->setFont(UiScale::font(TextStyle::labelLarge, active ? QFont::DemiBold : -1));
    drawTextLine(*painter, textBox, Qt::AlignLeading, direction,
                 index.data(Qt::DisplayRole).toString());

    // The cross is drawn on a closable row with or without the mouse; the disc behind it needs the
    // cursor on it.
    if (closable) {
        const QRect close = closeRect(row, direction);
        if (overClose && enabled) {
            QPainterPath disc;
            disc.addEllipse(QRectF(close));
            QColor layer = ink;
            layer.setAlphaF(0.12);
            painter->fillPath(disc, layer);
        }
        const double size = UiScale::px(16);
        paintIcon(*painter, QStringLiteral("close"),
                  QRectF(close.center().x() + 1 - size / 2, close.center().y() + 1 - size / 2, size,
                         size),
                  ink, direction);
    }
    painter->restore();
}

// Returning true for a tool tip event keeps the base class from showing its own. An open row
// already displays its label, so just its close button has a tip; a closed row uses the model's
// ToolTipRole, which is empty when tips are off.
bool DesktopRailDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString tip;
    if (m_open) {
        if (index.data(DesktopRailModel::ClosableRole).toBool() &&
            closeRect(option.rect, option.direction).contains(event->pos()))
            tip = TranslationContext::tr(QString::fromUtf8(kCloseTip));
    } else {
        tip = index.data(Qt::ToolTipRole).toString();
    }
    // Hiding clears a tip still on screen from a neighbouring row or from the close button.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // A label is page or user text: shown as it is, never as markup.
    QToolTip::showText(event->globalPos(), tip.toHtmlEscaped(), view->viewport(), option.rect);
    return true;
}

DesktopRailList::DesktopRailList(QWidget *parent)
    : QListView(parent), m_delegate(new DesktopRailDelegate(this))
{
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    // The view measures one row and reuses that height, so a change of the delegate's open state
    // or of the zoom must be followed by doItemsLayout.
    setUniformItemSizes(true);
    // This blocks selection by the user. DesktopRail still writes the active entry through the
    // selection model, which the mode does not restrict.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, moves with no button held would not arrive and the close button's
    // highlight would lag behind the cursor.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // Tab reaches the list; a mouse click does not take focus by itself.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    followFocusReasons();
}

// visualRect is the same rectangle the delegate gets as option.rect, so the tested area equals the
// painted one. A closed rail has no close area.
bool DesktopRailList::hitsClose(const QModelIndex &index, const QPoint &at) const
{
    return m_delegate->isOpen() && index.data(DesktopRailModel::ClosableRole).toBool() &&
           m_delegate->closeRect(visualRect(index), layoutDirection()).contains(at);
}

// A left press opens nothing yet. It records the row and the part hit for mouseReleaseEvent to
// compare, and makes the row current so the arrow keys go on from there. The base class is
// skipped, which keeps its drag and selection handling out.
void DesktopRailList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressed = index;
    m_pressedClose = index.isValid() && hitsClose(index, event->position().toPoint());
    if (index.isValid())
        setCurrentIndex(index);
    event->accept();
}

// The whole viewport is repainted because moving between a row and its close button changes the
// look without leaving the row.
void DesktopRailList::mouseMoveEvent(QMouseEvent *event)
{
    // Only the hover look follows the mouse; a drag selects nothing.
    viewport()->update();
    event->accept();
}

// Qt sends this in place of the second press. Swallowing it leaves m_pressed cleared by the first
// release, so the second release emits nothing: a double click on a close button does not also
// close the entry that moves up into its place.
void DesktopRailList::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

// A click counts when press and release hit the same row and the same part of it. Pressing the
// close button and letting go on the label does nothing, which lets the user back out. If the
// model was reset in between, the persistent index is invalid and the base class gets the event.
void DesktopRailList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed.isValid()) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool close = index.isValid() && hitsClose(index, event->position().toPoint());
    const QPersistentModelIndex pressed = m_pressed;
    const bool pressedClose = m_pressedClose;
    // The press is cleared and the id copied out before a signal is emitted, since a handler may
    // replace the rows.
    m_pressed = QPersistentModelIndex();
    if (index != pressed || close != pressedClose)
        return;
    const QString id = index.data(DesktopRailModel::IdRole).toString();
    if (close)
        emit closed(id);
    else
        emit opened(id);
    event->accept();
}

// Return, Enter and Space open the current entry. Delete closes it if it is closable, also in a
// closed rail, where no close button is drawn; on other rows Delete goes on to the base class.
void DesktopRailList::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        currentIndex().isValid()) {
        emit opened(currentIndex().data(DesktopRailModel::IdRole).toString());
        event->accept();
        return;
    }
    if (key == Qt::Key_Delete && currentIndex().isValid() &&
        currentIndex().data(DesktopRailModel::ClosableRole).toBool()) {
        emit closed(currentIndex().data(DesktopRailModel::IdRole).toString());
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape || key == Qt::Key_Back) {
        // Back belongs to the regions around the rail.
        event->ignore();
        return;
    }
    QListView::keyPressEvent(event);
}

DesktopRailAddButton::DesktopRailAddButton(QWidget *parent) : KitButton(parent)
{
    // The column may stretch the button sideways but not in height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DesktopRailAddButton::setLabel(const QString &source)
{
    if (m_source == source)
        return;
    m_source = source;
    retranslate();
}

// The size hint depends on the state, so the layout has to be told as well as the painting.
void DesktopRailAddButton::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    retranslate();
    updateGeometry();
    update();
}

void DesktopRailAddButton::setTips(bool tips)
{
    if (m_tips == tips)
        return;
    m_tips = tips;
    retranslate();
}

// Must run after a change of source text, open state, tips or language. The accessible name keeps
// the label even when closed, where just the plus is painted.
void DesktopRailAddButton::retranslate()
{
    const QString label = m_source.isEmpty() ? QString() : TranslationContext::tr(m_source);
    setText(label);
    setAccessibleName(label);
    // Open, the label is on the button; closed, the tool tip stands in for it when asked.
    setToolTip(!m_open && m_tips ? label : QString());
}

// Closed it is a square. Open, 54 logical pixels are added to the text's width; the 12, 18 and 8
// among them are the values paintEvent hands to paintIconLabel, so keep the two in step.
QSize DesktopRailAddButton::sizeHint() const
{
    const int height = UiScale::px(kButtonSize);
    if (!m_open)
        return {height, height};
    return {UiScale::px(12 + 18 + 8 + 16) + lineRoom(UiScale::font(TextStyle::labelLarge), text()),
            height};
}

void DesktopRailAddButton::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(layoutDirection());
    QColor ink = QColor::fromRgba(s.primary);
    if (!isEnabled())
        ink = withAlpha(s.onSurface, 0.38);
    QPainterPath shape;
    if (m_open) {
        shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    } else {
        // The circle takes the shorter side and is centred, so it stays round if the layout gives
        // a wider box.
        const double d = qMin(width(), height());
        shape.addEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
    }
    paintStateLayer(p, shape, ink);
    paintFocusRing(p, shape, s);
    const int icon = UiScale::px(m_open ? 18 : kClosedIcon);
    if (!m_open) {
        paintCentredIcon(p, QStringLiteral("plus"), icon, ink);
        return;
    }
    paintIconLabel(p, QStringLiteral("plus"), UiScale::font(TextStyle::labelLarge), ink,
                   {UiScale::px(12), icon, UiScale::px(8), UiScale::px(8)});
}

void DesktopRailAddButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        updateGeometry();
    }
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    KitButton::changeEvent(event);
}

// The connections read m_props when they fire, not when they are made, so setProps can swap the
// actions without reconnecting. The tests for an empty callback are needed because std::function
// throws when called empty.
DesktopRail::DesktopRail(QWidget *parent)
    : QWidget(parent), m_animation(new QVariantAnimation(this)), m_content(new QWidget(this))
{
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // m_shown is stored before the signal because listeners read shownWidth() in reply. It stays
    // in logical pixels, so a zoom change during the animation still gives the right width.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.toDouble();
        resize(shownWidth(), height());
        emit shownWidthChanged();
    });

    m_column = new QVBoxLayout(m_content);
    m_header = new QHBoxLayout;
    m_column->addLayout(m_header);
    m_title = new ElidedText(m_content);
    m_title->setTextStyle(TextStyle::titleSmall);
    m_title->setInk(&color::ColorScheme::onSurfaceVariant);
    m_title->setMaxLines(1);
    m_header->addWidget(m_title, 1);
    m_collapse = new IconButton(QStringLiteral("collapse"), IconButton::Kind::standard, kButtonSize,
                                m_content);
    m_collapse->setToolTipSource(QStringLiteral("Свернуть панель"));
    m_header->addWidget(m_collapse);
    m_expand = new IconButton(QStringLiteral("sidebar"), IconButton::Kind::standard, kButtonSize,
                              m_content);
    m_expand->setToolTipSource(QStringLiteral("Развернуть панель"));
    m_header->addWidget(m_expand);
    // The button just asks for the mode; the rail stays as it is until setProps brings the new
    // one. A rail opened by hovering is also sent to icons mode by it.
    connect(m_collapse, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onMode)
            m_props.actions.onMode(DesktopPaneMode::icons);
    });
    connect(m_expand, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onMode)
            m_props.actions.onMode(DesktopPaneMode::expanded);
    });

    m_add = new DesktopRailAddButton(m_content);
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onAdd)
            m_props.actions.onAdd();
    });
    m_column->addWidget(m_add);

    m_model = new DesktopRailModel(this);
    m_list = new DesktopRailList(m_content);
    m_list->setModel(m_model);
    connect(m_list, &DesktopRailList::opened, this, [this](const QString &id) {
        if (m_props.actions.onOpen)
            m_props.actions.onOpen(id);
    });
    connect(m_list, &DesktopRailList::closed, this, [this](const QString &id) {
        if (m_props.actions.onClose)
            m_props.actions.onClose(id);
    });
    m_column->addWidget(m_list, 1);

    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &DesktopRail::applyMetrics);
    // Before the first setProps this sets margins and spacing and leaves the width alone.
    applyMetrics();
}

void DesktopRail::applyMetrics()
{
    const int padding = UiScale::px(kPadding);
    m_column->setContentsMargins(padding, 0, padding, padding);
    m_column->setSpacing(UiScale::px(4));
    // Layout margins turn round with the direction; the title keeps its room at the start.
    m_header->setContentsMargins(UiScale::px(8), UiScale::px(4), 0, UiScale::px(4));
    m_header->setSpacing(UiScale::px(4));
    m_add->updateGeometry();
    // Row heights come from the delegate in scaled pixels, so the list has to measure again after
    // a zoom change.
    m_list->doItemsLayout();
    if (m_initialised) {
        resize(shownWidth(), height());
        placeContent();
        emit shownWidthChanged();
    }
}

// Callbacks cannot be compared, so the actions are taken over on each call, before the early
// return for equal data. The add and mode buttons and the list are disabled while onAdd, onMode or
// onOpen is empty.
void DesktopRail::setProps(DesktopRailProps props)
{
    // Both comparisons need the old props and must come before the move.
    const bool modeChanged = !m_initialised || props.data.mode != m_props.data.mode;
    const bool sameData = m_initialised && props.data == m_props.data;
    m_props = std::move(props);
    const DesktopRailProps::Data &d = m_props.data;
    m_add->setEnabled(bool(m_props.actions.onAdd));
    m_collapse->setEnabled(bool(m_props.actions.onMode));
    m_expand->setEnabled(bool(m_props.actions.onMode));
    m_list->setEnabled(bool(m_props.actions.onOpen));
    // Going on would reach sync, which stops the animation in progress and starts it afresh.
    if (sameData)
        return;
    // A rail switched to another mode starts closed, even under the mouse.
    if (modeChanged)
        m_hovered = false;
    m_title->setSourceText(d.title);
    m_add->setLabel(d.addLabel);
    m_add->setTips(d.tips);
    m_model->setTips(d.tips);
    // The items go in before the selection is built, because a model reset would clear it. The
    // loop below also relies on the model and d.items having the same rows.
    m_model->setItems(d.items);
    // The active entry is the selected one for accessibility; the rows paint it themselves.
    QItemSelection active;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (d.items[row].active)
            active.select(m_model->index(row), m_model->index(row));
    }
    m_list->selectionModel()->select(active, QItemSelectionModel::ClearAndSelect);
    // The first props jump to their width whatever `animate` says, since there is no earlier state
    // to move from.
    const bool animate = m_initialised && d.animate;
    m_initialised = true;
    sync(animate);
}

bool DesktopRail::isOpen() const
{
    return railIsOpen(m_props.data.mode, m_hovered);
}

// Where the width is heading; shownWidth() is where it is now. The content is laid out for this
// one.
int DesktopRail::targetWidth() const
{
    return UiScale::px(isOpen() ? m_props.data.width : kClosedRailWidth);
}

int DesktopRail::shownWidth() const
{
    return UiScale::px(m_shown);
}

// The content switches to its final form at once and the width follows. The delegate must learn
// the open state before doItemsLayout, which asks it for the row height.
void DesktopRail::sync(bool animate)
{
    const bool open = isOpen();
    m_title->setVisible(open);
    m_collapse->setVisible(open);
    m_expand->setVisible(!open);
    m_header->setAlignment(m_expand, Qt::AlignHCenter);
    m_add->setOpen(open);
    // An empty alignment lets the open button fill the column; the closed one keeps its own size
    // in the middle.
    m_column->setAlignment(m_add, open ? Qt::Alignment() : Qt::AlignHCenter);
    m_list->railDelegate()->setOpen(open);
    m_list->doItemsLayout();
    m_list->viewport()->update();
    placeContent();

    const double target = open ? m_props.data.width : kClosedRailWidth;
    // Stopped for the jump too, or a running animation would overwrite m_shown on its next step.
    m_animation->stop();
    if (!animate || m_shown == target) {
        m_shown = target;
        resize(shownWidth(), height());
        emit shownWidthChanged();
        return;
    }
    m_animation->setDuration(kRailAnimationMs);
    // Starting from the width now shown makes a change of direction smooth: a rail caught at 150
    // while opening closes from 150 to 56.
    m_animation->setStartValue(m_shown);
    m_animation->setEndValue(target);
    m_animation->start();
}

void DesktopRail::placeContent()
{
    const int width = targetWidth();
    // Start with left-to-right and end with right-to-left are at the left; the other two pairs are
    // at the right. There x can be negative: at scale 1, opening to 232 with 100 shown puts the
    // content at -132, so its right part is visible.
    const bool atLeft =
        (m_props.data.alignment == RailEdge::start) == (layoutDirection() == Qt::LeftToRight);
    m_content->setGeometry(atLeft ? 0 : this->width() - width, 0, width, height());
}

// At the right edge the content's x depends on the current width, so it has to be placed again at
// each animation step.
void DesktopRail::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

// m_hovered is recorded in hover mode alone. If the mode changed to hover under the mouse, the
// rail stays closed until the mouse leaves and comes back, because no new enter event arrives
// before that.
void DesktopRail::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (m_props.data.mode != DesktopPaneMode::hover || m_hovered)
        return;
    m_hovered = true;
    sync(m_props.data.animate);
}

void DesktopRail::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_props.data.mode != DesktopPaneMode::hover || !m_hovered)
        return;
    m_hovered = false;
    sync(m_props.data.animate);
}

void DesktopRail::changeEvent(QEvent *event)
{
    // The child layouts mirror themselves; just the edge the content is anchored to has to be
    // worked out again here.
    if (event->type() == QEvent::LayoutDirectionChange)
        placeContent();
    QWidget::changeEvent(event);
}

// Fills the full shown width because, while the rail closes, the content is already at its narrow
// width and leaves the rest uncovered.
void DesktopRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppearanceContext::palette(this).surfaceContainerLow));
}

} // namespace corvel
