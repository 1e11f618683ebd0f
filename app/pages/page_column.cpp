/*
 * Centres a child in the width it is given, up to a scaled maximum, and passes the child's height
 * wishes on to the surrounding layout. No layout object is involved: resizeEvent places the child
 * by hand, and a zoom change or a layout request runs the same placement again.
 */
#include "app/pages/page_column.h"

#include "app/ui/ui_scale.h"

#include <QEvent>

namespace corvel {

QPair<int, int> centredColumn(int width, int maxWidth)
{
    // A width of 1000 with a maximum of 860 gives {70, 860}; a width of 600 gives {0, 600}.
    const int column = qMin(width, maxWidth);
    return {(width - column) / 2, column};
}

PageColumn::PageColumn(QWidget *child, QWidget *parent, double maxWidth)
    : QWidget(parent), m_child(child), m_maxWidth(maxWidth)
{
    child->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, child->sizePolicy().verticalPolicy());
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        updateGeometry();
        resizeEvent(nullptr);
    });
}

int PageColumn::childWidth(int width) const
{
    return centredColumn(width, UiScale::px(m_maxWidth)).second;
}

bool PageColumn::hasHeightForWidth() const
{
    return true;
}

int PageColumn::heightForWidth(int width) const
{
    const int w = childWidth(width);
    const int wanted =
        m_child->hasHeightForWidth() ? m_child->heightForWidth(w) : m_child->sizeHint().height();
    // The child's explicit minimum and maximum heights have the last word over its hints.
    return qBound(m_child->minimumHeight(), qMax(wanted, m_child->minimumSizeHint().height()),
                  m_child->maximumHeight());
}

QSize PageColumn::sizeHint() const
{
    return m_child->sizeHint();
}

QSize PageColumn::minimumSizeHint() const
{
    return {m_child->minimumSizeHint().width(), heightForWidth(width())};
}

void PageColumn::resizeEvent(QResizeEvent *)
{
    const auto [x, w] = centredColumn(width(), UiScale::px(m_maxWidth));
    m_child->setGeometry(x, 0, w, height());
}

bool PageColumn::event(QEvent *event)
{
    // The child's size depends on its content (the composer grows with its text).
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        // The null event is allowed because resizeEvent ignores its argument.
        resizeEvent(nullptr);
    }
    return QWidget::event(event);
}

} // namespace corvel
