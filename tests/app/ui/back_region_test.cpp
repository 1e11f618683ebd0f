#include "app/ui/back_region.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// An outer region (the shell's) holding an inner one (a document page's) beside a field of
// its own; the inner one holds a field too.
class NestedRegions : public testing::Test
{
protected:
    BackRegion outer;
    BackRegion *inner = new BackRegion;
    QLineEdit *outerField = new QLineEdit;
    QLineEdit *innerField = new QLineEdit;
    QStringList calls;

    void SetUp() override
    {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(outerField);
        layout->addWidget(inner);
        inner->setChild(innerField);
        outer.setChild(page);
        outer.setProps(
            {{}, {[this] { calls << "outer back"; }, [this] { calls << "outer forward"; }}});
        inner->setProps({{}, {[this] { calls << "inner back"; }, {}}});
        outer.resize(300, 200);
        outer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));
    }

    void press(QWidget *target, Qt::MouseButton button)
    {
        const QPointF at(5, 5);
        QMouseEvent event(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        // The press handled is forgotten once the event is over.
        QApplication::processEvents();
    }
};

TEST_F(NestedRegions, KeysGoToTheInnermostRegionAroundTheFocus)
{
    innerField->setFocus();
    QTest::keyClick(innerField, Qt::Key_Escape);
    QTest::keyClick(innerField, Qt::Key_Back);
    EXPECT_EQ(calls, (QStringList{"inner back", "inner back"}));
    // The inner region has no forward: the key goes on to the outer one.
    QTest::keyClick(innerField, Qt::Key_Forward);
    EXPECT_EQ(calls.back(), QStringLiteral("outer forward"));
    calls.clear();
    outerField->setFocus();
    QTest::keyClick(outerField, Qt::Key_Escape);
    EXPECT_EQ(calls, QStringList{"outer back"});
}

TEST_F(NestedRegions, TheMouseButtonsRunTheInnermostRegionWithAnAction)
{
    press(innerField, Qt::BackButton);
    EXPECT_EQ(calls, QStringList{"inner back"});
    press(innerField, Qt::ForwardButton);
    EXPECT_EQ(calls, (QStringList{"inner back", "outer forward"}));
    calls.clear();
    press(outerField, Qt::BackButton);
    EXPECT_EQ(calls, QStringList{"outer back"});
    // Other buttons are no concern of the regions.
    press(innerField, Qt::LeftButton);
    press(innerField, Qt::RightButton);
    EXPECT_EQ(calls, QStringList{"outer back"});
}

TEST_F(NestedRegions, AForwardPressWithoutAnyForwardDoesNothing)
{
    outer.setProps({{}, {[this] { calls << "outer back"; }, {}}});
    press(innerField, Qt::ForwardButton);
    QTest::keyClick(innerField, Qt::Key_Forward);
    EXPECT_TRUE(calls.isEmpty());
}

TEST(BackRegion, TakesTheFocusWhenNothingHoldsIt)
{
    BackRegion region;
    region.setChild(new QWidget);
    region.resize(200, 100);
    region.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&region));
    EXPECT_TRUE(region.hasFocus());

    // A window whose field holds the focus keeps it there.
    QWidget window;
    auto *field = new QLineEdit(&window);
    field->setFocus();
    auto *other = new BackRegion(&window);
    other->move(0, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(other->hasFocus());
    EXPECT_EQ(window.focusWidget(), field);
}

} // namespace
} // namespace corvel
