/*
 * Answers a question from the encyclopedia and its knowledge base, with numbered citations.
 * researchAnswer() drives the flow: wikipediaSearch() fetches articles, relevantSources() keeps
 * those whose titles fit the topic, and then either entityAnswer() composes an answer from the
 * knowledge-base item or summarizeSearch() picks sentences from the extracts. Answers are read
 * through the member() helpers, which turn a missing or misshapen part into nullptr instead of an
 * exception. The coroutines own their arguments and share only the fetcher.
 */
#include "app/assistant/research.h"

#include "app/assistant/query_rules.h"
#include "app/assistant/reference_http_fetcher.h"
#include "app/core/ecma_regex.h"
#include "app/core/reference_hosts.h"
#include "app/core/utf8_text.h"
#include "app/core/web_address.h"
#include "app/core/white_space.h"
#include "base/errors.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace corvel {

namespace {

QString trimmed(QStringView text)
{
    return trimWhiteSpace(text).toString();
}

using namespace Qt::StringLiterals;
using Flag = EcmaRegex::Flag;
using Parameters = QList<std::pair<QString, QString>>;

constexpr qsizetype kMaxQueryLength = 300;
constexpr int kMaxSources = 6;
constexpr qsizetype kMaxDescriptionLength = 240;
constexpr qsizetype kMaxLabelLength = 120;
// Both limits are inclusive and count UTF-16 code units; summarizeSearch() skips a sentence
// outside them rather than cutting it.
constexpr qsizetype kMinSentenceLength = 24;
constexpr qsizetype kMaxSentenceLength = 420;
constexpr int kMaxSummaryLines = 3;

// The knowledge-base item accepted for the topic "ссср" alone: the encyclopedia's titles for
// it share no word with the abbreviation.
constexpr QStringView kSovietUnionItem = u"Q15180";

// The value must be a string, or get_ref() throws a JSON type error; callers check is_string()
// first.
QString qtext(const Json &value)
{
    return QString::fromStdString(value.get_ref<const std::string &>());
}

// The member key of value, or nullptr when value is not an object or has no such member.
const Json *member(const Json &value, const std::string &key)
{
    if (!value.is_object())
        return nullptr;
    // The pointer leads into the given document, so it is good only while that document lives and
    // is not changed.
    const auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

// Lets lookups be nested: once one step finds nothing, the nullptr passes through the remaining
// steps.
const Json *member(const Json *value, const std::string &key)
{
    return value ? member(*value, key) : nullptr;
}

std::optional<QString> textMember(const Json *value, const std::string &key)
{
    const Json *text = member(value, key);
    if (!text || !text->is_string())
        return std::nullopt;
    return qtext(*text);
}

// ---- addresses ----

// The host of an address, in lower case; empty when it has none.
QString hostOf(QStringView address)
{
    const std::optional<WebAddress> parsed = WebAddress::parse(address);
    return parsed ? parsed->host() : QString();
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// text with its %XX escapes decoded as UTF-8; nullopt for a "%" that starts no escape.
std::optional<QString> percentDecoded(QStringView text)
{
    // Bytes are collected first and decoded once at the end, because one character may span
    // several escapes: "%D0%AF" is the single letter "Я".
    std::string bytes;
    qsizetype run = 0; // start of the text since the last escape
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%')
            continue;
        // Both digits must exist before they are read: in "a%2" the sign is at 1 and 1 + 2 reaches
        // the size 3, so the text is refused.
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
            return std::nullopt;
        bytes += utf8::encode(text.mid(run, i - run));
        bytes += static_cast<char>(text.mid(i + 1, 2).toInt(nullptr, 16));
        // Leaves i on the last hex digit, and the loop's own step moves on. For "a%20b" i becomes
        // 3 and the next run starts at 4, with "b".
        i += 2;
        run = i + 1;
    }
    bytes += utf8::encode(text.mid(run));
    return utf8::decode(bytes);
}

struct ArticleLink
{
    QString host;
    QString title;
};

// The article named by q when q is an https link "/wiki/<title>" to one of the encyclopedia
// editions; nullopt when q is not an address with a scheme. Any other address is refused.
std::optional<ArticleLink> articleLink(const QString &q)
{
    const std::optional<WebAddress> address = WebAddress::parse(q);
    // Only text without a scheme returns nullopt and goes on as a search; past this point an
    // unsuitable address throws.
    if (!address || address->scheme().isEmpty())
        return std::nullopt;
    const auto refuse = [] {
        return FormatError("This search tool opens Wikipedia articles only");
    };
    const QString &host = address->host();
    if (address->scheme() != u"https" || !address->hasAuthority() || address->hasUserInfo() ||
        (host != reference_hosts::encyclopediaRu && host != reference_hosts::encyclopediaEn))
        throw refuse();
    const QString &path = address->path();
    // The leading slash is dropped first, so "/wiki/Mars" gives exactly two segments, and
    // "/wiki/A/B" gives three and is refused.
    const QList<QStringView> segments =
        path.startsWith(u'/') ? QStringView(path).mid(1).split(u'/') : QList<QStringView>{};
    if (segments.size() != 2 || segments[0] != u"wiki")
        throw refuse();
    // Decoding follows the split, so an escaped slash belongs to the title and does not make
    // another segment.
    const std::optional<QString> title = percentDecoded(segments[1]);
    if (!title)
        throw refuse();
    return ArticleLink{host, *title};
}

// ---- relevance ----

// The words of text: lower case, "ё" read as "е", letters and digits with an optional "++"
// or "#" (C++, C#), at least two characters, a few filler words left out; first-seen order.
QList<QString> topicWords(QStringView text)
{
    static const EcmaRegex word(uR"([\p{L}\p{N}]+(?:\+\+|#)?)", Flag::Unicode);
    static const QList<QString> fillers = {u"на"_s, u"по"_s, u"из"_s, u"of"_s, u"the"_s};
    // Questions, titles and sentences all pass through here, so their words compare equal whatever
    // their case or the spelling of "ё".
    QString lowered = text.toString().toLower();
    lowered.replace(u'ё', u'е');
    QList<QString> words;
    for (const EcmaMatch &m : word.matchAll(lowered)) {
        const QString w = m.captured();
        // The length test drops a bare "c", while "c++" and "c#" stay because the pattern takes
        // their signs in.
        if (w.size() >= 2 && !fillers.contains(w) && !words.contains(w))
            words.append(w);
    }
    return words;
}

bool startsWithHttps(QStringView topic)
{
    // A link typed in capitals is still a link.
    return topic.startsWith(u"https://", Qt::CaseInsensitive);
}

// Keeps the sources whose title holds all words of the topic, in their given order. If some titles
// have no further words, only those are returned: for "python" the title "Python" displaces
// "Python (programming language)".
QList<ChatSource> relevantSources(QStringView question, const QList<ChatSource> &sources)
{
    const QString topic = wikipediaQuery(question);
    // A linked article was requested by its title, and the words of an address would not match
    // that title, so the first source is taken without comparison.
    if (startsWithHttps(topic))
        return sources.isEmpty() ? QList<ChatSource>{} : QList<ChatSource>{sources.first()};
    const QList<QString> words = topicWords(topic);
    // Without this exit all_of() over no words would be true and would keep all sources.
    if (words.isEmpty())
        return {};
    const bool sovietUnion = words == QList<QString>{u"ссср"_s};
    QList<ChatSource> kept;
    QList<ChatSource> exact;
    for (const ChatSource &source : sources) {
        const QList<QString> titleWords = topicWords(source.title);
        const bool byItem = sovietUnion && source.wikibaseItem == kSovietUnionItem;
        const bool byWords = std::all_of(words.begin(), words.end(),
                                         [&](const QString &w) { return titleWords.contains(w); });
        if (!byItem && !byWords)
            continue;
        kept.append(source);
        // Neither list has duplicates, so when the topic's words are all in the title, equal sizes
        // mean equal sets.
        if (titleWords.size() == words.size())
            exact.append(source);
    }
    return exact.isEmpty() ? kept : exact;
}

// ---- knowledge base ----

bool isPersonClass(const Json *value)
{
    // Looks at one value only, the one claimValue() chose; a null or differently shaped value
    // counts as no person.
    const std::optional<QString> id = textMember(value, "id");
    return id && (*id == u"Q5" || *id == u"Q15632617" || *id == u"Q95074");
}

QString knowledgeBaseApi(const Parameters &parameters)
{
    return httpsAddress(reference_hosts::knowledgeBase, u"/w/api.php", parameters);
}

// The label of item in language (English when that language has none), when it is a usable
// name: not blank and at most 120 characters.
QCoro::Task<std::optional<QString>> creatorLabel(std::shared_ptr<ReferenceFetcher> fetcher,
                                                 QString item, QString language)
{
    const QString address = knowledgeBaseApi({
        {u"action"_s, u"wbgetentities"_s},
        {u"ids"_s, item},
        {u"languages"_s, language + u"|en"_s},
        {u"props"_s, u"labels"_s},
        {u"format"_s, u"json"_s},
    });
    const Json answer = co_await mediaWiki(fetcher, address);
    const Json *labels = member(member(member(answer, "entities"), item.toStdString()), "labels");
    // Both languages were asked for in the one request, so falling back to English needs no second
    // one.
    const Json *label = member(labels, language.toStdString());
    if (!label)
        label = member(labels, "en");
    const std::optional<QString> value = textMember(label, "value");
    if (!value || value->size() > kMaxLabelLength || trimmed(*value).isEmpty())
        co_return std::nullopt;
    co_return value;
}

// Composes an answer about one knowledge-base item, or returns nullopt when the item cannot carry
// it: no usable description, not a person though one was asked for, or neither the creator nor the
// date that the question wants. Failures of the main request are thrown; only the creator's label
// is optional. The arguments are values because they are used after the awaits.
QCoro::Task<std::optional<ResearchAnswer>> entityAnswer(std::shared_ptr<ReferenceFetcher> fetcher,
                                                        QString question, ChatSource source,
                                                        QString item, bool person)
{
    static const EcmaRegex creatorQuestion(
        uR"(придумал|создал|создател|автор|creator|invented|created)");
    static const EcmaRegex dateQuestion(uR"(когда|when|каком году)");
    static const EcmaRegex yearOfTime(uR"(^\+(\d{4})-)");

    // The language follows the edition that supplied the article, not the wording of the question.
    const QString language =
        hostOf(source.url) == reference_hosts::encyclopediaRu ? u"ru"_s : u"en"_s;
    const bool russian = language == u"ru";
    // The creator and date patterns are case-sensitive and in lower case, so they must be tested
    // on this copy.
    const QString lowered = question.toLower();
    const bool askCreator = creatorQuestion.test(lowered);
    const bool askDate = dateQuestion.test(lowered);

    // Claims are requested only when the creator, the date or the person check needs them.
    const QString address = knowledgeBaseApi({
        {u"action"_s, u"wbgetentities"_s},
        {u"ids"_s, item},
        {u"languages"_s, language},
        {u"props"_s,
         askCreator || askDate || person ? u"descriptions|claims"_s : u"descriptions"_s},
        {u"format"_s, u"json"_s},
    });
    const Json answer = co_await mediaWiki(fetcher, address);
    const Json *entity = member(member(answer, "entities"), item.toStdString());
    if (!entity)
        co_return std::nullopt;
    const std::optional<QString> description =
        textMember(member(member(entity, "descriptions"), language.toStdString()), "value");
    // The description opens the answer, so an item without one, or with one over 240 code units,
    // gives no answer at all.
    if (!description || description->isEmpty() || description->size() > kMaxDescriptionLength)
        co_return std::nullopt;
    // Gives the reference below something lasting to bind to when the answer has no claims;
    // claimValue() then finds nothing.
    static const Json noClaims = Json::object();
    const Json *claimsMember = member(entity, "claims");
    const Json &claims = claimsMember ? *claimsMember : noClaims;

    if (person && !isPersonClass(claimValue(claims, "P31")))
        co_return std::nullopt;

    std::optional<QString> creator;
    if (askCreator) {
        const Json *value = nullptr;
        // The order is the precedence. The first property with a value ends the search, even if
        // that value turns out to have no item id.
        for (const char *property : {"P178", "P170", "P50"}) {
            if ((value = claimValue(claims, property)))
                break;
        }
        const std::optional<QString> creatorItem = textMember(value, "id");
        // The id comes from the answer and goes into the next request, so its form is checked
        // first.
        if (creatorItem && isWikibaseItemId(*creatorItem)) {
            try {
                creator = co_await creatorLabel(fetcher, *creatorItem, language);
            } catch (const std::exception &) {
                // Without its label the creator is left out; the rest of the answer stands.
                creator.reset();
            }
        }
    }

    std::optional<QString> year;
    if (askDate) {
        const Json *inception = claimValue(claims, "P571");
        const std::optional<QString> time = textMember(inception, "time");
        const Json *precision = member(inception, "precision");
        // A precision below 9 is treated as too coarse to name a year.
        if (time && precision && precision->is_number_integer() &&
            precision->get<std::int64_t>() >= 9) {
            // A time starting "+1991-" gives "1991". One with a minus sign, or with more than four
            // year digits, does not match and gives no year.
            if (const EcmaMatch m = yearOfTime.match(*time))
                year = m.captured(1);
        }
    }

    // One of the two is enough when both were asked. With neither, nullopt lets researchAnswer()
    // turn to the search summary instead of giving a bare description.
    if ((askCreator || askDate) && !creator && !year)
        co_return std::nullopt;

    QList<QString> paragraphs;
    // The paragraphs all cite [1], which holds because the answer is returned with exactly one
    // source, the item's own page.
    paragraphs.append(u"**"_s + source.title + u"** — "_s + *description + u". [1]"_s);
    if (creator) {
        paragraphs.append(
            (russian ? u"Создатель или разработчик — "_s : u"Creator or developer: "_s) + *creator +
            u". [1]"_s);
    }
    if (year) {
        paragraphs.append((russian ? u"В карточке объекта указан год появления — "_s
                                   : u"The entity entry dates its inception to "_s) +
                          *year + u". [1]"_s);
    }
    ChatSource entry;
    entry.title = u"Wikidata · "_s + source.title;
    entry.url = u"https://"_s + reference_hosts::knowledgeBase.toString() + u"/wiki/"_s + item;
    co_return ResearchAnswer{{entry}, paragraphs.join(u"\n\n"_s)};
}

// The id was copied unchecked from the search answer, so callers take it from here before putting
// it into an address.
std::optional<QString> validItem(const ChatSource &source)
{
    if (source.wikibaseItem && isWikibaseItemId(*source.wikibaseItem))
        return source.wikibaseItem;
    return std::nullopt;
}

} // namespace

bool isWikibaseItemId(QStringView text)
{
    // Accepts a capital Q and 1 to 14 digits: "Q42" passes, "q42" and "P31" do not.
    static const EcmaRegex itemId(uR"(^Q[0-9]{1,14}$)");
    return itemId.test(text);
}

// Finds the value to use for a property, as a pointer into claims, or nullptr when there is none.
const Json *claimValue(const Json &claims, const std::string &property)
{
    const Json *statements = member(claims, property);
    if (!statements || !statements->is_array())
        return nullptr;
    // Ranks form the outer loop, so a preferred statement wins even when it stands after a normal
    // one. Statements of another rank are never used.
    for (const char *rank : {"preferred", "normal"}) {
        for (const Json &statement : *statements) {
            const Json *statementRank = member(statement, "rank");
            if (!statementRank || *statementRank != rank)
                continue;
            // A statement without a data value is passed over, and the search goes on to the next.
            if (const Json *value =
                    member(member(member(statement, "mainsnak"), "datavalue"), "value"))
                return value;
        }
    }
    return nullptr;
}

QCoro::Task<QList<ChatSource>> wikipediaSearch(std::shared_ptr<ReferenceFetcher> fetcher,
                                               QString question)
{
    static const EcmaRegex cyrillic(uR"([А-Яа-яЁё])");
    static const EcmaRegex exactTitle(uR"(^(?:СССР|[a-zA-Z](?:\+\+|#))$)", Flag::CaseInsensitive);

    const QString q = trimmed(question);
    if (q.isEmpty() || q.size() > kMaxQueryLength)
        throw FormatError("Invalid query");
    const std::optional<ArticleLink> link = articleLink(q);
    // A link decides the edition itself; otherwise a single Cyrillic letter anywhere in the
    // question selects the Russian one.
    const QString host = link ? link->host
                              : (cyrillic.test(q) ? reference_hosts::encyclopediaRu.toString()
                                                  : reference_hosts::encyclopediaEn.toString());
    const QString topic = wikipediaQuery(q);

    // Asks for plain-text introductions of at most four sentences together with the page
    // properties. The extract limit of 6 matches the search limit below and kMaxSources, so these
    // need changing together. Format version 2 returns the pages as an array, which the reading
    // code requires.
    Parameters parameters = {
        {u"action"_s, u"query"_s},
        {u"prop"_s, u"extracts|pageprops"_s},
        {u"ppprop"_s, u"wikibase_item|disambiguation"_s},
        {u"exintro"_s, u"1"_s},
        {u"explaintext"_s, u"1"_s},
        {u"exsentences"_s, u"4"_s},
        {u"exlimit"_s, u"6"_s},
        {u"format"_s, u"json"_s},
        {u"formatversion"_s, u"2"_s},
        {u"redirects"_s, u"1"_s},
    };
    if (link) {
        parameters.append({u"titles"_s, link->title});
    } else if (exactTitle.test(topic)) {
        parameters.append({u"titles"_s, topic.toUpper()});
    } else {
        parameters.append({u"generator"_s, u"search"_s});
        parameters.append({u"gsrsearch"_s, topic});
        parameters.append({u"gsrlimit"_s, u"6"_s});
        parameters.append({u"gsrnamespace"_s, u"0"_s});
    }

    const QString address = httpsAddress(host, u"/w/api.php", parameters);
    const Json answer = co_await mediaWiki(fetcher, address);

    // Pairs a page with its sort key. The pointer leads into the answer, which must stay unchanged
    // until the sources are built.
    struct Page
    {
        double index;
        const Json *page;
    };
    std::vector<Page> pages;
    const Json *list = member(member(answer, "query"), "pages");
    if (list && list->is_array()) {
        for (const Json &page : *list) {
            const Json *id = member(page, "pageid");
            const Json *title = member(page, "title");
            // Pages failing this test are skipped, so the later loop may read both members without
            // looking for them again.
            if (!id || !id->is_number_integer() || !title || !title->is_string())
                continue;
            const Json *props = member(page, "pageprops");
            // The presence of the property marks the page; its value is not looked at and may be
            // empty.
            if (member(props, "disambiguation"))
                continue;
            const Json *index = member(page, "index");
            // The index is the page's place in the search results. Pages requested by title may
            // have none and count as 0, which leaves them in the order of the answer.
            pages.push_back({index && index->is_number() ? index->get<double>() : 0.0, &page});
        }
    }
    // Pages of equal index keep the order of the answer.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const Page &a, const Page &b) { return a.index < b.index; });

    QList<ChatSource> sources;
    for (const Page &p : pages) {
        if (sources.size() == kMaxSources)
            break;
        const Json &page = *p.page;
        ChatSource source;
        source.title = qtext(page["title"]);
        const Json &id = page["pageid"];
        const QString curid = id.is_number_unsigned() ? QString::number(id.get<std::uint64_t>())
                                                      : QString::number(id.get<std::int64_t>());
        // Addressing the page by its id keeps the title out of the link.
        source.url = httpsAddress(host, u"/w/index.php", {{u"curid"_s, curid}});
        // A page without an extract stays a source, since its item may still give an answer; the
        // summary skips it.
        source.extract = trimmed(textMember(&page, "extract").value_or(QString()));
        source.wikibaseItem = textMember(member(page, "pageprops"), "wikibase_item");
        sources.append(source);
    }
    co_return sources;
}

// Builds a summary of up to three sentences, best match first, each followed by the number of its
// source. When no sentence qualifies, both the text and the source list are empty.
ResearchAnswer summarizeSearch(QStringView question, const QList<ChatSource> &allSources)
{
    static const EcmaRegex whiteSpace(uR"(\s+)");
    // The look-around keeps the closing mark with the left sentence and the capital with the right
    // one. A point followed by a digit or a small letter does not split.
    static const EcmaRegex sentenceBoundary(uR"((?<=[.!?…])\s+(?=[А-ЯЁA-Z«]))");

    // Filters here as well, so the function may be called with unfiltered sources; a list that was
    // already filtered passes through unchanged.
    const QList<ChatSource> sources = relevantSources(question, allSources);
    const QList<QString> words = topicWords(wikipediaQuery(question));

    struct Candidate
    {
        int relevance;
        qsizetype source;
        QString sentence;
    };
    std::vector<Candidate> candidates;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString extract = trimmed(sources[i].extract);
        if (extract.isEmpty())
            continue;
        for (const QString &sentence :
             sentenceBoundary.split(whiteSpace.replaceAll(extract, u" "))) {
            if (sentence.size() < kMinSentenceLength || sentence.size() > kMaxSentenceLength)
                continue;
            const QList<QString> sentenceWords = topicWords(sentence);
            // Counts distinct topic words, since topicWords() removes repeats: naming the topic
            // twice scores no higher than once.
            const auto relevance =
                std::count_if(sentenceWords.begin(), sentenceWords.end(),
                              [&](const QString &w) { return words.contains(w); });
            candidates.push_back({static_cast<int>(relevance), i, sentence});
        }
    }
    // Candidates are made in source and sentence order, so a stable sort by relevance keeps
    // those orders among equals.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const Candidate &a, const Candidate &b) { return a.relevance > b.relevance; });

    QList<QString> lines;
    QList<QString> taken;
    QList<qsizetype> cited; // source indices in the order of their numbers
    for (const Candidate &c : candidates) {
        if (lines.size() == kMaxSummaryLines)
            break;
        // The first source may contribute sentences that do not name the topic; other sources need
        // at least one topic word.
        if (c.relevance == 0 && c.source != 0)
            continue;
        // Compared in lower case, so the same sentence from two sources is used once, with the
        // source that ranked first.
        const QString key = c.sentence.toLower();
        if (taken.contains(key))
            continue;
        taken.append(key);
        // Numbers follow first use, not the search order: sentences from sources 2, 0 and 2 are
        // marked [1], [2] and [1], and the list below holds source 2, then 0.
        qsizetype number = cited.indexOf(c.source);
        if (number < 0) {
            cited.append(c.source);
            number = cited.size() - 1;
        }
        lines.append(c.sentence + u" ["_s + QString::number(number + 1) + u']');
    }
    ResearchAnswer answer;
    for (const qsizetype i : cited)
        answer.sources.append(sources[i]);
    answer.text = lines.join(u"\n\n"_s);
    return answer;
}

// Chooses between the knowledge base and the search summary. Failures of the search itself reach
// the caller, while an empty answer means that nothing suitable was found.
QCoro::Task<ResearchAnswer> researchAnswer(std::shared_ptr<ReferenceFetcher> fetcher,
                                           QString question)
{
    static const EcmaRegex personQuestion(
        uR"(^(?:кто так(?:ой|ая)|кем был[аи]?|who (?:is|was))\s+)", Flag::CaseInsensitive);
    static const EcmaRegex libraryName(uR"(^[a-z][a-z0-9_+-]{1,39}$)", Flag::CaseInsensitive);

    // Tested on the rewritten question, so that "Эйнштейн, кто такой?" also counts as a question
    // about a person.
    const bool person = personQuestion.test(referenceQuestion(question));
    const QList<ChatSource> sources =
        relevantSources(question, co_await wikipediaSearch(fetcher, question));
    if (sources.isEmpty())
        co_return ResearchAnswer{};

    if (!person) {
        // A message that is one short Latin word, such as "numpy", gets the search summary first
        // and turns to the knowledge base only when that is empty.
        if (libraryName.test(trimmed(question))) {
            ResearchAnswer summary = summarizeSearch(question, sources);
            if (!summary.text.isEmpty())
                co_return summary;
        }
        if (const std::optional<QString> item = validItem(sources.first())) {
            std::optional<ResearchAnswer> entity;
            try {
                entity = co_await entityAnswer(fetcher, question, sources.first(), *item, false);
            } catch (const std::exception &) {
                // The knowledge base is a bonus here; the summary of the search follows.
                entity.reset();
            }
            if (entity)
                co_return *entity;
        }
        co_return summarizeSearch(question, sources);
    }

    // For a person the first two sources are tried, and the item must pass the person check. There
    // is no search summary to fall back on here, and a failed request is thrown instead of being
    // swallowed as above.
    for (qsizetype i = 0; i < std::min<qsizetype>(2, sources.size()); ++i) {
        const std::optional<QString> item = validItem(sources[i]);
        if (!item)
            continue;
        std::optional<ResearchAnswer> entity =
            co_await entityAnswer(fetcher, question, sources[i], *item, true);
        if (entity)
            co_return *entity;
    }
    co_return ResearchAnswer{};
}

ResearchFunction networkResearch()
{
    // One fetcher is made per call of networkResearch() and shared by copies of the returned
    // function. Each research coroutine receives its own shared_ptr, so one still running survives
    // the destruction of the function.
    return [fetcher = std::make_shared<ReferenceHttpFetcher>()](QString question) {
        return researchAnswer(fetcher, std::move(question));
    };
}

} // namespace corvel
