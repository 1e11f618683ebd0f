#pragma once

// The small text rules that decide what a chat message asks for before it reaches the local
// model: a reference question to look up, a library named in a request for code, or text
// typed in the wrong keyboard layout. All are pure functions of their text argument; none
// fails. Lengths are UTF-16 code units.

#include <QString>
#include <QStringView>

#include <optional>

namespace corvel {

// The text re-typed in the Russian layout when it is one of the few openings worth repairing
// ("что такое …", "как меня зовут" …) typed on the Latin keys; otherwise the text unchanged.
QString restoreRussianLayout(const QString &text);

// False for a bare follow-up ("а если?", "go ahead") that has nothing to look up.
bool hasSearchTopic(QStringView text);

// Whether the message is a reference question whose topic may be looked up on the system's
// own initiative.
bool canAutoSearch(QStringView text);

// The question rewritten into its plain form ("Эйнштейн, кто такой?" → "Кто такой Эйнштейн?").
QString referenceQuestion(QStringView text);

// The topic to search the encyclopedia for.
QString wikipediaQuery(QStringView text);

// The topic of an "explain …" or "tell me about …" request, when it may be looked up.
std::optional<QString> referenceFallbackQuery(QStringView text);

// The library a request for code names ("… using numpy"), as written.
std::optional<QString> codingReferenceQuery(QStringView text);

} // namespace corvel
