/*
 * Turns a press, move and release of the left mouse button into drag reports for the owner of two
 * panes. The last pointer position doubles as the drag state: it is set on press, replaced on each
 * move and cleared on release, and painting reads it to pick the line's colour. The grip moves
 * nothing itself.
 */
#include "app/ui/pane_grip.h"

#include "app/ui/appearance_context.h"
#include "app/ui/ui_scale.h"

#include <QMouseEvent>
#include <QPainter>

namespace corvel {

PaneGrip::PaneGrip(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &PaneGrip::applyMetrics);
    applyMetrics();
}

void PaneGrip::applyMetrics()
{
    setFixedWidth(UiScale::px(kPaneGripWidth));
}

void PaneGrip::setProps(PaneGripProps props)
{
    m_props = std::move(props);
}

QSize PaneGrip::sizeHint() const
{
    return {UiScale::px(kPaneGripWidth), UiScale::px(40)};
}

void PaneGrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const color::ColorScheme s = AppearanceContext::palette(this);
    p.fillRect(QRect(width() / 2, 0, 1, height()),
               QColor::fromRgba(dragging() ? s.outline : s.outlineVariant));
}

void PaneGrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_lastX = event->globalPosition().x();
    update();
    event->accept();
}

void PaneGrip::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_lastX)
        return;
    // Global coordinates stay steady even if the grip moves under the pointer. After a press at
    // 500, moves to 512 and 515 report 12 and then 3 pixels, each converted to logical ones.
    const double x = event->globalPosition().x();
    const double dx = UiScale::logical(x - *m_lastX);
    m_lastX = x;
    if (dx != 0 && m_props.actions.onDrag)
        m_props.actions.onDrag(dx);
}

void PaneGrip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_lastX)
        return;
    // Cleared before the callback, so dragging() is already false when onDragEnd runs.
    m_lastX.reset();
    update();
    if (m_props.actions.onDragEnd)
        m_props.actions.onDragEnd();
}

} // namespace corvel
