// The views with little behaviour of their own: hover preview, empty state, page frame (and
// how its header narrows in a narrow column) and pane grip.

#include "app/core/corvel_theme.h"
#include "app/ui/empty_state.h"
#include "app/ui/hover_preview.h"
#include "app/ui/kit.h"
#include "app/ui/page_frame.h"
#include "app/ui/pane_grip.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"
#include "tests/support/header_layout_check.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// A wide card with a red band at its right end: enlarged about the centre, the band's inner
// edge moves outwards by 400 x 0.012 = 4.8 pixels.
class Card : public QPushButton
{
public:
    Card() { setFixedSize(1000, 100); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(900, 0, 100, 100), Qt::red);
    }
};

TEST(HoverPreview, EnlargesWhileHoveredAndLeavesClicksToTheChild)
{
    HoverPreview preview;
    auto *card = new Card;
    int clicks = 0;
    QObject::connect(card, &QPushButton::clicked, [&clicks] { ++clicks; });
    preview.setChild(card);
    preview.setProps({{false}, {}});
    preview.resize(1000, 100);
    // Away from the pointer, so that no enter of the platform's own comes between.
    preview.move(QCursor::pos() + QPoint(3000, 3000));
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&preview, &leave);
    EXPECT_EQ(preview.scale(), 1.0);
    EXPECT_EQ(preview.grab().toImage().pixelColor(902, 50).rgb(), QColor(Qt::red).rgb());

    QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), preview.mapToGlobal(QPointF(50, 50)));
    QApplication::sendEvent(&preview, &enter);
    EXPECT_TRUE(preview.hovered());
    EXPECT_DOUBLE_EQ(preview.scale(), kHoverScale);
    EXPECT_EQ(preview.grab().toImage().pixelColor(902, 50).rgb(), QColor(Qt::white).rgb());
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    QApplication::sendEvent(&preview, &leave);
    EXPECT_FALSE(preview.hovered());
    EXPECT_EQ(preview.scale(), 1.0);
    EXPECT_EQ(preview.grab().toImage().pixelColor(902, 50).rgb(), QColor(Qt::red).rgb());

    // Animated, the scale takes its time.
    preview.setProps({{true}, {}});
    QApplication::sendEvent(&preview, &enter);
    EXPECT_LT(preview.scale(), kHoverScale);
    EXPECT_TRUE(QTest::qWaitFor([&preview] { return preview.scale() == kHoverScale; }, 30000));
}

TEST(EmptyState, ShowsWhatItIsGivenAndItsActionFollowsTheCallback)
{
    EmptyState state;
    int actions = 0;
    state.setProps({{"chat", "Начните чат", "", ""}, {}});
    EXPECT_EQ(state.title()->text(), QStringLiteral("Начните чат"));
    EXPECT_FALSE(state.message()->isVisibleTo(&state));
    EXPECT_FALSE(state.actionButton()->isVisibleTo(&state));

    state.setProps(
        {{"chat", "Начните чат", "Сообщения сохраняются на этом устройстве.", "Повторить"},
         {[&actions] { ++actions; }}});
    EXPECT_TRUE(state.message()->isVisibleTo(&state));
    ASSERT_TRUE(state.actionButton()->isVisibleTo(&state));
    EXPECT_TRUE(state.actionButton()->isEnabled());
    state.actionButton()->click();
    EXPECT_EQ(actions, 1);
    state.setProps({{"chat", "Начните чат", "", "Повторить"}, {}});
    EXPECT_FALSE(state.actionButton()->isEnabled());
}

// A page that paints its own background, as the brand backdrop does.
class PaintedPage : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::red);
    }
};

TEST(EmptyState, LetsThePageBehindItShowThroughUnderEveryTheme)
{
    PaintedPage page;
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *state = new EmptyState(&page);
    state->setProps({{"chat", "Начните чат", "", ""}, {}});
    layout->addWidget(state);
    // A scroll area given its content by the kit lets the page through as well.
    auto *area = new QScrollArea(&page);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    setScrolledContent(area, new QWidget);
    layout->addWidget(area);
    page.resize(400, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (CorvelTheme theme : {CorvelTheme::paper, CorvelTheme::midnight, CorvelTheme::sand}) {
        ThemeStyle::apply(buildTheme(theme));
        QApplication::processEvents();
        const QImage shot = page.grab().toImage();
        for (const QPoint &at : {QPoint(4, 4), QPoint(395, 150), QPoint(4, 595)})
            EXPECT_EQ(shot.pixelColor(at).rgb(), QColor(Qt::red).rgb()) << int(theme);
    }
}

TEST(PageFrame, CentresAColumnOfAtMost1320AndTranslatesItsTitle)
{
    UiScale::setZoom(100);
    LanguageScope scope(LanguagePack::russian());
    PageFrame frame;
    frame.setProps({{"Чаты"}, {}});
    auto *back = new QPushButton;
    auto *action = new QPushButton;
    auto *body = new QWidget;
    frame.setLeading(back);
    frame.setActions({action});
    frame.setBody(body);
    frame.resize(2000, 800);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(frame.columnGeometry().width(), 1320);
    EXPECT_EQ(frame.columnGeometry().left(), (2000 - 1320) / 2);
    // Header order: leading, title, actions; the body fills what is left.
    EXPECT_LT(back->geometry().right(), frame.title()->geometry().left());
    EXPECT_LT(frame.title()->geometry().right(), action->geometry().left());
    EXPECT_GT(body->height(), 600);
    frame.resize(600, 800);
    QApplication::processEvents();
    EXPECT_EQ(frame.columnGeometry().width(), 600);

    scope.setLanguage({"en", "English", PackStrings({{"Чаты", "Chats"}}), false}, std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(frame.title()->text(), QStringLiteral("Chats"));
    // The same body again stays in place.
    frame.setBody(body);
    EXPECT_EQ(frame.body(), body);
}

// A header view of a fixed size that a step can make narrower.
class Box : public QWidget
{
public:
    explicit Box(int width) : m_width(width)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setWidth(int width)
    {
        m_width = width;
        updateGeometry();
    }
    QSize sizeHint() const override { return {m_width, 40}; }

private:
    int m_width;
};

TEST(PageFrame, NarrowsItsHeaderStepByStepWithoutOverlapInEitherDirection)
{
    UiScale::setZoom(100);
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        PageFrame frame;
        frame.setLayoutDirection(direction);
        frame.title()->setText(QStringLiteral("Планирование поездки в горы"));
        auto *back = new Box(40);
        auto *picker = new Box(96);
        QList<Box *> buttons{new Box(40), new Box(40), new Box(40)};
        frame.setLeading(back);
        frame.setActions({picker, buttons[0], buttons[1], buttons[2]});
        frame.setBody(new QWidget);
        // 1: the picker goes compact (the title keeps its row up to here); 2: two buttons
        // fold away; 3: the back button and the picker go.
        QList<int> applied;
        frame.setHeaderSteps({3, 1, [&](int step) {
                                  applied << step;
                                  picker->setWidth(step >= 1 ? 40 : 96);
                                  buttons[0]->setVisible(step < 2);
                                  buttons[1]->setVisible(step < 2);
                                  back->setVisible(step < 3);
                                  picker->setVisible(step < 3);
                              }});
        frame.resize(900, 600);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        EXPECT_EQ(frame.headerStep(), 0);
        EXPECT_FALSE(frame.titleOnOwnLine());

        int step = 0;
        bool ownLine = false;
        for (int width = 900; width >= 60; width -= 7) {
            frame.resize(width, 600);
            QApplication::processEvents();
            SCOPED_TRACE(width);
            EXPECT_EQ(headerLayoutFault(frame), QString());
            // A narrower column never shows more.
            EXPECT_GE(frame.headerStep(), step);
            EXPECT_TRUE(frame.titleOnOwnLine() || !ownLine);
            // The title leaves the row only once it is past the steps it keeps its row for.
            if (frame.titleOnOwnLine()) {
                EXPECT_GE(frame.headerStep(), 1);
            } else {
                EXPECT_LE(frame.headerStep(), 1);
            }
            step = frame.headerStep();
            ownLine = frame.titleOnOwnLine();
            if (direction == Qt::RightToLeft && back->isVisible()) {
                EXPECT_GT(back->geometry().left(), buttons[2]->geometry().right());
            }
        }
        EXPECT_EQ(step, 3);
        EXPECT_TRUE(ownLine);
        // 60 less the sides holds the last button alone.
        EXPECT_TRUE(buttons[2]->isVisible());

        // Wide again, everything comes back in one row.
        applied.clear();
        frame.resize(900, 600);
        QApplication::processEvents();
        EXPECT_EQ(frame.headerStep(), 0);
        EXPECT_FALSE(frame.titleOnOwnLine());
        EXPECT_EQ(applied.value(applied.size() - 1), 0);
        EXPECT_TRUE(back->isVisible() && buttons[0]->isVisible());
        EXPECT_EQ(headerLayoutFault(frame), QString());

        // A view that grows by itself is noticed: the header narrows again before the
        // next layout.
        frame.resize(400, 600);
        QApplication::processEvents();
        const int before = frame.headerStep();
        buttons[2]->setWidth(200);
        QApplication::processEvents();
        EXPECT_GT(frame.headerStep(), before);
        EXPECT_EQ(headerLayoutFault(frame), QString());
    }
}

TEST(PageFrame, TheTitleKeepsRoomForItsLongestWord)
{
    UiScale::setZoom(100);
    const QFont font = UiScale::font(TextStyle::headlineSmall, QFont::Bold);
    // A short title asks only for itself; a long one for its longest word, within bounds.
    EXPECT_EQ(titleMinWidth(font, QString()), 0);
    EXPECT_EQ(titleMinWidth(font, QStringLiteral("Чаты")), lineRoom(font, QStringLiteral("Чаты")));
    const int word = lineRoom(font, QStringLiteral("Планирование"));
    ASSERT_GT(word, UiScale::px(kHeaderTitleMinWidth));
    EXPECT_EQ(titleMinWidth(font, QStringLiteral("Планирование поездки в горы")), word);
    EXPECT_EQ(titleMinWidth(font, QStringLiteral("в горы на выходные и ещё немного")),
              UiScale::px(kHeaderTitleMinWidth));
    EXPECT_EQ(titleMinWidth(font, QString(40, u'ж') + QStringLiteral(" и")),
              UiScale::px(kHeaderTitleWordWidth));
    UiScale::setZoom(150);
    EXPECT_EQ(titleMinWidth(UiScale::font(TextStyle::headlineSmall, QFont::Bold),
                            QStringLiteral("в горы на выходные и ещё немного")),
              UiScale::px(kHeaderTitleMinWidth));
    UiScale::setZoom(100);
}

TEST(PaneGrip, ReportsEachMoveAndTheEnd)
{
    UiScale::setZoom(100);
    PaneGrip grip;
    grip.resize(8, 300);
    QList<double> moves;
    int ends = 0;
    grip.setProps({{}, {[&moves](double dx) { moves << dx; }, [&ends] { ++ends; }}});
    EXPECT_EQ(grip.width(), 8);
    EXPECT_EQ(grip.cursor().shape(), Qt::SplitHCursor);
    const auto send = [&grip](QEvent::Type type, double x, Qt::MouseButtons buttons) {
        const QPointF at(x, 100);
        QMouseEvent event(type, at, grip.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&grip, &event);
    };
    send(QEvent::MouseButtonPress, 4, Qt::LeftButton);
    send(QEvent::MouseMove, 14, Qt::LeftButton);
    send(QEvent::MouseMove, 9, Qt::LeftButton);
    EXPECT_TRUE(grip.dragging());
    send(QEvent::MouseButtonRelease, 9, Qt::NoButton);
    EXPECT_EQ(moves, (QList<double>{10, -5}));
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(grip.dragging());

    // At 150 % the same movement is fewer logical pixels.
    UiScale::setZoom(150);
    EXPECT_EQ(grip.width(), 12);
    send(QEvent::MouseButtonPress, 4, Qt::LeftButton);
    send(QEvent::MouseMove, 19, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 19, Qt::NoButton);
    EXPECT_DOUBLE_EQ(moves.back(), 10);
    UiScale::setZoom(100);
}

} // namespace
} // namespace corvel
