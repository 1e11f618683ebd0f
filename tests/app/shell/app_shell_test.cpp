// The window's sections: home, the chat list and an open chat show their pages, and a
// question typed on the home page is answered by the shipped model in the chat page.

#include "app/shell/app_shell.h"

#include "app/pages/chat_list_page.h"
#include "app/pages/chat_page.h"
#include "app/pages/home_page.h"
#include "app/shell/shell_controller.h"
#include "app/ui/back_region.h"
#include "base/errors.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/source_tree.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Builds a whole window over a temporary store for each test. The folder is declared before the
// window, so it is destroyed after it and outlives the store's use of it.
class AppShellTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<AppShell> shell;

    void SetUp() override
    {
        Workspace::Changes changes;
        // The model answers; nothing is looked up on the network.
        changes.tamsoAutoSearch = false;
        changes.profileConfigured = true;
        AppShell::Services services;
        services.assetsFolder = testsupport::sourcePath(QStringLiteral("assets"));
        services.research = [](QString) -> QCoro::Task<ResearchAnswer> {
            throw NetworkError("no network in tests");
            // Never reached, but a function body needs a co_ keyword to be a coroutine. With it
            // the error is raised inside the task, where the awaiting code meets it, and not from
            // the plain call.
            co_return ResearchAnswer{};
        };
        shell = std::make_unique<AppShell>(WorkspaceStore(dir.path(), dir.path()),
                                           Workspace::initial().copyWith(changes),
                                           QList<LanguagePack>{}, nullptr, QStringList{}, services);
        shell->resize(1280, 800);
        shell->show();
    }

    ShellController &controller() { return *shell->controller(); }
};

TEST_F(AppShellTest, EachSectionShowsItsPage)
{
    EXPECT_NE(qobject_cast<HomePage *>(shell->currentPage()), nullptr);
    controller().select(Destination::chats);
    EXPECT_NE(qobject_cast<ChatListPage *>(shell->currentPage()), nullptr);
    controller().startChat(false);
    auto *chat = qobject_cast<ChatPage *>(shell->currentPage());
    ASSERT_NE(chat, nullptr);
    // A chat that has just been started has no id yet; the next test sees one once a question has
    // been stored.
    EXPECT_TRUE(chat->props().data.chat.id.isEmpty());
    controller().select(Destination::settings);
    // The settings page is recognised by exclusion: it is neither a chat page nor the home page,
    // and it is visible.
    QWidget *section = shell->currentPage();
    EXPECT_EQ(qobject_cast<ChatPage *>(section), nullptr);
    EXPECT_EQ(qobject_cast<HomePage *>(section), nullptr);
    EXPECT_TRUE(section->isVisible());
}

TEST_F(AppShellTest, AQuestionTypedOnHomeIsAnsweredByTheShippedModelInTheChatPage)
{
    // Loading goes on after the window is shown, so the test waits up to a minute for the model
    // before it types. ASSERT ends the test here if no model arrives, as the later steps depend on
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().model() != nullptr; }, 60'000))
        << "the shipped model loads at start";
    auto *home = qobject_cast<HomePage *>(shell->currentPage());
    ASSERT_NE(home, nullptr);
    MessageField *field = home->composerBlock()->composer()->field();
    field->setFocus();
    field->setText(QStringLiteral("Привет! Что ты умеешь?"));
    QTest::keyClick(field, Qt::Key_Return);

    // The question is stored and opens in its chat, which then shows the stored answer.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<Chat> &chats = controller().workspace().chats;
            // Two messages are the question and its answer. The wait also needs answering() to be
            // false, so the checks below don't run while the controller is still at work on the
            // reply.
            return !chats.isEmpty() && chats.front().messages.size() == 2 &&
                   !controller().answering();
        },
        60'000));
    // A copy, so the comparisons with the page below don't depend on the controller's list staying
    // as it is.
    const Chat stored = controller().workspace().chats.front();
    EXPECT_EQ(stored.messages[0].text, QStringLiteral("Привет! Что ты умеешь?"));
    EXPECT_EQ(stored.messages[1].role, MessageRole::assistant);
    EXPECT_FALSE(stored.messages[1].text.trimmed().isEmpty());
    EXPECT_EQ(controller().destination(), Destination::chats);

    auto *page = qobject_cast<ChatPage *>(shell->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->props().data.chat.id, stored.id);
    // Lays the list out at once, so that its rows can be inspected without waiting for the event
    // loop.
    page->messageList()->layoutNow();
    ASSERT_EQ(page->messageList()->entries().size(), 2);
    // Row 0 is the question and row 1 the answer. The cast gives null for a row of another kind,
    // which the next line turns into a failure.
    auto *answer = dynamic_cast<AssistantEntry *>(page->messageList()->rowAt(1));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->content().text, stored.messages[1].text);
    EXPECT_TRUE(page->composerBlock()->composer()->field()->toPlainText().isEmpty());

    // Back goes from the chat to the chat list.
    QTest::keyClick(page->composerBlock()->composer()->field(), Qt::Key_Escape);
    EXPECT_NE(qobject_cast<ChatListPage *>(shell->currentPage()), nullptr);
}

} // namespace
} // namespace corvel
