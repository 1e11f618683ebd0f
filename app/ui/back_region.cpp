#include "app/ui/back_region.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace corvel {

namespace {

// Watches every press of the application for the mouse's back and forward buttons. It sees
// a press first at the widget under the pointer and again at each parent the press is passed
// on to; the press it last handled is kept until the current event is over, so that the
// regions around the one that ran its action ignore the same press.
class MouseButtonDispatcher : public QObject
{
public:
    static MouseButtonDispatcher &instance()
    {
        static auto *dispatcher = new MouseButtonDispatcher;
        return *dispatcher;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        auto *press = static_cast<QMouseEvent *>(event);
        std::function<void()> BackRegionProps::Actions::*target = nullptr;
        if (press->buttons() & Qt::BackButton)
            target = &BackRegionProps::Actions::onBack;
        else if (press->buttons() & Qt::ForwardButton)
            target = &BackRegionProps::Actions::onForward;
        if (!target)
            return false;
        const Key key{press->points().isEmpty() ? 0 : press->points().front().id(),
                      press->timestamp()};
        if (m_handled == key)
            return false;
        for (QWidget *w = static_cast<QWidget *>(watched); w; w = w->parentWidget()) {
            auto *region = qobject_cast<BackRegion *>(w);
            if (!region || !(region->props().actions.*target))
                continue;
            m_handled = key;
            QTimer::singleShot(0, this, [this] { m_handled.reset(); });
            // A copy: the action may replace the region's props or the region itself.
            const std::function<void()> action = region->props().actions.*target;
            action();
            break;
        }
        // The press still goes on to the view under the pointer.
        return false;
    }

private:
    MouseButtonDispatcher() { qApp->installEventFilter(this); }

    using Key = std::pair<int, quint64>;
    std::optional<Key> m_handled;
};

} // namespace

BackRegion::BackRegion(QWidget *parent) : QWidget(parent)
{
    MouseButtonDispatcher::instance();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

BackRegion::~BackRegion() = default;

void BackRegion::setProps(BackRegionProps props)
{
    m_props = std::move(props);
}

void BackRegion::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    if (m_child)
        m_child->deleteLater();
    m_child = child;
    if (child) {
        child->setParent(this);
        layout()->addWidget(child);
        child->show();
    }
}

void BackRegion::keyPressEvent(QKeyEvent *event)
{
    // Keys reach a region when the focused view inside it leaves them; an inner region's
    // handling keeps them from the outer ones.
    const int key = event->key();
    if ((key == Qt::Key_Escape || key == Qt::Key_Back) && m_props.actions.onBack) {
        event->accept();
        const std::function<void()> action = m_props.actions.onBack;
        action();
        return;
    }
    if (key == Qt::Key_Forward && m_props.actions.onForward) {
        event->accept();
        const std::function<void()> action = m_props.actions.onForward;
        action();
        return;
    }
    event->ignore();
}

void BackRegion::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The first region shown takes the keyboard when nothing in its window holds it.
    if (!window()->focusWidget())
        setFocus(Qt::OtherFocusReason);
}

} // namespace corvel
