// The conversation of a chat page: which rows exist, where the view stays, and that a long
// chat and a streamed answer never rebuild the list.

#include "app/pages/message_list.h"

#include "app/ui/assistant_text.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QChildEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Counts every widget made anywhere in the application while it lives.
class WidgetCreations : public QObject
{
public:
    // A filter on the application object sees the events of the other objects before they do, so
    // no widget has to be registered.
    WidgetCreations() { qApp->installEventFilter(this); }
    ~WidgetCreations() override { qApp->removeEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Qt sends ChildAdded when an object gets a parent. A widget is therefore counted once for
        // each parent it is given, and a top-level widget without a parent is not counted.
        if (event->type() == QEvent::ChildAdded &&
            static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++m_count;
        // Returning false lets the event go on to its receiver, so counting does not change what
        // is measured.
        return false;
    }

private:
    int m_count = 0;
};

// Handling one event can queue more, such as a layout request that leads to a repaint, so a few
// rounds are run instead of one.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

// The message depends on i alone: even numbers are user questions, odd ones are assistant answers,
// each a minute (60,000,000 µs) after the one before. conversation(201) is thus conversation(200)
// plus one question.
Message message(qsizetype i)
{
    Message m;
    m.sentAt = UtcTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000 + i * 60'000'000);
    if (i % 2 == 0) {
        m.role = MessageRole::user;
        m.text =
            QStringLiteral("Вопрос номер %1: как устроены квазары и почему они светят?").arg(i);
    } else {
        m.role = MessageRole::assistant;
        m.text = QStringLiteral("**Ответ %1.** Квазар — активное ядро галактики; вещество в "
                                "аккреционном диске разогревается и светит ярче всей "
                                "галактики.\nВторая строка ответа с `кодом`.")
                     .arg(i);
    }
    return m;
}

QList<Message> conversation(qsizetype size)
{
    QList<Message> messages;
    for (qsizetype i = 0; i < size; ++i)
        messages << message(i);
    return messages;
}

// The answer after `tokens` tokens: prose, then a code block that grows, then prose again.
QString streamed(int tokens)
{
    // The text is built from the start each time, and each step only appends, so streamed(t) is a
    // prefix of streamed(t + 1), as in a real stream. Step 120 opens the code block and step 300
    // closes it. In between, multiples of 6 begin a new line, the first at 126.
    QString text;
    for (int t = 0; t < tokens; ++t) {
        if (t == 120)
            text += QStringLiteral("\n```python\n");
        else if (t == 300)
            text += QStringLiteral("\n```\n");
        else if (t > 120 && t < 300)
            text += (t % 6 == 0) ? QStringLiteral("\nx = %1").arg(t) : QStringLiteral(" + 1");
        else
            text += QStringLiteral(" слово%1").arg(t);
    }
    return text;
}

class MessageListTest : public ::testing::Test
{
protected:
    QWidget window;
    // Owned by the window as its child. It has to be declared after the window, whose address its
    // initialiser uses.
    MessageList *list = new MessageList(&window);

    void SetUp() override
    {
        window.resize(900, 700);
        list->setGeometry(window.rect());
        window.show();
        settle();
    }

    // Passes a full set of properties and lets the layout finish before returning. A pending value
    // of nullopt means no answer is under way, while an empty string already creates its row.
    // Calls with the same chatId update the open chat, and another id opens a different one.
    void show(QList<Message> messages, std::optional<QString> pending = std::nullopt,
              const QString &chatId = QStringLiteral("chat"))
    {
        MessageListProps props;
        props.data.chatId = chatId;
        props.data.messages = std::move(messages);
        props.data.pendingAnswer = std::move(pending);
        list->setProps(std::move(props));
        list->layoutNow();
        settle();
    }

    QList<MessageRow *> visibleRows() const
    {
        QList<MessageRow *> rows;
        for (qsizetype i = 0; i < list->entries().size(); ++i) {
            // rowAt() gives null for an entry whose row is not built, and a built row may lie
            // outside the viewport. Both are left out.
            MessageRow *row = list->rowAt(i);
            if (row && row->isVisible() && row->geometry().intersects(list->viewport()->rect()))
                rows << row;
        }
        return rows;
    }
};

TEST_F(MessageListTest, AThousandMessagesOpenAtTheBottomWithOnlyTheRowsNearTheViewBuilt)
{
    // Created before the messages are shown, so the widgets made while the chat opens are counted.
    WidgetCreations creations;
    show(conversation(1000));
    EXPECT_TRUE(list->atBottom());
    EXPECT_LT(list->builtRows(), 40);
    EXPECT_LT(list->rowsCreated(), 40);
    // The newest message is the last row, right above the bottom edge.
    MessageRow *last = list->rowAt(999);
    // 999 is odd, so the last message is an answer.
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->kind(), MessageEntry::Kind::assistant);
    EXPECT_NEAR(last->geometry().bottom(), list->viewport()->height(), 40);
    EXPECT_LT(creations.count(), 400) << "a thousand rows would make more than ten thousand";
}

TEST_F(MessageListTest, FiveHundredStreamedTokensChangeOnlyTheAnswersRow)
{
    show(conversation(1000));
    // The empty pending answer adds entry 1000 behind the messages 0 to 999, and its row shows a
    // waiting text until the first token.
    show(conversation(1000), QString());
    const int rowsBefore = list->rowsCreated();
    const QList<MessageRow *> before = visibleRows();
    MessageRow *pending = list->rowAt(1000);
    ASSERT_NE(pending, nullptr);
    auto *entry = static_cast<AssistantEntry *>(pending);
    EXPECT_EQ(entry->content().text, QStringLiteral("Подготовка ответа…"));
    EXPECT_EQ(entry->content().label, QStringLiteral("Ondrel"));

    // Starts after the waiting row exists, so only widgets made by the streaming are counted.
    WidgetCreations creations;
    int afterStructure = 0;
    for (int t = 1; t <= 500; ++t) {
        list->setPendingAnswer(streamed(t));
        QApplication::processEvents();
        // streamed(310) is already ten steps past the start of the closing fence, so prose, code
        // block and closing paragraph are all there. The remaining 190 tokens only lengthen the
        // last paragraph.
        if (t == 310)
            afterStructure = creations.count();
    }
    settle();
    // The code block and the paragraph after it are the only new views; once the answer's
    // shape is set, tokens make nothing.
    EXPECT_EQ(creations.count(), afterStructure);
    EXPECT_LT(afterStructure, 40);
    EXPECT_EQ(list->rowsCreated(), rowsBefore);
    EXPECT_EQ(list->rowAt(1000), pending);
    EXPECT_EQ(entry->content().text, streamed(500));
    EXPECT_TRUE(list->atBottom()) << "at the bottom, the list follows the answer";
    EXPECT_NEAR(pending->geometry().bottom(), list->viewport()->height(), 40);
    // Rows that stay on screen are the same widgets as before.
    for (MessageRow *row : visibleRows()) {
        // The growing answer pushes older rows out at the top, so the check goes one way: what is
        // visible now was visible before, but not the reverse.
        if (row != pending) {
            EXPECT_TRUE(before.contains(row));
        }
    }
}

TEST_F(MessageListTest, TheStoredAnswerTakesThePendingRowAndScrollingReusesRows)
{
    show(conversation(1000), QStringLiteral("Готовый ответ"));
    MessageRow *pending = list->rowAt(1000);
    const int made = list->rowsCreated();
    QList<Message> stored = conversation(1000);
    // An odd number is needed to get an assistant message. message(1000) would be a question,
    // although the answer takes index 1000 in the list.
    Message answer = message(1001);
    answer.text = QStringLiteral("Готовый ответ");
    stored << answer;
    show(stored);
    EXPECT_EQ(list->rowAt(1000), pending) << "the row of the answer is kept for its message";
    EXPECT_EQ(list->rowsCreated(), made);

    // Scrolling from the bottom to the top builds rows only from the pool.
    QScrollBar *bar = list->verticalScrollBar();
    // Steps of half a viewport make neighbouring views overlap, as in real scrolling. The loop may
    // stop short of the top, hence the setValue(0) after it.
    for (int value = bar->maximum(); value > 0; value -= list->viewport()->height() / 2) {
        bar->setValue(value);
        QApplication::processEvents();
        EXPECT_LT(list->builtRows(), 40);
    }
    bar->setValue(0);
    settle();
    EXPECT_NE(list->rowAt(0), nullptr);
    EXPECT_EQ(list->rowAt(0)->geometry().top(), 16);
    // The way through a thousand messages may add fewer than 40 rows in total, so rows leaving the
    // view must be used again.
    EXPECT_LT(list->rowsCreated(), made + 40);
}

TEST_F(MessageListTest, ScrolledUpTheRowsBeingReadStayWhereTheyAre)
{
    show(conversation(200));
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    settle();
    // The test makes sense only away from the bottom, because there the list follows the answer
    // and moves.
    ASSERT_FALSE(list->atBottom());
    const auto top = list->topVisibleEntry();
    ASSERT_TRUE(top.has_value());
    MessageRow *read = list->rowAt(top->first);

    // An answer starts and streams, and the question before it changes nothing above.
    show(conversation(200), QString());
    for (int t = 1; t <= 80; ++t) {
        list->setPendingAnswer(streamed(t));
        QApplication::processEvents();
    }
    settle();
    ASSERT_TRUE(list->topVisibleEntry().has_value());
    EXPECT_EQ(list->topVisibleEntry()->first, top->first);
    // Comparing the second value as well catches a shift that leaves the same entry on top, and
    // the pointer check below catches a rebuilt row.
    EXPECT_EQ(list->topVisibleEntry()->second, top->second);
    EXPECT_EQ(list->rowAt(top->first), read);
    EXPECT_FALSE(list->atBottom());

    // Back at the bottom it follows the answer again.
    list->scrollToBottom();
    // At 200 tokens the code block is open and growing, so following is checked with a change of
    // shape and not just with longer prose.
    list->setPendingAnswer(streamed(200));
    settle();
    EXPECT_TRUE(list->atBottom());
}

TEST_F(MessageListTest, AQuestionJustSentBringsTheViewDownAndAnotherChatStartsAtTheBottom)
{
    show(conversation(200));
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(0);
    settle();
    ASSERT_FALSE(list->atBottom());
    QList<Message> more = conversation(201);
    // Message 200 is even and so a question from the user. Unlike a streamed answer, it brings the
    // view down even from the very top.
    show(more);
    EXPECT_TRUE(list->atBottom());

    bar->setValue(0);
    settle();
    show(conversation(10), std::nullopt, QStringLiteral("other"));
    // The view was left at the top of the first chat, and that position must not carry over to the
    // next one.
    EXPECT_TRUE(list->atBottom());
    EXPECT_EQ(list->entries().size(), 10);
}

TEST(ShownAttachments, MissingFilesAreRemovedAndPicturesAreThumbnails)
{
    const auto file = [](const char *id, const char *name) {
        LibraryFile f;
        f.id = QString::fromLatin1(id);
        f.name = QString::fromUtf8(name);
        return ChatFile{f, QStringLiteral("/data/files/") + f.id};
    };
    const QList<ChatFile> files{file("a", "снимок.PNG"), file("b", "отчёт.docx")};
    // Asked for in the order b, gone, a, while the files are stored as a, b. The result follows
    // the order asked for, and the unknown id keeps its place as a removed entry.
    const QList<ShownAttachment> shown =
        shownAttachments({QStringLiteral("b"), QStringLiteral("gone"), QStringLiteral("a")}, files);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].kind, ShownAttachment::Kind::file);
    EXPECT_EQ(shown[0].file.file.name, QStringLiteral("отчёт.docx"));
    EXPECT_EQ(shown[1].kind, ShownAttachment::Kind::removed);
    // Recognised by its name, with the extension in upper case.
    EXPECT_EQ(shown[2].kind, ShownAttachment::Kind::image);
    EXPECT_EQ(shown[2].file.localPath, QStringLiteral("/data/files/a"));
}

} // namespace
} // namespace corvel
