// The home page and the composer block it shares with the chat page.

#include "app/pages/home_page.h"

#include "app/core/translation.h"
#include "app/pages/icon_text_button.h"
#include "app/ui/brand_views.h"
#include "app/ui/elided_text.h"
#include "app/ui/icon_button.h"
#include "app/ui/page_frame.h"
#include "tests/support/fit_check.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

TEST(HomeGreeting, NamesTheUserOrAsksWhatToDo)
{
    EXPECT_EQ(homeGreeting(QString()), QStringLiteral("Чем сегодня займёмся?"));
    EXPECT_EQ(homeGreeting(QStringLiteral("Анна")), QStringLiteral("Привет, Анна"));
    // A name that looks like a placeholder is put in once, as it is.
    EXPECT_EQ(homeGreeting(QStringLiteral("{name}")), QStringLiteral("Привет, {name}"));

    LanguagePack english;
    english.code = QStringLiteral("en");
    english.name = QStringLiteral("English");
    english.strings = PackStrings{
        {QStringLiteral("Привет, {name}"), QStringLiteral("Hi, {name}")},
        {QStringLiteral("Чем сегодня займёмся?"), QStringLiteral("What shall we do today?")}};
    LanguageScope scope(english);
    EXPECT_EQ(homeGreeting(QStringLiteral("Anna")), QStringLiteral("Hi, Anna"));
    EXPECT_EQ(homeGreeting(QString()), QStringLiteral("What shall we do today?"));
}

class HomePageTest : public ::testing::Test
{
protected:
    HomePage page;
    QList<Destination> selected;
    int browsers = 0;
    int webSearches = 0;

    void SetUp() override
    {
        page.resize(1000, 700);
        page.show();
        settle();
    }

    HomePageProps props(bool phone = false)
    {
        HomePageProps p;
        p.data.name = QStringLiteral("Анна");
        p.data.composer.webSearchAllowed = true;
        p.actions.onSelect = [this](Destination d) { selected << d; };
        if (phone)
            p.actions.onBrowser = [this] { ++browsers; };
        p.actions.composer.onWebSearch = [this] { ++webSearches; };
        p.actions.composer.composer.onSend = [] {};
        return p;
    }
};

TEST_F(HomePageTest, ShowsTheTitleMarkGreetingAndTheWayToTheHistory)
{
    page.setProps(props());
    settle();
    EXPECT_EQ(page.frame()->title()->text(), QStringLiteral("Новый чат"));
    EXPECT_EQ(page.greeting()->text(), QStringLiteral("Привет, Анна"));
    EXPECT_NE(page.findChild<BrandMark *>(), nullptr);
    EXPECT_TRUE(page.backdrop()->isVisible());
    EXPECT_FALSE(page.browserButton()->isVisible());
    EXPECT_EQ(page.historyButton()->labelText(), QStringLiteral("История чатов"));
    QTest::mouseClick(page.historyButton(), Qt::LeftButton);
    EXPECT_EQ(selected, QList<Destination>{Destination::chats});

    HomePageProps phone = props(true);
    phone.data.showBackdrop = false;
    phone.data.name.clear();
    page.setProps(phone);
    settle();
    EXPECT_FALSE(page.backdrop()->isVisible());
    EXPECT_EQ(page.greeting()->text(), QStringLiteral("Чем сегодня займёмся?"));
    ASSERT_TRUE(page.browserButton()->isVisible());
    EXPECT_EQ(page.browserButton()->toolTipSource(), QStringLiteral("Браузер"));
    QTest::mouseClick(page.browserButton(), Qt::LeftButton);
    EXPECT_EQ(browsers, 1);
}

TEST_F(HomePageTest, WebSearchFollowsTheTypedTextAndTheModelLimitsShowWhileItAnswers)
{
    page.setProps(props());
    settle();
    ComposerBlock *block = page.composerBlock();
    EXPECT_FALSE(block->webSearchButton()->isEnabled());
    EXPECT_FALSE(block->contextLabel()->isVisible());
    block->composer()->field()->setFocus();
    QTest::keyClicks(block->composer()->field(), "  ");
    EXPECT_FALSE(block->webSearchButton()->isEnabled()) << "blanks only";
    QTest::keyClicks(block->composer()->field(), "kvazar");
    ASSERT_TRUE(block->webSearchButton()->isEnabled());
    QTest::mouseClick(block->webSearchButton(), Qt::LeftButton);
    EXPECT_EQ(webSearches, 1);

    // While an action or an answer runs, or with an attachment, it is off whatever is typed.
    HomePageProps busy = props();
    busy.data.composer.webSearchAllowed = false;
    busy.data.composer.composer.text = block->composer()->field()->text();
    busy.data.composer.limits = TamsoInfo{1024, 4096, 256};
    page.setProps(busy);
    settle();
    EXPECT_FALSE(block->webSearchButton()->isEnabled());
    ASSERT_TRUE(block->contextLabel()->isVisible());
    EXPECT_EQ(block->contextLabel()->text(), QStringLiteral("Контекст 1024"));
    EXPECT_EQ(block->limitLabel()->text(), QStringLiteral("Лимит ответа 256"));
}

// In a column as narrow as the page beside the browser pane at its widest, or as wide as a
// phone, nothing stands out of the page: the greeting wraps between its words, and the way to
// the history and the composer's captions narrow and cut their texts with an ellipsis.
TEST_F(HomePageTest, EverythingFitsANarrowColumn)
{
    HomePageProps p = props();
    p.data.composer.limits = TamsoInfo{1024, 4096, 256};
    page.setProps(p);
    const QString label = page.historyButton()->labelText();
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const int width : {150, 170, 200, 250, 360, 1000}) {
            SCOPED_TRACE(testing::Message()
                         << "width " << width << (direction == Qt::RightToLeft ? " rtl" : " ltr"));
            page.setLayoutDirection(direction);
            page.resize(width, 700);
            settle();
            ASSERT_EQ(page.width(), width);
            ComposerBlock *block = page.composerBlock();
            const QList<const QWidget *> views = {
                page.greeting(),      page.historyButton()->parentWidget(),
                page.historyButton(), block->contextLabel(),
                block->limitLabel(),  block->webSearchButton()};
            for (const QWidget *view : views)
                EXPECT_EQ(overhang(view), QString());

            // The greeting: whole words on up to three lines, each within the width; a word
            // wider than the column is cut with an ellipsis, never broken.
            const ElidedText *greeting = page.greeting();
            const QStringList lines = greeting->shownLines();
            EXPECT_TRUE(lines == QStringList{QStringLiteral("Привет, Анна")} ||
                        (lines.size() == 2 && isWholeOrCut(lines[0], QStringLiteral("Привет,")) &&
                         lines[1] == QStringLiteral("Анна")))
                << lines.join(u'|').toStdString();
            const QFontMetrics metrics(greeting->font());
            EXPECT_EQ(lines.size() > 1,
                      metrics.horizontalAdvance(greeting->text()) >= greeting->width())
                << lines.join(u'|').toStdString();
            for (const QString &line : lines)
                EXPECT_LE(metrics.horizontalAdvance(line), greeting->width());
            EXPECT_GE(greeting->height(), greeting->heightForWidth(greeting->width()));

            // The history button's label, cut only where the column is narrower than it.
            const IconTextButton *history = page.historyButton();
            EXPECT_TRUE(isWholeOrCut(history->shownLabel(), label))
                << history->shownLabel().toStdString();
            EXPECT_EQ(history->shownLabel() == label,
                      history->width() == history->sizeHint().width());
            EXPECT_TRUE(history->rect().contains(history->labelRect()));
        }
    }
}

} // namespace
} // namespace corvel
