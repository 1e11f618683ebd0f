/*
 * Tests the view that shows an assistant's answer as paragraphs, code blocks and source cards. The
 * fixture feeds text and sources in through setProps and records what the view reports back
 * through its two callbacks, while clicks are simulated on the real widgets. The tests cover
 * citations, cards, copying, markup shown literally, streaming updates that must keep existing
 * widgets, and a change of language.
 */
#include "app/core/translation.h"
#include "app/ui/assistant_text.h"
#include "app/ui/elided_text.h"
#include "app/ui/icon_button.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace corvel {
namespace {

ChatSource source(const QString &title, const QString &url, const QString &extract)
{
    return {title, url, extract, std::nullopt};
}

// Citations count from 1, so [1] means kSources[0] and [2] means kSources[1]. The different hosts
// let the card tests tell the two apart.
const QList<ChatSource> kSources = {
    source("Быстрая сортировка", "https://ru.wikipedia.org/wiki/Quicksort",
           "Алгоритм сортировки, разработанный Тони Хоаром."),
    source("Sorting algorithm", "https://en.wikipedia.org/wiki/Sorting_algorithm",
           "An algorithm that puts elements of a list into an order."),
};

class AssistantTextTest : public testing::Test
{
protected:
    AssistantText view;
    // Filled by the callbacks in call order. Each test gets a new fixture, so both lists start
    // empty.
    QStringList opened;
    QStringList messages;

    AssistantTextProps::Actions actions()
    {
        return {[this](const QString &url) { opened << url; },
                [this](const QString &message) { messages << message; }};
    }

    // Clicks and visibility checks need an exposed window. A failed ASSERT here leaves only this
    // helper, not the calling test.
    void show(const QString &text, const QList<ChatSource> &sources)
    {
        view.setProps({{text, sources}, actions()});
        view.resize(700, 600);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Gives null both for an index out of range and for a block that is not a paragraph, such as a
    // code block.
    ReplyParagraph *paragraph(int index = 0)
    {
        return qobject_cast<ReplyParagraph *>(view.blockViews().value(index));
    }

    // Clicks the paragraph's text at the first occurrence of `text`.
    void clickOn(ReplyParagraph *p, const QString &text)
    {
        const int at = int(p->toPlainText().indexOf(text));
        ASSERT_GE(at, 0) << text.toStdString();
        QTextCursor cursor(p->document());
        // One position past the start puts the caret inside the match: for "[2 ↗]" it stands
        // between the bracket and the 2, so the click lands on the link and not at its edge.
        cursor.setPosition(at + 1);
        const QRect box = p->cursorRect(cursor);
        QTest::mouseClick(p->viewport(), Qt::LeftButton, {}, box.center());
    }
};

TEST_F(AssistantTextTest, ACitationClickOpensTheSourceInForceAtThatMoment)
{
    show(QStringLiteral("Ответ [2] и ещё [1]."), kSources);
    ReplyParagraph *p = paragraph();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->toPlainText(), QStringLiteral("Ответ [2 ↗] и ещё [1 ↗]."));
    clickOn(p, QStringLiteral("[2 ↗]"));
    EXPECT_EQ(opened, QStringList{kSources[1].url});

    // The same text with other sources: the link finds the new second source.
    QList<ChatSource> moved = kSources;
    // Only the address changes while the text stays equal, so a view that skipped the update or
    // stored the address in the link would open the old page.
    moved[1].url = QStringLiteral("https://en.wikipedia.org/wiki/Merge_sort");
    view.setProps({{view.props().data.text, moved}, actions()});
    clickOn(paragraph(), QStringLiteral("[2 ↗]"));
    EXPECT_EQ(opened.back(), moved[1].url);

    // Cards open their sources too.
    ASSERT_EQ(view.sourceCards().size(), 2);
    QTest::mouseClick(view.sourceCards()[0], Qt::LeftButton);
    EXPECT_EQ(opened.back(), kSources[0].url);
}

TEST_F(AssistantTextTest, SourcesGetAHeadingAndCardsOnlyWhenThereAreAny)
{
    show(QStringLiteral("Без источников [1]."), {});
    EXPECT_EQ(view.sourcesHeading(), nullptr);
    EXPECT_TRUE(view.sourceCards().isEmpty());
    // Without sources a citation stays as written.
    EXPECT_EQ(paragraph()->toPlainText(), QStringLiteral("Без источников [1]."));

    view.setProps({{QStringLiteral("Ответ без ссылок."), kSources}, actions()});
    ASSERT_NE(view.sourcesHeading(), nullptr);
    EXPECT_TRUE(view.sourcesHeading()->isVisible());
    ASSERT_EQ(view.sourceCards().size(), 2);
    // The text does not cite [1]: extracts under the titles.
    EXPECT_EQ(view.sourceCards()[0]->title()->text(), kSources[0].title);
    EXPECT_EQ(view.sourceCards()[0]->subtitle()->text(), kSources[0].extract);

    // Citing [1] anywhere shows the hosts instead; so does a source without an extract.
    QList<ChatSource> sources = kSources;
    // Leaves the second source with nothing but its host to show, whatever the text cites.
    sources[1].extract.clear();
    view.setProps({{QStringLiteral("Ответ [1]."), sources}, actions()});
    EXPECT_EQ(view.sourceCards()[0]->subtitle()->text(), QStringLiteral("ru.wikipedia.org"));
    EXPECT_EQ(view.sourceCards()[1]->subtitle()->text(), QStringLiteral("en.wikipedia.org"));
    // Now only [2] is cited: the first card returns to its extract, while the second still shows
    // its host because its extract is empty.
    view.setProps({{QStringLiteral("Ответ [2]."), sources}, actions()});
    EXPECT_EQ(view.sourceCards()[0]->subtitle()->text(), kSources[0].extract);
    EXPECT_EQ(view.sourceCards()[1]->subtitle()->text(), QStringLiteral("en.wikipedia.org"));
}

TEST_F(AssistantTextTest, CopyPutsTheCodeOnTheClipboardAndShowsTheMessageOnce)
{
    // Three blocks come out: the paragraph, a fence marked sql and a fence without a language,
    // whose label falls back to the translated word for code.
    show(QStringLiteral("Код:\n```sql\nselect *\nfrom t;\n```\n```\nx\n```"), {});
    ASSERT_EQ(view.blockViews().size(), 3);
    auto *block = qobject_cast<CodeBlockView *>(view.blockViews()[1]);
    auto *plain = qobject_cast<CodeBlockView *>(view.blockViews()[2]);
    ASSERT_TRUE(block && plain);
    EXPECT_EQ(block->label(), QStringLiteral("sql"));
    EXPECT_EQ(plain->label(), TranslationContext::tr("Код"));
    EXPECT_EQ(block->copyButton()->toolTip(), TranslationContext::tr("Скопировать код"));
    // Code reads left to right even in a right-to-left interface.
    EXPECT_EQ(block->body()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(block->body()->lineWrapMode(), QPlainTextEdit::NoWrap);

    // A known earlier value proves that the click itself replaced the clipboard text.
    QGuiApplication::clipboard()->setText(QStringLiteral("прежнее"));
    QTest::mouseClick(block->copyButton(), Qt::LeftButton);
    // The copy holds the code alone, without the fences, the language name or a final line break.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("select *\nfrom t;"));
    EXPECT_EQ(messages, QStringList{"Код скопирован"});
}

TEST_F(AssistantTextTest, InjectedMarkupIsShownAsWrittenAndLoadsNothing)
{
    const QString html = QStringLiteral(
        "<img src=\"file:///etc/hostname\"> <a href=\"https://example.com/\">ссылка</a> [1]");
    QList<ChatSource> sources = {source("<b>Заголовок</b><img src=x>",
                                        "https://ru.wikipedia.org/wiki/X",
                                        "<script>alert(1)</script>")};
    show(html, sources);
    ReplyParagraph *p = paragraph();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->toPlainText(), QStringLiteral("<img src=\"file:///etc/hostname\"> <a "
                                               "href=\"https://example.com/\">ссылка</a> [1 ↗]"));
    EXPECT_EQ(p->resourceRequests(), 0);
    // The only link is the citation; no fragment is a picture.
    int anchors = 0;
    // Walks every text fragment of every line, so an extra link or picture is found wherever it
    // stands.
    for (QTextBlock b = p->document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            EXPECT_FALSE(format.isImageFormat());
            if (format.isAnchor()) {
                ++anchors;
                // The link carries the source's number instead of its address, which is why a
                // click can look up the current sources.
                EXPECT_EQ(format.anchorHref(), QStringLiteral("source:1"));
            }
        }
    }
    EXPECT_EQ(anchors, 1);
    ASSERT_EQ(view.sourceCards().size(), 1);
    EXPECT_EQ(view.sourceCards()[0]->title()->text(), sources[0].title);
    // Clicking what looks like a link in the text opens nothing.
    clickOn(p, QStringLiteral("ссылка"));
    EXPECT_TRUE(opened.isEmpty());
}

// An answer grows by repeated setProps calls with ever longer text. Widgets already on screen must
// be reused, since replacing them would lose the selection, and the work per step must not grow
// with the answer.
TEST_F(AssistantTextTest, StreamingKeepsTheBlockViewsAndRelaysOnlyTheLastLine)
{
    show(QString(), {});
    ASSERT_EQ(view.blockViews().size(), 1);
    // Taken while the text is still empty; the same pointer has to hold through all later updates.
    ReplyParagraph *first = paragraph();
    QString text;
    for (int i = 0; i < 2000; ++i) {
        // Every fiftieth piece ends a line, so a line is 49 words and a closing one.
        text += (i % 50 == 49) ? QStringLiteral("строка\n") : QStringLiteral("слово ");
        view.setProps({{text, {}}, actions()});
        ASSERT_EQ(paragraph(), first) << i;
        // The bound stays at two lines however many there are, which rules out laying out the
        // whole text again.
        ASSERT_LE(first->lastRelaidLines(), 2) << i;
    }
    // 2000 pieces contain 40 line breaks, the last at the very end, which makes 40 full lines and
    // an empty one.
    EXPECT_EQ(first->document()->blockCount(), 41);

    // A selection in the lines already shown survives the stream.
    QTextCursor cursor(first->document());
    cursor.setPosition(0);
    // Positions 0 to 5 cover the five letters of the first word.
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    first->setTextCursor(cursor);
    // The fence is still open here, yet it must already show as a code block that the next update
    // extends.
    text += QStringLiteral("\n```py\nprint(1)");
    view.setProps({{text, {}}, actions()});
    text += QStringLiteral("\nprint(2)");
    view.setProps({{text, {}}, actions()});
    ASSERT_EQ(view.blockViews().size(), 2);
    auto *code = qobject_cast<CodeBlockView *>(view.blockViews()[1]);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->code(), QStringLiteral("print(1)\nprint(2)"));
    EXPECT_EQ(paragraph(), first);
    EXPECT_EQ(first->textCursor().selectedText(), QStringLiteral("слово"));
    // Closing the fence and adding a paragraph must append a third view and leave the code view in
    // place.
    text += QStringLiteral("\n```\nИтог.");
    view.setProps({{text, {}}, actions()});
    ASSERT_EQ(view.blockViews().size(), 3);
    EXPECT_EQ(view.blockViews()[1], code);
}

TEST_F(AssistantTextTest, AnEmptyAnswerIsOneEmptyParagraphAndTextsRetranslate)
{
    LanguageScope scope(LanguagePack::russian());
    show(QString(), kSources);
    ASSERT_EQ(view.blockViews().size(), 1);
    EXPECT_TRUE(paragraph()->toPlainText().isEmpty());
    // The first block changes from a paragraph to code, so index 0 must now hold a view of the
    // other type.
    view.setProps({{QStringLiteral("```\nx\n```"), kSources}, actions()});
    auto *code = qobject_cast<CodeBlockView *>(view.blockViews()[0]);
    ASSERT_NE(code, nullptr);
    scope.setLanguage(
        {"en", "English", PackStrings({{"Код", "Code"}, {"Источники", "Sources"}}), false},
        std::nullopt);
    // Delivers the pending language events at once to all receivers; the test does not return to
    // an event loop before checking the labels.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(code->label(), QStringLiteral("Code"));
    auto *heading = qobject_cast<QLabel *>(view.sourcesHeading());
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Sources"));
}

} // namespace
} // namespace corvel
