#pragma once

// The road of one chat message: the composer's text is stored as a question in its chat
// (created when needed), then answered by the calculator, a research lookup or the local
// model, whose reply streams into the shell's partial answer; the finished answer is stored
// last. Every wait of an answer is followed by a check that the pipeline still exists, that
// the answer is still the current one (the answer serial) and that stop was not pressed, so a
// superseded or stopped answer shows and stores nothing.

#include "app/assistant/research.h"
#include "app/assistant/tamso/reply/tamso_reply.h"
#include "app/assistant/tamso/tamso_generation.h"
#include "app/core/workspace.h"
#include "base/reply_style.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvel {

class ShellController;
class TamsoWeights;

// The title of a chat begun with text: its first 7 pieces between runs of white space,
// joined by single blanks and cut to 54 user-perceived characters.
QString chatTitle(QStringView text);

// A calculator result as it is stored: a whole value as its whole number ("4", never "-0"),
// written out in digits below 1e21 and, from there up, in the shortest exponent form that
// reads back as the same number ("1e+21"); any other value in its shortest decimal form
// ("3.5", "0.30000000000000004", "1e-7").
QString calculationText(double value);

// Whether a reply holds a fenced code block: three backquotes, the rest of that line, a line
// break, text without a backquote, a line break and three backquotes.
bool hasFencedCode(QStringView text);

// The exchange before the chat's last message (the question): an answer that is not model
// information, preceded by a user message, both non-empty.
std::optional<TamsoExchange> previousExchange(const Chat &chat);

class ChatPipeline : public QObject
{
    Q_OBJECT
public:
    // Makes the reply of the local model for a prompt; the default answers with the model.
    using ReplyFactory = std::function<std::unique_ptr<TamsoReply>(
        std::shared_ptr<const TamsoWeights> model, const QString &prompt, ReplyStyle style,
        std::optional<TamsoExchange> previous)>;

    // The two entries of the composer's attachment sheet.
    enum class AttachmentSource
    {
        photo,
        file
    };

    struct Options
    {
        ResearchFunction research;
        ReplyFactory makeReply;
        // Longest wait for the next event of a model reply.
        std::chrono::milliseconds replyStall{12'000};
        // How often a finished answer looks again while another action runs.
        std::chrono::milliseconds storePause{25};
        // Shows the attachment sheet: the entry chosen, or none when it was closed.
        std::function<QCoro::Task<std::optional<AttachmentSource>>()> chooseAttachmentSource;
        // Picks a file (images only, or any) and adds it to the library and the attachments.
        std::function<QCoro::Task<>(bool imagesOnly)> importAttachment;
    };

    // The shell must outlive the pipeline.
    ChatPipeline(ShellController &shell, Options options, QObject *parent = nullptr);
    // Stops the reply in progress; nothing of a running answer is shown or stored after this.
    ~ChatPipeline() override;

    // Stores the composer's text and attachments as a question and starts its answer (not
    // awaited). Refused while an action or an answer runs, and for an empty message.
    // Ctrl+Enter stores without answering (historyOnly); the composer's web-search action
    // forces a lookup when the text has a topic.
    QCoro::Task<> send(bool forceSearch = false, bool historyOnly = false);
    // The composer's stop button.
    void stopAnswer();
    // The composer's attach button: the sheet, then the import of the entry chosen.
    QCoro::Task<> chooseAttachment();

    // Whether the composer's "Поиск в интернете" may send: text, no attachments, and
    // neither an action nor an answer running.
    bool webSearchEnabled() const;

    int answerSerial() const { return m_answerSerial; }
    bool stopRequested() const { return m_stopRequested; }
    // The local-model reply in progress, if any.
    TamsoReply *reply() const { return m_reply; }

signals:
    // An answer ended, current or superseded; nothing more comes of it.
    void answerDone();

private:
    struct Working;

    QCoro::Task<> answer(Chat chat, QString query, bool autoSearch, bool forcedSearch);
    QCoro::Task<> answerSteps(Working &work, const Chat &chat, const QString &query,
                              bool autoSearch, bool forcedSearch);
    QCoro::Task<> modelStep(Working &work, const Chat &chat, const QString &query);
    QCoro::Task<> lookup(Working &work, const QString &query);
    void cleanUp(int serial);
    bool isCurrent(int serial) const { return serial == m_answerSerial; }

    ShellController &m_shell;
    Options m_options;
    QPointer<TamsoReply> m_reply;
    int m_answerSerial = 0;
    bool m_stopRequested = false;
};

} // namespace corvel
