/*
 * Checks how a window's placement is stored as a fixed 44-byte record and what is accepted when it
 * is read back. Records are built through the placement helper, turned into bytes and then either
 * decoded plainly or passed to validated together with the screen rectangles. Validation either
 * yields a usable show state or no placement.
 */
#include "platform/desktop/window_placement.h"

#include <gtest/gtest.h>

namespace corvel::desktop {
namespace {

// Right and bottom are exclusive edges, computed from the size because QRect::right() is one less:
// left -5 and width 800 give 795, where QRect would say 794.
WindowPlacement placement(std::uint32_t show, std::uint32_t flags, QRect normal)
{
    WindowPlacement p;
    p.showState = show;
    p.flags = flags;
    p.left = normal.left();
    p.top = normal.top();
    p.right = normal.left() + normal.width();
    p.bottom = normal.top() + normal.height();
    return p;
}

TEST(WindowPlacement, RecordIsFortyFourLittleEndianBytes)
{
    const QByteArray bytes = placement(3, 2, QRect(-5, 10, 800, 600)).toBytes();
    ASSERT_EQ(bytes.size(), 44);
    // The record opens with its own length, 0x2c = 44, followed by the flags and then the show
    // state, the reverse of the helper's argument order.
    EXPECT_EQ(bytes.left(12).toHex(), QByteArray("2c000000"
                                                 "02000000"
                                                 "03000000"));
    // The rectangle fills the last 16 bytes from offset 28: -5 in two's complement, 10, 795 =
    // 0x31b and 610 = 0x262.
    EXPECT_EQ(bytes.mid(28).toHex(), QByteArray("fbffffff"
                                                "0a000000"
                                                "1b030000"
                                                "62020000"));
    const auto back = WindowPlacement::fromBytes(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->left, -5);
    EXPECT_EQ(back->bottom, 610);
}

TEST(WindowPlacement, ValidatesAndMendsTheStoredState)
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1080)};
    const QRect onScreen(100, 100, 800, 600);
    // An empty show means the record must be rejected. A minimised window (2) comes back maximised
    // (3) if flag 2 is set and normal (1) if not; a hidden one (0) comes back normal.
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::optional<std::uint32_t> show;
    } const cases[] = {
        {"normal", placement(1, 0, onScreen).toBytes(), 1},
        {"maximised", placement(3, 0, onScreen).toBytes(), 3},
        {"minimised from maximised", placement(2, 2, onScreen).toBytes(), 3},
        {"minimised from normal", placement(2, 0, onScreen).toBytes(), 1},
        {"hidden", placement(0, 0, onScreen).toBytes(), 1},
        {"off every screen", placement(1, 0, QRect(5000, 5000, 800, 600)).toBytes(), std::nullopt},
        {"empty rectangle", placement(1, 0, QRect(100, 100, 0, 600)).toBytes(), std::nullopt},
        {"short", placement(1, 0, onScreen).toBytes().left(43), std::nullopt},
        {"long", placement(1, 0, onScreen).toBytes() + "x", std::nullopt},
        {"missing", QByteArray(), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto p = WindowPlacement::validated(c.bytes, screens);
        // Reducing the result to an optional state lets one comparison catch both a wrong state
        // and a wrong accept or reject.
        EXPECT_EQ(p ? std::optional(p->showState) : std::nullopt, c.show) << c.name;
    }
    // The array still has 44 bytes; just the length field inside it now says 40, so a check of the
    // array size alone would miss it.
    QByteArray wrongLength = placement(1, 0, onScreen).toBytes();
    wrongLength[0] = 40;
    EXPECT_FALSE(WindowPlacement::validated(wrongLength, screens));
}

} // namespace
} // namespace corvel::desktop
