/*
 * Pins the sums behind the first window placement and the limits of the queue of model paths,
 * calling each function directly with plain values. The placement table depends on rounding and on
 * scaling by dots per inch, and the queue tests depend on order, capacity and path length.
 */
#include "runner/model_open_queue.h"
#include "runner/window_geometry.h"

#include <gtest/gtest.h>

namespace corvel::runner {
namespace {

TEST(InitialWindowGeometry, CentresInTheWorkArea)
{
    struct Case
    {
        std::optional<MonitorInfo> monitor;
        // At 192 dpi the 1920x1040 area counts as 960x520; taking 40 from each side length gives
        // 920x480 at (960 - 920) / 2 = 20.
        WindowGeometry expected;
    } const cases[] = {
        {MonitorInfo{QRect(0, 0, 1920, 1040), 96}, {QPoint(35, 20), QSize(1850, 1000)}},
        {MonitorInfo{QRect(0, 0, 1920, 1040), 192}, {QPoint(20, 20), QSize(920, 480)}},
        {MonitorInfo{QRect(0, 0, 3840, 2160), 96}, {QPoint(995, 530), QSize(1850, 1100)}},
        {MonitorInfo{QRect(100, 50, 1021, 600), 96}, {QPoint(120, 70), QSize(981, 560)}},
        {MonitorInfo{QRect(0, 0, 30, 30), 96}, {QPoint(14, 14), QSize(1, 1)}},
        {std::nullopt, {QPoint(10, 10), QSize(1280, 720)}},
    };
    for (const Case &c : cases) {
        const WindowGeometry g = initialWindowGeometry(c.monitor);
        EXPECT_EQ(g.origin, c.expected.origin);
        EXPECT_EQ(g.size, c.expected.size);
    }
}

TEST(MulDiv, RoundsHalfAwayFromZero)
{
    EXPECT_EQ(mulDiv(3, 1, 2), 2);
    EXPECT_EQ(mulDiv(-3, 1, 2), -2);
    // 1000 * 96 / 144 is 666.67, so truncation would give 666.
    EXPECT_EQ(mulDiv(1000, 96, 144), 667);
    EXPECT_EQ(mulDiv(5, 1, 0), -1);
}

TEST(ModelOpenQueue, AcceptsFourPathsInOrderThenRefuses)
{
    ModelOpenQueue queue;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(queue.offer(QByteArray("/m/") + QByteArray::number(i) + ".corvel"));
    EXPECT_FALSE(queue.offer("/m/4.corvel"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(queue.next(), QStringLiteral("/m/%1.corvel").arg(i));
    EXPECT_EQ(queue.next(), std::nullopt);
}

TEST(ModelOpenQueue, RefusesBadPaths)
{
    ModelOpenQueue queue;
    EXPECT_TRUE(queue.offer(QByteArray(32768, 'a')));
    EXPECT_FALSE(queue.offer(QByteArray(32769, 'a')));
    EXPECT_FALSE(queue.offer(QByteArray()));
    // The explicit length keeps the zero byte and what follows it in the array.
    EXPECT_FALSE(queue.offer(QByteArray("a\0b.corvel", 10)));
    EXPECT_EQ(queue.size(), 1);
}

} // namespace
} // namespace corvel::runner
