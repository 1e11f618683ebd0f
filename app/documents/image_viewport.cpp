/*
 * Shows a child widget inside a graphics scene so that it can be zoomed and panned while it goes
 * on receiving input in its own coordinates. Wheel, trackpad, mouse and touch input arrive in an
 * event filter, which works out a new transform and stores it in the controller. The controller's
 * changed signal then leads to follow(), which applies the transform to the child's proxy and
 * updates the zoom pill. Gestures therefore do not touch the proxy's transform directly. The
 * transforms computed here pass through coveringTransform, which keeps the frame covered by the
 * child.
 */
#include "app/documents/image_viewport.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/icon_button.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

// Above these the pill's zoom-out and reset are offered; from the second on zoom-in is not.
constexpr double kZoomedThreshold = 1.01;
constexpr double kFullyZoomed = 7.99;
constexpr double kDoubleTapZoom = 2.5;
// One notch of a mouse wheel zooms by this factor; a trackpad's smooth scrolling by
// e^(pixels / 200), so that a long swipe zooms as far as a few notches.
constexpr double kWheelNotchFactor = 1.25;
// About 45 pixels of smooth scrolling equal one wheel notch, since 200 × ln 1.25 is roughly 44.6.
constexpr double kScrollPixelsPerE = 200;

// The frame the child is shown in: it paints nothing of its own and never scrolls, so the
// page shows around a picture smaller than the viewport.
class ViewportView : public QGraphicsView
{
public:
    ViewportView(QGraphicsScene *scene, QWidget *parent) : QGraphicsView(scene, parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Top-left alignment without anchors, together with a scene rectangle of the view's own
        // size, keeps view and scene coordinates equal. Event positions can then be mapped to the
        // child with the controller's transform alone.
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setTransformationAnchor(QGraphicsView::NoAnchor);
        setResizeAnchor(QGraphicsView::NoAnchor);
        setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
        setBackgroundBrush(Qt::NoBrush);
        setStyleSheet(QString());
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        // Pictures are never mirrored; the pill follows the interface's direction instead.
        setLayoutDirection(Qt::LeftToRight);
    }

protected:
    void drawBackground(QPainter *, const QRectF &) override {}
    // Panning lives in the proxy's transform; a scroll offset in the view would be a second shift
    // that toChild() knows nothing about.
    void scrollContentsBy(int, int) override {}
};

// The rounded pill behind the zoom buttons.
class ZoomPill : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const color::ColorScheme s = AppearanceContext::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel outline on pixel centres and keeps it from being
        // cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
        QColor fill = QColor::fromRgba(s.surfaceContainerHigh);
        fill.setAlphaF(0.94f);
        p.fillPath(shape, fill);
        p.setPen(QPen(QColor::fromRgba(s.outlineVariant), 1));
        p.drawPath(shape);
    }
};

double clampScale(double scale)
{
    return std::clamp(scale, kViewportMinScale, kViewportMaxScale);
}

double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

// Limits the pan so that no gap opens between the scaled child and the frame. For a width of 400
// at scale 2 the x translation may run from -400 to 0: 50 becomes 0 and -500 becomes -400. The
// inner min keeps the lower bound from exceeding 0 at scales below 1, where std::clamp would
// otherwise get reversed bounds; the child is then pinned to the top left.
QTransform coveringTransform(double scale, const QPointF &translation, const QSizeF &size)
{
    const double x = std::clamp(translation.x(), std::min(0.0, size.width() * (1 - scale)), 0.0);
    const double y = std::clamp(translation.y(), std::min(0.0, size.height() * (1 - scale)), 0.0);
    return QTransform(scale, 0, 0, scale, x, y);
}

// Zooms so that the child's point under `focal` stays there. From the identity with the focal x at
// 100 and a target of 2, q is 100 and the translation 100 - 200 = -100, which maps 100 back to
// 100. The target is clamped first so that the translation fits the scale really applied. Near an
// edge the covering limit wins and the point may shift.
QTransform zoomedTransform(const QTransform &current, const QPointF &focal, const QSizeF &size,
                           double target)
{
    const double s = clampScale(target);
    const QPointF q = current.inverted().map(focal);
    return coveringTransform(s, focal - q * s, size);
}

QString zoomPercentText(double scale)
{
    return QString::number(int(std::round(100 * scale))) + u'%';
}

ImageViewport::ImageViewport(TransformationController *controller, QWidget *child, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_scene(new QGraphicsScene(this)),
      m_view(new ViewportView(m_scene, this)), m_child(child), m_pill(new ZoomPill(this)),
      m_zoomOut(new IconButton(QStringLiteral("minus"), IconButton::Kind::standard, 36)),
      m_reset(new QPushButton),
      m_zoomIn(new IconButton(QStringLiteral("plus"), IconButton::Kind::standard, 36))
{
    // Both are required: the controller's signal is connected and the child embedded below without
    // further checks.
    Q_ASSERT(controller && child);
    // A scene can embed only a widget that has no ordinary parent, so the child is detached before
    // addWidget(), after which its proxy owns it.
    m_child->setParent(nullptr);
    // The child takes exactly the viewport's size, whatever its own size hints say.
    m_child->setMinimumSize(1, 1);
    m_child->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_proxy = m_scene->addWidget(m_child);
    m_proxy->setPos(0, 0);

    // A graphics view gets its input through its inner viewport widget, so touch is enabled and
    // the filter installed there. A filter installed later runs earlier, so this one sees events
    // before the view does.
    QWidget *surface = m_view->viewport();
    surface->setAttribute(Qt::WA_AcceptTouchEvents);
    surface->installEventFilter(this);

    m_zoomOut->setToolTipSource(QStringLiteral("Уменьшить"));
    m_zoomIn->setToolTipSource(QStringLiteral("Увеличить"));
    setStyleRole(m_reset, StyleRole::text);
    m_reset->setFocusPolicy(Qt::TabFocus);
    auto *row = new QHBoxLayout(m_pill);
    row->addWidget(m_zoomOut);
    row->addWidget(m_reset);
    row->addWidget(m_zoomIn);
    connect(m_zoomOut, &QAbstractButton::clicked, this,
            [this] { zoom(QRectF(rect()).center(), scale() / kViewportZoomStep); });
    connect(m_zoomIn, &QAbstractButton::clicked, this,
            [this] { zoom(QRectF(rect()).center(), scale() * kViewportZoomStep); });
    connect(m_reset, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->reset();
    });
    connect(controller, &TransformationController::changed, this, [this] { follow(); });
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] { applyMetrics(); });

    applyMetrics();
    // The controller may already hold a zoom, and its signal reports later changes, so the first
    // state is taken over by hand.
    follow();
}

// Deleting the scene also deletes the proxy and the embedded child, so a pointer to the child must
// not be used after the viewport is gone.
ImageViewport::~ImageViewport()
{
    // The scene goes before the child would be reached through a half-destroyed viewport.
    m_view->setScene(nullptr);
    delete m_scene;
    m_scene = nullptr;
}

void ImageViewport::setProps(ImageViewportProps props)
{
    // The actions are replaced on every call, even when the comparison below finds the data
    // unchanged and returns.
    m_props.actions = std::move(props.actions);
    if (props.data == m_props.data)
        return;
    m_props.data = props.data;
    // Turning panning off ends a pan in progress; otherwise turning it on again mid-gesture would
    // continue from an outdated starting point.
    if (!m_props.data.pan) {
        m_drag.reset();
        m_fingerPan.reset();
    }
}

QWidget *ImageViewport::surface() const
{
    return m_view->viewport();
}

double ImageViewport::scale() const
{
    return m_controller ? maxScaleOnAxis(m_controller->value()) : 1.0;
}

// Undoes the current zoom and pan: at scale 2 with a translation of -100, the viewport position
// 300 is the child's 200.
QPointF ImageViewport::toChild(const QPointF &position) const
{
    if (!m_controller)
        return position;
    return m_controller->value().inverted().map(position);
}

void ImageViewport::zoom(const QPointF &focal, double target)
{
    if (m_controller)
        setTransform(zoomedTransform(m_controller->value(), focal, size(), target));
}

void ImageViewport::setTransform(const QTransform &transform)
{
    if (m_controller)
        m_controller->setValue(transform);
}

void ImageViewport::follow()
{
    if (!m_controller)
        return;
    m_proxy->setTransform(m_controller->value());
    refreshPill();
}

void ImageViewport::refreshPill()
{
    const double s = scale();
    // The thresholds leave room for rounding, so a scale of 1.005 counts as not zoomed and the
    // pill does not offer to undo it.
    const bool zoomed = s > kZoomedThreshold;
    const QString percent = zoomPercentText(s);
    m_zoomOut->setEnabled(zoomed);
    m_reset->setEnabled(zoomed);
    m_zoomIn->setEnabled(s < kFullyZoomed);
    if (m_reset->text() != percent)
        m_reset->setText(percent);
    m_reset->setAccessibleName(TranslationContext::tr(QStringLiteral("Сбросить масштаб")) +
                               QStringLiteral(" · ") + percent);
    // A longer percentage widens the pill, so it is placed again to keep its distance from the
    // edge.
    placePill();
}

void ImageViewport::applyMetrics()
{
    auto *row = static_cast<QHBoxLayout *>(m_pill->layout());
    row->setContentsMargins(UiScale::px(4), UiScale::px(3), UiScale::px(4), UiScale::px(3));
    row->setSpacing(UiScale::px(2));
    m_reset->setMinimumWidth(UiScale::px(64));
    placePill();
}

void ImageViewport::placePill()
{
    const QSize hint = m_pill->sizeHint();
    const int margin = UiScale::px(12);
    const int x = layoutDirection() == Qt::RightToLeft ? margin : width() - margin - hint.width();
    m_pill->setGeometry(x, height() - margin - hint.height(), hint.width(), hint.height());
    // The view fills the whole viewport and would cover the pill if it were stacked above it.
    m_pill->raise();
}

void ImageViewport::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Scene, view and proxy all take the same size with the origin at 0, which the coordinate
    // mapping and the covering limits rely on.
    const QRectF area(QPointF(0, 0), QSizeF(size()));
    m_view->setGeometry(rect());
    m_scene->setSceneRect(area);
    m_view->setSceneRect(area);
    m_proxy->resize(area.size());
    // A smaller frame may no longer be covered at the same pan.
    if (m_controller) {
        // At scale 2 and a pan of -400, shrinking the width from 400 to 300 moves the limit to
        // -300, and the pan follows it.
        const QTransform t = m_controller->value();
        setTransform(coveringTransform(maxScaleOnAxis(t), QPointF(t.dx(), t.dy()), size()));
    }
    placePill();
}

void ImageViewport::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        placePill();
    else if (event->type() == QEvent::LanguageChange)
        refreshPill();
    QWidget::changeEvent(event);
}

// Toggles: a zoomed picture returns to scale 1, where the covering limit also brings the pan to 0,
// and an unzoomed one grows to 2.5 around the tapped point.
void ImageViewport::doubleTapAt(const QPointF &position)
{
    zoom(position, scale() > kZoomedThreshold ? 1.0 : kDoubleTapZoom);
}

// Wheel, native gesture and touch events are consumed here, while mouse events return false and go
// on to the view and the child. Mouse panning therefore runs alongside whatever the child does
// with the same events.
bool ImageViewport::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view->viewport() || !m_controller)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        // Every scroll zooms: a trackpad's two-finger scrolling included.
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Working with an exponent makes steps multiply, so equal scrolling up and down cancels
        // out. A notch reports 120, which gives ln 1.25 and a factor of 1.25; two notches give
        // 1.5625. A purely horizontal scroll leaves 0 and changes nothing, but is still consumed.
        double exponent = 0;
        if (!wheel->pixelDelta().isNull())
            exponent = wheel->pixelDelta().y() / kScrollPixelsPerE;
        else
            exponent = wheel->angleDelta().y() / 120.0 * std::log(kWheelNotchFactor);
        if (exponent != 0)
            zoom(wheel->position(), scale() * std::exp(exponent));
        wheel->accept();
        return true;
    }
    case QEvent::NativeGesture: {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        // The gesture reports its change since the previous event, so 0.1 multiplies the current
        // scale by 1.1.
        if (gesture->gestureType() == Qt::ZoomNativeGesture)
            zoom(gesture->position(), scale() * (1 + gesture->value()));
        else if (gesture->gestureType() == Qt::SmartZoomNativeGesture && m_props.data.doubleTap)
            doubleTapAt(gesture->position());
        gesture->accept();
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_props.data.pan && mouse->button() == Qt::LeftButton)
            m_drag = Drag{mouse->position(), m_controller->value()};
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The button is checked again because a release may have gone elsewhere, which would leave
        // m_drag set.
        if (m_drag && m_props.data.pan && (mouse->buttons() & Qt::LeftButton)) {
            const QTransform &start = m_drag->start;
            // The movement is measured from the press and added to the transform saved then.
            // Dragging past the limit and back thus returns the picture to the same place under
            // the pointer.
            const QPointF moved = mouse->position() - m_drag->from;
            setTransform(coveringTransform(maxScaleOnAxis(start),
                                           QPointF(start.dx(), start.dy()) + moved, size()));
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_drag.reset();
        return false;
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_props.data.doubleTap && mouse->button() == Qt::LeftButton)
            doubleTapAt(mouse->position());
        return false;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return touch(static_cast<QTouchEvent *>(event));
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// Passes each changed finger to the child first, then reads the same event as a gesture of the
// viewport: two fingers pinch, one pans if allowed, and two short taps zoom. The child gets
// positions mapped with the transform in force before this event's own pinch or pan.
bool ImageViewport::touch(QTouchEvent *event)
{
    const bool cancelled = event->type() == QEvent::TouchCancel;
    // A child that does not implement the interface gives null here; the viewport's own gestures
    // still work for it.
    auto *target = dynamic_cast<ViewportTouchTarget *>(m_child);
    if (cancelled) {
        // The points of a cancelled sequence may not be listed; every finger down ends.
        for (auto it = m_fingers.cbegin(); it != m_fingers.cend(); ++it) {
            if (target)
                target->viewportTouch(it.key(), ViewportTouchTarget::Phase::cancel, it.value());
        }
        m_fingers.clear();
    } else {
        for (const QEventPoint &point : event->points()) {
            const QPointF at = toChild(point.position());
            ViewportTouchTarget::Phase phase = ViewportTouchTarget::Phase::move;
            switch (point.state()) {
            case QEventPoint::State::Pressed:
                phase = ViewportTouchTarget::Phase::down;
                // The last position in the child's coordinates is kept so that a later cancel can
                // report one for every finger.
                m_fingers.insert(point.id(), at);
                break;
            case QEventPoint::State::Released:
                phase = ViewportTouchTarget::Phase::up;
                m_fingers.remove(point.id());
                break;
            case QEventPoint::State::Stationary:
                continue;
            default:
                m_fingers.insert(point.id(), at);
                break;
            }
            if (target)
                target->viewportTouch(point.id(), phase, at);
        }
    }

    // After a cancel this list stays empty, so the code below drops the pinch and the pan, and no
    // tap is counted because the event is not a TouchEnd.
    QList<const QEventPoint *> down;
    for (const QEventPoint &point : event->points()) {
        if (!cancelled && point.state() != QEventPoint::State::Released)
            down.append(&point);
    }

    if (down.size() >= 2) {
        // Once a second finger is down the sequence is no longer a tap, and the pan has to start
        // afresh when one finger remains, or the picture would jump.
        m_fingerPan.reset();
        m_fingerDown.reset();
        const QPointF a = down[0]->position();
        const QPointF b = down[1]->position();
        const QPointF centre = (a + b) / 2;
        const double apart = distance(a, b);
        const QList<int> ids{down[0]->id(), down[1]->id()};
        // A new baseline is taken when the leading two fingers change, and also when they started
        // at the same spot, since the distance is a divisor below. The event that sets the
        // baseline does not zoom.
        if (!m_pinch || m_pinch->ids != ids || m_pinch->distance <= 0) {
            m_pinch = Pinch{centre, apart, m_controller->value(), ids};
        } else {
            // The scale follows from the baseline, not from the previous event: fingers going from
            // 100 to 200 apart turn a starting scale of 1.5 into 3. The child's point that lay
            // under the first centre is put under the present one, so moving both fingers together
            // also pans.
            const double s = clampScale(maxScaleOnAxis(m_pinch->start) * apart / m_pinch->distance);
            const QPointF q = m_pinch->start.inverted().map(m_pinch->centre);
            setTransform(coveringTransform(s, centre - q * s, size()));
        }
    } else {
        m_pinch.reset();
        if (down.size() == 1) {
            const QPointF at = down[0]->position();
            if (event->type() == QEvent::TouchBegin) {
                m_fingerDown = Tap{at, event->timestamp()};
                m_fingerMoved = false;
            } else if (m_fingerDown && distance(at, m_fingerDown->position) >
                                           QGuiApplication::styleHints()->startDragDistance()) {
                // Stays set until the next TouchBegin, so a finger that wanders off and returns is
                // not taken for a tap.
                m_fingerMoved = true;
            }
            if (m_props.data.pan) {
                // Unlike the mouse drag, this adds the step since the last event to the current
                // transform. Movement beyond the limit is dropped, and the picture follows at once
                // when the finger turns back. With no earlier position, as after a pinch, the
                // finger's place is merely recorded.
                if (m_fingerPan && event->type() != QEvent::TouchBegin) {
                    const QTransform t = m_controller->value();
                    setTransform(coveringTransform(
                        maxScaleOnAxis(t), QPointF(t.dx(), t.dy()) + (at - *m_fingerPan), size()));
                }
                m_fingerPan = at;
            }
        } else {
            m_fingerPan.reset();
            if (event->type() == QEvent::TouchEnd && m_fingerDown && !m_fingerMoved &&
                m_props.data.doubleTap) {
                const Tap tap = *m_fingerDown;
                const QStyleHints *hints = QGuiApplication::styleHints();
                // The interval is measured between the moments the two taps went down, and the
                // distance between the places where they did.
                if (m_lastTap &&
                    tap.at - m_lastTap->at <= quint64(hints->mouseDoubleClickInterval()) &&
                    distance(tap.position, m_lastTap->position) <=
                        hints->touchDoubleTapDistance()) {
                    // Forgetting the pair makes a third quick tap the first of a new pair instead
                    // of toggling the zoom again.
                    m_lastTap.reset();
                    doubleTapAt(tap.position);
                } else {
                    // A tap that came too late or too far away replaces the earlier one and may
                    // begin the next pair.
                    m_lastTap = tap;
                }
            }
            m_fingerDown.reset();
        }
    }
    // Accepting the event keeps further updates of the sequence coming and stops Qt from
    // synthesizing mouse events from it, which would reach the child a second time.
    event->accept();
    return true;
}

} // namespace corvel
