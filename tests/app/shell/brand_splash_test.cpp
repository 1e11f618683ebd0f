/*
 * Checks the start-up splash at two levels. The timing and frame functions are pure: a time in
 * milliseconds goes in and opacities, offsets and phase flags come out, so they are tested at
 * exact instants. The widget tests then set the elapsed time by hand and check that the splash
 * covers the window, signals its end and deletes itself.
 */
#include "app/shell/brand_splash.h"

#include "app/core/translation.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace corvel {
namespace {

TEST(SplashTiming, WelcomeLineAddsItsTime)
{
    EXPECT_EQ(SplashTiming::make(true).totalMs, 1090);
    EXPECT_EQ(SplashTiming::make(false).totalMs, 950);
    EXPECT_EQ(SplashTiming::make(true).fadeMs, 350);
}

TEST(SplashFrame, FollowsTheTimeline)
{
    // The reveal takes the last 350 ms: 1090 - 350 = 740. The bounds are exact: black ends at 130
    // itself, 740 is not yet revealing while 741 is, and at 1090 finished replaces revealing.
    const SplashTiming welcome = SplashTiming::make(true);
    struct Case
    {
        double at;
        bool black, revealing, finished;
    } const cases[] = {
        {0, true, false, false},    {129.9, true, false, false}, {130, false, false, false},
        {580, false, false, false}, {740, false, false, false},  {741, false, true, false},
        {1089, false, true, false}, {1090, false, false, true},
    };
    for (const Case &c : cases) {
        const SplashFrame f = splashFrame(c.at, welcome);
        EXPECT_EQ(f.black, c.black) << c.at;
        EXPECT_EQ(f.revealing, c.revealing) << c.at;
        EXPECT_EQ(f.finished, c.finished) << c.at;
    }
}

TEST(SplashFrame, SegmentsFlyInFromARingAndSettle)
{
    const SplashTiming timing = SplashTiming::make(false);
    const SplashFrame start = splashFrame(130, timing);
    EXPECT_DOUBLE_EQ(start.markOpacity, 0.0);
    EXPECT_NEAR(start.rotation, -0.75, 1e-12);
    // The first segment comes from straight above, the second 72 degrees clockwise.
    EXPECT_NEAR(start.offsets[0].x(), 0.0, 1e-9);
    // Screen y grows downwards, so -30 is above the centre. The second segment stands at -90 + 72
    // = -18 degrees, which puts it to the right, at about x = 28.5.
    EXPECT_NEAR(start.offsets[0].y(), -30.0, 1e-9);
    EXPECT_NEAR(start.offsets[1].x(), 30 * std::cos(-M_PI / 2 + 2 * M_PI / 5), 1e-9);
    EXPECT_GT(start.offsets[1].x(), 0.0);

    // The flight lasts 450 ms, from 130 to 580, so 355 is its middle. A cubic ease-out gives 1 -
    // 0.5³ = 0.875 there.
    const SplashFrame settled = splashFrame(580, timing);
    EXPECT_DOUBLE_EQ(settled.markOpacity, 1.0);
    EXPECT_DOUBLE_EQ(settled.rotation, 0.0);
    for (const QPointF &o : settled.offsets)
        EXPECT_NEAR(std::hypot(o.x(), o.y()), 0.0, 1e-12);

    // Half-way through the fly-in the ease-out is well past half.
    EXPECT_NEAR(splashFrame(130 + 225, timing).markOpacity, 0.875, 1e-12);
}

TEST(SplashFrame, WelcomeLineFadesInLateAndThePageFadesOut)
{
    const SplashTiming timing = SplashTiming::make(true);
    // Below any opacity, so the first sample passes the check that the line never fades back.
    double previous = -1;
    for (double e = 130; e <= 580; e += 10) {
        const SplashFrame f = splashFrame(e, timing);
        EXPECT_EQ(f.welcomeOpacity > 0, f.markOpacity > 0.55) << e;
        EXPECT_GE(f.welcomeOpacity, previous);
        previous = f.welcomeOpacity;
    }
    EXPECT_DOUBLE_EQ(splashFrame(740, timing).pageOpacity, 1.0);
    // 915 is 740 + 175, the middle of the 350 ms fade, where the symmetric curve gives one half.
    EXPECT_NEAR(splashFrame(915, timing).pageOpacity, 0.5, 1e-6);
    EXPECT_LT(splashFrame(1080, timing).pageOpacity, 0.01);
}

TEST(Easing, CurvesHaveTheirShape)
{
    EXPECT_DOUBLE_EQ(easeOutCubic(0), 0);
    EXPECT_DOUBLE_EQ(easeOutCubic(1), 1);
    EXPECT_NEAR(easeInOut(0.5), 0.5, 1e-9);
    // Slow at both ends: the curve runs below the straight line early on and above it near the
    // end.
    EXPECT_LT(easeInOut(0.2), 0.2);
    EXPECT_GT(easeInOut(0.8), 0.8);
}

TEST(BrandSplashWidget, BlocksClicksUntilItEndsThenRemovesItself)
{
    QWidget window;
    window.resize(400, 300);
    auto *button = new QPushButton(QStringLiteral("x"), &window);
    button->setGeometry(0, 0, 400, 300);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();

    QPointer<BrandSplash> splash = new BrandSplash(&window, QStringLiteral("Hello"), false);
    splash->setElapsedForTest(500);
    EXPECT_FALSE(splash->currentFrame().finished);
    // childAt() picks the topmost widget at the point: the splash while it is up, the button once
    // it is gone. The same call therefore shows both blocking and release.
    QTest::mouseClick(window.childAt(200, 150), Qt::LeftButton);
    EXPECT_EQ(clicks, 0);

    QSignalSpy done(splash.data(), &BrandSplash::finished);
    splash->setElapsedForTest(1090);
    EXPECT_EQ(done.count(), 1);
    // The splash is deleted through a posted DeferredDelete event. No event loop runs here to
    // deliver it, so it is sent by hand, after which the QPointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
    QTest::mouseClick(window.childAt(200, 150), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(BrandSplashWidget, TheWelcomeLineIsShownInTheLanguageInForce)
{
    QWidget window;
    window.resize(400, 300);
    auto *splash = new BrandSplash(&window, QStringLiteral("Добро пожаловать в Corvel"), false);
    splash->setElapsedForTest(500);
    EXPECT_EQ(splash->welcomeText(), QStringLiteral("Добро пожаловать в Corvel"));
    const LanguagePack english{
        QStringLiteral("en"), QStringLiteral("English"),
        PackStrings({{QStringLiteral("Добро пожаловать в Corvel"), QStringLiteral("Welcome")}}),
        false};
    // The language changes after the splash was built, and the same widget then returns the other
    // text, so the line is translated when it is read and not in the constructor.
    LanguageScope scope(english);
    EXPECT_EQ(splash->welcomeText(), QStringLiteral("Welcome"));
}

TEST(BrandSplashWidget, ReducedMotionShowsTheChildAtOnce)
{
    QWidget window;
    QPointer<BrandSplash> splash = new BrandSplash(&window, QString(), true);
    // No time is set and only deferred deletes are delivered, so the splash must already have
    // asked for its deletion while being constructed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
}

} // namespace
} // namespace corvel
