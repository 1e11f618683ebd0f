/*
 * Shows the window at its stored placement, records that placement again on close, and takes in
 * files from later starts. Reading and writing go through the same optional store; without one the
 * window opens maximised and nothing is saved. Minimising is tracked in changeEvent so that
 * currentPlacement can tell whether the window was maximised before.
 */
#include "runner/host_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace corvel::runner {

HostWindow::HostWindow(std::unique_ptr<desktop::PlacementStore> placements, QWidget *parent)
    : QWidget(parent), m_placements(std::move(placements))
{
    setWindowTitle(QStringLiteral("Corvel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void HostWindow::open(const WindowGeometry &geometry, QWidget *content)
{
    setGeometry(QRect(geometry.origin, geometry.size));
    if (content) {
        layout()->addWidget(content);
        content->setFocus();
    }
}

void HostWindow::showWithPlacement()
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->geometry();
    const auto placement = desktop::WindowPlacement::validated(
        m_placements ? m_placements->read() : QByteArray(), screens);
    if (!placement) {
        showMaximized();
        return;
    }
    // Set before maximising, so that leaving the maximised state has a normal rectangle to return
    // to.
    setGeometry(placement->normalRect());
    if (placement->showState == desktop::WindowPlacement::maximized)
        showMaximized();
    else
        showNormal();
}

desktop::WindowPlacement HostWindow::currentPlacement() const
{
    desktop::WindowPlacement p;
    const Qt::WindowStates state = windowState();
    const QRect normal =
        (state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
            ? normalGeometry()
            : geometry();
    p.left = normal.left();
    p.top = normal.top();
    // Right and bottom are exclusive edges: left 100 and width 800 give 900, where QRect::right()
    // would give 899.
    p.right = normal.left() + normal.width();
    p.bottom = normal.top() + normal.height();
    if (state & Qt::WindowMinimized) {
        p.showState = desktop::WindowPlacement::minimized;
        if ((state & Qt::WindowMaximized) || m_maximizedBeforeMinimize)
            p.flags |= desktop::WindowPlacement::kRestoreToMaximized;
    } else if (state & Qt::WindowMaximized) {
        p.showState = desktop::WindowPlacement::maximized;
    } else {
        // A full-screen window also lands here, with its normal rectangle instead of the screen's.
        p.showState = desktop::WindowPlacement::normal;
    }
    return p;
}

bool HostWindow::acceptHandOff(const QByteArray &payload)
{
    if (payload.isEmpty()) {
        bringToFront();
        return true;
    }
    // A refused payload neither notifies nor raises the window; the caller only gets false.
    if (!m_pending.offer(payload))
        return false;
    if (m_onAvailable)
        m_onAvailable();
    bringToFront();
    return true;
}

void HostWindow::bringToFront()
{
    // Only the minimised bit is cleared, so a window that was maximised comes back maximised.
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void HostWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        // Updated only while minimised, so the value can be stale after a restore;
        // currentPlacement reads it only for a minimised window.
        if (windowState() & Qt::WindowMinimized)
            m_maximizedBeforeMinimize = change->oldState() & Qt::WindowMaximized;
    }
    QWidget::changeEvent(event);
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    if (m_placements)
        m_placements->write(currentPlacement().toBytes());
    QWidget::closeEvent(event);
}

} // namespace corvel::runner
