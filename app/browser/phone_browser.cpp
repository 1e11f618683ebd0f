/*
 * Shows a browser pane that slides right under a swipe from the left edge and asks its owner to
 * close it. The edge strip turns mouse events into startDrag, updateDrag and releaseDrag, or
 * replays a plain tap on the view below. Offsets and velocities are logical pixels; applyShift
 * turns the offset into real pixels in m_shift, at once or through the slide animation, and
 * place() lays the widgets out from it. Swipe and back button both end in endDrag. setProps must
 * come before the provider is read.
 */
#include "app/browser/phone_browser.h"

#include "app/browser/browser_pane.h"
#include "app/ui/appearance_context.h"
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>

namespace corvel {

namespace {

constexpr double kCloseDistance = 65;
constexpr double kCloseVelocity = 400;
// Movement before a press on the strip counts as a drag.
constexpr double kSlop = 6;
// The velocity at release is measured over this much of the drag.
constexpr qint64 kVelocityWindowMs = 100;

// The strip along the left edge: horizontal drags move the page; a press that does not
// become one is handed to the view underneath.
class EdgeStrip : public QWidget
{
public:
    explicit EdgeStrip(PhoneBrowser *page) : QWidget(page), m_page(page)
    {
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // The drag distance is taken in global coordinates, while m_press keeps the strip's own
        // position for replaying a tap.
        m_pressed = true;
        m_dragging = false;
        m_start = event->globalPosition();
        m_last = m_start;
        m_press = event->position();
        m_clock.start();
        m_samples.clear();
        m_samples.push_back({0, m_start.x()});
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressed)
            return;
        const QPointF at = event->globalPosition();
        if (!m_dragging) {
            const QPointF moved = at - m_start;
            // With a slop of 6 pixels, a move of 10 right and 12 down starts no drag, while 10
            // right and 4 down does. Distance is measured from the press, so a later move can
            // still start one.
            if (std::abs(moved.x()) < UiScale::px(kSlop) ||
                std::abs(moved.x()) < std::abs(moved.y()))
                return;
            m_dragging = true;
            m_page->startDrag();
        }
        // On the first step m_last is still the press point, so the page also catches up the
        // distance spent in the slop.
        m_page->updateDrag(UiScale::logical(at.x() - m_last.x()));
        m_last = at;
        m_samples.push_back({m_clock.elapsed(), at.x()});
        // Samples at 0, 40, 90 and 130 ms lose the first, as 130 ms is over the window and 90 ms
        // is not. Two are kept in any case, so a slow drag still has a span to measure.
        while (m_samples.size() > 2 &&
               m_samples.back().first - m_samples.front().first > kVelocityWindowMs)
            m_samples.pop_front();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_pressed)
            return;
        m_pressed = false;
        if (m_dragging) {
            m_dragging = false;
            m_page->releaseDrag(velocity());
            return;
        }
        passThrough(event);
    }

private:
    // Logical pixels per second, positive to the right: 48 pixels in 80 ms give 600. Samples
    // within the same millisecond give no velocity, which avoids dividing by zero.
    std::optional<double> velocity() const
    {
        if (m_samples.size() < 2)
            return std::nullopt;
        const qint64 ms = m_samples.back().first - m_samples.front().first;
        if (ms <= 0)
            return std::nullopt;
        return UiScale::logical(m_samples.back().second - m_samples.front().second) * 1000.0 /
               double(ms);
    }

    // A tap on the strip reaches the view under it.
    void passThrough(QMouseEvent *release)
    {
        // childAt skips widgets that are transparent for the mouse; without this it would find the
        // strip itself.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        const QPoint inPage = mapTo(m_page, m_press.toPoint());
        QWidget *target = m_page->childAt(inPage);
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        if (!target)
            return;
        // The press may delete its target, for example by closing a tab, so the release is sent
        // only while the target still exists.
        QPointer<QWidget> guard(target);
        const QPointF local = target->mapFrom(m_page, QPointF(inPage));
        const QPointF global = target->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          release->modifiers());
        QApplication::sendEvent(target, &press);
        if (!guard)
            return;
        QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                       release->modifiers());
        QApplication::sendEvent(target, &up);
    }

    PhoneBrowser *m_page;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_start;
    QPointF m_last;
    QPointF m_press;
    QElapsedTimer m_clock;
    std::deque<std::pair<qint64, double>> m_samples;
};

} // namespace

// Either condition is enough and both limits are exclusive: 65 at rest stays, 10 at 450 closes,
// and 70 closes even when flung back to the left.
bool phoneSwipeCloses(double offset, std::optional<double> velocity)
{
    return offset > kCloseDistance || velocity.value_or(0) > kCloseVelocity;
}

PhoneBrowser::PhoneBrowser(BrowserSession *session, std::optional<QString> initial, QWidget *parent)
    : QWidget(parent), m_slide(this)
{
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    m_pane = new BrowserPane(session, std::move(initial), m_content);
    column->addWidget(m_pane);
    m_edge = new EdgeStrip(this);
    m_edge->raise();

    m_slide.setDuration(kSlideMs);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shift = value.toDouble();
        place();
    });
    // The strip's width depends on the scale, so a scale change needs a new layout.
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &PhoneBrowser::place);
}

void PhoneBrowser::setProps(PhoneBrowserProps props)
{
    // The given provider counts only the first time; later props do not undo a choice made in the
    // page.
    if (!m_provider)
        m_provider = props.data.provider;
    m_props = std::move(props);
    m_initialised = true;
    syncPane();
    applyShift();
}

void PhoneBrowser::syncPane()
{
    BrowserPaneProps pane;
    pane.data.provider = *m_provider;
    pane.data.data = m_props.data.data;
    pane.data.compact = true;
    pane.actions.onProvider = [this](SearchProvider provider) {
        // The tabs are rebuilt with it, then the shell hears of it.
        m_provider = provider;
        syncPane();
        if (m_props.actions.onProvider)
            m_props.actions.onProvider(provider);
    };
    // Keeps the newest data in the props, so the next syncPane does not hand the pane an older
    // state.
    pane.actions.onData = [this](const BrowserData &data) {
        m_props.data.data = data;
        if (m_props.actions.onData)
            m_props.actions.onData(data);
    };
    pane.actions.onBack = [this] { endDrag(true); };
    m_pane->setProps(std::move(pane));
}

int PhoneBrowser::shownShift() const
{
    return int(std::lround(m_shift));
}

void PhoneBrowser::startDrag()
{
    m_dragging = true;
}

void PhoneBrowser::updateDrag(double dx)
{
    // Clamping stops the page from moving left of its place or beyond its own width.
    m_dragOffset = std::clamp(m_dragOffset + dx, 0.0, UiScale::logical(width()));
    applyShift();
}

void PhoneBrowser::cancelDrag()
{
    m_dragOffset = 0;
    m_dragging = false;
    applyShift();
}

void PhoneBrowser::releaseDrag(std::optional<double> velocity)
{
    endDrag(phoneSwipeCloses(m_dragOffset, velocity));
}

void PhoneBrowser::endDrag(bool close)
{
    if (m_closing)
        return;
    if (close) {
        // Set before the callback, so a repeated or nested call cannot ask for the close twice.
        // The offset is left alone, so the page does not slide back while it is being closed.
        m_closing = true;
        if (m_props.actions.onClose)
            m_props.actions.onClose();
        return;
    }
    m_dragOffset = 0;
    m_dragging = false;
    applyShift();
}

// If a width of 400 pixels is 320 logical, an offset of 80 gives a target of 100 pixels. The width
// check avoids dividing by zero before the page has a size.
void PhoneBrowser::applyShift()
{
    const double logicalWidth = UiScale::logical(width());
    // A share of the screen's width, drawn as that share of the page's own width.
    const double target =
        m_props.data.animate && logicalWidth > 0 ? m_dragOffset / logicalWidth * width() : 0.0;
    // During a drag the page must stay under the pointer, so the slide is stopped and the shift
    // set directly.
    const bool jump = m_dragging || !m_props.data.animate || m_props.data.reduceMotion;
    if (jump) {
        m_slide.stop();
        m_shift = target;
        place();
        return;
    }
    // Less than half a pixel is not worth a slide. A running slide is restarted even then, since
    // it may be heading for another target.
    if (std::abs(target - m_shift) < 0.5 && m_slide.state() != QAbstractAnimation::Running) {
        m_shift = target;
        place();
        return;
    }
    m_slide.stop();
    // Starting from the shift as drawn lets an interrupted slide go on without a jump.
    m_slide.setStartValue(m_shift);
    m_slide.setEndValue(target);
    m_slide.start();
}

// The content moves at full size, while the strip stays at the page's left edge and above the
// content.
void PhoneBrowser::place()
{
    m_content->setGeometry(rect().translated(shownShift(), 0));
    m_edge->setGeometry(0, 0, UiScale::px(kEdgeWidth), height());
    m_edge->raise();
}

void PhoneBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyShift();
    // applyShift may only start a slide, so the new size is applied here without waiting for its
    // first step.
    place();
}

} // namespace corvel
