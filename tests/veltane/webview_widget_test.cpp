/*
 * Sends Qt events to the web view in a shown window and checks what reaches the fake native side.
 * The host view turns them into pointer, key, focus, size and visibility messages, and describe
 * writes each message as a short string so that whole sequences can be compared. Logical sizes and
 * positions come out doubled, because the views run at a scale factor of 2. Messages are delivered
 * by the event loop, so events are drained before a check, and the fixture clears the record once
 * its set-up messages are out.
 */
#include "veltane/webview_controller.h"
#include "veltane/webview_host.h"
#include "veltane/webview_widget.h"

#include "platform/engine/engine.h"
#include "tests/support/fake_native_webview.h"
#include "veltane/webview_channel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace corvel;
using namespace corvel::veltane;
using corvel::engine::EncodableValue;
using corvel::testing::drainEvents;
using corvel::testing::FakeNativeWebView;
using Answer = FakeNativeWebView::Answer;

namespace {

// Every view here sits on a screen with two physical pixels per logical one. Set before the
// test main makes the application object.
const bool scaleFactorSet = [] {
    // Runs while static objects are initialised, thus before main. The returned value only gives
    // the constant something to hold; what matters is that Qt finds the variable when the
    // application object is built.
    qputenv("QT_SCALE_FACTOR", "2");
    return true;
}();

// Records the events that the web view leaves to the views around it.
class Surroundings : public QWidget
{
public:
    std::vector<int> keys;
    std::vector<Qt::MouseButton> presses;

protected:
    // Qt passes a key press on to the parent when a widget ignores it. It is recorded without
    // calling the base class, so its way ends here.
    void keyPressEvent(QKeyEvent *event) override { keys.push_back(event->key()); }
    void mousePressEvent(QMouseEvent *event) override { presses.push_back(event->button()); }
};

// Writes a message in short form: "down b1 bs1 @10,10" is a press of the left button at physical
// position 10,10. A missing argument shows as "?" or "null" instead of stopping the test, and
// other methods give just their name.
std::string describe(const FakeNativeWebView::Call &call)
{
    const auto number = [&](const char *key) {
        const EncodableValue *value = call.argument(key);
        if (value == nullptr)
            return std::string("?");
        if (const auto *real = value->getIf<double>())
            return std::to_string(static_cast<long long>(*real));
        return std::to_string(value->integerValue());
    };
    const auto text = [&](const char *key) {
        const EncodableValue *value = call.argument(key);
        const auto *s = value ? value->getIf<std::string>() : nullptr;
        return s ? *s : std::string("null");
    };
    const auto flag = [&](const char *key) {
        const EncodableValue *value = call.argument(key);
        const auto *b = value ? value->getIf<bool>() : nullptr;
        return b ? (*b ? std::string("1") : std::string("0")) : std::string("?");
    };
    if (call.method == "pointerEvent") {
        return text("kind") + " b" + number("button") + " bs" + number("buttons") + " @" +
               number("x") + "," + number("y") +
               (text("kind") == "wheel" ? " d" + number("deltaX") + "," + number("deltaY")
                                        : std::string());
    }
    if (call.method == "keyEvent") {
        return text("logicalKey") + " char=" + text("character") + " s" + flag("shift") + " c" +
               flag("control") + " a" + flag("alt") + " m" + flag("meta");
    }
    if (call.method == "setVisibility")
        return std::string("visible ") + flag("visible");
    if (call.method == "setFocus")
        return std::string("focused ") + flag("focused");
    // The scale keeps its fraction, while the other numbers are cut to whole ones. QString::number
    // writes six significant digits, so 2 times 1.6 reads 3.2 without rounding noise.
    if (call.method == "setSize") {
        const EncodableValue *scale = call.argument("scaleFactor");
        const auto *real = scale ? scale->getIf<double>() : nullptr;
        return "size " + number("width") + "x" + number("height") + " scale " +
               (real ? QString::number(*real).toStdString() : std::string("?"));
    }
    return call.method;
}

// A window filled by one web view, with the keyboard focus on a second widget. Each test starts
// with the view already created and an empty record, since the messages of the set-up are drained
// and dropped.
class HostViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new WebViewWidget(&controller, &window);
        layout->addWidget(view);
        other = new QWidget(&window); // outside the layout, so the web view gets all the room
        other->setGeometry(0, 0, 1, 1);
        other->setFocusPolicy(Qt::StrongFocus);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The focus must start outside the host, or the first press in a test would change nothing
        // and send no focus message.
        other->setFocus();
        drainEvents();
        ASSERT_FALSE(host()->hasFocus());
        native.clear();
    }

    void TearDown() override
    {
        // The view goes first, while the controller it points to is still intact, and dispose
        // follows. The drain delivers the last messages while this test's fake still exists.
        delete view;
        controller.dispose();
        drainEvents();
    }

    WebViewHost *host() const { return view->host(); }

    // Covers the messages since the last clear. Filtering by id keeps messages of other
    // controllers out of the comparison.
    std::vector<std::string> sent(const std::string &method) const
    {
        std::vector<std::string> out;
        for (const auto &call : native.callsOf(method)) {
            if (call.id() == controller.controllerId())
                out.push_back(describe(call));
        }
        return out;
    }

    // Events go straight to the host, so it gets the key whether or not it has the focus. Only the
    // press can be marked as a repeat. The handlers have run when this returns, but the messages
    // still need a drain.
    void key(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text,
             bool autoRepeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text, autoRepeat);
        QApplication::sendEvent(host(), &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
        QApplication::sendEvent(host(), &release);
    }

    // Members are destroyed in reverse order, so the fake outlives the window and the controller.
    FakeNativeWebView native;
    WebViewController controller;
    Surroundings window;
    WebViewWidget *view = nullptr;
    QWidget *other = nullptr; // holds the keyboard focus at the start
};

using Strings = std::vector<std::string>;

} // namespace

TEST(HostViewRules, PhysicalSizesRoundHalvesAwayFromZero)
{
    struct Case
    {
        double logical;
        double scale;
        int physical;
    };
    // 300.5 at 1.5 is 450.75 and gives 451. The halves show the rule: 0.5 gives 1 and 2.5 gives 3,
    // where rounding to even would give 0 and 2. A side of 0.2 comes out as 0.
    const Case cases[] = {{300.5, 1.5, 451}, {200, 1.5, 300}, {0.5, 1, 1},
                          {2.5, 1, 3},       {100, 2, 200},   {0.2, 1, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(physicalExtent(c.logical, c.scale), c.physical) << c.logical << "@" << c.scale;
}

TEST_F(HostViewTest, CreatesOnceAndSendsItsSizeInPhysicalPixelsOnlyOnChange)
{
    ASSERT_EQ(native.calls().size(), 0u);
    window.resize(301, 200);
    drainEvents();
    view->hide(); // showing again lays the view out again at the same size
    view->show();
    drainEvents();
    window.resize(150, 100);
    drainEvents();
    // 301x200 at scale 2 is 602x400. The hide and show between the two resizes adds nothing,
    // because the physical size is unchanged.
    EXPECT_EQ(sent("setSize"), (Strings{"size 602x400 scale 2", "size 300x200 scale 2"}));
    EXPECT_EQ(native.callsOf("setSize").at(0).wireTypes,
              "controllerId:int32 width:int32 height:int32 scaleFactor:float64");
    EXPECT_TRUE(sent("create").empty());
    EXPECT_TRUE(controller.isReady());
    EXPECT_TRUE(host()->textureId().has_value());
}

TEST_F(HostViewTest, TheContentZoomScalesThePageButNotItsPhysicalSize)
{
    window.resize(301, 200);
    drainEvents();
    native.clear();
    struct Step
    {
        double zoom;
        Strings sent; // setSize messages the step adds
    };
    // The scale sent is 2 times the zoom, so 1.25 gives 2.5 and 0.75 gives 1.5, while the size
    // stays 602x400. A zoom of 0 counts as 1 and brings back scale 2; -3 counts as 1 too, so it
    // changes nothing and sends nothing.
    const Step steps[] = {
        {1.25, {"size 602x400 scale 2.5"}},
        {1.25, {}}, // unchanged: nothing new
        {0.75, {"size 602x400 scale 1.5"}},
        {0, {"size 602x400 scale 2"}}, // no zoom at all counts as none
        {-3, {}},
        {1.6, {"size 602x400 scale 3.2"}},
    };
    Strings expected;
    for (const Step &step : steps) {
        view->setContentZoom(step.zoom);
        drainEvents();
        expected.insert(expected.end(), step.sent.begin(), step.sent.end());
        EXPECT_EQ(sent("setSize"), expected) << "zoom " << step.zoom;
    }

    // A resize at the same zoom keeps both; a hidden view sends its zoom once it is shown.
    window.resize(150, 100);
    drainEvents();
    view->hide();
    view->setContentZoom(1.1);
    drainEvents();
    // While the view is hidden the zoom of 1.1 is only kept, so the last message is still the
    // resize at zoom 1.6. Showing the view sends 2 times 1.1.
    EXPECT_EQ(sent("setSize").back(), "size 300x200 scale 3.2");
    view->show();
    drainEvents();
    EXPECT_EQ(sent("setSize").back(), "size 300x200 scale 2.2");
    EXPECT_DOUBLE_EQ(host()->contentZoom(), 1.1);
}

TEST_F(HostViewTest, KeysFollowTheTable)
{
    struct Case
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        Strings expected; // keyEvent messages; empty when the key is left to the application
        bool leftToApplication;
    };
    const Qt::KeyboardModifiers none;
    // In each row the key goes either to the page or to the application, not to both. The
    // character comes from the text, but control characters such as "\x03" or "\r" are sent as
    // null, so Ctrl+C is "C" with no character and the control flag set. The Cyrillic row expects
    // UTF-8: U+0416 is D0 96 as the key and U+0436 is D0 B6 as the character.
    const Case cases[] = {
        {"Escape", Qt::Key_Escape, none, "\x1b", {}, true},
        {"F5", Qt::Key_F5, none, "", {}, true},
        {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, "", {}, true},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, "\x03", {"C char=null s0 c1 a0 m0"}, false},
        {"a", Qt::Key_A, none, "a", {"A char=a s0 c0 a0 m0"}, false},
        {"Shift+a", Qt::Key_A, Qt::ShiftModifier, "A", {"A char=A s1 c0 a0 m0"}, false},
        {"Cyrillic zhe",
         0x0416,
         none,
         QString(QChar(0x0436)),
         {"\xD0\x96 char=\xD0\xB6 s0 c0 a0 m0"},
         false},
        {"Arrow Down", Qt::Key_Down, none, "", {"Arrow Down char=null s0 c0 a0 m0"}, false},
        {"Enter", Qt::Key_Return, none, "\r", {"Enter char=null s0 c0 a0 m0"}, false},
        {"keypad Enter",
         Qt::Key_Enter,
         Qt::KeypadModifier,
         "\r",
         {"Enter char=null s0 c0 a0 m0"},
         false},
        {"Backspace", Qt::Key_Backspace, none, "\b", {"Backspace char=null s0 c0 a0 m0"}, false},
        {"Alt+Page Down",
         Qt::Key_PageDown,
         Qt::AltModifier,
         "",
         {"Page Down char=null s0 c0 a1 m0"},
         false},
        {"with the Meta key held", Qt::Key_A, Qt::MetaModifier, "a", {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        native.clear();
        window.keys.clear();
        key(c.key, c.modifiers, c.text);
        drainEvents();
        EXPECT_EQ(sent("keyEvent"), c.expected);
        EXPECT_EQ(window.keys.size(), c.leftToApplication ? 1u : 0u);
    }

    // A held key repeats; its release is never sent. Ids: code points for characters.
    native.clear();
    key(Qt::Key_X, {}, "x", true);
    drainEvents();
    ASSERT_EQ(native.callsOf("keyEvent").size(), 1u);
    // The id is 120, the code point of the lower-case character, and not 88, the value of
    // Qt::Key_X.
    EXPECT_EQ(*native.callsOf("keyEvent")[0].argument("keyId"), EncodableValue('x'));
    EXPECT_EQ(native.callsOf("keyEvent")[0].wireTypes,
              "controllerId:int32 logicalKey:string keyId:int32 character:string shift:bool "
              "control:bool alt:bool meta:bool");
    native.clear();
    key(Qt::Key_Down, {}, "");
    drainEvents();
    EXPECT_EQ(native.callsOf("keyEvent").at(0).argument("keyId")->integerValue(),
              channel::nonPrintableKeyIdBase + Qt::Key_Down);
}

TEST_F(HostViewTest, PointerSequencesMapButtonsAndPositions)
{
    struct Step
    {
        enum
        {
            press,
            release,
            move
        } action;
        Qt::MouseButton button;
        QPoint at;
    };
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
        Strings expected;
    };
    // Buttons are numbered 1 left, 2 right, 3 middle, while bs is a bit mask: 1 left, 2 right, 4
    // middle. Only the first press is a "down" and only the last release an "up". In the second
    // case the middle button joins as a "move" with mask 1 + 4 = 5, releasing the left leaves 4,
    // and the final "up" names button 3 with mask 0.
    const Case cases[] = {
        {"secondary alone",
         {{Step::press, Qt::RightButton, {10, 20}}, {Step::release, Qt::RightButton, {10, 20}}},
         {"down b2 bs2 @20,40", "up b2 bs0 @20,40"}},
        {"two buttons",
         {{Step::press, Qt::LeftButton, {5, 5}},
          {Step::press, Qt::MiddleButton, {6, 5}},
          {Step::release, Qt::LeftButton, {6, 5}},
          {Step::release, Qt::MiddleButton, {7, 5}}},
         {"down b1 bs1 @10,10", "move b0 bs5 @12,10", "move b0 bs4 @12,10", "up b3 bs0 @14,10"}},
        {"hover and drag",
         {{Step::move, Qt::NoButton, {30, 30}},
          {Step::press, Qt::LeftButton, {30, 30}},
          {Step::move, Qt::LeftButton, {31, 32}},
          {Step::release, Qt::LeftButton, {31, 32}}},
         {"move b0 bs0 @60,60", "down b1 bs1 @60,60", "move b0 bs1 @62,64", "up b1 bs0 @62,64"}},
        {"back and forward buttons are not clicks",
         {{Step::press, Qt::BackButton, {10, 10}},
          {Step::release, Qt::BackButton, {10, 10}},
          {Step::press, Qt::ForwardButton, {10, 10}},
          {Step::release, Qt::ForwardButton, {10, 10}}},
         {}},
    };
    Strings focus;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        native.clear();
        Qt::MouseButtons held;
        for (const auto &step : c.steps) {
            if (step.action == Step::press) {
                // Qt reports the buttons held after the event: a press already includes its own
                // button, a release no longer does. held follows that, so it changes before the
                // event is built.
                held |= step.button;
                QMouseEvent event(QEvent::MouseButtonPress, step.at, host()->mapToGlobal(step.at),
                                  step.button, held, {});
                QApplication::sendEvent(host(), &event);
            } else if (step.action == Step::release) {
                held &= ~Qt::MouseButtons(step.button);
                QMouseEvent event(QEvent::MouseButtonRelease, step.at, host()->mapToGlobal(step.at),
                                  step.button, held, {});
                QApplication::sendEvent(host(), &event);
            } else {
                QMouseEvent event(QEvent::MouseMove, step.at, host()->mapToGlobal(step.at),
                                  Qt::NoButton, held, {});
                QApplication::sendEvent(host(), &event);
            }
        }
        drainEvents();
        EXPECT_EQ(sent("pointerEvent"), c.expected);
        for (const auto &change : sent("setFocus"))
            focus.push_back(change);
    }
    // The back and forward buttons reached the views around the web view.
    EXPECT_EQ(window.presses, (std::vector<Qt::MouseButton>{Qt::BackButton, Qt::ForwardButton}));

    // The first press took the keyboard focus, sent once.
    EXPECT_EQ(focus, Strings{"focused 1"});
}

TEST_F(HostViewTest, ACancelledDragReleasesEachButtonThenLeaves)
{
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(4, 6), host()->mapToGlobal(QPointF(4, 6)),
                     Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(host(), &left);
    QMouseEvent middle(QEvent::MouseButtonPress, QPointF(4, 6), host()->mapToGlobal(QPointF(4, 6)),
                       Qt::MiddleButton, Qt::LeftButton | Qt::MiddleButton, {});
    QApplication::sendEvent(host(), &middle);
    drainEvents();
    native.clear();

    view->hide();
    drainEvents();
    // Hiding the view ends the drag: each held button gets an "up" at the last position, both
    // already with mask 0, and then comes a "leave" at -1,-1, which is not scaled.
    EXPECT_EQ(sent("pointerEvent"),
              (Strings{"up b1 bs0 @8,12", "up b3 bs0 @8,12", "leave b0 bs0 @-1,-1"}));
    EXPECT_EQ(sent("setVisibility"), Strings{"visible 0"});
    // Cancel first, then the visibility change.
    const auto methods = native.methods();
    const auto visibilityAt = std::find(methods.begin(), methods.end(), "setVisibility");
    const auto lastPointer = std::find(methods.rbegin(), methods.rend(), "pointerEvent");
    ASSERT_NE(visibilityAt, methods.end());
    // Turns the reverse iterator into an index from the front. With three pointer events followed
    // by setVisibility, rend() - lastPointer is 3, so the last pointer event has index 2 and lies
    // before index 3.
    EXPECT_LT(methods.rend() - lastPointer - 1, visibilityAt - methods.begin());
}

TEST_F(HostViewTest, WheelAndLeaveCarryTheirOwnUnits)
{
    // This event has both kinds of delta, and the pixel delta of -100 is sent, not the angle delta
    // of -120. Without a pixel delta, as in the next two events, the angle delta is sent.
    // Positions are scaled by 2, deltas are not.
    QWheelEvent pixels(QPointF(10, 15), host()->mapToGlobal(QPointF(10, 15)), QPoint(0, -100),
                       QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(host(), &pixels);
    QWheelEvent notch(QPointF(1, 1), host()->mapToGlobal(QPointF(1, 1)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(host(), &notch);
    // Tilted to the left, which scrolls towards the start of the line.
    QWheelEvent tilt(QPointF(1, 1), host()->mapToGlobal(QPointF(1, 1)), QPoint(), QPoint(120, 0),
                     Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(host(), &tilt);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(host(), &leave);
    drainEvents();
    EXPECT_EQ(sent("pointerEvent"),
              (Strings{"wheel b0 bs0 @20,30 d0,-100", "wheel b0 bs0 @2,2 d0,120",
                       "wheel b0 bs0 @2,2 d120,0", "leave b0 bs0 @-1,-1"}));
    const auto calls = native.callsOf("pointerEvent");
    EXPECT_EQ(*calls[1].argument("shift"), EncodableValue(true));
    EXPECT_EQ(calls[0].wireTypes,
              "controllerId:int32 kind:string button:int32 buttons:int32 x:float64 y:float64 "
              "deltaX:float64 deltaY:float64 shift:bool control:bool alt:bool");
}

TEST_F(HostViewTest, FocusChangesAreSentOnce)
{
    host()->setFocus();
    host()->setFocus();
    drainEvents();
    other->setFocus();
    drainEvents();
    EXPECT_EQ(sent("setFocus"), (Strings{"focused 1", "focused 0"}));
}

TEST(HostViewVisibility, StackPagesHiddenPanesAndMinimisedWindowsAreInvisible)
{
    FakeNativeWebView native;
    WebViewController first, second;
    {
        // The window lives in an inner block, so the views are gone before the controllers are
        // disposed.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *pane = new QWidget;
        auto *paneLayout = new QVBoxLayout(pane);
        auto *stack = new QStackedWidget;
        stack->addWidget(new WebViewWidget(&first));
        stack->addWidget(new WebViewWidget(&second));
        paneLayout->addWidget(stack);
        layout->addWidget(pane);
        window.resize(200, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        drainEvents();

        // Writes the visibility messages of one controller as digits: "010" means hidden, shown,
        // hidden. The record is not cleared in this test, so each string below extends the one
        // before.
        const auto visibility = [&](const WebViewController &c) {
            std::string out;
            for (const auto &call : native.callsOf("setVisibility")) {
                if (call.id() == c.controllerId())
                    out += *call.argument("visible")->getIf<bool>() ? '1' : '0';
            }
            return out;
        };
        EXPECT_EQ(visibility(first), "1");
        EXPECT_EQ(visibility(second), "0");

        stack->setCurrentIndex(1);
        drainEvents();
        EXPECT_EQ(visibility(first), "10");
        EXPECT_EQ(visibility(second), "01");

        pane->hide();
        drainEvents();
        // Hiding a parent hides the page in front. The other page was hidden already and gets no
        // second 0, so its string stays "10" to the end.
        EXPECT_EQ(visibility(second), "010");
        pane->show();
        drainEvents();
        EXPECT_EQ(visibility(second), "0101");
        EXPECT_EQ(visibility(first), "10"); // still on the page that is not shown

        // Qt still counts the widgets of a minimised window as visible, so the state of the window
        // has to be taken into account as well.
        window.setWindowState(Qt::WindowMinimized);
        drainEvents();
        EXPECT_EQ(visibility(second), "01010");
        window.setWindowState(Qt::WindowNoState);
        window.show();
        drainEvents();
        EXPECT_EQ(visibility(second), "010101");

        // Changes that leave the view as visible as it was send nothing.
        second.setBackgroundColor(Qt::white);
        window.resize(220, 180);
        drainEvents();
        EXPECT_EQ(visibility(second), "010101");
        EXPECT_EQ(visibility(first), "10");
    }
    first.dispose();
    second.dispose();
    drainEvents();
}

TEST(HostViewTexture, TheFrameOfTheTextureIsPaintedOverTheBackground)
{
    FakeNativeWebView native;
    auto &textures = engine::Engine::instance().textures();
    // Guards pixels between the test and whoever fetches the frame. The callback takes the lock,
    // and the release function of the buffer gives it back after use. With no pixels there is no
    // buffer to release, so the callback unlocks before it returns null.
    std::mutex lock;
    std::vector<std::uint8_t> pixels;
    engine::PixelBuffer buffer;
    const std::int64_t textureId =
        textures.registerTexture(std::make_shared<engine::PixelBufferTexture>(
            [&](std::size_t, std::size_t) -> const engine::PixelBuffer * {
                lock.lock();
                if (pixels.empty()) {
                    lock.unlock();
                    return nullptr;
                }
                buffer = engine::PixelBuffer{pixels.data(), 4, 4, [&] { lock.unlock(); }};
                return &buffer;
            }));
    native.script("create", Answer::with(EncodableValue(textureId)));

    WebViewController controller;
    controller.setBackgroundColor(Qt::white);
    {
        WebViewWidget view(&controller);
        view.resize(40, 30);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        drainEvents();
        ASSERT_EQ(view.host()->textureId(), textureId);
        // At 40x30 logical the grabbed image is 80x60 pixels, so 40,30 is its centre. No frame
        // exists yet, so the white background shows.
        EXPECT_EQ(view.host()->grab().toImage().pixelColor(40, 30), QColor(Qt::white));

        {
            // Sixteen pixels of four bytes make the 4x4 frame. The guard has its own block because
            // the callback takes the same lock: held any longer, it would keep the frame from
            // being fetched.
            std::lock_guard guard(lock);
            for (int i = 0; i < 16; ++i)
                pixels.insert(pixels.end(), {0, 0, 255, 255});
        }
        // Connected before the frame is announced, so that the signal is not missed. wait runs the
        // event loop until it arrives, for up to 30 seconds.
        QSignalSpy frames(&textures, &engine::TextureRegistrar::frameAvailable);
        ASSERT_TRUE(textures.markTextureFrameAvailable(textureId));
        ASSERT_TRUE(frames.wait(30000));
        const QImage shown = view.host()->grab().toImage();
        EXPECT_EQ(shown.pixelColor(40, 30), QColor(0, 0, 255));
        // A pixel near the corner shows that the small frame is stretched over the host and not
        // drawn at its own size.
        EXPECT_EQ(shown.pixelColor(2, 2), QColor(0, 0, 255));

        // A new colour keeps the native view: no second "create".
        controller.setBackgroundColor(Qt::black);
        drainEvents();
        EXPECT_EQ(native.callsOf("create").size(), 1u);
        EXPECT_EQ(view.host()->params().backgroundColor, QColor(Qt::black));

        // Disposing the controller takes the host away.
        controller.dispose();
        drainEvents();
        EXPECT_EQ(view.host(), nullptr);
    }
    // The callback refers to locals of this test, so the texture is unregistered before they go
    // out of scope. The view that drew it is already gone.
    textures.unregisterTexture(textureId);
    drainEvents();
}

TEST(HostViewLifecycle, ASecondViewForTheSameControllerCreatesAgainWithTheLatestAddress)
{
    FakeNativeWebView native;
    WebViewController controller;
    auto first = std::make_unique<WebViewWidget>(&controller);
    drainEvents();
    controller.loadRequest(QStringLiteral("https://h.example/later"));
    first.reset();
    // Destroying the widget detaches the controller at once, with no drain. The id and the last
    // address stay with the controller, so the "create" of the next view carries both.
    EXPECT_FALSE(controller.isAttached());
    WebViewWidget second(&controller);
    drainEvents();
    const auto creates = native.callsOf("create");
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0].id(), controller.controllerId());
    EXPECT_EQ(creates[1].id(), controller.controllerId());
    EXPECT_EQ(*creates[1].argument("initialUrl"), EncodableValue("https://h.example/later"));
    EXPECT_TRUE(controller.isReady());

    // Another controller in the same view makes a new native view under the new id.
    WebViewController other;
    second.setController(&other);
    drainEvents();
    ASSERT_EQ(native.callsOf("create").size(), 3u);
    EXPECT_EQ(native.callsOf("create")[2].id(), other.controllerId());
    EXPECT_FALSE(controller.isAttached());
    controller.dispose();
    other.dispose();
    drainEvents();
}
