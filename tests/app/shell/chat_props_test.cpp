// What the chat side of the window is given, from the shell's state.

#include "app/shell/chat_props.h"

#include "app/assistant/tamso/tamso_weights.h"
#include "app/shell/chat_actions.h"
#include "app/shell/chat_pipeline.h"
#include "app/shell/shell_controller.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/tamso_weights_writer.h"

#include <QCoro/QCoroTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvel {
namespace {

const QString kChatId = QStringLiteral("0123456789abcdef0123456789abcdef");
// The picture id sorts before the document id, while SetUp lists the document first in the
// library. Sorting by id and keeping library order therefore give different results, which the
// attachment test relies on.
const QString kPictureId = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kDocumentId = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");

// Builds a real shell over a small workspace: one chat, two library files, one folder and a
// profile name. The tests change the shell, then ask for props again, because a props value
// already taken does not follow later changes. EXPECT_TRUE or EXPECT_FALSE on an action checks
// only whether a callback is set; it does not call it.
class ChatPropsTest : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order, so the declaration order matters: the pipeline and
    // the actions, both built on *shell, go before the shell, and the temporary directory goes
    // last.
    QTemporaryDir dir;
    std::unique_ptr<ShellController> shell;
    std::unique_ptr<ChatActions> actions;
    std::unique_ptr<ChatPipeline> pipeline;
    ChatSideBindings bind;

    void SetUp() override
    {
        Workspace::Changes c;
        Chat chat;
        chat.id = kChatId;
        chat.title = QStringLiteral("Квазары");
        Message m;
        m.text = QStringLiteral("Что такое квазар?");
        chat.messages = {m};
        c.chats = QList<Chat>{chat};
        LibraryFile picture;
        picture.id = kPictureId;
        picture.name = QStringLiteral("снимок.png");
        LibraryFile document;
        document.id = kDocumentId;
        document.name = QStringLiteral("отчёт.pdf");
        c.files = QList<LibraryFile>{document, picture};
        c.folders = QList<ChatFolder>{{QStringLiteral("f1"), QStringLiteral("Работа"), {}}};
        c.name = QStringLiteral("Анна");
        shell = std::make_unique<ShellController>(WorkspaceStore(dir.path(), dir.path()),
                                                  Workspace::initial().copyWith(c),
                                                  QList<LanguagePack>{}, nullptr, ShellUi{});
        actions = std::make_unique<ChatActions>(*shell, ChatActions::Options{});
        pipeline = std::make_unique<ChatPipeline>(*shell, ChatPipeline::Options{});
        // The bindings hold plain pointers; the unique_ptr members above keep ownership.
        bind.actions = actions.get();
        bind.pipeline = pipeline.get();
    }

    // Holds the guarded runner busy until the returned flag is set.
    QCoro::Task<> holdBusy(bool &release)
    {
        // The lambda is itself a coroutine and reads the flag through its closure, so both the
        // Action handed to perform and the caller's bool must live until the loop ends.
        ShellController::Action wait = [&release]() -> QCoro::Task<> {
            // Sleeping between checks gives control back to the event loop; a plain spin would
            // block the thread that has to set the flag.
            while (!release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        };
        co_await shell->perform(std::move(wait), QStringLiteral("x"));
    }
};

TEST_F(ChatPropsTest, AStoredChatGetsItsStarAndMenuOnlyWhileTheShellIsIdle)
{
    shell->openChat(shell->workspace().chats.front());
    ChatPageProps idle = makeChatPageProps(*shell, bind);
    EXPECT_EQ(idle.data.chat.id, kChatId);
    EXPECT_TRUE(idle.actions.onToggleFavorite);
    EXPECT_TRUE(idle.actions.onAction);
    EXPECT_TRUE(idle.actions.onRename);
    EXPECT_FALSE(idle.data.pendingAnswer.has_value());

    bool release = false;
    // A QCoro task starts running at the call and returns at its first real suspension, here the
    // sleep, so the shell can be checked for busy without spinning the event loop first.
    QCoro::Task<> busy = holdBusy(release);
    ASSERT_TRUE(shell->busy());
    ChatPageProps whileBusy = makeChatPageProps(*shell, bind);
    EXPECT_FALSE(whileBusy.actions.onToggleFavorite);
    EXPECT_FALSE(whileBusy.actions.onAction);
    // Renaming stays available while the shell is busy, unlike the star and the menu.
    EXPECT_TRUE(whileBusy.actions.onRename);
    EXPECT_TRUE(whileBusy.data.composer.composer.busy);
    EXPECT_FALSE(whileBusy.data.composer.webSearchAllowed);
    EXPECT_FALSE(makeChatListPageProps(*shell, bind).actions.onNewFolder);
    EXPECT_FALSE(makeChatListPageProps(*shell, bind).actions.onDeleteFolder);
    // The flag has to be set before waitFor, which would otherwise never return, since nothing
    // else ends the loop.
    release = true;
    QCoro::waitFor(std::move(busy));
    EXPECT_TRUE(makeChatListPageProps(*shell, bind).actions.onDeleteFolder);
}

TEST_F(ChatPropsTest, ADraftIsAChatWithoutAnIdAndItsDraftTitle)
{
    shell->select(Destination::chats);
    // The folder is opened before the draft is started, and the last check of this test expects it
    // to be still the current one.
    shell->openFolder(QStringLiteral("f1"));
    shell->startChat(false);
    ChatPageProps draft = makeChatPageProps(*shell, bind);
    EXPECT_TRUE(draft.data.chat.id.isEmpty());
    EXPECT_TRUE(draft.data.chat.title.isEmpty());
    EXPECT_TRUE(draft.data.chat.messages.isEmpty());
    EXPECT_FALSE(draft.actions.onToggleFavorite);
    EXPECT_FALSE(draft.actions.onAction);
    EXPECT_TRUE(draft.actions.onRename);

    shell->setDraftTitle(shell->draftKey(), QStringLiteral("План на лето"));
    EXPECT_EQ(makeChatPageProps(*shell, bind).data.chat.title, QStringLiteral("План на лето"));
    EXPECT_EQ(makeChatListPageProps(*shell, bind).data.folder->id, QStringLiteral("f1"));
}

TEST_F(ChatPropsTest, ThePendingAnswerGoesOnlyToTheChatBeingAnswered)
{
    shell->openChat(shell->workspace().chats.front());
    // The answer belongs to a chat other than the open one: the page shows no pending text, yet
    // the composer still offers to stop it.
    shell->beginAnswer(QStringLiteral("another"));
    EXPECT_FALSE(makeChatPageProps(*shell, bind).data.pendingAnswer.has_value());
    EXPECT_TRUE(makeComposerBlockProps(*shell, bind).actions.composer.onStop);
    shell->endAnswer();

    shell->beginAnswer(kChatId);
    ChatPageProps answering = makeChatPageProps(*shell, bind);
    ASSERT_TRUE(answering.data.pendingAnswer.has_value());
    // An empty string differs from no value: the answer has begun but no text has arrived, whereas
    // nullopt means this chat is not being answered.
    EXPECT_TRUE(answering.data.pendingAnswer->isEmpty());
    shell->setPartialAnswer(QStringLiteral("Квазар —"));
    EXPECT_EQ(makeChatPageProps(*shell, bind).data.pendingAnswer, QStringLiteral("Квазар —"));
    EXPECT_TRUE(makeChatPageProps(*shell, bind).data.composer.composer.busy);
    shell->endAnswer();
    EXPECT_FALSE(makeComposerBlockProps(*shell, bind).actions.composer.onStop);
}

TEST_F(ChatPropsTest, TheComposerShowsItsAttachmentsInLibraryOrderAndTheModelsLimits)
{
    shell->setInput(QStringLiteral("вопрос"));
    // The third id matches no library file, so three ids give two shown attachments, in library
    // order rather than the order given here.
    shell->setAttachments({kPictureId, kDocumentId, QStringLiteral("gone")});
    ComposerBlockProps props = makeComposerBlockProps(*shell, bind);
    ASSERT_EQ(props.data.composer.attachments.size(), 2);
    EXPECT_EQ(props.data.composer.attachments[0].id, kDocumentId);
    EXPECT_TRUE(props.data.composer.attachments[0].image.isEmpty());
    EXPECT_EQ(props.data.composer.attachments[1].id, kPictureId);
    EXPECT_TRUE(props.data.composer.attachments[1].image.endsWith(kPictureId));
    EXPECT_EQ(props.data.composer.text, QStringLiteral("вопрос"));
    EXPECT_FALSE(props.data.webSearchAllowed) << "not with attachments";
    EXPECT_FALSE(props.data.limits.has_value()) << "no model";

    props.actions.composer.onRemoveAttachment(kPictureId);
    // Removal takes out just the one id; the unmatched "gone" stays in the shell's list although
    // the composer never showed it.
    EXPECT_EQ(shell->attachments(), (QStringList{kDocumentId, QStringLiteral("gone")}));
    props.actions.composer.onTextChanged(QStringLiteral("другой"));
    EXPECT_EQ(shell->input(), QStringLiteral("другой"));

    // Zero weights are enough, because the checks read the model's context size and its presence,
    // not its output.
    test::TamsoModelSpec spec;
    shell->setModel(
        std::make_shared<const TamsoWeights>(test::tamsoModel(spec, test::zeroWeights(spec))));
    // Attachments turn web search off, so they are cleared before it is expected to be allowed.
    shell->setAttachments({});
    props = makeComposerBlockProps(*shell, bind);
    ASSERT_TRUE(props.data.limits.has_value());
    EXPECT_EQ(props.data.limits->context, shell->model()->info().context);
    EXPECT_TRUE(props.data.webSearchAllowed);
    EXPECT_TRUE(makeHomePageProps(*shell, bind).data.model.active);
}

TEST_F(ChatPropsTest, HomeTakesTheProfileNameTheBackdropAndTheSectionSwitch)
{
    HomePageProps home = makeHomePageProps(*shell, bind);
    EXPECT_EQ(home.data.name, QStringLiteral("Анна"));
    EXPECT_TRUE(home.data.showBackdrop);
    EXPECT_FALSE(home.actions.onBrowser) << "only in the phone layout";
    home.actions.onSelect(Destination::chats);
    EXPECT_EQ(shell->destination(), Destination::chats);
    // An empty function will do: onBrowser depends on the binding being set, and the callback is
    // not called here.
    bind.phoneBrowser = [] {};
    EXPECT_TRUE(makeHomePageProps(*shell, bind).actions.onBrowser);
}

} // namespace
} // namespace corvel
