/*
 * Drives an image viewport with mouse, wheel, touch and button input and reads the result from the
 * transform held by its controller, which both the tests and the viewport write. The first two
 * tests call the zoom arithmetic directly. The fixture tests send events to the viewport's
 * surface, then compare the matrix, the pill's buttons and what a recording child was given. That
 * child hears positions mapped back through the current zoom, so one event can be checked from
 * both sides. The window has to be sized and exposed before input is sent, since the expected
 * numbers depend on a 400 by 300 view.
 */
#include "app/core/translation.h"
#include "app/documents/image_viewport.h"
#include "app/ui/icon_button.h"
#include "app/ui/ui_scale.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

namespace corvel {
namespace {

double scaleOf(const QTransform &t)
{
    // The matrices in these tests scale both axes equally, so the larger axis scale is the zoom
    // factor itself.
    return maxScaleOnAxis(t);
}

// A child that records the mouse and the fingers it is given, in its own coordinates.
class Recorder : public QWidget, public ViewportTouchTarget
{
public:
    QList<QPointF> presses;
    // Filled together with touchPositions, so the same index in both lists describes the same
    // touch.
    QList<std::pair<int, Phase>> touches;
    QList<QPointF> touchPositions;

    void viewportTouch(int id, Phase phase, const QPointF &position) override
    {
        touches.append({id, phase});
        touchPositions.append(position);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Kept as delivered, with no mapping here, so a wrong conversion in the viewport shows up
        // in the recorded numbers.
        presses.append(event->position());
        event->accept();
    }
};

// Each test gets a fresh viewport at 100% with a Recorder as its child. Tests may set the
// controller directly to start from a known matrix instead of zooming there step by step.
class ImageViewportTest : public testing::Test
{
protected:
    ImageViewportTest() : m_child(new Recorder), m_viewport(&m_controller, m_child)
    {
        // The expected translations follow from this size: at scale 2 the horizontal one may run
        // from 400 - 800 = -400 to 0, the vertical one from -300 to 0.
        m_viewport.resize(400, 300);
        m_viewport.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_viewport));
    }

    QWidget *surface() { return m_viewport.surface(); }

    void clickPill(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Declared before the viewport, which is built with its address: members are constructed in
    // this order and destroyed in reverse, so the controller outlives the viewport. m_child must
    // also come first.
    TransformationController m_controller;
    Recorder *m_child;
    ImageViewport m_viewport;
};

TEST(ImageViewportZoom, ZoomKeepsTheFocalPointUnlessAnEdgeWouldShow)
{
    const QSizeF size(400, 300);
    struct Case
    {
        QTransform current;
        QPointF focal;
        double target;
        QTransform expected;
    };
    // The new translation is the focal point minus the content point under it times the new scale,
    // held between size * (1 - scale) and 0. From the matrix with scale 2 and offset -200, focal x
    // 200 lies over content x (200 + 200) / 2 = 200, and at scale 4 the offset is 200 - 800 =
    // -600.
    const Case cases[] = {
        // Around the centre: the centre stays.
        {QTransform(), {200, 150}, 2, QTransform(2, 0, 0, 2, -200, -150)},
        // On the right edge: the content's right edge stays on the viewport's.
        {QTransform(), {400, 150}, 2.5, QTransform(2.5, 0, 0, 2.5, -600, -225)},
        // In the top-left corner nothing moves off the corner.
        {QTransform(), {0, 0}, 3, QTransform(3, 0, 0, 3, 0, 0)},
        // Beyond 8 and below 1 the scale is clamped; at 1 there is no translation.
        {QTransform(), {100, 100}, 20, QTransform(8, 0, 0, 8, -700, -700)},
        {QTransform(4, 0, 0, 4, -600, -450), {10, 10}, 0.5, QTransform()},
        // From a zoomed view, the point under the focal point is found through the matrix.
        {QTransform(2, 0, 0, 2, -200, -150), {200, 150}, 4, QTransform(4, 0, 0, 4, -600, -450)},
        // A translation that would uncover the bottom edge is held at it.
        {QTransform(2, 0, 0, 2, -400, -300),
         {400, 300},
         2.5,
         QTransform(2.5, 0, 0, 2.5, -600, -450)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zoomedTransform(c.current, c.focal, size, c.target), c.expected)
            << "target " << c.target << " at " << c.focal.x() << "," << c.focal.y();
}

TEST(ImageViewportZoom, PercentTextRoundsHalvesUp)
{
    // 3.375 is exact in binary, so 337.5 is a true half and shows the rounding direction.
    EXPECT_EQ(zoomPercentText(1), QStringLiteral("100%"));
    EXPECT_EQ(zoomPercentText(2.5), QStringLiteral("250%"));
    EXPECT_EQ(zoomPercentText(3.375), QStringLiteral("338%"));
    EXPECT_EQ(zoomPercentText(8), QStringLiteral("800%"));
}

TEST_F(ImageViewportTest, PillStepsFromOneHundredToEightHundredPercent)
{
    EXPECT_FALSE(m_viewport.zoomOutButton()->isEnabled());
    EXPECT_FALSE(m_viewport.resetButton()->isEnabled());
    EXPECT_TRUE(m_viewport.zoomInButton()->isEnabled());
    EXPECT_EQ(m_viewport.resetButton()->text(), QStringLiteral("100%"));

    // Each click multiplies the scale by 1.5: 1.5, 2.25, 3.375, 5.0625, 7.59375. The next product,
    // about 11.39, is cut to 8. The steps build on the exact scale and not on the rounded text.
    const QStringList steps{"150%", "225%", "338%", "506%", "759%", "800%"};
    for (const QString &step : steps) {
        clickPill(m_viewport.zoomInButton());
        EXPECT_EQ(m_viewport.resetButton()->text(), step);
    }
    EXPECT_DOUBLE_EQ(scaleOf(m_controller.value()), 8);
    EXPECT_FALSE(m_viewport.zoomInButton()->isEnabled());
    EXPECT_TRUE(m_viewport.zoomOutButton()->isEnabled());
    // Zooming in around the centre of the viewport keeps its centre.
    EXPECT_EQ(m_controller.value().map(QPointF(200, 150)), QPointF(200, 150));

    // Stepping out divides by 1.5 from the clamped 8, giving about 5.33, so it does not retrace
    // the steps taken on the way in.
    clickPill(m_viewport.zoomOutButton());
    EXPECT_NEAR(scaleOf(m_controller.value()), 8 / 1.5, 1e-9);
    clickPill(m_viewport.resetButton());
    EXPECT_TRUE(m_controller.value().isIdentity());
    EXPECT_FALSE(m_viewport.resetButton()->isEnabled());
}

TEST_F(ImageViewportTest, ResetButtonAnnouncesWhatItDoes)
{
    // The button's visible text is only the percentage, so its accessible name has to carry the
    // action as well as the current zoom.
    m_controller.setValue(QTransform(2.5, 0, 0, 2.5, -100, -100));
    EXPECT_EQ(m_viewport.resetButton()->accessibleName(),
              TranslationContext::tr("Сбросить масштаб") + QStringLiteral(" · 250%"));
}

TEST_F(ImageViewportTest, ZoomInFromBelowOneHundredPercentNeverStaysBelowIt)
{
    // A caller can set a scale below the minimum that the buttons keep to. One step gives 0.5 *
    // 1.5 = 0.75, which is raised to 1.
    m_controller.setValue(QTransform::fromScale(0.5, 0.5));
    EXPECT_TRUE(m_viewport.zoomInButton()->isEnabled());
    clickPill(m_viewport.zoomInButton());
    EXPECT_DOUBLE_EQ(scaleOf(m_controller.value()), 1);
    // Here the step itself gets past the minimum, 0.8 * 1.5 = 1.2, so nothing is clamped.
    m_controller.setValue(QTransform::fromScale(0.8, 0.8));
    clickPill(m_viewport.zoomInButton());
    EXPECT_DOUBLE_EQ(scaleOf(m_controller.value()), 1.2);
}

TEST_F(ImageViewportTest, DoubleTapZoomsInAroundThePointAndBackOut)
{
    QTest::mouseDClick(surface(), Qt::LeftButton, {}, QPoint(100, 80));
    EXPECT_DOUBLE_EQ(scaleOf(m_controller.value()), 2.5);
    EXPECT_EQ(m_controller.value().map(QPointF(100, 80)), QPointF(100, 80));
    // Zooming back out ignores the point: a double click elsewhere still returns to the identity
    // and not to a matrix centred on (300, 200).
    QTest::mouseDClick(surface(), Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_TRUE(m_controller.value().isIdentity());

    // The second flag switches zooming and the first switches panning. With zooming off, the
    // double click leaves the identity alone.
    m_viewport.setProps({{true, false}, {}});
    QTest::mouseDClick(surface(), Qt::LeftButton, {}, QPoint(100, 80));
    EXPECT_TRUE(m_controller.value().isIdentity());
}

TEST_F(ImageViewportTest, WheelZoomsAroundThePointer)
{
    const QPointF at(120, 90);
    // A notched wheel: no pixel delta, an angle delta of 120 and no scroll phase. One such notch
    // multiplies the scale by 1.25.
    QWheelEvent up(at, surface()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(surface(), &up);
    const double zoomed = scaleOf(m_controller.value());
    EXPECT_NEAR(zoomed, 1.25, 1e-9);
    EXPECT_EQ(m_controller.value().map(QPointF(120, 90)), QPointF(120, 90));
    // A trackpad's smooth scrolling zooms too.
    QWheelEvent swipe(at, surface()->mapToGlobal(at), QPoint(0, 100), QPoint(0, 100), Qt::NoButton,
                      Qt::NoModifier, Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(surface(), &swipe);
    // The swipe multiplies the scale already reached: a delta of 100 gives exp(0.5), about 1.649,
    // so 1.25 becomes about 2.06.
    EXPECT_NEAR(scaleOf(m_controller.value()), zoomed * std::exp(0.5), 1e-9);
}

TEST_F(ImageViewportTest, DragPansOnlyWhenPanningIsOnAndNeverUncoversAnEdge)
{
    // Scale 2 centred leaves room to pan each way. The drag of (50, 20) is added to the
    // translation in viewport pixels, not divided by the scale: -200 + 50 = -150 and -150 + 20 =
    // -130.
    m_controller.setValue(QTransform(2, 0, 0, 2, -200, -150));
    QTest::mousePress(surface(), Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(surface(), QPoint(250, 170));
    QTest::mouseRelease(surface(), Qt::LeftButton, {}, QPoint(250, 170));
    EXPECT_EQ(m_controller.value(), QTransform(2, 0, 0, 2, -150, -130));
    // A drag of (290, 190) would give a translation of (140, 60) and bare the left and top edges,
    // so it stops at 0 on both axes.
    QTest::mousePress(surface(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(surface(), QPoint(390, 290));
    QTest::mouseRelease(surface(), Qt::LeftButton, {}, QPoint(390, 290));
    EXPECT_EQ(m_controller.value(), QTransform(2, 0, 0, 2, 0, 0));

    m_viewport.setProps({{false, true}, {}});
    // Moving by (-200, -100) would be within the limits at scale 2, so only the panning switch can
    // keep the matrix unchanged.
    QTest::mousePress(surface(), Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseMove(surface(), QPoint(100, 100));
    QTest::mouseRelease(surface(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(m_controller.value(), QTransform(2, 0, 0, 2, 0, 0));
}

TEST_F(ImageViewportTest, ChildGetsThePointerInItsOwnCoordinates)
{
    EXPECT_EQ(m_child->size(), QSize(400, 300));
    // A surface point p reaches the child as (p - translation) / scale. The centre maps to itself,
    // (200 + 200) / 2 = 200, so the second click near the corner is the one that proves the
    // mapping: (2 + 200) / 2 = 101 and (2 + 150) / 2 = 76.
    m_controller.setValue(QTransform(2, 0, 0, 2, -200, -150));
    QTest::mouseClick(surface(), Qt::LeftButton, {}, QPoint(200, 150));
    ASSERT_EQ(m_child->presses.size(), 1);
    EXPECT_EQ(m_child->presses[0], QPointF(200, 150));
    QTest::mouseClick(surface(), Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(m_child->presses.size(), 2);
    EXPECT_EQ(m_child->presses[1], QPointF(101, 76));
}

TEST_F(ImageViewportTest, ChildFollowsTheViewportSize)
{
    m_viewport.resize(640, 480);
    EXPECT_EQ(m_child->size(), QSize(640, 480));
    // The pill stays in the end-bottom corner.
    const QRect pill = m_viewport.pill()->geometry();
    EXPECT_GT(pill.right(), 640 - UiScale::px(40));
    EXPECT_GT(pill.bottom(), 480 - UiScale::px(40));
    // The end side swaps with the layout direction, so the pill must move to the left without
    // another resize.
    m_viewport.setLayoutDirection(Qt::RightToLeft);
    EXPECT_LT(m_viewport.pill()->geometry().left(), UiScale::px(40));
}

// Uses its own viewport because the child must be a label whose pixmap asks for 2400 by 1600, far
// more than the view.
TEST(ImageViewportLayout, ChildWithALargeSizeHintStillTakesTheViewportSize)
{
    TransformationController controller;
    auto *picture = new QLabel;
    picture->setPixmap(QPixmap(2400, 1600));
    picture->setScaledContents(true);
    ImageViewport viewport(&controller, picture);
    viewport.resize(800, 560);
    viewport.show();
    // Lets posted layout requests run first, as they could otherwise resize the picture after the
    // check.
    QCoreApplication::processEvents();
    EXPECT_EQ(picture->size(), QSize(800, 560));
}

TEST_F(ImageViewportTest, TwoFingersPinchAndTheChildHearsEveryFinger)
{
    QPointingDevice *screen = QTest::createTouchDevice();
    // Each touchEvent sequence is sent when the temporary is destroyed at the end of its
    // statement, so these are three separate events. The finger distance grows from 100 to 200
    // around a fixed midpoint (200, 150), hence scale 2.
    QTest::touchEvent(surface(), screen).press(1, QPoint(150, 150));
    QTest::touchEvent(surface(), screen).move(1, QPoint(150, 150)).press(2, QPoint(250, 150));
    QTest::touchEvent(surface(), screen).move(1, QPoint(100, 150)).move(2, QPoint(300, 150));
    EXPECT_NEAR(scaleOf(m_controller.value()), 2, 1e-9);
    EXPECT_EQ(m_controller.value().map(QPointF(200, 150)), QPointF(200, 150));
    QTest::touchEvent(surface(), screen).release(1, QPoint(100, 150)).release(2, QPoint(300, 150));

    using Phase = ViewportTouchTarget::Phase;
    // Two downs and two ups are the minimum; moves may be recorded between them, so later entries
    // are looked up without a fixed index. The last one is finger 2 at x 300, which is (300 + 200)
    // / 2 = 250 for the child.
    ASSERT_GE(m_child->touches.size(), 4);
    EXPECT_EQ(m_child->touches[0], (std::pair{1, Phase::down}));
    EXPECT_TRUE(m_child->touches.contains(std::pair{2, Phase::down}));
    EXPECT_EQ(m_child->touches.back().second, Phase::up);
    // The last positions are in the child's coordinates, through the zoom.
    EXPECT_EQ(m_child->touchPositions.back(), QPointF(250, 150));
}

TEST_F(ImageViewportTest, CancelledTouchEndsEveryFingerOfTheChild)
{
    QPointingDevice *screen = QTest::createTouchDevice();
    QTest::touchEvent(surface(), screen).press(4, QPoint(50, 50));
    // A cancel event carries no points, so the viewport has to remember which fingers are down to
    // report id 4 to the child.
    QList<QEventPoint> none;
    QTouchEvent cancel(QEvent::TouchCancel, screen, Qt::NoModifier, none);
    QCoreApplication::sendEvent(surface(), &cancel);
    ASSERT_EQ(m_child->touches.size(), 2);
    EXPECT_EQ(m_child->touches[1], (std::pair{4, ViewportTouchTarget::Phase::cancel}));
}

TEST_F(ImageViewportTest, CallerResetFollows)
{
    m_controller.setValue(QTransform(3, 0, 0, 3, -10, -10));
    EXPECT_EQ(m_viewport.resetButton()->text(), QStringLiteral("300%"));
    // The reset bypasses the viewport's own buttons, so the pill has to follow the controller's
    // changes.
    m_controller.reset();
    EXPECT_EQ(m_viewport.resetButton()->text(), QStringLiteral("100%"));
    EXPECT_FALSE(m_viewport.zoomOutButton()->isEnabled());
}

} // namespace
} // namespace corvel
