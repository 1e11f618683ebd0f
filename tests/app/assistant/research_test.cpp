/*
 * Tests the path from a question to a cited answer, with a scripted fetcher in place of the
 * network. A question first becomes a Wikipedia request; a suitable result may then lead to a
 * Wikidata entity request and, for a creator, a label request. Where the entity data cannot
 * answer, the tests expect a summary of the article extracts or, for questions about people, an
 * empty answer or an error. Addresses are matched as exact strings, so the helpers that build them
 * fix the parameter order and the escaping. The last tests call the summary, claim and item id
 * functions directly.
 */
#include "app/assistant/reference_errors.h"
#include "app/assistant/research.h"
#include "base/errors.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QHash>

#include <memory>

namespace corvel {
namespace {

using namespace Qt::StringLiterals;
using testing::runTask;

// Answers each exact address with a body written by hand, or with an HTTP status; any other
// address is a network failure. Keeps every address asked for, in order.
class ScriptedFetcher : public ReferenceFetcher
{
public:
    void answer(const QString &address, const QByteArray &body) { m_bodies.insert(address, body); }
    // Takes precedence over answer() for the same address, because fetch looks at the statuses
    // first.
    void refuse(const QString &address, int status) { m_statuses.insert(address, status); }
    const QList<QString> &requests() const { return m_requests; }

    // Takes the address by value, so the coroutine frame holds its own copy. Exceptions thrown in
    // the body are stored in the task and reach whoever awaits it.
    QCoro::Task<QByteArray> fetch(QString address) override
    {
        // Recorded before any failure is raised, so refused and unscripted addresses also count in
        // requests().
        m_requests.append(address);
        if (m_statuses.contains(address))
            throw HttpStatusError(m_statuses.value(address));
        // An unscripted entity address can look like a deliberate fallback to the summary, since a
        // failed entity request may be absorbed there. Tests therefore compare requests() as well
        // as the answer text.
        if (!m_bodies.contains(address))
            throw NetworkError("unscripted address " + address.toStdString());
        co_return m_bodies.value(address);
    }

private:
    QHash<QString, QByteArray> m_bodies;
    QHash<QString, int> m_statuses;
    QList<QString> m_requests;
};

// Shared by the search and the title lookup. %7C is the escaped "|" that separates list values.
// Changing the order of parameters in the code under test breaks these addresses even if the
// meaning stays the same.
const QString kSearchParameters =
    u"/w/api.php?action=query&prop=extracts%7Cpageprops&ppprop=wikibase_item%7Cdisambiguation"
    "&exintro=1&explaintext=1&exsentences=4&exlimit=6&format=json&formatversion=2&redirects=1"_s;

// The topic goes in as given, so callers pass it already percent-encoded.
QString ruSearch(const QString &topic)
{
    return u"https://ru.wikipedia.org"_s + kSearchParameters + u"&generator=search&gsrsearch="_s +
           topic + u"&gsrlimit=6&gsrnamespace=0"_s;
}

QString enSearch(const QString &topic)
{
    return u"https://en.wikipedia.org"_s + kSearchParameters + u"&generator=search&gsrsearch="_s +
           topic + u"&gsrlimit=6&gsrnamespace=0"_s;
}

// A plain definition asks for descriptions alone; questions about a creator, a date or a person
// need the claims too. The flag therefore also checks that the right kind of request was made.
QString entities(const QString &item, const QString &language, bool claims)
{
    return u"https://www.wikidata.org/w/api.php?action=wbgetentities&ids="_s + item +
           u"&languages="_s + language + u"&props="_s +
           (claims ? u"descriptions%7Cclaims"_s : u"descriptions"_s) + u"&format=json"_s;
}

// Expects the languages already joined and escaped, in order of preference, such as "ru%7Cen".
QString labels(const QString &item, const QString &languages)
{
    return u"https://www.wikidata.org/w/api.php?action=wbgetentities&ids="_s + item +
           u"&languages="_s + languages + u"&props=labels&format=json"_s;
}

// Topics as percent-encoded UTF-8. They keep the letter case of the question: "квазар" starts with
// the small letter %D0%BA, "Эйнштейн" with the capital %D0%AD.
const QString kQuasar = u"%D0%BA%D0%B2%D0%B0%D0%B7%D0%B0%D1%80"_s;
const QString kInternet = u"%D0%B8%D0%BD%D1%82%D0%B5%D1%80%D0%BD%D0%B5%D1%82"_s;
const QString kEinstein = u"%D0%AD%D0%B9%D0%BD%D1%88%D1%82%D0%B5%D0%B9%D0%BD"_s;

// A well-formed answer with an empty page list: the search succeeds and yields no sources, which
// is different from a failure.
const QByteArray kNoPages = R"j({"batchcomplete":true,"query":{"pages":[]}})j";

// The magazine is listed first but has index 2, and the article with the item id has index 1. Code
// that took pages in list order would start from the wrong one.
const QByteArray kQuasarPages = R"j({
  "batchcomplete": true,
  "query": {"pages": [
    {"pageid": 41, "ns": 0, "title": "Квазар (журнал)",
                 "index" : 2, "extract" : "Квазар — научно-популярный журнал о космосе."
},
    {"pageid": 40, "ns": 0, "title": "Квазар", "index": 1,
     "pageprops": {"wikibase_item": "Q83373"},
     "extract": "Квазар — особо мощное и далёкое активное ядро галактики. Квазары являются одними из самых ярких объектов во Вселенной."}
  ]
}
})j";

// Without the last argument the source has no knowledge base item, which is also how sources
// pointing at Wikidata itself are expected.
ChatSource source(const QString &title, const QString &url, const QString &extract,
                  std::optional<QString> item = std::nullopt)
{
    return ChatSource{title, url, extract, std::move(item)};
}

// GoogleTest builds a new fixture for each test, so scripted answers and recorded requests do not
// leak from one test to the next.
class Research : public ::testing::Test
{
protected:
    // Runs the coroutine to its end and returns either the answer or the error, so that failures
    // can be checked like values.
    testing::TaskOutcome<ResearchAnswer> research(const QString &question)
    {
        return runTask(researchAnswer(m_fetcher, question));
    }

    // The test keeps its own share of the fetcher, so requests() can still be read after the task
    // has finished.
    std::shared_ptr<ScriptedFetcher> m_fetcher = std::make_shared<ScriptedFetcher>();
};

// ---- the search ----

TEST_F(Research, searchKeepsValidPagesInIndexOrderAndBuildsTheirSources)
{
    const QString address = ruSearch(kQuasar);
    // Page 11 is dropped because the disambiguation key is present, even with an empty value. Page
    // 13 has a text id, page 14 has no title and one entry is not an object, so those go too.
    // Eight pages remain, and the limit is six.
    m_fetcher->answer(address, R"j({"batchcomplete": true, "query": {"pages": [
        {"pageid": 11, "title": "Квазар (значения)", "index": 3, "pageprops": {
        "disambiguation" : ""}
},
        {"pageid": 12, "title": "Квазар", "index": 2, "extract": "  Квазар — ядро.\n ",
         "pageprops": {"wikibase_item": "Q83373"}},
        {"pageid": "13", "title": "Строковый номер", "index": 1},
        {"pageid": 14, "index": 1},
        {"pageid": 15, "title": "Блазар", "index": 1, "extract": "Блазар — тоже ядро."},
        {"pageid": 16, "title": "Радиогалактика"},
        "not a page",
        {"pageid": 17, "title": "Активное ядро галактики", "index": 1},
        {"pageid": 18, "title": "Пульсар", "index": 5},
        {"pageid": 19, "title": "Магнетар", "index": 5},
        {"pageid": 20, "title": "Сейфертовская галактика", "index": 6},
        {"pageid": 21, "title": "Седьмой", "index": 7}
    ]
}
})j");

    const auto outcome = runTask(wikipediaSearch(m_fetcher, u"Что такое квазар?"_s));

    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    EXPECT_EQ(m_fetcher->requests(), QList<QString>{address});
    const QString article = u"https://ru.wikipedia.org/w/index.php?curid="_s;
    // Page 16 has no index and comes first. Pages 15 and 17 share index 1, and 18 and 19 share
    // index 5; ties keep their order in the reply, so the sort must be stable. Pages 20 and 21,
    // with indexes 6 and 7, fall beyond the sixth place. The extract of page 12 loses its
    // surrounding white space, and a missing extract becomes empty text.
    EXPECT_EQ(*outcome.value,
              (QList<ChatSource>{
                  source(u"Радиогалактика"_s, article + u"16"_s, {}),
                  source(u"Блазар"_s, article + u"15"_s, u"Блазар — тоже ядро."_s),
                  source(u"Активное ядро галактики"_s, article + u"17"_s, {}),
                  source(u"Квазар"_s, article + u"12"_s, u"Квазар — ядро."_s, u"Q83373"_s),
                  source(u"Пульсар"_s, article + u"18"_s, {}),
                  source(u"Магнетар"_s, article + u"19"_s, {}),
              }));
}

// One question and the complete address it must lead to, covering the edition, the choice between
// search and title lookup, and the escaping.
struct SearchCase
{
    const char *why;
    QString question;
    QString address;
};

void PrintTo(const SearchCase &c, std::ostream *os)
{
    *os << c.why;
}

// Research is a plain fixture, so the parameter support has to be mixed in through
// WithParamInterface; this keeps the fetcher and adds GetParam().
class SearchRequest : public Research, public ::testing::WithParamInterface<SearchCase>
{};

// Just the expected address is scripted, so a request for any other one ends in a network failure
// and the first assertion reports it.
TEST_P(SearchRequest, asksTheRightEditionForTheTopic)
{
    m_fetcher->answer(GetParam().address, kNoPages);
    const auto outcome = runTask(wikipediaSearch(m_fetcher, GetParam().question));
    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    EXPECT_TRUE(outcome.value->isEmpty());
    EXPECT_EQ(m_fetcher->requests(), QList<QString>{GetParam().address});
}

// Exact titles and article links use titles= instead of a search. The first letter is raised, so
// "w#" asks for "W%23", and "ссср" becomes "СССР" throughout. Escapes in a link are decoded before
// encoding, so "C%2B%2B" does not turn into "C%252B%252B". The definition must follow
// kSearchParameters, as such constants are initialised in order within a file.
const QString kTitlePrefixRu = u"https://ru.wikipedia.org"_s + kSearchParameters + u"&titles="_s;
const QString kTitlePrefixEn = u"https://en.wikipedia.org"_s + kSearchParameters + u"&titles="_s;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Questions, SearchRequest, ::testing::Values(
    SearchCase{"Russian question", u"Что такое квазар?"_s, ruSearch(kQuasar)},
    SearchCase{"English question", u"What is a quasar?"_s, enSearch(u"a%20quasar"_s)},
    SearchCase{"exact title with a hash", u"w#"_s, kTitlePrefixEn + u"W%23"_s},
    SearchCase{"exact title with pluses asked in Russian", u"что такое k++"_s, kTitlePrefixRu + u"K%2B%2B"_s},
    SearchCase{"abbreviation in lower case", u"Что такое ссср"_s, kTitlePrefixRu + u"%D0%A1%D0%A1%D0%A1%D0%A0"_s},
    SearchCase{"article link with an escaped title", u"https://en.wikipedia.org/wiki/C%2B%2B"_s, kTitlePrefixEn + u"C%2B%2B"_s},
    SearchCase{"article link with a Cyrillic title", u"https://ru.wikipedia.org/wiki/Квазар"_s, kTitlePrefixRu + u"%D0%9A%D0%B2%D0%B0%D0%B7%D0%B0%D1%80"_s},
    SearchCase{"article link mixing escapes and text", u"https://en.wikipedia.org/wiki/%F0%9F%98%80_x😀"_s, kTitlePrefixEn + u"%F0%9F%98%80_x%F0%9F%98%80"_s},
    SearchCase{"article link in capitals", u"HTTPS://RU.WIKIPEDIA.ORG/wiki/X"_s, kTitlePrefixRu + u"X"_s},
    SearchCase{"question of 300 characters", QString(300, u'я'), ruSearch(u"%D1%8F"_s.repeated(300))}
));
// clang-format on

struct RefusalCase
{
    const char *why;
    QString question;
    const char *message;
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.why;
}

class SearchRefusal : public Research, public ::testing::WithParamInterface<RefusalCase>
{};

// Checks that validation comes before the network: the error is a FormatError and the list of
// requests stays empty.
TEST_P(SearchRefusal, failsBeforeAnyRequest)
{
    const auto outcome = runTask(wikipediaSearch(m_fetcher, GetParam().question));
    EXPECT_TRUE(outcome.failedWith<FormatError>());
    EXPECT_EQ(outcome.errorMessage(), GetParam().message);
    EXPECT_TRUE(m_fetcher->requests().isEmpty());
}

// For questions that are blank, a no-break space included, or too long. The limit is 300
// characters before encoding: 300 letters "я" pass in the table above, although they take 1800
// characters in the address, and 301 fail.
constexpr const char *kInvalid = "Invalid query";
// For input that starts like a link but is not an https article on the Russian or English site.
// "k++: что это такое" lands here because letters and pluses before a colon form a valid URL
// scheme, whereas "что такое k++" is an ordinary question.
constexpr const char *kArticlesOnly = "This search tool opens Wikipedia articles only";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Questions, SearchRefusal, ::testing::Values(
    RefusalCase{"blank question", u" \u00a0\n"_s, kInvalid},
    RefusalCase{"question of 301 characters", QString(301, u'я'), kInvalid},
    RefusalCase{"plain http link", u"http://ru.wikipedia.org/wiki/Квазар"_s, kArticlesOnly},
    RefusalCase{"another host", u"https://de.wikipedia.org/wiki/Quasar"_s, kArticlesOnly},
    RefusalCase{"a scheme and words", u"k++: что это такое"_s, kArticlesOnly},
    RefusalCase{"user information", u"https://me@ru.wikipedia.org/wiki/Квазар"_s, kArticlesOnly},
    RefusalCase{"three path segments", u"https://ru.wikipedia.org/wiki/A/B"_s, kArticlesOnly},
    RefusalCase{"not an article path", u"https://ru.wikipedia.org/w/index.php?curid=5"_s, kArticlesOnly}
));
// clang-format on

// ---- answers from the knowledge base ----

TEST_F(Research, aDefinitionComesFromTheEntityDescription)
{
    // The search reply supplies the title for the answer and the item id for the second request.
    m_fetcher->answer(ruSearch(kQuasar), kQuasarPages);
    m_fetcher->answer(entities(u"Q83373"_s, u"ru"_s, false), R"j({"entities": {"Q83373": {
        "type": "item", "id": "Q83373",
        "descriptions": {"ru": {"language": "ru", "value": "класс астрономических объектов"}}
    }}, "success": 1})j");

    const auto outcome = research(u"Что такое квазар?"_s);

    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    // The text is put together from the article title in bold and the description, to which a full
    // stop and the citation are added.
    EXPECT_EQ(outcome.value->text, u"**Квазар** — класс астрономических объектов. [1]"_s);
    // The cited source is the Wikidata entry and not the article, because the description came
    // from there. Its extract is empty and it carries no item id.
    EXPECT_EQ(outcome.value->sources,
              (QList<ChatSource>{
                  source(u"Wikidata · Квазар"_s, u"https://www.wikidata.org/wiki/Q83373"_s, {})}));
    EXPECT_EQ(m_fetcher->requests().size(), 2);
}

// The parameter is the length of the description in characters.
class DescriptionLength : public Research, public ::testing::WithParamInterface<int>
{};

TEST_P(DescriptionLength, aDescriptionOfOneTo240CharactersAnswers)
{
    const int length = GetParam();
    m_fetcher->answer(ruSearch(kQuasar), kQuasarPages);
    // The description is spliced into the JSON as UTF-8. Each "ж" takes two bytes, so 240
    // characters are 480 bytes; a limit counted in bytes would fail this test.
    m_fetcher->answer(entities(u"Q83373"_s, u"ru"_s, false),
                      R"j({"entities": {"Q83373": {"descriptions": {"ru": {"value": ")j" +
                          QString(length, u'ж').toUtf8() + R"j("}}}}})j");

    const auto outcome = research(u"Что такое квазар?"_s);

    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    // Outside the range the description is ignored without an error, and the answer is summarised
    // from the article extract.
    if (length >= 1 && length <= 240)
        EXPECT_EQ(outcome.value->text, u"**Квазар** — "_s + QString(length, u'ж') + u". [1]"_s);
    else
        EXPECT_TRUE(outcome.value->text.startsWith(u"Квазар — особо мощное"_s))
            << outcome.value->text.toStdString();
}

// Both sides of each limit: 0 and 241 fall back to the summary, 1 and 240 are used.
INSTANTIATE_TEST_SUITE_P(Lengths, DescriptionLength, ::testing::Values(0, 1, 240, 241));

TEST_F(Research, aFailedEntityRequestFallsBackToTheSummary)
{
    m_fetcher->answer(ruSearch(kQuasar), kQuasarPages);
    // The search has already given usable extracts, so for a definition a failure at this step
    // costs just the short form of the answer.
    m_fetcher->refuse(entities(u"Q83373"_s, u"ru"_s, false), 500);

    const auto outcome = research(u"Что такое квазар?"_s);

    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    // Each sentence of the extract becomes its own paragraph with its own citation.
    EXPECT_EQ(outcome.value->text,
              u"Квазар — особо мощное и далёкое активное ядро галактики. [1]\n\n"
              "Квазары являются одними из самых ярких объектов во Вселенной. [1]"_s);
    // The magazine was found as well but is not cited, so it must not be listed. ASSERT stops the
    // test here, since first() needs a list that is not empty.
    ASSERT_EQ(outcome.value->sources.size(), 1);
    EXPECT_EQ(outcome.value->sources.first().title, u"Квазар"_s);
    EXPECT_EQ(m_fetcher->requests().size(), 2);
}

// The id is placed directly in the address, where "Q83373&ids=Q1" would bring in a second ids
// parameter. An id of the wrong form counts as no id: the answer comes from the extract and the
// search stays the sole request.
TEST_F(Research, anItemIdThatIsNotOneIsNeverSentOn)
{
    m_fetcher->answer(ruSearch(kQuasar), R"j({"query": {"pages": [
        {"pageid": 40, "title": "Квазар", "pageprops": {"wikibase_item": "Q83373&ids=Q1"},
         "extract": "Квазар — особо мощное и далёкое активное ядро галактики."}]}})j");

    const auto outcome = research(u"Что такое квазар?"_s);

    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    EXPECT_EQ(outcome.value->text,
              u"Квазар — особо мощное и далёкое активное ядро галактики. [1]"_s);
    EXPECT_EQ(m_fetcher->requests(), QList<QString>{ruSearch(kQuasar)});
}

// The extract and the entity description word the same fact differently, so the answer text shows
// which of the two was used.
const QByteArray kLinuxPages = R"j({"query": {"pages": [
    {"pageid": 6097297, "title": "Linux", "index": 1, "pageprops": {"wikibase_item": "Q388"},
     "extract": "Linux — семейство Unix-подобных операционных систем на базе ядра Linux."}]}})j";

// The developer claim: a deprecated statement, a preferred one without a value (skipped) and
// the normal one that counts.
const QByteArray kLinuxEntity = R"j({"entities": {"Q388": {
    "id": "Q388",
    "descriptions": {"ru": {"language": "ru", "value": "семейство операционных систем"}},
    "claims": {"P178": [
        {"mainsnak": {"snaktype": "value", "property": "P178",
                      "datavalue": {"value": {"entity-type": "item", "numeric-id": 1, "id": "Q1"},
                                    "type": "wikibase-entityid"}},
         "type": "statement", "rank": "deprecated"},
        {"mainsnak": {"snaktype": "novalue", "property": "P178"},
         "type": "statement", "rank": "preferred"},
        {"mainsnak": {"snaktype": "value", "property": "P178",
                      "datavalue": {"value": {"entity-type": "item", "numeric-id": 34253, "id": "Q34253"},
                                    "type": "wikibase-entityid"}},
         "type": "statement", "rank": "normal"}
    ]}
}}})j";

// One reply to the label request and the answer it leads to. The entity data is the same in all
// cases, so the label alone decides the outcome.
struct CreatorCase
{
    const char *why;
    std::optional<QByteArray> labelAnswer; // nullopt: the label request fails
    QString expectedText;
};

void PrintTo(const CreatorCase &c, std::ostream *os)
{
    *os << c.why;
}

class CreatorAnswer : public Research, public ::testing::WithParamInterface<CreatorCase>
{};

// An unusable label drops the whole knowledge base answer, not just the creator sentence: the
// reader gets the article summary instead of a definition that leaves the question open.
TEST_P(CreatorAnswer, namesTheCreatorOnlyWithAUsableLabel)
{
    m_fetcher->answer(ruSearch(u"Linux"_s), kLinuxPages);
    // The claims of this entity lead to Q34253: the deprecated Q1 is passed over and the preferred
    // statement has no value, so the normal one is left.
    m_fetcher->answer(entities(u"Q388"_s, u"ru"_s, true), kLinuxEntity);
    // The language of the question comes first and English second, so one request covers the
    // fallback too.
    const QString labelAddress = labels(u"Q34253"_s, u"ru%7Cen"_s);
    if (GetParam().labelAnswer)
        m_fetcher->answer(labelAddress, *GetParam().labelAnswer);
    else
        m_fetcher->refuse(labelAddress, 503);

    const auto outcome = research(u"Кто создал Linux?"_s);

    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    EXPECT_EQ(outcome.value->text, GetParam().expectedText);
    // The order is fixed because each step needs the one before: the search gives Q388, and its
    // claims give Q34253. The label is requested even in the cases that end in the summary.
    EXPECT_EQ(
        m_fetcher->requests(),
        (QList<QString>{ruSearch(u"Linux"_s), entities(u"Q388"_s, u"ru"_s, true), labelAddress}));
}

// Expected when the label is missing, blank, over 120 characters or could not be fetched.
const QString kLinuxSummary =
    u"Linux — семейство Unix-подобных операционных систем на базе ядра Linux. [1]"_s;
// The opening of an answer with a creator; the blank line separates it from the creator sentence
// that the cases append.
const QString kLinuxDefinition = u"**Linux** — семейство операционных систем. [1]\n\n"_s;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Labels, CreatorAnswer, ::testing::Values(
    CreatorCase{"label in the question's language",
                R"j({"entities": {"Q34253": {"labels": {"ru": {"language": "ru", "value": "Линус Торвальдс"},
                                                      "en": {"language": "en", "value": "Linus Torvalds"}}}}})j",
                kLinuxDefinition + u"Создатель или разработчик — Линус Торвальдс. [1]"_s},
    CreatorCase{"English label when the language has none",
                R"j({"entities": {"Q34253": {"labels": {"en": {"language": "en", "value": "Linus Torvalds"}}}}})j",
                kLinuxDefinition + u"Создатель или разработчик — Linus Torvalds. [1]"_s},
    CreatorCase{"blank label is no creator", R"j({"entities": {"Q34253": {"labels": {"ru": {"value": " \u00a0"}}}}})j", kLinuxSummary},
    CreatorCase{"empty label is no creator", R"j({"entities": {"Q34253": {"labels": {"ru": {"value": ""}}}}})j", kLinuxSummary},
    CreatorCase{"label of 121 characters", "{\"entities\": {\"Q34253\": {\"labels\": {\"ru\": {\"value\": \"" + QByteArray(121, 'x') + "\"}}}}}", kLinuxSummary},
    CreatorCase{"label of 120 characters", "{\"entities\": {\"Q34253\": {\"labels\": {\"ru\": {\"value\": \"" + QByteArray(120, 'x') + "\"}}}}}",
                kLinuxDefinition + u"Создатель или разработчик — "_s + QString(120, u'x') + u". [1]"_s},
    CreatorCase{"failed label request", std::nullopt, kLinuxSummary}
));
// clang-format on

TEST_F(Research, anEnglishAnswerUsesEnglishWording)
{
    m_fetcher->answer(enSearch(u"Linux"_s), R"j({"query": {"pages": [
        {"pageid": 6097297, "title": "Linux", "pageprops": {"wikibase_item": "Q388"},
         "extract": "Linux is a family of open-source Unix-like operating systems."}]}})j");
    // The creator is given here under P170, while the Russian cases use P178, so both properties
    // must be understood. The statements have no snaktype and are still accepted. The P571 date
    // must not appear in the answer, because the question asks who and not when.
    m_fetcher->answer(entities(u"Q388"_s, u"en"_s, true), R"j({"entities": {"Q388": {
        "descriptions": {"en": {"value": "family of operating systems"}},
        "claims": {"P170": [{"mainsnak": {"datavalue": {"value": {"id": "Q34253"}}}, "rank": "normal"}],
                   "P571": [{"mainsnak": {"datavalue": {"value": {"time": "+1991-09-17T00:00:00Z", "precision": 11}}},
                             "rank": "normal"}]}}}})j");
    m_fetcher->answer(
        labels(u"Q34253"_s, u"en%7Cen"_s),
        R"j({"entities": {"Q34253": {"labels": {"en": {"value": "Linus Torvalds"}}}}})j");

    const auto outcome = research(u"Who created Linux?"_s);

    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    // The creator line is worded differently, with a colon in place of the dash used in Russian.
    EXPECT_EQ(outcome.value->text, u"**Linux** — family of operating systems. [1]\n\n"
                                   "Creator or developer: Linus Torvalds. [1]"_s);
}

// One form of the inception date and whether a year may be taken from it.
struct InceptionCase
{
    const char *why;
    QByteArray inception; // the value of the P571 claim
    bool yearGiven;
};

void PrintTo(const InceptionCase &c, std::ostream *os)
{
    *os << c.why;
}

class InceptionAnswer : public Research, public ::testing::WithParamInterface<InceptionCase>
{};

// The precision must be a number of at least 9, the year level: 9 and 11 give the year, 8 means a
// decade and does not, and neither does "9" as text.
TEST_P(InceptionAnswer, givesTheYearOnlyAtYearPrecision)
{
    // The extract mentions the end of the 20th century, so the summary still says something about
    // the date when the claim cannot be used.
    m_fetcher->answer(ruSearch(kInternet), R"j({"query": {"pages": [
        {"pageid": 7, "title": "Интернет", "pageprops": {"wikibase_item": "Q75"},
         "extract": "Интернет — всемирная система объединённых компьютерных сетей. Появился в конце XX века."}]}})j");
    // The parameter is inserted as raw JSON, so a case can leave out the time or give a field the
    // wrong type.
    m_fetcher->answer(entities(u"Q75"_s, u"ru"_s, true),
                      R"j({"entities": {"Q75": {"descriptions": {"ru": {"value": "всемирная сеть"}},
                          "claims": {"P571": [{"mainsnak": {"datavalue": {"value": )j" +
                          GetParam().inception + R"j(}}, "rank": "normal"}]}}}})j");

    const auto outcome = research(u"Когда появился интернет?"_s);

    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    // From "+1969-10-29T00:00:00Z" just 1969 is quoted, even when the day is known. A date with a
    // minus sign falls back to the summary, as does a missing time.
    if (GetParam().yearGiven) {
        EXPECT_EQ(outcome.value->text, u"**Интернет** — всемирная сеть. [1]\n\n"
                                       "В карточке объекта указан год появления — 1969. [1]"_s);
        // The cited source changes with the origin of the facts: the entity here, the article in
        // the other branch.
        EXPECT_EQ(outcome.value->sources.first().url, u"https://www.wikidata.org/wiki/Q75"_s);
    } else {
        EXPECT_EQ(outcome.value->text,
                  u"Интернет — всемирная система объединённых компьютерных сетей. [1]\n\n"
                  "Появился в конце XX века. [1]"_s);
        EXPECT_EQ(outcome.value->sources.first().title, u"Интернет"_s);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Precisions, InceptionAnswer, ::testing::Values(
    InceptionCase{"year precision", R"j({"time": "+1969-10-29T00:00:00Z", "precision": 9})j", true},
    InceptionCase{"day precision", R"j({"time": "+1969-10-29T00:00:00Z", "precision": 11})j", true},
    InceptionCase{"decade precision", R"j({"time": "+1969-00-00T00:00:00Z", "precision": 8})j", false},
    InceptionCase{"precision as text", R"j({"time": "+1969-10-29T00:00:00Z", "precision": "9"})j", false},
    InceptionCase{"a year before the common era", R"j({"time": "-0500-01-01T00:00:00Z", "precision": 9})j", false},
    InceptionCase{"no time", R"j({"precision": 9})j", false}
));
// clang-format on

// ---- questions about people ----

const QByteArray kEinsteinPages = R"j({"query": {"pages": [
    {"pageid": 2, "title": "Альберт Эйнштейн", "index": 2, "pageprops": {"wikibase_item": "Q937"},
     "extract": "Альберт Эйнштейн — физик-теоретик, один из основателей современной физики."},
    {"pageid": 1, "title": "Эйнштейн (фильм)",
                 "index" : 1, "pageprops" : {"wikibase_item" : "Q100"},
                 "extract" : "Эйнштейн — фильм о жизни физика, снятый в 2008 году."
},
    {"pageid": 3, "title": "Теория относительности", "index": 3, "pageprops": {"wikibase_item": "Q43514"}}
]
}
})j";

// Builds an entity with one P31 claim, which says what the item is an instance of; Q5 is the item
// for a human. Starting from a QByteArray makes each "+" join byte arrays instead of adding
// pointers.
QByteArray personEntity(const char *item, const char *description, const char *instanceOf)
{
    return QByteArray(R"j({"entities": {")j") + item +
           R"j(": {"descriptions": {"ru": {"value": ")j" + description +
           R"j("}}, "claims": {"P31": [{"mainsnak": {"datavalue": {"value": {"id": ")j" +
           instanceOf + R"j("}}}, "rank": "normal"}]}}}})j";
}

// The film has index 1 and is asked about first; its P31 is not Q5, so the search moves on to the
// second result.
TEST_F(Research, aPersonQuestionTakesTheFirstOfTwoSourcesThatIsAHuman)
{
    m_fetcher->answer(ruSearch(kEinstein), kEinsteinPages);
    m_fetcher->answer(entities(u"Q100"_s, u"ru"_s, true),
                      personEntity("Q100", "фильм 2008 года", "Q11424"));
    m_fetcher->answer(entities(u"Q937"_s, u"ru"_s, true),
                      personEntity("Q937", "физик-теоретик", "Q5"));

    const auto outcome = research(u"Кто такой Эйнштейн?"_s);

    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    // The chosen person is cited as [1] although the page was second in the results: citations
    // number the sources of the answer, not the search hits.
    EXPECT_EQ(outcome.value->text, u"**Альберт Эйнштейн** — физик-теоретик. [1]"_s);
    EXPECT_EQ(outcome.value->sources.first().title, u"Wikidata · Альберт Эйнштейн"_s);
    // The requests follow the index order, not the order in the reply. The third page has an item
    // as well, but it is not looked up.
    EXPECT_EQ(m_fetcher->requests(),
              (QList<QString>{ruSearch(kEinstein), entities(u"Q100"_s, u"ru"_s, true),
                              entities(u"Q937"_s, u"ru"_s, true)}));
}

// Unlike a definition, a person question does not fall back to the extracts, so a film or a
// monument cannot be presented as the person.
TEST_F(Research, aPersonQuestionWithoutAHumanGetsAnEmptyAnswer)
{
    m_fetcher->answer(ruSearch(kEinstein), kEinsteinPages);
    m_fetcher->answer(entities(u"Q100"_s, u"ru"_s, true),
                      personEntity("Q100", "фильм 2008 года", "Q11424"));
    m_fetcher->answer(entities(u"Q937"_s, u"ru"_s, true),
                      personEntity("Q937", "памятник", "Q4989906"));

    const auto outcome = research(u"Кто такой Эйнштейн?"_s);

    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    EXPECT_EQ(*outcome.value, ResearchAnswer{});
    // One search and two entities: the third result is not tried even when neither of the first
    // two is a human.
    EXPECT_EQ(m_fetcher->requests().size(), 3);
}

// Without the entity it is unknown whether the result is a human, so the failure is passed on
// instead of being answered with a summary.
TEST_F(Research, aFailedEntityRequestFailsAPersonQuestion)
{
    m_fetcher->answer(ruSearch(kEinstein), kEinsteinPages);
    m_fetcher->refuse(entities(u"Q100"_s, u"ru"_s, true), 500);

    const auto outcome = research(u"Кто такой Эйнштейн?"_s);

    EXPECT_TRUE(outcome.failedWith<HttpStatusError>());
    EXPECT_EQ(outcome.errorMessage(), "Search returned 500");
    // The work stops at the first failure; the second candidate is not asked about.
    EXPECT_EQ(m_fetcher->requests().size(), 2);
}

// With no search results there is nothing to fall back on, so the error reaches the caller with
// its status in the message.
TEST_F(Research, aFailedSearchFailsTheResearch)
{
    m_fetcher->refuse(ruSearch(kQuasar), 503);
    const auto outcome = research(u"Что такое квазар?"_s);
    EXPECT_EQ(outcome.errorMessage(), "Search returned 503");
}

// ---- relevance ----

TEST_F(Research, aLibraryNameIsSummarisedWithoutTheKnowledgeBase)
{
    // The page has an item id, yet no entity request is scripted or expected: a bare library name
    // is answered from the extract. The lower-case "numpy" has to match the title "NumPy".
    m_fetcher->answer(enSearch(u"numpy"_s), R"j({"query": {"pages": [
        {"pageid": 1, "title": "NumPy", "pageprops": {"wikibase_item": "Q197520"},
         "extract": "NumPy is a library for the Python programming language. It adds support for large arrays."}]}})j");

    const auto outcome = research(u"numpy"_s);

    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    EXPECT_EQ(outcome.value->text,
              u"NumPy is a library for the Python programming language. [1]\n\n"
              "It adds support for large arrays. [1]"_s);
    EXPECT_EQ(m_fetcher->requests().size(), 1);
}

TEST_F(Research, theAbbreviationAloneAcceptsItsKnowledgeBaseItem)
{
    // The question is raised to capitals and looked up as an exact title.
    const QString address = kTitlePrefixRu + u"%D0%A1%D0%A1%D0%A1%D0%A0"_s;
    // The first title does not contain the abbreviation at all, while the second does. The first
    // must still be accepted, so a plain comparison of words with the title would pick the wrong
    // page or none.
    m_fetcher->answer(address, R"j({"query": {"pages": [
        {"pageid": 1, "title": "Союз Советских Социалистических Республик", "index": 1,
         "pageprops": {"wikibase_item": "Q15180"}},
        {"pageid": 2, "title": "Распад СССР", "index": 2, "pageprops": {"wikibase_item": "Q2444"}},
        {"pageid": 3, "title": "Россия", "index": 3, "pageprops": {"wikibase_item": "Q159"}}]}})j");
    // Just the first page's entity is scripted; choosing Q2444 or Q159 would fail the request and
    // change the answer.
    m_fetcher->answer(
        entities(u"Q15180"_s, u"ru"_s, false),
        R"j({"entities": {"Q15180": {"descriptions": {"ru": {"value": "государство в Евразии (1922—1991)"
}
}
}
}
})j");

    const auto outcome = research(u"ссср"_s);

    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    EXPECT_EQ(
        outcome.value->text,
        u"**Союз Советских Социалистических Республик** — государство в Евразии (1922—1991). [1]"_s);
}

// The scheme is compared without regard to case, while the escaped title is kept as it stands.
TEST_F(Research, anArticleLinkInCapitalsKeepsItsArticle)
{
    const QString link = u"HTTPS://ru.wikipedia.org/wiki/%D0%9A%D0%B2%D0%B0%D0%B7%D0%B0%D1%80"_s;
    // The second extract mentions quasars and would look relevant to a word search. A link names
    // one article, so just the page with that title may be used.
    m_fetcher->answer(kTitlePrefixRu + u"%D0%9A%D0%B2%D0%B0%D0%B7%D0%B0%D1%80"_s,
                      R"j({"query": {"pages": [
        {"pageid": 40, "title": "Квазар", "extract": "Квазар — особо мощное и далёкое активное ядро галактики."},
        {"pageid": 41, "title": "Блазар", "extract": "Блазар — разновидность квазаров с джетом к нам."}]}})j");

    const auto outcome = research(link);

    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    EXPECT_EQ(outcome.value->text,
              u"Квазар — особо мощное и далёкое активное ядро галактики. [1]"_s);
    ASSERT_EQ(outcome.value->sources.size(), 1);
    // The address of the source is built from the page id, not copied from the link in the
    // question.
    EXPECT_EQ(outcome.value->sources.first().url,
              u"https://ru.wikipedia.org/w/index.php?curid=40"_s);
}

// The page has an item and a good extract but is about something else. It must lead neither to an
// entity request nor to a summary, and finding nothing relevant is an empty answer, not an error.
TEST_F(Research, noRelevantSourceGivesAnEmptyAnswer)
{
    m_fetcher->answer(ruSearch(kQuasar), R"j({"query": {"pages": [
        {"pageid": 5, "title": "Пульсар", "pageprops": {"wikibase_item": "Q4360"},
         "extract": "Пульсар — космический источник излучения, приходящего на Землю."}]}})j");

    const auto outcome = research(u"Что такое квазар?"_s);

    ASSERT_TRUE(outcome.value) << outcome.errorMessage();
    EXPECT_EQ(*outcome.value, ResearchAnswer{});
    EXPECT_EQ(m_fetcher->requests().size(), 1);
}

// ---- the summary ----

TEST(SummarizeSearch, takesUpToThreeDistinctRelevantSentencesAndCitesOnlyTheirSources)
{
    // Seven characters, 413 letters and a full stop make 421, which is too long to be quoted.
    const QString longSentence = u"Квазар "_s + QString(413, u'ж') + u'.';
    ASSERT_EQ(longSentence.size(), 421);
    // The first source holds a good sentence, one that is too short, another good one and a repeat
    // of the first in capitals. The second has a matching title, but its sentence lacks the word
    // asked about. The third offers the overlong sentence and then a good one.
    const QList<ChatSource> sources = {
        source(
            u"Квазар (объект)"_s, u"https://ru.wikipedia.org/w/index.php?curid=1"_s,
            u"Квазар — активное ядро галактики на ранней стадии.\n\n Квазар — это ядро. "
            "Квазары видны издалека и светят ярко. КВАЗАР — АКТИВНОЕ ЯДРО ГАЛАКТИКИ НА РАННЕЙ СТАДИИ."_s),
        source(u"Квазар (астрономия)"_s, u"https://ru.wikipedia.org/w/index.php?curid=2"_s,
               u"Это текст без нужного слова, но достаточно длинный."_s),
        source(u"Квазар и блазар"_s, u"https://ru.wikipedia.org/w/index.php?curid=3"_s,
               longSentence + u" Первый квазар открыли в 1963 году астрономы."_s),
    };

    const ResearchAnswer answer = summarizeSearch(u"Что такое квазар", sources);

    // The third source's sentence comes between the two from the first, so the text does not
    // simply run through one source after another. Its citation is [2] and not [3], because the
    // source without a quoted sentence is left out before numbering.
    EXPECT_EQ(answer.text, u"Квазар — активное ядро галактики на ранней стадии. [1]\n\n"
                           "Первый квазар открыли в 1963 году астрономы. [2]\n\n"
                           "Квазары видны издалека и светят ярко. [1]"_s);
    // The list must match the numbers in the text: [1] is sources[0] and [2] is sources[2].
    EXPECT_EQ(answer.sources, (QList<ChatSource>{sources[0], sources[2]}));
}

// A matching title is not enough: "Квазар — ядро." is too short to quote, and the other extract is
// blank.
TEST(SummarizeSearch, noQualifyingSentenceGivesNothing)
{
    const QList<ChatSource> sources = {
        source(u"Квазар"_s, u"https://ru.wikipedia.org/w/index.php?curid=1"_s, u"Квазар — ядро."_s),
        source(u"Квазар"_s, u"https://ru.wikipedia.org/w/index.php?curid=2"_s, u"  "_s),
    };
    EXPECT_EQ(summarizeSearch(u"что такое квазар", sources), ResearchAnswer{});
}

// ---- claimValue ----

struct ClaimCase
{
    const char *why;
    const char *claims;
    // No value here means that claimValue must return a null pointer. That differs from
    // Json(nullptr), a JSON null that was found.
    std::optional<Json> expected;
};

void PrintTo(const ClaimCase &c, std::ostream *os)
{
    *os << c.why;
}

class ClaimValue : public ::testing::TestWithParam<ClaimCase>
{};

// Rank decides before position: a preferred statement wins even when it is listed after a normal
// one, and a deprecated one is not used even when it stands alone. A statement without a value is
// skipped, so a lower rank can still answer.
TEST_P(ClaimValue, prefersPreferredThenNormalStatementsWithAValue)
{
    // Kept in a named variable because claimValue returns a pointer and not a copy; the parsed
    // claims have to outlive its use.
    const Json claims = Json::parse(GetParam().claims);
    const Json *value = claimValue(claims, "P1");
    if (!GetParam().expected) {
        // The streamed dump() is evaluated just when the check fails, that is when the pointer is
        // not null, so it does not dereference a null pointer.
        EXPECT_EQ(value, nullptr) << value->dump();
        return;
    }
    // Must stop the test on a null pointer, as the next check dereferences it.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, *GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Statements, ClaimValue, ::testing::Values(
    ClaimCase{"preferred after normal",
              R"j({"P1": [{"rank": "normal", "mainsnak": {"datavalue": {"value": 1}}},
                         {"rank": "preferred", "mainsnak": {"datavalue": {"value": 2}}}]})j", Json(2)},
    ClaimCase{"preferred without a value is skipped",
              R"j({"P1": [{"rank": "preferred", "mainsnak": {"snaktype": "somevalue"}},
                         {"rank": "normal", "mainsnak": {"datavalue": {"value": "n"}}}]})j", Json("n")},
    ClaimCase{"deprecated only", R"j({"P1": [{"rank": "deprecated", "mainsnak": {"datavalue": {"value": 1}}}]})j", std::nullopt},
    ClaimCase{"entries that are not objects",
              R"j({"P1": [7, "x", null, {"rank": "normal", "mainsnak": {"datavalue": {"value": {"id": "Q5"}}}}]})j", Json::parse(R"j({"id":"Q5"})j")},
    ClaimCase{"missing property", R"j({"P2": [{"rank": "normal", "mainsnak": {"datavalue": {"value": 1}}}]})j", std::nullopt},
    ClaimCase{"property that is not a list", R"j({"P1": {"rank": "normal"}})j", std::nullopt},
    ClaimCase{"a null value is a value", R"j({"P1": [{"rank": "normal", "mainsnak": {"datavalue": {"value": null}}}]})j", Json(nullptr)}
));
// clang-format on

TEST(WikibaseItemId, acceptsOnlyQAndUpToFourteenDigits)
{
    EXPECT_TRUE(isWikibaseItemId(u"Q5"));
    // Fourteen digits are the longest accepted form; the next line has fifteen.
    EXPECT_TRUE(isWikibaseItemId(u"Q12345678901234"));
    EXPECT_FALSE(isWikibaseItemId(u"Q123456789012345"));
    EXPECT_FALSE(isWikibaseItemId(u"q5"));
    EXPECT_FALSE(isWikibaseItemId(u"Q"));
    EXPECT_FALSE(isWikibaseItemId(u"P31"));
    // The whole text must match: a pattern ending in "$" can accept a final line break, which
    // would then go into the address.
    EXPECT_FALSE(isWikibaseItemId(u"Q5\n"));
    // "|" separates ids in a Wikidata request, so this would ask for two entities at once.
    EXPECT_FALSE(isWikibaseItemId(u"Q5|Q6"));
}

} // namespace
} // namespace corvel
