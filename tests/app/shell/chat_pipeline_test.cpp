/*
 * Drives ChatPipeline end to end through a real ShellController and a workspace store in a
 * temporary directory, with the model and the research replaced by scripts the test controls. A
 * question goes from the shell's input through send() to the store, then a calculation, a lookup
 * or a model reply produces the answer, which is shown as partial text and finally stored as a
 * second message. The scripts and the store faults can each be held at a chosen moment, so a test
 * can act exactly while the pipeline waits there. Tests watch the answerDone signal and compare
 * the workspace in memory, the document on disk and the messages shown. The last tests check the
 * text helpers alone, and then one run with the shipped model.
 */
#include "app/shell/chat_pipeline.h"

#include "app/assistant/tamso/tamso_weights.h"
#include "app/core/ids.h"
#include "app/shell/model_manager.h"
#include "app/shell/shell_controller.h"
#include "tests/support/source_tree.h"
#include "tests/support/tamso_weights_writer.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace corvel {
namespace {

using namespace std::chrono_literals;

// Keeps the event loop turning while it polls, so coroutines and queued signals on this thread can
// make the condition true. Returns false after 30 seconds, and callers wrap it in ASSERT_TRUE so
// that a hang becomes a failure.
bool waitUntil(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, 30'000);
}

// Lets pending queued calls and timers of zero length run.
void settle()
{
    // One round may queue further calls, so several rounds follow each other. Each is limited to 5
    // ms, which keeps a steady stream of events from holding the test here.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Fails the next document write, or holds the store's queue inside it until released.
class StoreFaults : public WorkspaceStoreFaults
{
public:
    // One-shot switches: check() takes a flag and clears it in the same atomic step, so arming one
    // affects a single document write. They are atomic because the test sets them while the store
    // works on another thread.
    std::atomic<bool> failNext{false};
    std::atomic<bool> holdNext{false};
    // True while a write is blocked in check(). Tests wait for it before acting, which proves that
    // the save is really under way.
    std::atomic<bool> holding{false};

    // The failure is looked at before the hold. With both armed, the first document write throws
    // and the hold stays armed for the next one.
    void check(Step step, const QString &path) override
    {
        // Other steps of the store pass untouched, so an armed fault is not used up by something
        // other than a document write.
        if (step != Step::writeDocument)
            return;
        if (failNext.exchange(false))
            throw IoError(path.toStdString(), "disk full");
        if (holdNext.exchange(false)) {
            std::unique_lock lock(m_mutex);
            holding = true;
            // The predicate covers a release() that came first: m_open is then already true and
            // the write goes on without sleeping.
            m_released.wait(lock, [this] { return m_open; });
            // Closes the gate again so that a later hold blocks anew. A release() with nobody
            // waiting leaves it open, and the next hold then passes straight through.
            m_open = false;
            holding = false;
        }
    }
    void release()
    {
        {
            // The flag changes under the mutex, so the change cannot fall between the waiter's
            // look at m_open and its going to sleep, where the wake-up would be lost.
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
};

// One model reply as the test writes it: its texts, each let through by allow() when gated,
// then an end, a failure, or a wait for stop.
struct ScriptedReply
{
    // Each entry is the whole reply so far, not an added piece: after "Пер" comes "Первый ответ",
    // and the last entry is what gets stored.
    std::vector<QString> texts;
    bool gated = false;
    // Takes effect after all texts are out and before fail is looked at, so a hanging reply ends
    // by a stop and never by the failure.
    bool hang = false;
    bool fail = false;

    // Written on the thread that runs the reply and read by the test, hence atomic.
    std::atomic<int> emitted{0};
    std::atomic<bool> sawStop{false};

    // The count is a running total, not an increment: allow(1) lets the first text through, and
    // allow(2) then lets the second one follow.
    void allow(int count)
    {
        {
            std::lock_guard lock(m_mutex);
            m_allowed = count;
        }
        m_changed.notify_all();
    }

    // Runs outside the test's thread, since it blocks until the test calls allow() or a stop is
    // requested. It returns normally after a stop and throws only for a scripted failure.
    void run(const TamsoEmit &emitText, std::stop_token stop)
    {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (gated) {
                std::unique_lock lock(m_mutex);
                // Text i needs a total above i, so the text at index 1 waits for allow(2). The
                // wait yields false only when a stop was requested and the text is still not
                // allowed; an allowed text goes out even after a stop request.
                if (!m_changed.wait(lock, stop, [&] { return m_allowed > int(i); })) {
                    sawStop = true;
                    return;
                }
            }
            emitText(texts[i].toStdU16String());
            ++emitted;
        }
        if (hang) {
            std::unique_lock lock(m_mutex);
            // The condition never holds, so nothing but the stop token ends this wait.
            m_changed.wait(lock, stop, [] { return false; });
            sawStop = true;
            return;
        }
        if (fail)
            throw std::runtime_error("generation failed");
    }

private:
    std::mutex m_mutex;
    // The plain condition_variable has no wait that takes a stop token; the _any form does, and it
    // wakes by itself when a stop is requested.
    std::condition_variable_any m_changed;
    int m_allowed = 0;
};

// The arguments of one makeReply call, kept so that tests can count the model's replies and see
// which earlier exchange was handed over.
struct ReplyCall
{
    QString prompt;
    ReplyStyle style;
    std::optional<TamsoExchange> previous;
};

// Research that answers at once, fails at once, or waits for the test.
class ScriptedResearch
{
public:
    enum class Kind
    {
        answer,
        fail,
        wait
    };
    struct Script
    {
        Kind kind = Kind::answer;
        ResearchAnswer value;
    };

    // By default a question is answered at once with an empty result, which the pipeline treats as
    // having found nothing.
    std::function<Script(const QString &)> script = [](const QString &) {
        return Script{Kind::answer, {}};
    };
    // Holds the questions in the order asked and is filled before the script is consulted, so
    // failing and waiting lookups are recorded too.
    QStringList questions;

    // The returned function refers to this object, which therefore has to outlive every pipeline
    // that was given it.
    ResearchFunction function()
    {
        return [this](QString question) {
            questions << question;
            // Shared because a QPromise cannot be copied and a waiting one must outlive this call:
            // destroying an unfinished promise cancels its future.
            auto promise = std::make_shared<QPromise<ResearchAnswer>>();
            promise->start();
            const Script s = script(question);
            if (s.kind == Kind::answer) {
                promise->addResult(s.value);
                promise->finish();
            } else if (s.kind == Kind::fail) {
                // The exception travels through the future and is thrown again where awaitAnswer()
                // awaits it, so the pipeline meets it as a failed research call.
                promise->setException(std::make_exception_ptr(NetworkError("offline")));
                promise->finish();
            } else {
                // Left started but unfinished: the caller stays suspended until answerWaiting()
                // completes the promise.
                m_waiting.push_back(promise);
            }
            return awaitAnswer(promise->future());
        };
    }

    bool waiting() const { return !m_waiting.empty(); }
    // Completes the oldest waiting lookup. Check waiting() first, because taking the front of an
    // empty deque is undefined.
    void answerWaiting(const ResearchAnswer &value)
    {
        auto promise = m_waiting.front();
        m_waiting.pop_front();
        promise->addResult(value);
        promise->finish();
    }

private:
    // Static, with the future passed by value, so the coroutine's frame owns all it needs while
    // suspended and does not depend on the lambda that started it.
    static QCoro::Task<ResearchAnswer> awaitAnswer(QFuture<ResearchAnswer> future)
    {
        co_return co_await future;
    }

    std::deque<std::shared_ptr<QPromise<ResearchAnswer>>> m_waiting;
};

// A lookup result with a single source, which is the one that the "[1]" in the texts refers to.
ResearchAnswer found(const QString &text)
{
    ChatSource source;
    source.title = QStringLiteral("Квазар");
    source.url = QStringLiteral("https://ru.wikipedia.org/w/index.php?curid=7");
    source.extract = QStringLiteral("Квазар — активное ядро галактики.");
    return ResearchAnswer{{source}, text};
}

// The weights are all zero because nothing is generated from them: the fixture's makeReply ignores
// the model it receives. The shell merely needs to have one for the model's route to be open.
std::shared_ptr<const TamsoWeights> tinyModel()
{
    test::TamsoModelSpec spec;
    return std::make_shared<const TamsoWeights>(test::tamsoModel(spec, test::zeroWeights(spec)));
}

// Makes a library entry with a fresh id and no file behind it. An attachment counts as existing
// once its entry is in the workspace's files.
LibraryFile libraryFile(const QString &name)
{
    LibraryFile file;
    file.id = newId();
    file.name = name;
    file.size = 10;
    return file;
}

// Owns one shell and one pipeline at a time, both replaceable in the middle of a test through
// start() and makePipeline(). The recorders, messages, research.questions and replyCalls, survive
// such a restart and have to be cleared by hand.
class ChatPipelineTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The same object goes to every store that start() creates, so the test keeps its grip on the
    // faults after a restart.
    std::shared_ptr<StoreFaults> faults = std::make_shared<StoreFaults>();
    QStringList messages;
    std::unique_ptr<ShellController> shell;
    std::unique_ptr<ChatPipeline> pipeline;
    ScriptedResearch research;
    // Scripts not yet used, in order: each makeReply call takes the front one. A leftover would
    // answer a later question.
    std::deque<std::shared_ptr<ScriptedReply>> replies;
    std::vector<std::shared_ptr<ScriptedReply>> madeReplies;
    std::vector<ReplyCall> replyCalls;
    // Read when a pipeline is made, so a change needs a new makePipeline() call. At 60 seconds it
    // lies beyond the 30 seconds of waitUntil(), so it does not cut in while a test holds a reply
    // back.
    std::chrono::milliseconds stall = 60s;

    void SetUp() override { start(Workspace::initial()); }

    void TearDown() override
    {
        // A write still held would block the store for good, so it is let go before anything is
        // torn down.
        faults->release();
        // The pipeline works on a reference to the shell and therefore has to go first.
        pipeline.reset();
        shell.reset();
    }

    // Replaces shell and pipeline with new ones. The workspace in memory comes from the argument
    // and is not read from disk, although the directory stays the same.
    void start(const Workspace &workspace, bool withModel = true)
    {
        // The old pipeline refers to the shell that is replaced below, so it must be gone before
        // that.
        pipeline.reset();
        ShellUi ui;
        ui.showMessage = [this](const QString &m) { messages << m; };
        shell = std::make_unique<ShellController>(WorkspaceStore(dir.path(), dir.path(), faults),
                                                  workspace, QList<LanguagePack>{}, nullptr, ui);
        if (withModel)
            shell->setModel(tinyModel());
        makePipeline();
    }

    void makePipeline()
    {
        ChatPipeline::Options options;
        options.research = research.function();
        options.replyStall = stall;
        options.storePause = 1ms;
        // Stands in for the model at the point where a reply is created: it notes the arguments,
        // picks a script and wraps it in a real TamsoReply, so streaming and stopping still take
        // their ordinary path.
        options.makeReply = [this](std::shared_ptr<const TamsoWeights>, const QString &prompt,
                                   ReplyStyle style, std::optional<TamsoExchange> previous) {
            replyCalls.push_back({prompt, style, previous});
            std::shared_ptr<ScriptedReply> script;
            // A test that does not care about the model's words queues nothing and gets this
            // default, whose last text, "Ответ модели", is the one stored.
            if (replies.empty()) {
                script = std::make_shared<ScriptedReply>();
                script->texts = {QStringLiteral("Ответ"), QStringLiteral("Ответ модели")};
            } else {
                script = replies.front();
                replies.pop_front();
            }
            madeReplies.push_back(script);
            // The script is captured by value as a shared pointer, so it stays alive for as long
            // as the reply runs, even if the test has let go of it.
            return std::make_unique<TamsoReply>(
                [script](const TamsoEmit &emitText, std::stop_token stop) {
                    script->run(emitText, stop);
                });
        };
        pipeline = std::make_unique<ChatPipeline>(*shell, options);
    }

    // Returns the very object the reply will run, so the test can steer it later. Set hang and
    // fail before sending: they are plain bools, read on the reply's thread without a lock.
    std::shared_ptr<ScriptedReply> queueReply(std::vector<QString> texts, bool gated = false)
    {
        auto script = std::make_shared<ScriptedReply>();
        script->texts = std::move(texts);
        script->gated = gated;
        replies.push_back(script);
        return script;
    }

    // Builds the initial workspace with just the edited fields replaced, ready to be given to
    // start().
    Workspace with(const std::function<void(Workspace::Changes &)> &edit)
    {
        Workspace::Changes changes;
        edit(changes);
        return Workspace::initial().copyWith(changes);
    }

    // Types text into the composer and sends it; returns once the question is stored or
    // refused (the answer goes on by itself).
    void send(const QString &text, bool forceSearch = false, bool historyOnly = false)
    {
        // send() takes the question from the shell's input and not as an argument, so the text has
        // to be there first.
        shell->setInput(text);
        QCoro::waitFor(pipeline->send(forceSearch, historyOnly));
    }

    // Waits until the answer of this send has ended, whatever came of it.
    void sendAndFinish(const QString &text, bool forceSearch = false, bool historyOnly = false)
    {
        // The spy is made before sending because a quick answer, such as a calculation, could end
        // before a later spy listened.
        QSignalSpy done(pipeline.get(), &ChatPipeline::answerDone);
        send(text, forceSearch, historyOnly);
        // No answer runs if the message was only stored, was refused or could not be saved, or if
        // the answer has already ended. Waiting for the signal then could run into the timeout.
        if (shell->answering()) {
            ASSERT_TRUE(waitUntil([&] { return done.count() > 0; }));
        }
        settle();
    }

    // Needs at least one chat, as the front of an empty list is undefined. With several chats it
    // gives the top one.
    const Chat &onlyChat() const { return shell->workspace().chats.front(); }

    QByteArray storedDocument() const
    {
        QFile file(dir.path() + QStringLiteral("/workspace.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The workspace as the store holds it on disk.
    Workspace onDisk() const { return shell->store().load().result(); }

    // Saves the chats without the given one through perform(), so the deletion falls under the
    // same guard as other actions of the shell.
    void deleteChat(const QString &id)
    {
        QList<Chat> chats;
        for (const Chat &c : shell->workspace().chats)
            if (c.id != id)
                chats << c;
        Workspace::Changes changes;
        changes.chats = chats;
        // waitFor() returns only when the action has ended, which is why the coroutine may hold
        // the local changes by reference.
        QCoro::waitFor(shell->perform(
            [this, &changes]() -> QCoro::Task<> {
                co_await shell->save(shell->workspace().copyWith(changes));
            },
            QStringLiteral("x")));
    }
};

// Each route a message can take, from the question to what is stored.
TEST_F(ChatPipelineTest, EveryRouteStoresWhatItShould)
{
    // One entry serves all cases. It is put into each case's workspace, since an attachment that
    // is not in the library would be left out of the message.
    const LibraryFile image = libraryFile(QStringLiteral("scan.png"));
    // One route with its expected outcome. The defaults describe model and automatic search
    // switched on and no answer, so a row names just what differs. In the Latin layout row, for
    // example, the research is asked "что такое квазар", while the stored question and the title
    // keep "xnj nfrjt rdfpfh".
    struct Case
    {
        const char *name = "";
        QString input = {};
        bool forceSearch = false;
        bool historyOnly = false;
        bool useTamso = true;
        bool autoSearch = true;
        bool attachImage = false;
        // With no texts here and emptyReply unset, no script is queued. If the model were asked
        // all the same, it would use the default reply and modelReplies would not match.
        std::vector<QString> reply = {}; // the model's texts
        bool emptyReply = false;         // the model ends without a text
        bool replyFails = false;
        // Compared with the exact question that reaches the research, after the pipeline has
        // shortened or repaired it: "Расскажи о квазарах!" has to arrive as "квазарах".
        QStringList foundFor = {}; // research questions that find something
        bool researchFails = false;
        QString answer = {}; // stored answer; empty: none
        MessageRole role = MessageRole::assistant;
        QString message = {};        // shown in the message bar; empty: nothing
        QStringList researched = {}; // questions the research was asked
        int modelReplies = 0;
        QString title = {}; // of the new chat, when checked
    } const cases[] = {
        {.name = "attachments only", .input = "", .attachImage = true, .title = "Чат с вложением"},
        {.name = "Ctrl+Enter stores without an answer",
         .input = "Привет, как дела?",
         .historyOnly = true,
         .title = "Привет, как дела?"},
        {.name = "forced search without a topic takes the ordinary route",
         .input = "давай",
         .forceSearch = true,
         .reply = {"Хорошо", "Хорошо, давайте."},
         .answer = "Хорошо, давайте.",
         .modelReplies = 1},
        {.name = "forced search with a topic",
         .input = "квазар",
         .forceSearch = true,
         .foundFor = {"квазар"},
         .answer = "Квазар — ядро галактики [1].",
         .role = MessageRole::research,
         .researched = {"квазар"}},
        {.name = "model and automatic search off: stored, not answered",
         .input = "Привет",
         .useTamso = false,
         .autoSearch = false},
        {.name = "calculation",
         .input = "посчитай 2+2",
         .answer = "4",
         .role = MessageRole::calculation},
        {.name = "calculation with a fraction",
         .input = "сколько будет 7÷2?",
         .answer = "3.5",
         .role = MessageRole::calculation},
        {.name = "calculation without a model",
         .input = "= 2^10",
         .useTamso = false,
         .autoSearch = false,
         .answer = "1024",
         .role = MessageRole::calculation},
        {.name = "automatic search answers a reference question instead of the model",
         .input = "что такое квазар",
         .foundFor = {"что такое квазар"},
         .answer = "Квазар — ядро галактики [1].",
         .role = MessageRole::research,
         .researched = {"что такое квазар"}},
        {.name = "a question typed in the Latin layout is looked up repaired",
         .input = "xnj nfrjt rdfpfh",
         .useTamso = false,
         .foundFor = {"что такое квазар"},
         .answer = "Квазар — ядро галактики [1].",
         .role = MessageRole::research,
         .researched = {"что такое квазар"},
         .title = "xnj nfrjt rdfpfh"},
        {.name = "a coding question answered without code gets the library's reference",
         .input = "Напиши пример кода с библиотекой requests",
         .reply = {"Вот", "Вот пример: вызовите get."},
         .foundFor = {"requests"},
         .answer = "Квазар — ядро галактики [1].",
         .role = MessageRole::research,
         .researched = {"requests"},
         .modelReplies = 1},
        {.name = "a coding question answered with code keeps the model's reply",
         .input = "Напиши пример кода с библиотекой requests",
         .reply = {"```python\nimport requests\n```"},
         .answer = "```python\nimport requests\n```",
         .modelReplies = 1},
        {.name = "a coding question whose lookup finds nothing stores nothing",
         .input = "Напиши пример кода с библиотекой requests",
         .reply = {"Вот пример без кода."},
         .message = "По теме не нашлось надёжного источника.",
         .researched = {"requests"},
         .modelReplies = 1},
        {.name = "a failing lookup",
         .input = "что такое квазар",
         .researchFails = true,
         .message = "Сетевой поиск сейчас недоступен.",
         .researched = {"что такое квазар"}},
        {.name = "an empty reply with nothing to look up",
         .input = "Привет",
         .emptyReply = true,
         .message = "Ondrel не сгенерировал ответ.",
         .modelReplies = 1},
        {.name = "an empty reply to an explain request falls back to a lookup",
         .input = "Расскажи о квазарах!",
         .emptyReply = true,
         .foundFor = {"квазарах"},
         .answer = "Квазар — ядро галактики [1].",
         .role = MessageRole::research,
         .researched = {"квазарах"},
         .modelReplies = 1},
        {.name = "a failed generation",
         .input = "Привет",
         .reply = {"При"},
         .replyFails = true,
         .message = "Не удалось запустить локальную модель.",
         .modelReplies = 1},
        {.name = "text asked of an attached image",
         .input = "Прочитай текст на картинке",
         .attachImage = true,
         .message = "Ondrel пока не распознаёт текст на изображениях. Если пришлёшь текст "
                    "сообщением, я смогу с ним работать."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp() runs once for the whole table, so whatever the previous case recorded or left
        // queued is cleared here.
        messages.clear();
        research.questions.clear();
        replyCalls.clear();
        replies.clear();
        // Failure is decided first, then a match in foundFor. Any other question gets an empty
        // answer, which leads to the message that no source was found.
        research.script = [&c](const QString &question) {
            if (c.researchFails)
                return ScriptedResearch::Script{ScriptedResearch::Kind::fail, {}};
            if (c.foundFor.contains(question))
                return ScriptedResearch::Script{
                    ScriptedResearch::Kind::answer,
                    found(QStringLiteral("Квазар — ядро галактики [1]."))};
            return ScriptedResearch::Script{ScriptedResearch::Kind::answer, {}};
        };
        start(with([&](Workspace::Changes &w) {
            w.useTamso = c.useTamso;
            w.tamsoAutoSearch = c.autoSearch;
            w.files = QList<LibraryFile>{image};
        }));
        // emptyReply queues a script without texts, which ends at once. Without it, an empty list
        // would mean that no script is queued at all.
        if (!c.reply.empty() || c.emptyReply)
            queueReply(c.reply)->fail = c.replyFails;
        // Has to follow start(), which creates a new shell with no attachments.
        if (c.attachImage)
            shell->setAttachments({image.id});
        sendAndFinish(c.input, c.forceSearch, c.historyOnly);

        // A failed ASSERT leaves the whole table and not just this case; it guards the element
        // access below.
        ASSERT_EQ(shell->workspace().chats.size(), 1);
        const Chat &chat = onlyChat();
        ASSERT_GE(chat.messages.size(), 1);
        EXPECT_EQ(chat.messages[0].text, c.input);
        EXPECT_EQ(chat.messages[0].role, MessageRole::user);
        EXPECT_EQ(chat.messages[0].fileIds,
                  c.attachImage ? QList<QString>{image.id} : QList<QString>{});
        if (!c.title.isEmpty()) {
            EXPECT_EQ(chat.title, c.title);
        }
        // No expected answer means that the question stands alone in the chat, also when the route
        // ended in a message or an error.
        if (c.answer.isEmpty()) {
            EXPECT_EQ(chat.messages.size(), 1);
        } else {
            ASSERT_EQ(chat.messages.size(), 2);
            EXPECT_EQ(chat.messages[1].text, c.answer);
            EXPECT_EQ(chat.messages[1].role, c.role);
            // Sources belong to research answers and to no other role, so the list must be empty
            // exactly when the role differs from research.
            EXPECT_EQ(chat.messages[1].sources.isEmpty(), c.role != MessageRole::research);
        }
        // The whole list is compared, so an extra or repeated message fails as much as a missing
        // one.
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        EXPECT_EQ(research.questions, c.researched);
        EXPECT_EQ(int(replyCalls.size()), c.modelReplies);
        // Every route has to leave the shell idle and without partial text, or the next send would
        // be refused.
        EXPECT_FALSE(shell->answering());
        EXPECT_TRUE(shell->partialAnswer().isEmpty());
        // What is in memory is what was written.
        EXPECT_EQ(onDisk().chats, shell->workspace().chats);
    }
}

TEST_F(ChatPipelineTest, SendingFromHomeOpensTheNewChatInTheChatsSection)
{
    shell->setInput(QStringLiteral("черновик"));
    sendAndFinish(QStringLiteral("Привет"));
    EXPECT_EQ(shell->destination(), Destination::chats);
    ASSERT_TRUE(shell->chatId());
    EXPECT_EQ(*shell->chatId(), onlyChat().id);
    EXPECT_FALSE(shell->newChat());
    EXPECT_TRUE(shell->input().isEmpty());
    EXPECT_TRUE(shell->attachments().isEmpty());
    ASSERT_EQ(onlyChat().messages.size(), 2);
    EXPECT_EQ(onlyChat().messages[1].text, QStringLiteral("Ответ модели"));

    // The next question goes to the open chat, which moves to the top.
    Chat other;
    other.id = newId();
    other.title = QStringLiteral("другой");
    Workspace::Changes changes;
    // A second chat is added so that the next question could land in the wrong one. It goes below
    // the open chat.
    changes.chats = QList<Chat>{shell->workspace().chats.front(), other};
    QCoro::waitFor(shell->save(shell->workspace().copyWith(changes)));
    sendAndFinish(QStringLiteral("Ещё вопрос"));
    ASSERT_EQ(shell->workspace().chats.size(), 2);
    // The open chat had a question and an answer and gains another pair, which makes 4. Had a new
    // chat been created, the list would hold three chats.
    EXPECT_EQ(shell->workspace().chats.front().messages.size(), 4);
    // The model saw the earlier exchange.
    ASSERT_TRUE(replyCalls.back().previous);
    EXPECT_EQ(replyCalls.back().previous->user, u"Привет");
    // The exchange carries the stored answer and not the first streamed text, "Ответ".
    EXPECT_EQ(replyCalls.back().previous->reply, u"Ответ модели");
}

// Each part calls startChat() before sending, as the question would otherwise join the chat that
// the previous send left open.
TEST_F(ChatPipelineTest, ANewChatBelongsToTheOpenProjectOrTheFolderShown)
{
    const ChatFolder folder{newId(), QStringLiteral("Папка"), std::nullopt};
    const Project project{newId(), QStringLiteral("Проект"), QString()};
    start(with([&](Workspace::Changes &w) {
        w.folders = QList<ChatFolder>{folder};
        w.projects = QList<Project>{project};
    }));

    // In a project, the chat is the project's and in no folder, even with a folder shown.
    shell->openFolder(folder.id);
    shell->select(Destination::projects);
    shell->openProject(project.id);
    shell->startChat(false);
    sendAndFinish(QStringLiteral("В проекте"));
    EXPECT_EQ(shell->workspace().chats.front().projectId, project.id);
    // The folder was opened before the project, so this shows that the project wins and the folder
    // is not recorded as well.
    EXPECT_FALSE(shell->workspace().chats.front().folderId);
    EXPECT_EQ(shell->destination(), Destination::projects);

    // In the chats section, the chat goes into the folder shown.
    shell->select(Destination::chats);
    shell->openFolder(folder.id);
    shell->startChat(false);
    sendAndFinish(QStringLiteral("В папке"));
    EXPECT_EQ(shell->workspace().chats.front().folderId, folder.id);
    EXPECT_FALSE(shell->workspace().chats.front().projectId);

    // A folder that was deleted meanwhile would hide the chat from every list.
    Workspace::Changes changes;
    // The folder disappears from the workspace with no further openFolder() call, and the new chat
    // must still end up without a folder.
    changes.folders = QList<ChatFolder>{};
    QCoro::waitFor(shell->save(shell->workspace().copyWith(changes)));
    shell->startChat(false);
    sendAndFinish(QStringLiteral("Без папки"));
    EXPECT_FALSE(shell->workspace().chats.front().folderId);
}

TEST_F(ChatPipelineTest, ATitleGivenBeforehandIsUsedAndDeletedAttachmentsAreLeftOut)
{
    const LibraryFile kept = libraryFile(QStringLiteral("a.txt"));
    start(with([&](Workspace::Changes &w) { w.files = QList<LibraryFile>{kept}; }));
    shell->startChat(false);
    // Draft titles are filed under a key, so the key is asked for after startChat() has set up the
    // draft that will be sent.
    shell->setDraftTitle(shell->draftKey(), QStringLiteral("Мой заголовок"));
    // The first id matches no library entry, as if its file had been deleted. The stored message
    // keeps just the second one.
    shell->setAttachments({newId(), kept.id});
    sendAndFinish(QStringLiteral("Вопрос"));
    EXPECT_EQ(onlyChat().title, QStringLiteral("Мой заголовок"));
    EXPECT_EQ(onlyChat().messages.front().fileIds, QList<QString>{kept.id});
}

TEST_F(ChatPipelineTest, AFailedQuestionSaveShowsItsTextAndStartsNoAnswer)
{
    // Armed before sending, so it strikes the first write, which is the question's. The answer's
    // route must not begin after that.
    faults->failNext = true;
    sendAndFinish(QStringLiteral("Привет"));
    // The failed save must not leave the chat in memory, otherwise the workspace shown would
    // differ from the one on disk.
    EXPECT_TRUE(shell->workspace().chats.isEmpty());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не удалось сохранить сообщение.")});
    EXPECT_TRUE(replyCalls.empty());
    // The composer keeps what was typed.
    EXPECT_EQ(shell->input(), QStringLiteral("Привет"));
}

// The gated reply separates the two writes: the question is stored while the model waits, and the
// fault is armed only then.
TEST_F(ChatPipelineTest, AFailedAnswerSaveLeavesTheQuestion)
{
    auto reply = queueReply({QStringLiteral("Ответ")}, true);
    send(QStringLiteral("Привет"));
    // Must stand between the return of send() and allow(). Earlier it would hit the question's
    // save, later it could miss the answer's.
    faults->failNext = true;
    QSignalSpy done(pipeline.get(), &ChatPipeline::answerDone);
    reply->allow(1);
    ASSERT_TRUE(waitUntil([&] { return done.count() > 0; }));
    EXPECT_EQ(onlyChat().messages.size(), 1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не удалось сохранить ответ.")});
}

TEST_F(ChatPipelineTest, TheStreamedTextIsKeptOnlyInThePartialAnswerUntilStored)
{
    auto reply = queueReply({QStringLiteral("Пер"), QStringLiteral("Первый ответ")}, true);
    QSignalSpy partial(shell.get(), &ShellController::partialAnswerChanged);
    send(QStringLiteral("Привет"));
    ASSERT_TRUE(shell->answering());
    EXPECT_EQ(*shell->answeringChatId(), onlyChat().id);
    reply->allow(1);
    ASSERT_TRUE(waitUntil([&] { return shell->partialAnswer() == QStringLiteral("Пер"); }));
    // The text and its signal are awaited separately because the signal is delivered later than
    // the change it reports.
    ASSERT_TRUE(waitUntil([&] {
        return !partial.isEmpty() && partial.last().at(0).toString() == QStringLiteral("Пер");
    }));
    // Nothing of the reply is on disk yet.
    EXPECT_EQ(onDisk().chats.front().messages.size(), 1);
    // The total rises to 2, which lets the second text out and ends the reply, so the answer can
    // be stored.
    reply->allow(2);
    ASSERT_TRUE(waitUntil([&] { return onlyChat().messages.size() == 2; }));
    EXPECT_EQ(onlyChat().messages[1].text, QStringLiteral("Первый ответ"));
    EXPECT_FALSE(shell->answering());
    EXPECT_TRUE(shell->partialAnswer().isEmpty());
}

TEST_F(ChatPipelineTest, ThePartialAnswerSignalIsCoalescedToTheLatestText)
{
    // Uses the shell without a send, so the texts come from this thread alone; the chat id is made
    // up.
    shell->beginAnswer(QStringLiteral("c"));
    QSignalSpy partial(shell.get(), &ShellController::partialAnswerChanged);
    QString text;
    // The loop never returns to the event loop, so all 500 changes happen before a deferred signal
    // can be delivered. One signal with the full text of 500 letters must come of it.
    for (int i = 0; i < 500; ++i) {
        text += QChar(u'а' + i % 32);
        shell->setPartialAnswer(text);
    }
    ASSERT_TRUE(partial.wait(30'000));
    // Gives a second, unwanted signal the chance to arrive before the count is checked.
    settle();
    ASSERT_EQ(partial.count(), 1);
    EXPECT_EQ(partial.first().at(0).toString(), text);
    EXPECT_EQ(shell->partialAnswer(), text);

    // A change after the delivery needs a signal of its own, which shows that coalescing starts
    // over each time.
    shell->setPartialAnswer(text + u'!');
    ASSERT_TRUE(partial.wait(30'000));
    EXPECT_EQ(partial.last().at(0).toString(), text + u'!');
}

TEST_F(ChatPipelineTest, AStalledReplyGivesUpWithItsMessage)
{
    // The limit is read when a pipeline is made, so the one from SetUp() would still have 60
    // seconds.
    stall = 50ms;
    makePipeline();
    auto reply = queueReply({QStringLiteral("Начало")});
    // One text arrives and then nothing more, so the pipeline has to give up on the silence, not
    // on a missing start.
    reply->hang = true;
    sendAndFinish(QStringLiteral("Привет"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Локальная модель не успела ответить.")});
    // The text already streamed is dropped: the question remains alone in the chat.
    EXPECT_EQ(onlyChat().messages.size(), 1);
    // Giving up must also stop the model, which would otherwise keep running with nobody
    // listening.
    EXPECT_TRUE(reply->sawStop);
    EXPECT_EQ(pipeline->reply(), nullptr);
}

// The gate keeps the first answer open during the second send. The refused text stays in the input
// and is not stored, so the chat ends with the first question and its answer.
TEST_F(ChatPipelineTest, ASendWhileAnAnswerRunsIsRefused)
{
    auto reply = queueReply({QStringLiteral("Ответ")}, true);
    send(QStringLiteral("Первый"));
    ASSERT_TRUE(shell->answering());
    send(QStringLiteral("Второй"));
    EXPECT_EQ(shell->input(), QStringLiteral("Второй"));
    EXPECT_EQ(onlyChat().messages.size(), 1);
    QSignalSpy done(pipeline.get(), &ChatPipeline::answerDone);
    reply->allow(1);
    ASSERT_TRUE(waitUntil([&] { return done.count() > 0; }));
    EXPECT_EQ(onlyChat().messages.size(), 2);
    EXPECT_EQ(onlyChat().messages[1].text, QStringLiteral("Ответ"));
}

// Where an answer waits, and what the test does there.
enum class Point
{
    questionStore, // the question's save is under way
    lookup,        // the research call has not answered
    streaming,     // the model has sent part of its reply
    pause,         // the answer is ready while another action runs
    answerStore,   // the answer's save is under way
};
enum class Act
{
    stop,
    send,
    remove,
};

// answerStored tells whether the chat ends with two messages or one. It is not looked at when the
// chat itself ends up deleted.
struct Interleaving
{
    Point point;
    Act act;
    bool answerStored;
};

class ChatPipelineInterleaving : public ChatPipelineTest,
                                 public ::testing::WithParamInterface<Interleaving>
{};

// Each run brings an answer to one waiting point, acts there, then releases everything that could
// be waiting and checks the end state. The steps after the act are the same for all points, so the
// outcome depends on the point and the act alone.
TEST_P(ChatPipelineInterleaving, StopSendOrDeleteAtEveryWait)
{
    const Interleaving param = GetParam();
    // "что такое квазар" is looked up instead of going to the model, while a greeting goes
    // straight to the model. The question thus chooses which wait can be reached.
    const QString question = param.point == Point::lookup ? QStringLiteral("что такое квазар")
                                                          : QStringLiteral("Привет");
    research.script = [](const QString &) {
        return ScriptedResearch::Script{ScriptedResearch::Kind::wait, {}};
    };
    auto reply = queueReply({QStringLiteral("Часть"), QStringLiteral("Часть ответа")}, true);
    QSignalSpy done(pipeline.get(), &ChatPipeline::answerDone);

    // A guarded action the test holds open, for the pause; it deletes the chat when asked.
    auto held = std::make_shared<QPromise<void>>();
    held->start();
    // Read by the held action after its release, so the act below can still set it while that
    // action waits.
    bool deleteWhenReleased = false;
    const auto holdAnAction = [&] {
        // Deliberately not awaited: the action stays suspended and keeps the shell busy until the
        // promise is finished further down.
        shell->perform(
            [this, released = held.get(), deleteWhen = &deleteWhenReleased]() -> QCoro::Task<> {
                co_await released->future();
                if (*deleteWhen) {
                    Workspace::Changes changes;
                    changes.chats = QList<Chat>{};
                    co_await shell->save(shell->workspace().copyWith(changes));
                }
            },
            QStringLiteral("x"));
    };

    if (param.point == Point::questionStore) {
        faults->holdNext = true;
        shell->setInput(question);
        // Not awaited, because the question's write is held and send() could not finish before the
        // release.
        pipeline->send();
        ASSERT_TRUE(waitUntil([&] { return bool(faults->holding); }));
    } else {
        send(question);
        ASSERT_TRUE(shell->answering());
        if (param.point == Point::lookup) {
            ASSERT_TRUE(waitUntil([&] { return research.waiting(); }));
        } else {
            reply->allow(1);
            ASSERT_TRUE(
                waitUntil([&] { return shell->partialAnswer() == QStringLiteral("Часть"); }));
            if (param.point == Point::pause) {
                // The action has to hold the shell before the last text is let out, or the answer
                // could be stored without any pause.
                holdAnAction();
                reply->allow(2);
                // No reply is left once the model has ended. The answer is then complete, and
                // settle() gives it every chance to be stored too early, which the two checks
                // after it rule out.
                ASSERT_TRUE(waitUntil([&] { return pipeline->reply() == nullptr; }));
                settle();
                ASSERT_TRUE(shell->answering());
                ASSERT_TRUE(shell->busy());
            } else if (param.point == Point::answerStore) {
                // The question is already on disk here, so the hold catches the answer's write.
                faults->holdNext = true;
                reply->allow(2);
                ASSERT_TRUE(waitUntil([&] { return bool(faults->holding); }));
            }
        }
    }

    switch (param.act) {
    case Act::stop:
        pipeline->stopAnswer();
        // Unless the model was streaming, nothing had to end first: the answer is dropped at
        // once.
        if (param.point != Point::streaming) {
            EXPECT_FALSE(shell->answering());
        }
        break;
    case Act::send:
        shell->setInput(QStringLiteral("Другой вопрос"));
        // This can be awaited even with a write held: the send is refused and does not queue
        // behind the save.
        QCoro::waitFor(pipeline->send());
        EXPECT_EQ(shell->input(), QStringLiteral("Другой вопрос"))
            << "a refused send keeps the text";
        break;
    case Act::remove:
        // The held action already occupies the shell, so it carries out the deletion itself when
        // it is released.
        if (param.point == Point::pause)
            deleteWhenReleased = true;
        else if (!shell->workspace().chats.isEmpty())
            deleteChat(onlyChat().id);
        break;
    }

    // Let everything that waits go on, then wait for the answer to end.
    held->finish();
    faults->release();
    if (research.waiting())
        research.answerWaiting(found(QStringLiteral("Квазар — ядро [1].")));
    reply->allow(2);
    ASSERT_TRUE(waitUntil([&] { return done.count() > 0; }));
    // The end of the answer does not show that the held action has ended too, so the busy state is
    // awaited as well.
    ASSERT_TRUE(waitUntil([&] { return !shell->answering() && !shell->busy(); }));
    settle();

    const QList<Chat> chats = shell->workspace().chats;
    // At the two store points the chat survives: it does not exist yet during the question's save,
    // and during the answer's save the deletion does not take effect.
    const bool deleted = param.act == Act::remove && param.point != Point::answerStore &&
                         param.point != Point::questionStore;
    if (deleted) {
        EXPECT_TRUE(chats.isEmpty());
    } else {
        ASSERT_EQ(chats.size(), 1);
        EXPECT_EQ(chats.front().messages.size(), param.answerStored ? 2 : 1);
        EXPECT_EQ(chats.front().messages.front().text, question);
    }
    // A stopped, superseded or orphaned answer shows nothing.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    // However the act and the answer interleaved, the last write must match what is in memory.
    EXPECT_EQ(onDisk().chats, chats);
    EXPECT_EQ(pipeline->reply(), nullptr);
    EXPECT_TRUE(shell->partialAnswer().isEmpty());
}

// All 15 pairs of point and act. Every send row expects the answer to be stored, because a refused
// question must not disturb the one being answered.
INSTANTIATE_TEST_SUITE_P(AtEveryWait, ChatPipelineInterleaving,
                         ::testing::Values(
                             // Stopping before the answer began changes nothing for it.
                             Interleaving{Point::questionStore, Act::stop, true},
                             Interleaving{Point::questionStore, Act::send, true},
                             Interleaving{Point::questionStore, Act::remove, true},
                             Interleaving{Point::lookup, Act::stop, false},
                             Interleaving{Point::lookup, Act::send, true},
                             Interleaving{Point::lookup, Act::remove, false},
                             Interleaving{Point::streaming, Act::stop, false},
                             Interleaving{Point::streaming, Act::send, true},
                             Interleaving{Point::streaming, Act::remove, false},
                             Interleaving{Point::pause, Act::stop, false},
                             Interleaving{Point::pause, Act::send, true},
                             Interleaving{Point::pause, Act::remove, false},
                             // A store already under way completes; nothing can interrupt it.
                             Interleaving{Point::answerStore, Act::stop, true},
                             Interleaving{Point::answerStore, Act::send, true},
                             Interleaving{Point::answerStore, Act::remove, true}));

// Stopping frees the shell at once but does not end the research call, which stays suspended. When
// it finally returns, its result must be recognised as belonging to an answer already given up.
TEST_F(ChatPipelineTest, ANewQuestionAfterAStoppedLookupIsNotAnsweredByTheOldLookup)
{
    research.script = [](const QString &) {
        return ScriptedResearch::Script{ScriptedResearch::Kind::wait, {}};
    };
    send(QStringLiteral("что такое квазар"));
    ASSERT_TRUE(waitUntil([&] { return research.waiting(); }));
    pipeline->stopAnswer();
    EXPECT_FALSE(shell->answering());

    // The second question is answered by the calculator while the first lookup still waits.
    QSignalSpy done(pipeline.get(), &ChatPipeline::answerDone);
    send(QStringLiteral("посчитай 6*7"));
    ASSERT_TRUE(waitUntil([&] { return done.count() > 0; }));
    research.answerWaiting(found(QStringLiteral("Старый ответ [1].")));
    // The first signal came from the calculation; the second shows that the old answer has run to
    // its end, so nothing of it can arrive after the checks.
    ASSERT_TRUE(waitUntil([&] { return done.count() > 1; }));
    settle();
    const Chat &chat = onlyChat();
    // The stopped question stays in the chat, followed by the second question and its result, 42.
    // A fourth message would be the old lookup's answer.
    ASSERT_EQ(chat.messages.size(), 3);
    EXPECT_EQ(chat.messages[1].text, QStringLiteral("посчитай 6*7"));
    EXPECT_EQ(chat.messages[2].text, QStringLiteral("42"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ChatPipelineTest, AfterAStopDuringStreamingTheNextQuestionIsAnswered)
{
    auto first = queueReply({QStringLiteral("Часть"), QStringLiteral("Часть ответа")}, true);
    send(QStringLiteral("Первый"));
    first->allow(1);
    ASSERT_TRUE(waitUntil([&] { return !shell->partialAnswer().isEmpty(); }));
    pipeline->stopAnswer();
    // The stop reaches the reply on its own thread, so it may not have been noticed yet. In that
    // case the reply must still stand after its first text.
    EXPECT_TRUE(first->sawStop || first->emitted == 1);
    // A streaming reply has to end before the shell is free, and a question sent earlier than that
    // would be refused.
    ASSERT_TRUE(waitUntil([&] { return !shell->answering(); }));
    sendAndFinish(QStringLiteral("Второй"));
    const Chat &chat = onlyChat();
    ASSERT_EQ(chat.messages.size(), 3);
    EXPECT_EQ(chat.messages[1].text, QStringLiteral("Второй"));
    EXPECT_EQ(chat.messages[2].text, QStringLiteral("Ответ модели"));
}

TEST_F(ChatPipelineTest, ThePipelineGoingAwayMidAnswerStopsTheReplyAndStoresNothing)
{
    auto reply = queueReply({QStringLiteral("Часть"), QStringLiteral("Часть ответа")}, true);
    send(QStringLiteral("Привет"));
    reply->allow(1);
    ASSERT_TRUE(waitUntil([&] { return !shell->partialAnswer().isEmpty(); }));
    pipeline.reset();
    // Checked without waiting, so destroying the pipeline must both request the stop and wait
    // until the reply has returned.
    EXPECT_TRUE(reply->sawStop);
    // Calls still queued from the destroyed pipeline would run here, where they could store the
    // partial text or show a message.
    settle();
    EXPECT_EQ(onlyChat().messages.size(), 1);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ChatPipelineTest, TheAttachmentSheetImportsWhatWasChosen)
{
    // The chosen source and the flags that the import is called with: true restricts it to images,
    // and an empty list means no import because nothing was chosen.
    struct Case
    {
        std::optional<ChatPipeline::AttachmentSource> choice;
        QList<bool> imports;
    } const cases[] = {
        {std::nullopt, {}},
        {ChatPipeline::AttachmentSource::photo, {true}},
        {ChatPipeline::AttachmentSource::file, {false}},
    };
    for (const Case &c : cases) {
        QList<bool> imports;
        ChatPipeline::Options options;
        options.chooseAttachmentSource =
            [choice = c.choice]() -> QCoro::Task<std::optional<ChatPipeline::AttachmentSource>> {
            co_return choice;
        };
        options.importAttachment = [&imports](bool imagesOnly) -> QCoro::Task<> {
            imports << imagesOnly;
            co_return;
        };
        // A second pipeline on the same shell with just the two callbacks set, which is enough
        // since nothing is sent through it.
        ChatPipeline sheet(*shell, options);
        QCoro::waitFor(sheet.chooseAttachment());
        EXPECT_EQ(imports, c.imports);
    }
}

TEST_F(ChatPipelineTest, TheWebSearchActionNeedsTextWithoutAttachmentsWhileIdle)
{
    EXPECT_FALSE(pipeline->webSearchEnabled());
    shell->setInput(QStringLiteral("  квазар "));
    EXPECT_TRUE(pipeline->webSearchEnabled());
    // An id without a library entry still counts as an attachment here.
    shell->setAttachments({newId()});
    EXPECT_FALSE(pipeline->webSearchEnabled());
    // Removed first, so that the running answer is the sole reason for the last refusal.
    shell->setAttachments({});
    shell->beginAnswer(QStringLiteral("c"));
    EXPECT_FALSE(pipeline->webSearchEnabled());
}

TEST(ChatTitle, TakesSevenPiecesAndFiftyFourCharacters)
{
    // This and the two strings below each count as one character of the title, although each takes
    // several UTF-16 units. Cutting by units would split them.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"
                                             "\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA");
    const QString accented = QStringLiteral("e\u0301\u0302");
    // Runs of any white space, including U+2028 and U+FEFF, separate pieces, which are joined by
    // single spaces. Eight words lose the eighth, and 60 letters become 54. In the last row 53
    // letters and one emoji make 54 characters, so the emoji stays whole and the "b" is dropped.
    struct Case
    {
        QString text, title;
    } const cases[] = {
        {"Привет", "Привет"},
        {"  раз\tдва\u00A0три\n\nчетыре   пять шесть семь восемь",
         "раз два три четыре пять шесть семь"},
        {"\u3000один\u2028два\uFEFFтри ", "один два три"},
        {QString(60, u'я'), QString(54, u'я')},
        {accented.repeated(60), accented.repeated(54)},
        {family.repeated(60), family.repeated(54)},
        {flag.repeated(60), flag.repeated(54)},
        {QString(53, u'a') + family + u'b', QString(53, u'a') + family},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(chatTitle(c.text), c.title);
    }
}

TEST(CalculationText, WholeNumbersAndShortestDecimals)
{
    // Fractions use the fewest digits that read back as the same double, hence the long result of
    // 0.1 + 0.2. Negative zero loses its sign. Small values stay plain down to 0.000001 and switch
    // to an exponent below it, written "1e-7" without a padded zero.
    struct Case
    {
        double value;
        const char *text;
    } const cases[] = {
        {4, "4"},
        {-4, "-4"},
        {3.5, "3.5"},
        {-0.0, "0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {1e-7, "1e-7"},
        {0.000001, "0.000001"},
        {9.5367431640625e-7, "9.5367431640625e-7"},
        {1024, "1024"},
        {1152921504606846976.0, "1152921504606846976"},
        // Below 1e21 a whole value is written out digit for digit, as it is.
        {123456789012345683968.0, "123456789012345683968"},
        {999999999999999868928.0, "999999999999999868928"},
        // From 1e21 on, hundreds of digits would be noise: the shortest exponent form.
        {1e21, "1e+21"},
        {1180591620717411303424.0, "1.1805916207174113e+21"},
        {1e180, "1e+180"},
        {-1.7976931348623157e308, "-1.7976931348623157e+308"},
        {1.5e300, "1.5e+300"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(calculationText(c.value).toStdString(), c.text) << c.value;
}

TEST(FencedCode, NeedsAFenceAroundCode)
{
    // A fence needs its opening line to end before the code begins, so a block on a single line
    // does not count. One empty line between the fences is not enough while two are, and a
    // backtick within the code spoils the match. The pipeline uses this difference to decide
    // whether a coding question needs a lookup.
    struct Case
    {
        QString text;
        bool fenced;
    } const cases[] = {
        {"```\ncode\n```", true},
        {"Вот:\n```python\nprint(1)\nprint(2)\n```\nГотово", true},
        {"```python print(1)```", false},
        {"```\n\n```", false},
        {"```\n\n\n```", true},
        {"```\n```", false},
        {"```\na`b\n```", false},
        {"нет кода", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasFencedCode(c.text), c.fenced) << c.text.toStdString();
}

TEST(PreviousExchange, NeedsAnAnswerAfterAUserMessage)
{
    const auto message = [](const QString &text, MessageRole role, bool info = false) {
        Message m;
        m.text = text;
        m.role = role;
        m.isModelInfo = info;
        return m;
    };
    // Appended to every row as the message now being answered, so the exchange looked for lies in
    // the two messages before it.
    const Message question = message("Ещё?", MessageRole::user);
    // Assistant and research answers count, while calculations and model information do not. The
    // message before the answer must come from the user and hold more than blanks.
    struct Case
    {
        QList<Message> before;
        bool expected;
    } const cases[] = {
        {{message(" Вопрос ", MessageRole::user), message("Ответ", MessageRole::assistant)}, true},
        {{message("Вопрос", MessageRole::user), message("Ответ", MessageRole::research)}, true},
        {{message("Вопрос", MessageRole::user), message("4", MessageRole::calculation)}, false},
        {{message("Вопрос", MessageRole::user), message("Ответ", MessageRole::assistant, true)},
         false},
        {{message("  ", MessageRole::user), message("Ответ", MessageRole::assistant)}, false},
        {{message("Ответ", MessageRole::assistant), message("Ответ", MessageRole::assistant)},
         false},
        {{message("Ответ", MessageRole::assistant)}, false},
    };
    for (const Case &c : cases) {
        Chat chat;
        chat.messages = c.before;
        chat.messages << question;
        const auto previous = previousExchange(chat);
        EXPECT_EQ(previous.has_value(), c.expected);
        // The second condition also protects the access to before[1], since the row with a single
        // message expects no exchange.
        if (previous && c.expected) {
            // The first row's text has blanks at both ends and must come back with them: blanks
            // matter for deciding whether the text is empty, but are not cut off.
            EXPECT_EQ(QString::fromStdU16String(previous->user), c.before[0].text);
            EXPECT_EQ(QString::fromStdU16String(previous->reply), c.before[1].text);
        }
    }
}

// The shipped model, found by the start-up probe, answers through the whole road.
TEST_F(ChatPipelineTest, TheShippedModelAnswersAGreetingWithItsOwnText)
{
    // Started without the tiny model, so a model found below can only have come from the probe.
    start(Workspace::initial(), false);
    ModelManager::Options options;
    options.assetsFolder = testsupport::sourcePath(QStringLiteral("assets"));
    // A path in the temporary directory that is never created, which leaves the assets folder as
    // the place to find the model.
    options.programFolder = dir.path() + QStringLiteral("/nowhere");
    ModelManager models(*shell, {}, options);
    QCoro::waitFor(models.probe());
    ASSERT_TRUE(shell->model());

    // A real reply, with a limit between events that a busy machine cannot hit.
    ChatPipeline::Options real;
    // makeReply stays unset, so the pipeline creates its replies itself from the shell's model.
    real.research = research.function();
    real.replyStall = 600s;
    pipeline = std::make_unique<ChatPipeline>(*shell, real);
    sendAndFinish(QStringLiteral("Привет"));

    std::u16string engine;
    // Asks the engine directly with the same prompt and keeps the last text it emits. The
    // comparison relies on the same prompt and style giving the same words twice.
    shell->model()->generate(u"Привет", ReplyStyle::neutral,
                             [&](const std::u16string &text) { engine = text; });
    ASSERT_FALSE(engine.empty());
    ASSERT_EQ(onlyChat().messages.size(), 2);
    EXPECT_EQ(onlyChat().messages[1].text, QString::fromStdU16String(engine));
    EXPECT_EQ(onlyChat().messages[1].role, MessageRole::assistant);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(research.questions.isEmpty());
}

} // namespace
} // namespace corvel
