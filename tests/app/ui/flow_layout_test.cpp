#include "app/ui/flow_layout.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace corvel {
namespace {

// A widget of a fixed hint, so that the layout's arithmetic can be followed by hand.
class Block : public QWidget
{
public:
    Block(int width, int height, QWidget *parent) : QWidget(parent), m_hint(width, height) {}
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

struct Placed
{
    int x;
    int y;
    int width;
};

TEST(FlowLayout, WrapsLinesFromTheLeadingEdgeOrCentredInEitherDirection)
{
    // Three blocks of 40, 30 and 50 px with 10 px between them in a row 100 px wide: the first
    // two share a line of 80 px, the third wraps. The 20 px block is hidden and takes no room.
    struct Case
    {
        const char *name;
        FlowLayout::Lines lines;
        Qt::LayoutDirection direction;
        std::vector<Placed> expected;
    } const cases[] = {
        {"leading",
         FlowLayout::Lines::leading,
         Qt::LeftToRight,
         {{0, 0, 40}, {50, 5, 30}, {0, 24, 50}}},
        {"leading, right to left",
         FlowLayout::Lines::leading,
         Qt::RightToLeft,
         {{60, 0, 40}, {20, 5, 30}, {50, 24, 50}}},
        {"centred",
         FlowLayout::Lines::centred,
         Qt::LeftToRight,
         {{10, 0, 40}, {60, 5, 30}, {25, 24, 50}}},
        {"centred, right to left",
         FlowLayout::Lines::centred,
         Qt::RightToLeft,
         {{50, 0, 40}, {10, 5, 30}, {25, 24, 50}}},
    };
    for (const Case &c : cases) {
        QWidget host;
        host.setLayoutDirection(c.direction);
        auto *flow = new FlowLayout(&host, c.lines);
        flow->setSpacings(10, 4);
        const std::vector<QWidget *> blocks{new Block(40, 20, &host), new Block(30, 10, &host),
                                            new Block(50, 16, &host)};
        auto *hidden = new Block(20, 10, &host);
        flow->addWidget(blocks[0]);
        flow->addWidget(hidden);
        flow->addWidget(blocks[1]);
        flow->addWidget(blocks[2]);
        hidden->hide();

        // Two lines: 20 px, 4 px between them, 16 px.
        EXPECT_EQ(flow->heightForWidth(100), 40) << c.name;
        flow->setGeometry(QRect(0, 0, 100, 40));
        for (size_t i = 0; i < blocks.size(); ++i) {
            const QRect box = blocks[i]->geometry();
            EXPECT_EQ(box.x(), c.expected[i].x) << c.name << ", block " << i;
            EXPECT_EQ(box.y(), c.expected[i].y) << c.name << ", block " << i;
            EXPECT_EQ(box.width(), c.expected[i].width) << c.name << ", block " << i;
        }
    }
}

TEST(FlowLayout, NarrowsAnItemWiderThanTheRowAndCountsItsMargins)
{
    QWidget host;
    auto *flow = new FlowLayout(&host, FlowLayout::Lines::centred);
    flow->setContentsMargins(5, 6, 5, 2);
    flow->setSpacings(8, 8);
    auto *wide = new Block(300, 20, &host);
    auto *small = new Block(20, 10, &host);
    flow->addWidget(wide);
    flow->addWidget(small);

    // The wide block fills a line of its own; the small one follows on the next.
    EXPECT_EQ(flow->heightForWidth(110), 6 + 20 + 8 + 10 + 2);
    flow->setGeometry(QRect(0, 0, 110, 46));
    EXPECT_EQ(wide->geometry(), QRect(5, 6, 100, 20));
    EXPECT_EQ(small->geometry(), QRect(45, 34, 20, 10));
    // On one line the hint is the items side by side.
    EXPECT_EQ(flow->sizeHint(), QSize(5 + 300 + 8 + 20 + 5, 6 + 20 + 2));
}

} // namespace
} // namespace corvel
