#pragma once

// A pan-and-zoom frame around a view (a picture, or the image editor's canvas). The view is
// laid out at exactly the frame's size and shown through the transformation of a controller
// that the caller owns; the mouse wheel, a trackpad's scrolling and pinch, and two fingers on
// a touch screen zoom it, up to 8 times; dragging pans it when panning is on; a double tap
// zooms in or back out when asked for. A small pill in the end-bottom corner zooms out,
// shows the scale (and resets it when pressed) and zooms in.
//
// The view keeps receiving the mouse in its own, unzoomed coordinates, so a drawing surface
// under zoom draws on the right pixels.

#include "app/documents/transformation_controller.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsView;
class QPushButton;
class QTouchEvent;

namespace corvel {

class IconButton;

struct ImageViewportProps
{
    struct Data
    {
        bool pan = true;       // dragging pans the view
        bool doubleTap = true; // a double tap zooms in, or back out

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {};
    Data data;
    Actions actions;
};

// A view that follows every finger on a touch screen implements this; the viewport hands it
// each touch point at its position in the view's own coordinates (a view without it gets
// the first finger as the mouse).
class ViewportTouchTarget
{
public:
    enum class Phase
    {
        down,
        move,
        up,
        cancel, // the touch sequence was taken away: the finger's gesture is not meant
    };
    virtual ~ViewportTouchTarget() = default;
    virtual void viewportTouch(int id, Phase phase, const QPointF &position) = 0;
};

inline constexpr double kViewportMinScale = 1.0;
inline constexpr double kViewportMaxScale = 8.0;
// The pill's buttons step by this factor.
inline constexpr double kViewportZoomStep = 1.5;

// The transform of scale `target` (clamped to 1..8) that keeps the content under `focal`
// where it is, unless that would uncover an edge of a viewport of `size`.
QTransform zoomedTransform(const QTransform &current, const QPointF &focal, const QSizeF &size,
                           double target);
// A uniform scale with a translation clamped so the content covers a viewport of `size`.
QTransform coveringTransform(double scale, const QPointF &translation, const QSizeF &size);
// What the pill shows for a scale: "250%".
QString zoomPercentText(double scale);

class ImageViewport : public QWidget
{
    Q_OBJECT
public:
    // `child` is owned by the viewport from now on; `controller` stays the caller's.
    ImageViewport(TransformationController *controller, QWidget *child, QWidget *parent = nullptr);
    ~ImageViewport() override;

    void setProps(ImageViewportProps props);
    const ImageViewportProps &props() const { return m_props; }

    QWidget *child() const { return m_child; }
    TransformationController *controller() const { return m_controller; }

    // Zooms to `target` around `focal` (viewport coordinates).
    void zoom(const QPointF &focal, double target);
    // Maps a point of the viewport to the child's own coordinates.
    QPointF toChild(const QPointF &position) const;

    QWidget *pill() const { return m_pill; }
    IconButton *zoomOutButton() const { return m_zoomOut; }
    QPushButton *resetButton() const { return m_reset; }
    IconButton *zoomInButton() const { return m_zoomIn; }
    // The widget that takes the pointer and the touch screen over the view.
    QWidget *surface() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    double scale() const;
    void follow();
    void refreshPill();
    void placePill();
    void applyMetrics();
    void setTransform(const QTransform &transform);
    bool touch(QTouchEvent *event);
    void doubleTapAt(const QPointF &position);

    ImageViewportProps m_props;
    QPointer<TransformationController> m_controller;
    QGraphicsScene *m_scene = nullptr;
    QGraphicsView *m_view = nullptr;
    QGraphicsProxyWidget *m_proxy = nullptr;
    QWidget *m_child = nullptr;
    QWidget *m_pill = nullptr;
    IconButton *m_zoomOut = nullptr;
    QPushButton *m_reset = nullptr;
    IconButton *m_zoomIn = nullptr;

    // A mouse drag that pans, from where it began.
    struct Drag
    {
        QPointF from;
        QTransform start;
    };
    std::optional<Drag> m_drag;
    // Two or more fingers: where they stood, how far apart, and the transform then.
    struct Pinch
    {
        QPointF centre;
        double distance = 0;
        QTransform start;
        QList<int> ids;
    };
    std::optional<Pinch> m_pinch;
    std::optional<QPointF> m_fingerPan; // the last position of a lone panning finger
    // The last finger tap, for telling a double tap.
    struct Tap
    {
        QPointF position;
        quint64 at = 0;
    };
    std::optional<Tap> m_lastTap;
    std::optional<Tap> m_fingerDown;
    bool m_fingerMoved = false;
    // The fingers down, with their last positions in the child's coordinates.
    QHash<int, QPointF> m_fingers;
};

} // namespace corvel
