/*
 * Breaks the items that are not empty into lines and centres each line. `arrange` does the work
 * for both measuring and placing: `heightForWidth` runs it without touching the items, and
 * `setGeometry` runs it again to place them, so the height asked for matches the layout made. The
 * layout owns its items until `takeAt` hands one back.
 */
#include "app/documents/wrap_row.h"

#include <QWidget>

#include <algorithm>

namespace corvel {

WrapRow::WrapRow(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

WrapRow::~WrapRow()
{
    // `takeAt` gives up ownership, so each item is deleted here; it returns null once the list is
    // empty and ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void WrapRow::setSpacings(int horizontal, int vertical)
{
    m_horizontal = horizontal;
    m_vertical = vertical;
    invalidate();
}

void WrapRow::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *WrapRow::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *WrapRow::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int WrapRow::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrapRow::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrapRow::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        if (width > 0)
            width += m_horizontal;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void WrapRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapRow::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    QList<QLayoutItem *> line;
    int lineWidth = 0;
    int lineHeight = 0;
    int y = area.top();
    const auto flush = [&] {
        if (line.isEmpty())
            return;
        if (apply) {
            // Centred; every item is centred vertically in its line.
            int x = area.left() + std::max(0, (area.width() - lineWidth) / 2);
            for (QLayoutItem *item : line) {
                const QSize hint = item->sizeHint();
                QRect box(x, y + (lineHeight - hint.height()) / 2, hint.width(), hint.height());
                // `QRect::right()` is the last pixel inside, so in an area from 0 to 99 a box from
                // 0 to 19 moves to 80 to 99.
                if (rtl)
                    box.moveLeft(area.left() + area.right() - box.right());
                item->setGeometry(box);
                x += hint.width() + m_horizontal;
            }
        }
        y += lineHeight + m_vertical;
        line.clear();
        lineWidth = 0;
        lineHeight = 0;
    };
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        const int needed = line.isEmpty() ? hint.width() : lineWidth + m_horizontal + hint.width();
        // An item wider than the area still gets a line, because an empty line is not flushed.
        // With width 100 and gap 8, items of 40, 40 and 30 need 40, 88 and 126, so the third
        // starts a new line.
        if (!line.isEmpty() && needed > area.width())
            flush();
        lineWidth = line.isEmpty() ? hint.width() : lineWidth + m_horizontal + hint.width();
        lineHeight = std::max(lineHeight, hint.height());
        line.append(item);
    }
    flush();
    const QMargins m = contentsMargins();
    // `y` has one gap too many after the last line: two lines of 20 with gap 8 leave it 56 below
    // the top, which gives 48. Without items the result is the margins alone.
    return std::max(0, y - m_vertical - area.top()) + m.top() + m.bottom();
}

} // namespace corvel
