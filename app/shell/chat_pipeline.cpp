/*
 * Turns the chat input into a stored question and, where something can answer it, a stored reply.
 * send saves the question and starts answer, which runs on its own. answerSteps tries a
 * calculation, else a search or the local model, then perhaps a reference search, gathers the
 * result in one Working and saves it as a new message. A wait can outlast the pipeline or the
 * answer, so the steps recheck self, the serial and the stop flag after resuming. stopAnswer works
 * through the running reply or by advancing the serial, and cleanUp resets the shell only for the
 * answer still current.
 */
#include "app/shell/chat_pipeline.h"

#include "app/assistant/calculator.h"
#include "app/assistant/query_rules.h"
#include "app/assistant/tamso/reply/tamso_reply.h"
#include "app/assistant/tamso/tamso_weights.h"
#include "app/core/ecma_regex.h"
#include "app/core/ids.h"
#include "app/core/white_space.h"
#include "app/shell/shell_controller.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QPromise>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace corvel {

// This compiler destroys a lambda (or a braced temporary) written inside a co_await expression
// twice, so every action is put in a named variable before it is awaited.

namespace {

constexpr int kTitleWords = 7;
constexpr int kTitleCharacters = 54;

const QString kAttachmentTitle = QStringLiteral("Чат с вложением");
const QString kQuestionNotSaved = QStringLiteral("Не удалось сохранить сообщение.");
const QString kImageText =
    QStringLiteral("Ondrel пока не распознаёт текст на изображениях. Если пришлёшь текст "
                   "сообщением, я смогу с ним работать.");
// This text and the next two wait in Working::failure and are shown only if no step yields an
// answer.
const QString kModelStalled = QStringLiteral("Локальная модель не успела ответить.");
const QString kNothingFound = QStringLiteral("По теме не нашлось надёжного источника.");
const QString kSearchUnavailable = QStringLiteral("Сетевой поиск сейчас недоступен.");
const QString kNoReply = QStringLiteral("Ondrel не сгенерировал ответ.");
const QString kModelFailed = QStringLiteral("Не удалось запустить локальную модель.");
const QString kAnswerNotSaved = QStringLiteral("Не удалось сохранить ответ.");

QString trimmed(QStringView text)
{
    return trimWhiteSpace(text).toString();
}

// The shortest digits of a finite, non-zero value, written as ECMAScript writes a number.
QString shortestNumberText(double value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string text(buffer, result.ptr);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const int exponent = std::stoi(text.substr(e + 1));
    bool negative = false;
    if (!mantissa.empty() && mantissa.front() == '-') {
        negative = true;
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }
    const int k = int(digits.size());
    // n is the place of the decimal point counted from the first digit. 12.5 arrives as 1.25e+01,
    // so digits is 125, k = 3, n = 2, and the second branch gives 12.5. 1e-6 has n = -5, so the
    // third writes five zeros before the digit: 0.000001. 1.5e-7 has n = -6 and falls to the last
    // branch, which writes 1.5e-7.
    const int n = exponent + 1;
    std::string out;
    if (k <= n && n <= 21) {
        out = digits + std::string(std::size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, std::size_t(n)) + '.' + digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(std::size_t(-n), '0') + digits;
    } else {
        out = digits.substr(0, 1);
        if (k > 1)
            out += '.' + digits.substr(1);
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
    return QString::fromLatin1((negative ? "-" : "") + out);
}

// Needs both an image among the attached files and a query that matches the pattern. The pattern
// holds word stems matched anywhere in the query, so inflected forms count too.
bool asksForImageText(const Workspace &workspace, const QStringList &attached, const QString &query)
{
    static const EcmaRegex imageText(u"распозна|прочит|выдел|извле|текст|картин|изображ|ocr",
                                     EcmaRegex::Flag::CaseInsensitive);
    if (!imageText.test(query))
        return false;
    for (const LibraryFile &file : workspace.files) {
        if (file.isImage() && attached.contains(file.id))
            return true;
    }
    return false;
}

// Follows one model reply: every text goes to onText (which says whether to go on), and the
// wait for each next event is limited. Ends once, with the way the reply ended.
class ReplyReader : public QObject
{
public:
    enum class Outcome
    {
        running,
        ended,
        stalled,
        failed,
        cancelled
    };

    // The promise is started here so that done() gives a future that stays pending until finish.
    // The stall timer also starts at once, so a reply that sends no first text stalls as well, and
    // every accepted text restarts the wait.
    ReplyReader(TamsoReply *reply, std::chrono::milliseconds stall,
                std::function<bool(const QString &)> onText)
        : m_onText(std::move(onText))
    {
        m_promise.start();
        m_stall.setSingleShot(true);
        m_stall.setInterval(stall);
        connect(&m_stall, &QTimer::timeout, this, [this] { finish(Outcome::stalled); });
        connect(reply, &TamsoReply::textChanged, this, [this](TamsoReply *, const QString &text) {
            if (m_outcome != Outcome::running)
                return;
            if (!m_onText(text)) {
                finish(Outcome::cancelled);
                return;
            }
            m_stall.start();
        });
        connect(reply, &TamsoReply::failed, this,
                [this](TamsoReply *, const QString &) { finish(Outcome::failed); });
        connect(reply, &TamsoReply::finished, this,
                [this](TamsoReply *) { finish(Outcome::ended); });
        connect(reply, &QObject::destroyed, this, [this] { finish(Outcome::cancelled); });
        m_stall.start();
    }

    QFuture<void> done() { return m_promise.future(); }
    Outcome outcome() const { return m_outcome; }

private:
    // The first end counts: failed followed by finished stays failed, and the promise is finished
    // once. The outcome is set before the promise finishes, because the coroutine waiting on it
    // reads the outcome when it resumes.
    void finish(Outcome outcome)
    {
        if (m_outcome != Outcome::running)
            return;
        m_outcome = outcome;
        m_stall.stop();
        m_promise.finish();
    }

    std::function<bool(const QString &)> m_onText;
    QTimer m_stall;
    QPromise<void> m_promise;
    Outcome m_outcome = Outcome::running;
};

// A failed generation, handed on to the answer's last resort.
class ReplyFailed : public std::runtime_error
{
public:
    ReplyFailed() : std::runtime_error("local generation failed") {}
};

} // namespace

// Keeps at most seven words, then at most 54 graphemes. Counting graphemes instead of QChars keeps
// the cut from falling inside a surrogate pair or an emoji built of several code points; end holds
// the last boundary within the limit. A blank text gives an empty title.
QString chatTitle(QStringView text)
{
    static const EcmaRegex runs(u"\\s+");
    const QList<QString> pieces = runs.split(trimWhiteSpace(text));
    const QString joined = QStringList(pieces.mid(0, kTitleWords)).join(u' ');
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, joined);
    int count = 0;
    qsizetype end = 0;
    while (count < kTitleCharacters) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            break;
        end = next;
        ++count;
    }
    return joined.left(end);
}

QString calculationText(double value)
{
    // Also catches negative zero, which would otherwise be printed as -0.
    if (value == 0)
        return QStringLiteral("0");
    if (value == std::round(value) && std::fabs(value) < 1e21) {
        // Below 1e21 every whole double has at most 21 digits, all of them exact.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return QString::fromLatin1(buffer);
    }
    return shortestNumberText(value);
}

// The opening fence may carry a language name on its line, and the block needs content and a
// closing fence. "```cpp", "int x;" and "```" on three lines match; a block that is still open
// does not.
bool hasFencedCode(QStringView text)
{
    static const EcmaRegex fence(u"```.*\\n[^`]+\\n```");
    return fence.test(text);
}

// Expects a chat whose last message is the question just stored, so the reply sits at n - 2 and
// the user's text at n - 3. For a first question n is 1 and there is no exchange. Two questions in
// a row, a model info reply or a blank text also give none.
std::optional<TamsoExchange> previousExchange(const Chat &chat)
{
    const qsizetype n = chat.messages.size();
    if (n < 3)
        return std::nullopt;
    const Message &reply = chat.messages[n - 2];
    const Message &user = chat.messages[n - 3];
    const bool answered =
        (reply.role == MessageRole::assistant || reply.role == MessageRole::research) &&
        !reply.isModelInfo;
    if (!answered || user.role != MessageRole::user || trimmed(user.text).isEmpty() ||
        trimmed(reply.text).isEmpty())
        return std::nullopt;
    return TamsoExchange{user.text.toStdU16String(), reply.text.toStdU16String()};
}

// The values of one answer; they live in its frame, never in the pipeline.
struct ChatPipeline::Working
{
    int serial = 0;
    QString answer;
    QList<ChatSource> sources;
    MessageRole role = MessageRole::assistant;
    // May stay set after a later step succeeds, so it is read only when answer is empty.
    std::optional<QString> failure;
    QStringList attached;
};

ChatPipeline::ChatPipeline(ShellController &shell, Options options, QObject *parent)
    : QObject(parent), m_shell(shell), m_options(std::move(options))
{
    if (!m_options.makeReply) {
        m_options.makeReply = [](std::shared_ptr<const TamsoWeights> model, const QString &prompt,
                                 ReplyStyle style, std::optional<TamsoExchange> previous) {
            return std::make_unique<TamsoReply>(std::move(model), prompt, style,
                                                std::move(previous));
        };
    }
}

ChatPipeline::~ChatPipeline()
{
    // The reply is owned by modelStep's frame and can outlive the pipeline, so it is told to stop
    // but not deleted.
    if (m_reply)
        m_reply->stop();
}

bool ChatPipeline::webSearchEnabled() const
{
    return !trimWhiteSpace(m_shell.input()).isEmpty() && !m_shell.busy() && !m_shell.answering() &&
           m_shell.attachments().isEmpty();
}

QCoro::Task<> ChatPipeline::send(bool forceSearch, bool historyOnly)
{
    QPointer<ChatPipeline> self(this);
    const QString text = trimmed(m_shell.input());
    QStringList files;
    // Ids of files no longer in the library are dropped; if that leaves neither text nor files,
    // the send is refused below.
    for (const QString &id : m_shell.attachments()) {
        const QList<LibraryFile> &library = m_shell.workspace().files;
        if (std::any_of(library.cbegin(), library.cend(),
                        [&](const LibraryFile &f) { return f.id == id; }))
            files << id;
    }
    if (m_shell.busy() || m_shell.answering() || (text.isEmpty() && files.isEmpty()))
        co_return;

    // Filled only after the save has succeeded, so it doubles as the success flag. The action may
    // refer to locals of send because perform is awaited.
    std::optional<Chat> stored;
    ShellController::Action storeQuestion = [&controller = m_shell, &stored, &text,
                                             &files]() -> QCoro::Task<> {
        QPointer<ShellController> shell(&controller);
        Chat chat;
        if (const Chat *open = controller.chat()) {
            chat = *open;
        } else {
            chat.id = newId();
            const auto draft = controller.titleDrafts().constFind(controller.draftKey());
            if (draft != controller.titleDrafts().cend())
                chat.title = *draft;
            else
                chat.title = text.isEmpty() ? kAttachmentTitle : chatTitle(text);
            chat.projectId = controller.projectId();
            // A folder deleted meanwhile would hide the chat from every list.
            if (controller.destination() == Destination::chats && controller.folder())
                chat.folderId = controller.folderId();
        }
        Message question;
        question.text = text;
        question.fileIds = files;
        question.sentAt = UtcTime::now();
        question.role = MessageRole::user;
        chat.messages.append(question);

        QList<Chat> chats;
        chats << chat;
        for (const Chat &other : controller.workspace().chats) {
            if (other.id != chat.id)
                chats << other;
        }
        Workspace::Changes changes;
        changes.chats = std::move(chats);
        co_await controller.save(controller.workspace().copyWith(changes));
        stored = chat;
        if (shell)
            controller.showSentChat(chat.id);
    };
    co_await m_shell.perform(std::move(storeQuestion), kQuestionNotSaved);
    if (!self || !stored)
        co_return;

    // Later steps work on the converted query, while the stored message keeps the text as typed.
    const QString query = restoreRussianLayout(text);
    const Workspace &workspace = m_shell.workspace();
    const bool autoSearch = files.isEmpty() && workspace.tamsoAutoSearch;
    const bool forcedSearch = forceSearch && files.isEmpty() && hasSearchTopic(query);
    if (text.isEmpty() || historyOnly)
        co_return;
    // An ordinary send ends quietly here when there is neither a usable model nor a query that can
    // be calculated or looked up: the question is just stored. An explicit search goes on
    // regardless, so it can at least end in a notice.
    if (!forceSearch && !(workspace.useTamso && m_shell.model())) {
        const bool answerable = calculate(query) || (autoSearch && canAutoSearch(query)) ||
                                (autoSearch && codingReferenceQuery(query)) ||
                                (autoSearch && referenceFallbackQuery(query));
        if (!answerable)
            co_return;
    }
    // Started without being awaited, so send can end while the answer is still running. That is
    // why answer takes its chat and query by value.
    answer(*stored, query, autoSearch, forcedSearch);
}

// Exceptions from the steps end here, as no caller awaits this task. While the pipeline exists,
// cleanup follows whether the steps finished, were stopped or threw, and answerDone is emitted
// even for a superseded answer.
QCoro::Task<> ChatPipeline::answer(Chat chat, QString query, bool autoSearch, bool forcedSearch)
{
    QPointer<ChatPipeline> self(this);
    Working work;
    work.serial = ++m_answerSerial;
    m_stopRequested = false;
    m_shell.beginAnswer(chat.id);
    if (!chat.messages.isEmpty())
        work.attached = chat.messages.back().fileIds;
    try {
        co_await answerSteps(work, chat, query, autoSearch, forcedSearch);
    } catch (...) {
        if (self && isCurrent(work.serial))
            m_shell.notify(kModelFailed);
    }
    if (!self)
        co_return;
    cleanUp(work.serial);
    emit answerDone();
}

QCoro::Task<> ChatPipeline::answerSteps(Working &work, const Chat &chat, const QString &query,
                                        bool autoSearch, bool forcedSearch)
{
    QPointer<ChatPipeline> self(this);
    // Asked after a wait: true once the pipeline is gone, the answer is superseded or a stop was
    // requested. self must be tested first, as the other two read members.
    const auto over = [&] { return !self || !isCurrent(work.serial) || m_stopRequested; };

    if (asksForImageText(m_shell.workspace(), work.attached, query)) {
        m_shell.notify(kImageText);
        co_return;
    }
    if (const std::optional<double> value = calculate(query)) {
        work.role = MessageRole::calculation;
        work.answer = calculationText(*value);
    } else {
        // A search, forced or automatic, shuts out the model even if it finds nothing. After an
        // automatic one the reference lookups below may still follow; after a forced one nothing
        // does.
        const bool automatic = autoSearch && canAutoSearch(query);
        if (forcedSearch || automatic) {
            co_await lookup(work, query);
            if (over())
                co_return;
        }
        const Workspace &workspace = m_shell.workspace();
        if (work.answer.isEmpty() && !forcedSearch && !automatic && workspace.useTamso &&
            m_shell.model())
            co_await modelStep(work, chat, query);
        if (over())
            co_return;
        if (autoSearch && !forcedSearch) {
            const std::optional<QString> library = codingReferenceQuery(query);
            if (library && !hasFencedCode(work.answer)) {
                // Code was asked for and none came: the reference for the library replaces it.
                work.answer.clear();
                m_shell.setPartialAnswer(QString());
                co_await lookup(work, *library);
            } else if (trimmed(work.answer).isEmpty()) {
                if (const std::optional<QString> topic = referenceFallbackQuery(query))
                    co_await lookup(work, *topic);
            }
        }
    }
    if (over())
        co_return;

    work.answer = trimmed(work.answer);
    if (work.answer.isEmpty()) {
        m_shell.notify(work.failure.value_or(kNoReply));
        co_return;
    }
    // The answer takes the guarded path only to store, so actions begun meanwhile still run.
    while (self && isCurrent(work.serial) && m_shell.busy())
        co_await QCoro::sleepFor(m_options.storePause);
    if (!self || !isCurrent(work.serial))
        co_return;
    ShellController::Action storeAnswer = [&controller = m_shell, &work,
                                           chatId = chat.id]() -> QCoro::Task<> {
        const QList<Chat> &chats = controller.workspace().chats;
        // The chat is looked up again by id, since it may have been renamed, moved or deleted
        // during the answer. The reply is added to the messages stored now, and a deleted chat
        // gets nothing.
        const auto it = std::find_if(chats.cbegin(), chats.cend(),
                                     [&](const Chat &c) { return c.id == chatId; });
        if (it == chats.cend())
            co_return;
        Message reply;
        reply.text = work.answer;
        reply.sentAt = UtcTime::now();
        reply.role = work.role;
        reply.sources = work.sources;
        QList<Message> messages = it->messages;
        messages.append(reply);
        Chat::Changes changes;
        changes.messages = std::move(messages);
        co_await controller.replaceChat(it->copyWith(changes));
    };
    co_await m_shell.perform(std::move(storeAnswer), kAnswerNotSaved);
}

QCoro::Task<> ChatPipeline::modelStep(Working &work, const Chat &chat, const QString &query)
{
    QPointer<ChatPipeline> self(this);
    const int serial = work.serial;
    // The frame owns the reply, and m_reply only lends it to stopAnswer. It is declared before the
    // reader, so the reader and its connections are destroyed first.
    std::unique_ptr<TamsoReply> reply = m_options.makeReply(
        m_shell.model(), query, m_shell.workspace().replyStyle, previousExchange(chat));
    m_reply = reply.get();
    ReplyReader reader(reply.get(), m_options.replyStall,
                       [this, self, serial, &work](const QString &text) {
                           if (!self || !isCurrent(serial))
                               return false;
                           // Each text replaces the one before, so textChanged has to carry the
                           // whole reply so far, not just the new part.
                           work.answer = text;
                           m_shell.setPartialAnswer(text);
                           return true;
                       });
    co_await reader.done();
    // A stall drops the partial text so that it is not stored, yet still lets a fallback lookup
    // run. A failure throws further down and ends the whole answer.
    if (reader.outcome() == ReplyReader::Outcome::stalled) {
        work.answer.clear();
        work.failure = kModelStalled;
    }
    // After a stall or a cancel the reply may still be generating. m_reply is released before the
    // throw, so it is not left pointing at a reply about to be destroyed.
    reply->stop();
    if (self && m_reply == reply.get())
        m_reply = nullptr;
    if (reader.outcome() == ReplyReader::Outcome::failed)
        throw ReplyFailed();
}

QCoro::Task<> ChatPipeline::lookup(Working &work, const QString &query)
{
    QPointer<ChatPipeline> self(this);
    ResearchAnswer result;
    try {
        // A missing research function is reported like an outage: this runtime_error passes the
        // logic_error handler and lands in the general one.
        if (!m_options.research)
            throw std::runtime_error("no research");
        result = co_await m_options.research(query);
    } catch (const std::logic_error &) {
        // A fault of the program, not of the network: the answer's last resort handles it.
        throw;
    } catch (...) {
        work.failure = kSearchUnavailable;
        co_return;
    }
    if (!self || !isCurrent(work.serial) || m_stopRequested)
        co_return;
    // Text without sources counts as nothing found, and work.answer is left as it was.
    if (trimmed(result.text).isEmpty() || result.sources.isEmpty()) {
        work.failure = kNothingFound;
        co_return;
    }
    work.role = MessageRole::research;
    work.answer = result.text;
    work.sources = result.sources;
}

void ChatPipeline::cleanUp(int serial)
{
    // A superseded answer finds these fields reset already, perhaps for a newer answer.
    if (!isCurrent(serial))
        return;
    if (m_reply) {
        m_reply->stop();
        m_reply = nullptr;
    }
    m_shell.endAnswer();
}

void ChatPipeline::stopAnswer()
{
    m_stopRequested = true;
    // While a reply is held the serial stays as it is, so cleanUp still sees the answer as current
    // and calls endAnswer. The flag makes answerSteps drop the partial text instead of storing it.
    if (TamsoReply *held = m_reply) {
        // The reply's stream ends; the answer sees the stop and cleans up after itself.
        held->stop();
        return;
    }
    // Searching, waiting or storing: the running answer is no longer current. A store under
    // way still completes.
    ++m_answerSerial;
    // cleanUp will return early for the old serial, so the shell has to be told here.
    m_shell.endAnswer();
}

QCoro::Task<> ChatPipeline::chooseAttachment()
{
    QPointer<ChatPipeline> self(this);
    if (!m_options.chooseAttachmentSource)
        co_return;
    const std::optional<AttachmentSource> choice = co_await m_options.chooseAttachmentSource();
    if (!self || !choice || !m_options.importAttachment)
        co_return;
    co_await m_options.importAttachment(*choice == AttachmentSource::photo);
}

} // namespace corvel
