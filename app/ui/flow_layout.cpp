/*
 * Arranges items in lines that wrap at the available width. One routine, place(), both measures
 * for heightForWidth and positions for setGeometry, so the two agree on where lines break at a
 * given width. The layout owns its items and deletes those still held when it is destroyed.
 */
#include "app/ui/flow_layout.h"

#include <QWidget>

namespace corvel {

FlowLayout::FlowLayout(QWidget *parent, Lines lines) : QLayout(parent), m_lines(lines)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::setSpacings(int horizontal, int vertical)
{
    m_horizontal = horizontal;
    m_vertical = vertical;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    // The hint is a single unwrapped line: items 50 and 60 wide with a spacing of 8 ask for 118,
    // plus margins.
    int width = 0;
    int height = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += (width > 0 ? m_horizontal : 0) + hint.width();
        height = qMax(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const
{
    // Each item may stand on a line of its own, so the widest one sets the least width.
    QSize size;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    // The items of the line being filled, at their offsets from the line's start.
    QList<QPair<QLayoutItem *, QRect>> line;
    // Items wait in `line` until it is complete, because centring them vertically needs the line's
    // final height.
    const auto flush = [&] {
        if (!apply || line.isEmpty()) {
            line.clear();
            return;
        }
        // x includes the spacing after the last item. For items 50 and 60 wide, spacing 8 and 200
        // of room, x is 126, used is 118 and a centred line starts at 41.
        const int used = x - m_horizontal;
        const int shift = m_lines == Lines::centred ? qMax(0, (area.width() - used) / 2) : 0;
        for (auto &[item, box] : line) {
            QRect placed(shift + box.x(), y + (lineHeight - box.height()) / 2, box.width(),
                         box.height());
            // Mirrors within the area: an item 50 wide at 0 in a width of 200 moves to 150.
            if (rtl)
                placed.moveLeft(area.width() - placed.x() - placed.width());
            item->setGeometry(placed.translated(area.topLeft()));
        }
        line.clear();
    };
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        // An item at the start of a line stays there whatever its width, so no empty line arises.
        if (x > 0 && x + hint.width() > area.width()) {
            flush();
            y += lineHeight + m_vertical;
            x = 0;
            lineHeight = 0;
        }
        line.append({item, QRect(x, 0, hint.width(), hint.height())});
        x += hint.width() + m_horizontal;
        lineHeight = qMax(lineHeight, hint.height());
    }
    flush();
    const QMargins m = contentsMargins();
    return y + lineHeight + m.top() + m.bottom();
}

} // namespace corvel
