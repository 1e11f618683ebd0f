/*
 * Turns a chat's messages into the flat run of entries the message list shows, labelling each
 * assistant entry by the kind of reply, adding the answer still in progress at the end under
 * position -1, and choosing the text for that answer.
 */
#include "app/pages/message_entries.h"

#include "app/core/translation.h"

namespace corvel {

QString assistantLabel(const Message &message)
{
    // Tested before the role, so a model-info message gets this label whatever role it carries.
    if (message.isModelInfo)
        return QStringLiteral("Сведения о модели");
    switch (message.role) {
    case MessageRole::research:
        return QStringLiteral("Ответ по источникам");
    case MessageRole::calculation:
        return QStringLiteral("Калькулятор");
    case MessageRole::user:
    case MessageRole::assistant:
        break;
    }
    return QStringLiteral("Ondrel");
}

QList<MessageEntry> messageEntries(const QList<Message> &messages,
                                   const std::optional<QString> &pendingAnswer)
{
    QList<MessageEntry> entries;
    entries.reserve(messages.size() + 1);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const Message &m = messages[i];
        if (m.role == MessageRole::user)
            entries.append({MessageEntry::Kind::user, i, {}});
        else
            entries.append({MessageEntry::Kind::assistant, i, assistantLabel(m)});
    }
    if (pendingAnswer)
        entries.append({MessageEntry::Kind::assistant, -1, QStringLiteral("Ondrel")});
    return entries;
}

QString pendingAnswerText(const QString &pendingAnswer)
{
    // Empty means no token has arrived yet.
    return pendingAnswer.isEmpty() ? TranslationContext::tr("Подготовка ответа…") : pendingAnswer;
}

} // namespace corvel
