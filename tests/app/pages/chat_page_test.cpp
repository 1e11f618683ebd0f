// The chat page: its header for stored chats, drafts and a busy shell and in a narrow column,
// the entries it shows, and what survives an update.

#include "app/pages/chat_page.h"

#include "app/core/translation.h"
#include "app/pages/icon_text_button.h"
#include "app/ui/attachment_thumbnail.h"
#include "app/ui/browser_buttons.h"
#include "app/ui/elided_text.h"
#include "app/ui/empty_state.h"
#include "app/ui/icon_button.h"
#include "app/ui/page_frame.h"
#include "tests/support/header_layout_check.h"
#include "tests/support/qstring_printer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Makes four passes, because one batch of events may queue the next, as when a resize leads to a
// new layout. Nothing is waited for, so longer timers may not have fired on return.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

// Uses a fixed time, so messages do not depend on when the test runs. The result of
// fromUtcFields() is dereferenced unchecked, which holds as long as these constants stay a valid
// date.
Message said(const QString &text, MessageRole role = MessageRole::user, QStringList files = {})
{
    Message m;
    m.text = text;
    m.role = role;
    m.fileIds = std::move(files);
    m.sentAt = *UtcTime::fromUtcFields(2025, 3, 14, 9, 41);
    return m;
}

// The id is what makes the chat a stored one: props() hands out the star and menu callbacks only
// when it is not empty. A default Chat has an empty id and stands for a draft.
Chat storedChat(QList<Message> messages)
{
    Chat chat;
    chat.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    chat.title = QStringLiteral("Квазары");
    chat.messages = std::move(messages);
    return chat;
}

// Builds the path from the id, so "doc" gives "/nowhere/doc". The tests look at names and paths,
// not at file contents. The name is read as UTF-8 because it may be Cyrillic, while ids must stay
// Latin-1.
ChatFile libraryFile(const char *id, const char *name)
{
    LibraryFile file;
    file.id = QString::fromLatin1(id);
    file.name = QString::fromUtf8(name);
    return {file, QStringLiteral("/nowhere/") + file.id};
}

// Counters and lists record what the page reports, and nothing is fed back by itself: after a
// click on the star the chat's favourite flag stays as it was until a test passes new props.
class ChatPageTest : public ::testing::Test
{
protected:
    ChatPage page;
    QList<ChatAction> actions;
    int favorites = 0;
    int renames = 0;
    QStringList opened;
    QList<LibraryFile> previewed;

    void SetUp() override
    {
        page.resize(1100, 760);
        page.show();
        settle();
    }

    // The callbacks a stored chat gets while the shell is idle; `busy` leaves out those a
    // busy shell does not hand out.
    ChatPageProps props(Chat chat, bool busy = false)
    {
        ChatPageProps p;
        p.data.chat = std::move(chat);
        p.actions.onBack = [] {};
        p.actions.onRename = [this] { ++renames; };
        p.actions.onOpenSource = [this](const QString &address) { opened << address; };
        p.actions.onPreview = [this](const LibraryFile &file) { previewed << file; };
        p.actions.composer.composer.onSend = [] {};
        // These two callbacks need both a stored chat and an idle shell. The page is expected to
        // hide the star, and in a wide header the menu too, when they are missing, while onRename
        // above is set regardless.
        if (!p.data.chat.id.isEmpty() && !busy) {
            p.actions.onToggleFavorite = [this] { ++favorites; };
            p.actions.onAction = [this](ChatAction a) { actions << a; };
        }
        return p;
    }

    // Lays the list out straight after the props are set, since the tests go on to read row
    // widgets and their geometry. Calling layoutNow() first would lay out the old entries.
    void show(ChatPageProps p)
    {
        page.setProps(std::move(p));
        page.messageList()->layoutNow();
        settle();
    }

    // Gives null when the row at this index is of another kind, so a test can check the kind and
    // fetch the row in one step. The pointer is borrowed from the list.
    AssistantEntry *assistantAt(qsizetype entry) const
    {
        return dynamic_cast<AssistantEntry *>(page.messageList()->rowAt(entry));
    }
    UserBubble *bubbleAt(qsizetype entry) const
    {
        return dynamic_cast<UserBubble *>(page.messageList()->rowAt(entry));
    }
};

TEST_F(ChatPageTest, ADraftShowsTheEmptyStateAndOffersOnlyTheRename)
{
    // A default Chat has neither id nor title, so props() leaves out the star and menu callbacks
    // and the header falls back to its own title for a new chat.
    Chat draft;
    show(props(draft));
    EXPECT_TRUE(page.emptyState()->isVisible());
    EXPECT_FALSE(page.messageList()->isVisible());
    EXPECT_EQ(page.emptyState()->title()->text(), QStringLiteral("Начните чат"));
    EXPECT_EQ(page.emptyState()->message()->text(),
              QStringLiteral("Сообщения сохраняются на этом устройстве."));
    EXPECT_EQ(page.frame()->title()->text(), QStringLiteral("Новый чат"));
    EXPECT_FALSE(page.starButton()->isVisible());
    EXPECT_FALSE(page.menuButton()->isVisible());
    ASSERT_TRUE(page.renameButton()->isVisible());
    QTest::mouseClick(page.renameButton(), Qt::LeftButton);
    EXPECT_EQ(renames, 1);

    // A title given to the draft is shown as it is.
    draft.title = QStringLiteral("Чаты");
    show(props(draft));
    EXPECT_EQ(page.frame()->title()->text(), QStringLiteral("Чаты"));
}

TEST_F(ChatPageTest, AStoredChatHasTheStarAndTheMenuUnlessTheShellIsBusy)
{
    Chat chat = storedChat({said(QStringLiteral("Привет"))});
    show(props(chat));
    ASSERT_TRUE(page.starButton()->isVisible());
    // Compares the source text of the tooltip, the key used for translation, so the check does not
    // depend on the language in use.
    EXPECT_EQ(page.starButton()->toolTipSource(), QStringLiteral("В избранное"));
    EXPECT_EQ(page.starButton()->iconName(), QStringLiteral("star"));
    QTest::mouseClick(page.starButton(), Qt::LeftButton);
    EXPECT_EQ(favorites, 1);

    std::unique_ptr<QMenu> menu(page.makeMenu());
    QStringList entries;
    for (QAction *entry : menu->actions())
        entries << entry->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Переместить в проект"),
                                    QStringLiteral("Переместить в папку"),
                                    QStringLiteral("В архив"), QStringLiteral("Удалить чат")}));
    // Triggers the entries in the order shown, so the recorded actions also prove that each text
    // is tied to its own action.
    for (QAction *entry : menu->actions())
        entry->trigger();
    EXPECT_EQ(actions, (QList<ChatAction>{ChatAction::project, ChatAction::folder,
                                          ChatAction::archive, ChatAction::remove}));

    // Both flags change what the next click would do: the star now offers to remove the chat from
    // the favourites, and the menu's third entry to bring it back from the archive.
    chat.favorite = true;
    chat.archived = true;
    show(props(chat));
    EXPECT_EQ(page.starButton()->toolTipSource(), QStringLiteral("Убрать из избранного"));
    EXPECT_EQ(page.starButton()->iconName(), QStringLiteral("star-filled"));
    // A menu made earlier keeps its old texts, so it is made again after the new props.
    menu.reset(page.makeMenu());
    EXPECT_EQ(menu->actions().at(2)->text(), QStringLiteral("Вернуть из архива"));

    // It is the same chat with only the two callbacks withheld, so the star and the menu must go
    // because of the busy shell and not because of the chat.
    show(props(chat, true));
    EXPECT_FALSE(page.starButton()->isVisible());
    EXPECT_FALSE(page.menuButton()->isVisible());
    EXPECT_TRUE(page.renameButton()->isVisible());
}

TEST_F(ChatPageTest, TheAnswerBeingPreparedSitsBelowTheQuestionAsOndrel)
{
    ChatPageProps p = props(storedChat({said(QStringLiteral("Что такое квазар?"))}));
    // A value that is set but empty means that an answer has begun without any text so far. It
    // still gets a row: one message gives two entries, the second showing the placeholder.
    p.data.pendingAnswer = QString();
    show(p);
    ASSERT_EQ(page.messageList()->entries().size(), 2);
    ASSERT_NE(bubbleAt(0), nullptr);
    AssistantEntry *pending = assistantAt(1);
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->label()->text(), QStringLiteral("Ondrel"));
    EXPECT_EQ(pending->content().text, QStringLiteral("Подготовка ответа…"));
    EXPECT_TRUE(pending->content().sources.isEmpty());
    EXPECT_GT(pending->geometry().top(), bubbleAt(0)->geometry().bottom());

    page.setPendingAnswer(QStringLiteral("Квазар — это"));
    settle();
    // The growing answer must go into the existing row. Replacing the widget for each piece of
    // text would lose whatever state the row holds.
    EXPECT_EQ(assistantAt(1), pending);
    EXPECT_EQ(pending->content().text, QStringLiteral("Квазар — это"));
}

TEST_F(ChatPageTest, ResearchAnswersAreLabelledAndTheirSourcesOpen)
{
    Message answer = said(QStringLiteral("Гаусс — математик [1]."), MessageRole::research);
    answer.sources = {ChatSource{QStringLiteral("Гаусс"),
                                 QStringLiteral("https://ru.wikipedia.org/wiki/Гаусс"),
                                 QStringLiteral("Немецкий математик."),
                                 {}}};
    Message calculation = said(QStringLiteral("4"), MessageRole::calculation);
    // Questions and answers alternate, so the questions are entries 0 and 2, the research answer
    // is entry 1 and the calculation entry 3.
    show(props(storedChat({said(QStringLiteral("Кто такой Гаусс?")), answer,
                           said(QStringLiteral("2+2")), calculation})));
    ASSERT_NE(assistantAt(1), nullptr);
    EXPECT_EQ(assistantAt(1)->label()->text(), QStringLiteral("Ответ по источникам"));
    EXPECT_EQ(assistantAt(3)->label()->text(), QStringLiteral("Калькулятор"));
    const QList<SourceCard *> &cards = assistantAt(1)->reply()->sourceCards();
    ASSERT_EQ(cards.size(), 1);
    QTest::mouseClick(cards.front(), Qt::LeftButton);
    // The address must arrive exactly as stored, with its Cyrillic part not percent-encoded.
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://ru.wikipedia.org/wiki/Гаусс")});
}

TEST_F(ChatPageTest, AMessageOfOnlyAttachmentsShowsThemAndTheTime)
{
    // The message names three files but only two are in the library below, so "gone" stands for an
    // attachment deleted since.
    ChatPageProps p = props(
        storedChat({said(QString(), MessageRole::user,
                         {QStringLiteral("doc"), QStringLiteral("pic"), QStringLiteral("gone")})}));
    p.data.files = {libraryFile("doc", "отчёт.pdf"), libraryFile("pic", "снимок.jpg")};
    show(p);
    UserBubble *bubble = bubbleAt(0);
    ASSERT_NE(bubble, nullptr);
    EXPECT_FALSE(bubble->textView()->isVisible());
    const QList<QWidget *> &views = bubble->attachmentViews();
    // The views follow the order of the message's file ids, and the missing file keeps its place,
    // so the indexes below match doc, pic and gone.
    ASSERT_EQ(views.size(), 3);
    auto *chip = qobject_cast<QAbstractButton *>(views[0]);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("отчёт.pdf"));
    // The two library files differ only in id, name and the path made from the id, yet the .jpg
    // gets a thumbnail and the .pdf a button.
    auto *thumbnail = qobject_cast<AttachmentThumbnail *>(views[1]);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->size(), QSize(190, 136));
    EXPECT_EQ(thumbnail->props().data.file, QStringLiteral("/nowhere/pic"));
    auto *removed = dynamic_cast<ElidedText *>(views[2]);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->text(), QStringLiteral("Вложение удалено"));
    EXPECT_EQ(bubble->content().time, messageTime(p.data.chat.messages[0].sentAt));
    // The comparison above would also pass if both sides were empty; this rules that out.
    EXPECT_FALSE(bubble->content().time.isEmpty());

    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_EQ(previewed.size(), 1);
    EXPECT_EQ(previewed.front().id, QStringLiteral("doc"));
    // The bubble stands at the end side, at most 600 px wide.
    EXPECT_LE(bubble->bubbleRect().width(), 600);
    // QRect::right() is left plus width minus one, so a bubble touching the edge of a row 800 wide
    // ends at 799.
    EXPECT_EQ(bubble->bubbleRect().right(), bubble->width() - 1);
}

TEST_F(ChatPageTest, ScrollAndCaretSurviveUpdates)
{
    QList<Message> messages;
    // Makes far more messages than fit in a page 760 high, so there is a real range to scroll. Odd
    // numbers are answers, even ones questions.
    for (int i = 0; i < 120; ++i)
        messages << said(QStringLiteral("Сообщение %1").arg(i),
                         i % 2 ? MessageRole::assistant : MessageRole::user);
    ChatPageProps p = props(storedChat(messages));
    p.data.composer.composer.text = QStringLiteral("черновик вопроса");
    show(p);
    MessageField *field = page.composerBlock()->composer()->field();
    field->setFocus();
    QTextCursor cursor = field->textCursor();
    // Position 4 lies inside the 16 characters of the draft. A field whose text was set anew would
    // put the caret at an end, which the later check would notice.
    cursor.setPosition(4);
    field->setTextCursor(cursor);
    QScrollBar *bar = page.messageList()->verticalScrollBar();
    // A third of the way down is neither end of the list, so a jump to the top or to the newest
    // message cannot pass for a kept position.
    bar->setValue(bar->maximum() / 3);
    settle();
    const auto top = page.messageList()->topVisibleEntry();
    ASSERT_TRUE(top.has_value());
    MessageList *list = page.messageList();

    // The shell echoes the text, an answer starts and grows, and a title changes.
    ChatPageProps next = props(storedChat(messages));
    // The text equals what the field already holds, as when the shell hands typed text back. Such
    // an echo must not touch the caret or the focus.
    next.data.composer.composer.text = QStringLiteral("черновик вопроса");
    next.data.chat.title = QStringLiteral("Квазары и пульсары");
    // Adds an entry below the visible part and then lets it grow. The range of the scroll bar
    // changes, but the entry at the top of the view must not.
    next.data.pendingAnswer = QStringLiteral("Начало");
    show(next);
    page.setPendingAnswer(QStringLiteral("Начало ответа, который растёт"));
    settle();

    // The same list and field must still be in use; new widgets could show the same content and
    // yet have lost scroll position, focus and undo history.
    EXPECT_EQ(page.messageList(), list);
    EXPECT_EQ(page.composerBlock()->composer()->field(), field);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->textCursor().position(), 4);
    ASSERT_TRUE(list->topVisibleEntry().has_value());
    EXPECT_EQ(list->topVisibleEntry()->first, top->first);
    EXPECT_EQ(list->topVisibleEntry()->second, top->second);
    EXPECT_EQ(page.frame()->title()->text(), QStringLiteral("Квазары и пульсары"));
}

// The menu's entries as shown, a separator as "-".
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *entry : menu->actions())
        texts << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
    return texts;
}

TEST_F(ChatPageTest, ANarrowColumnFoldsTheHeaderIntoTheMenuAndNothingOverlaps)
{
    int swaps = 0;
    int toggles = 0;
    auto *buttons = new BrowserButtons;
    // The callbacks hold references to the two local counters, so they may run only while this
    // test body does.
    buttons->setProps({{true}, {[&] { ++swaps; }, [&] { ++toggles; }}});
    page.setHeaderActions({buttons});
    Chat chat = storedChat({said(QStringLiteral("Привет"))});
    chat.title = QStringLiteral("Планирование поездки в горы на длинные выходные");
    show(props(chat));
    // Step 0 is the full header with nothing folded, the state that the end of the test must get
    // back to.
    EXPECT_EQ(page.frame()->headerStep(), 0);
    EXPECT_FALSE(page.modelStatus()->isCompact());
    EXPECT_TRUE(page.foldedButtons().isEmpty());

    const QStringList chatEntries{QStringLiteral("Переместить в проект"),
                                  QStringLiteral("Переместить в папку"), QStringLiteral("В архив"),
                                  QStringLiteral("Удалить чат")};
    bool sawFolds = false;
    // Goes from 1100 down to 80 in steps of 20, which makes 52 widths, so the points where the
    // header changes are crossed without the test having to know them.
    for (int width = 1100; width >= 80; width -= 20) {
        page.resize(width, 760);
        settle();
        SCOPED_TRACE(width);
        // An empty string means that no fault was found. The assertion ends the test at the first
        // bad width, which the trace above names.
        ASSERT_EQ(headerLayoutFault(*page.frame()), QString());
        // Whatever left the row is in the menu, before the chat's own entries.
        std::unique_ptr<QMenu> menu(page.makeMenu());
        QStringList expected;
        // The order of foldedButtons() is also the order of the menu's entries. The entry's text
        // is the button's tooltip, translated here because toolTipSource() gives the untranslated
        // text.
        for (IconButton *button : page.foldedButtons()) {
            EXPECT_FALSE(button->isVisible());
            expected << TranslationContext::tr(button->toolTipSource());
        }
        // The separator stands only between two groups. With two buttons folded the menu has seven
        // entries: two for the buttons, the separator and the chat's own four.
        if (!expected.isEmpty())
            expected << QStringLiteral("-");
        expected << chatEntries;
        EXPECT_EQ(menuTexts(menu.get()), expected);
        EXPECT_TRUE(page.menuButton()->isVisible());
        // Four is the full set: swap, toggle, rename and star. Without this flag the loop would
        // also pass if the header never folded that far.
        sawFolds = sawFolds || page.foldedButtons().size() == 4;
    }
    EXPECT_TRUE(sawFolds);
    // The narrowest column keeps the menu, and the menu does what the buttons did.
    EXPECT_FALSE(page.backButton()->isVisible());
    ASSERT_EQ(page.foldedButtons(),
              (QList<IconButton *>{buttons->swapButton(), buttons->toggleButton(),
                                   page.renameButton(), page.starButton()}));
    std::unique_ptr<QMenu> menu(page.makeMenu());
    // Entries 0 to 3 are the folded buttons in the order just checked, and entry 4 is the
    // separator. Each counter must go up by exactly one.
    for (int i = 0; i < 4; ++i)
        menu->actions().at(i)->trigger();
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(favorites, 1);

    // A draft offers no chat actions, but a menu still holds what was folded.
    show(props(Chat{}));
    settle();
    menu.reset(page.makeMenu());
    // A draft has no star, so three folded buttons remain of the four. No chat entries follow
    // them, and so there is no separator either.
    EXPECT_EQ(menuTexts(menu.get()),
              (QStringList{QStringLiteral("Поменять панели местами"),
                           QStringLiteral("Скрыть браузер"), QStringLiteral("Переименовать")}));
    EXPECT_TRUE(page.menuButton()->isVisible());

    // Wide again, everything is back in the header and the draft has no menu.
    page.resize(1100, 760);
    settle();
    EXPECT_EQ(page.frame()->headerStep(), 0);
    EXPECT_TRUE(page.foldedButtons().isEmpty());
    EXPECT_TRUE(page.renameButton()->isVisible());
    EXPECT_TRUE(buttons->swapButton()->isVisible());
    // For a draft the menu button exists only to hold folded buttons, so it has to go once they
    // are back in the row.
    EXPECT_FALSE(page.menuButton()->isVisible());
    EXPECT_EQ(headerLayoutFault(*page.frame()), QString());
}

} // namespace
} // namespace corvel
