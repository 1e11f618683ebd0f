#pragma once

// The entries of a chat's message list, from the oldest (top) to the newest (bottom), and the
// answer still being produced below them all.

#include "app/core/workspace.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

struct MessageEntry
{
    enum class Kind
    {
        user,      // a bubble at the end side
        assistant, // the mark, a label and the rendered reply at the start side
    };
    Kind kind = Kind::user;
    // The message's position in the chat; -1 for the answer being produced.
    qsizetype message = -1;
    // An assistant entry's label, a Russian source text.
    QString label;

    bool pending() const { return message < 0; }
    bool operator==(const MessageEntry &) const = default;
};

// "Сведения о модели", "Ответ по источникам", "Калькулятор" or "Ondrel".
QString assistantLabel(const Message &message);

// One entry per message, then one for `pendingAnswer` when it is given.
QList<MessageEntry> messageEntries(const QList<Message> &messages,
                                   const std::optional<QString> &pendingAnswer);

// What the answer being produced shows: its text, or "Подготовка ответа…" (a source text,
// translated where shown) before the first token.
QString pendingAnswerText(const QString &pendingAnswer);

} // namespace corvel
