/*
 * Sorts and rewrites chat messages with anchored patterns. referenceQuestion() is the common first
 * step: it brings a question to its plain form, from which wikipediaQuery() strips openings and
 * tails to leave a topic. canAutoSearch() and referenceFallbackQuery() build on these and pass the
 * topic through the same privacy filter before a lookup is allowed. The patterns are
 * function-local statics, built on first use, and no other state is kept.
 */
#include "app/assistant/query_rules.h"

#include "app/core/ecma_regex.h"
#include "app/core/white_space.h"

#include <QHash>

namespace corvel {

namespace {

QString trimmed(QStringView text)
{
    return trimWhiteSpace(text).toString();
}

using Flag = EcmaRegex::Flag;
constexpr EcmaRegex::Flags kIgnoreCase = Flag::CaseInsensitive;
constexpr EcmaRegex::Flags kCaseSensitive = {};

// The question openings that name what is asked about.
const EcmaRegex &referenceOpening()
{
    static const EcmaRegex re(
        uR"(^(?:что такое|кто такой|кто такая|кем был[аи]?|кто (?:создал|придумал)|когда (?:создали|появился|появилась)|what is|who (?:is|was|created|invented))\s+)",
        kIgnoreCase);
    return re;
}

// Personal or secret matters are never sent to the network on the system's own initiative,
// and a bare pronoun is no topic.
bool allowsAutomaticTopic(QStringView topic)
{
    // Letters, digits and a few signs let "C++" and "Node.js" through, while "/", ":" and "@" are
    // refused. An empty topic fails too, since at least one character is required.
    static const EcmaRegex allowedCharacters(uR"(^[\p{L}\p{N}\s+#.()\-]+$)", Flag::Unicode);
    static const EcmaRegex barePronoun(
        uR"(^(?:он[аои]?|н[её]м|н[её]й|них|это|he|she|him|her|it|them)$)", kIgnoreCase);
    // In ECMAScript patterns \b knows only ASCII word characters, so the Russian words need white
    // space or a text end on both sides instead.
    static const EcmaRegex personal(
        uR"(\b(?:my|me|our|password|token|key)\b|(?:^|\s)(?:мой|моя|мо[её]|мои|меня|наш[аи]?|пароль|токен|ключ)(?:\s|$))",
        kIgnoreCase);
    return topic.size() <= 80 && allowedCharacters.test(topic) && !barePronoun.test(topic) &&
           !personal.test(topic);
}

} // namespace

QString referenceQuestion(QStringView text)
{
    static const EcmaRegex whoIs(uR"(^([^,.?!]{2,65})[,]?\s+кто (так(?:ой|ая))[?!.\s]*$)",
                                 kIgnoreCase);
    static const EcmaRegex whatIs(
        uR"(^([^,.?!]{2,65})(?:\s*[,]?\s+это\s+что[?! ]*|\s*,\s*расскажи(?:те)?\s+об?\s+этом?(?:й)?(?:\s+[а-яё]+)?[.?! ]*)$)",
        kIgnoreCase);
    static const EcmaRegex canYouTell(
        uR"(^(?:а\s+)?(?:ты\s+)?(?:можешь|можете)\s+(?:мне\s+)?рассказать\s*[,: ]+)", kIgnoreCase);

    const QString t = trimmed(text);
    if (const EcmaMatch m = whoIs.match(t))
        return QStringLiteral("Кто ") + m.captured(2).toLower() + u' ' + m.captured(1) + u'?';
    // Both "Python, это что?" and "Python, расскажи об этом" become "Что такое Python?".
    if (const EcmaMatch m = whatIs.match(t))
        return QStringLiteral("Что такое ") + m.captured(1) + u'?';
    return canYouTell.replaceFirst(t);
}

QString wikipediaQuery(QStringView text)
{
    static const EcmaRegex opening(
        uR"(^(?:что такое|кто такой|кто такая|кем был[аи]?|кто (?:создал|придумал)|когда (?:создали|появился|появилась)|расскажи о|объясни|what is|who (?:is|was|created|invented)|tell me about)\s+)",
        kIgnoreCase);
    // The creator or date tail of a question ("… и кто его придумал").
    static const EcmaRegex creatorTail(
        uR"([,;]?\s+(?:и\s+)?(?:кто\s+(?:(?:и\s+)?когда\s+)?|когда\s+)(?:(?:его|её|ее|их)\s+)?(?:придумал\w*|создал\w*|изобр[её]л\w*|появил\w*|разработал\w*).*$)",
        Flag::CaseInsensitive | Flag::Unicode);
    static const EcmaRegex finalMarks(uR"([?!]+$)", kCaseSensitive);
    static const EcmaRegex asPlanet(uR"(\s+как\s+планет[ау]$)", kIgnoreCase);
    static const EcmaRegex sberBank(uR"(^сбера?\s+банк$)", kIgnoreCase);

    const QString q = referenceQuestion(text);
    QString r = opening.replaceFirst(q);
    // Traced for "Что такое Python и кто его придумал?": the opening is already gone, and this
    // step drops " и кто его придумал?", leaving "Python".
    r = creatorTail.replaceFirst(r);
    // The planet pattern is anchored at the end, so the marks must go before it: "Марс как
    // планета?" ends as "Марс".
    r = finalMarks.replaceFirst(r);
    r = trimmed(asPlanet.replaceFirst(r));
    if (sberBank.test(r))
        return QStringLiteral("Сбербанк");
    return r.isEmpty() ? q : r;
}

bool hasSearchTopic(QStringView text)
{
    static const EcmaRegex bareFollowUp(
        uR"(^(?:(?:а\s+|что,?\s+)?если|(?:так\s+)?что (?:же )?это такое|давай|и что|а дальше|what if|go ahead)[?!.…\s]*$)",
        kIgnoreCase);
    return !bareFollowUp.test(trimmed(text));
}

bool canAutoSearch(QStringView text)
{
    if (!hasSearchTopic(text))
        return false;
    const QString q = referenceQuestion(text);
    // This list is narrower than the openings wikipediaQuery() strips: "tell me about" is not in
    // it and is handled by referenceFallbackQuery().
    if (!referenceOpening().test(q))
        return false;
    return allowsAutomaticTopic(wikipediaQuery(q));
}

std::optional<QString> referenceFallbackQuery(QStringView text)
{
    static const EcmaRegex explainRequest(
        uR"(^(?:объясни(?:те)?|расскажи(?:те)? (?:о|об|про)|explain|tell me about)\s+(.+)$)",
        kIgnoreCase);
    static const EcmaRegex finalMarks(uR"([?!]+$)", kCaseSensitive);

    const QString q = referenceQuestion(text);
    const EcmaMatch m = explainRequest.match(q);
    if (!m)
        return std::nullopt;
    // The marks are removed before the filter, which does not accept "?" or "!" and would refuse
    // "explain gravity!".
    const QString topic = trimmed(finalMarks.replaceFirst(m.captured(1)));
    if (!allowsAutomaticTopic(topic))
        return std::nullopt;
    return topic;
}

std::optional<QString> codingReferenceQuery(QStringView text)
{
    static const EcmaRegex codeRequest(
        uR"(^(?:напиши|покажи|дай|приведи|сделай|write|show|give)\s+.{0,60}(?:код|пример|скрипт|code|example|script)(?:\s|$))",
        kIgnoreCase);
    // The name is 2 to 40 characters and must close the message or stand before a comma or colon:
    // "write code using numpy" gives "numpy", while "using numpy for plots" gives nothing.
    static const EcmaRegex libraryName(
        uR"((?:\busing\s+|\bwith\s+(?:the\s+)?library\s+|\s(?:с библиотекой|библиотеку|через библиотеку)\s+))"
        uR"([`"«]?)"
        uR"(([a-z][a-z0-9_+-]{1,39}))"
        uR"([`"»]?)"
        uR"((?:[?!.]?\s*(?:$|[,:])))",
        kIgnoreCase);

    if (!codeRequest.test(trimmed(text)))
        return std::nullopt;
    const EcmaMatch m = libraryName.match(text);
    if (!m)
        return std::nullopt;
    return m.captured(1);
}

QString restoreRussianLayout(const QString &text)
{
    static const EcmaRegex latinKeysOnly(uR"(^[a-zA-Z\s\[\];\x27,.?]+$)", kCaseSensitive);
    static const EcmaRegex repairedOpening(
        uR"(^(?:что такое|кто такой|кто такая)\s|^(?:как меня зовут|о ч[её]м мы говорили)[?!. ]*$)",
        kCaseSensitive);
    static constexpr QStringView latinKeys = u"qwertyuiop[]asdfghjkl;'zxcvbnm,.";
    static constexpr QStringView russianKeys = u"йцукенгшщзхъфывапролджэячсмитьбю";
    static_assert(latinKeys.size() == russianKeys.size());

    const QString t = trimmed(text);
    // One digit or Cyrillic letter is enough to leave the message alone.
    if (!latinKeysOnly.test(t))
        return text;
    QString retyped = t.toLower();
    for (QChar &c : retyped) {
        // The two tables pair up by index, so "xnj nfrjt gbnjy" turns into "что такое питон".
        // Spaces and "?" are in neither table and stay.
        const qsizetype key = latinKeys.indexOf(c);
        if (key >= 0)
            c = russianKeys[key];
    }
    // A repaired text comes back trimmed and in lower case; otherwise the caller gets its own text
    // with case and spacing intact.
    return repairedOpening.test(retyped) ? retyped : text;
}

} // namespace corvel
