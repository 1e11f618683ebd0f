/*
 * Checks how key presses and wheel turns become zoom percentages, first through the plain
 * functions and then through events sent into a live window. The fixture's request callback only
 * records, so the zoom that DesktopScale reads back stays at 100 and each request is worked out
 * from that. The last test covers the conversion between real and logical pixels, which is shared
 * by the whole process.
 */
#include "app/shell/desktop_scale.h"
#include "app/ui/ui_scale.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Control is what makes a key a zoom key: Shift or the keypad flag may accompany it, but without
// Control the same key gives no value.
TEST(ZoomForKey, MapsTheZoomKeys)
{
    const auto ctrl = Qt::ControlModifier;
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<int> expected;
    } const cases[] = {
        {Qt::Key_Equal, ctrl, 110},
        {Qt::Key_Plus, ctrl | Qt::ShiftModifier, 110},
        {Qt::Key_Plus, ctrl | Qt::KeypadModifier, 110},
        {Qt::Key_Minus, ctrl, 90},
        {Qt::Key_Minus, ctrl | Qt::KeypadModifier, 90},
        {Qt::Key_0, ctrl, 100},
        {Qt::Key_Equal, Qt::NoModifier, std::nullopt},
        {Qt::Key_0, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_A, ctrl, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zoomForKey(c.key, c.modifiers, 100), c.expected) << c.key;
    // No clamping here: the range belongs to the shell.
    EXPECT_EQ(zoomForKey(Qt::Key_Equal, ctrl, 160), 170);
}

TEST(ZoomForWheel, AwayFromTheUserZoomsIn)
{
    EXPECT_EQ(zoomForWheel(120, 100), 110);
    EXPECT_EQ(zoomForWheel(-120, 100), 90);
    // No movement has no direction, so the result is no value rather than an unchanged 100.
    EXPECT_EQ(zoomForWheel(0, 100), std::nullopt);
}

class DesktopScaleTest : public ::testing::Test
{
protected:
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);
    QScrollArea *scroll = new QScrollArea(&window);
    int zoom = 100;
    QList<int> requests;
    DesktopScale *scale = new DesktopScale(
        &window, [this] { return zoom; }, [this](int z) { requests << z; });

    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        auto *tall = new QWidget;
        // Ten times the window's height, so the scroll bar has room to move.
        tall->setMinimumHeight(3000);
        scroll->setWidget(tall);
        layout->addWidget(scroll);
        window.resize(300, 300);
        window.show();
        field->setFocus();
    }
};

TEST_F(DesktopScaleTest, KeysInsideTheWindowRequestZoomAndTypeNothing)
{
    QTest::keyClick(field, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_0, Qt::ControlModifier);
    // Held down: each repeat asks again.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Equal, Qt::ControlModifier, QStringLiteral("="),
                     true);
    QApplication::sendEvent(field, &repeat);
    // Zoom never changes here, so the repeated key asks for 110 again, not 120.
    EXPECT_EQ(requests, (QList<int>{110, 90, 100, 110}));
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(DesktopScaleTest, ControlWheelZoomsInsteadOfScrolling)
{
    QWidget *viewport = scroll->viewport();
    const QPoint at = viewport->rect().center();
    QWheelEvent withControl(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                            Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &withControl);
    EXPECT_EQ(requests, (QList<int>{110}));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);

    // The bar rests at 0, so only a downward turn can show that plain scrolling still works.
    QWheelEvent plain(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &plain);
    EXPECT_EQ(requests.size(), 1);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
}

TEST(UiScale, LayoutSeesTheRealSizeDividedByTheZoom)
{
    UiScale::setZoom(125);
    // At 125 percent, 1000 / 1.25 = 800 and 16 * 1.25 = 20.
    EXPECT_DOUBLE_EQ(UiScale::logical(1000), 800);
    EXPECT_EQ(UiScale::px(16), 20);
    EXPECT_EQ(QApplication::font().pixelSize(), UiScale::px(14));
    // The zoom is static, so it would otherwise carry over into later tests.
    UiScale::setZoom(100);
    EXPECT_EQ(UiScale::px(16), 16);
}

} // namespace
} // namespace corvel
