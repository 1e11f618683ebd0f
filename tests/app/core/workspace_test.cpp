/*
 * Checks that a Workspace survives the trip to JSON and back, and that its copy and derived-value
 * helpers keep their rules. The writing tests compare exact text from both writers,
 * toJson().dump() and toJsonText(). The reading tests patch a small valid document through a table
 * of cases, each naming the expected outcome: a workspace or one particular error. A seeded
 * generator then feeds random workspaces to the round-trip test and to a test that damages one
 * node of each document. The last tests cover copyWith, the pane mode chosen from newer and older
 * settings, and file kinds.
 */
#include "app/core/workspace.h"

#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>

namespace corvel {
namespace {

UtcTime at(const char16_t *iso)
{
    // A bad literal is reported without stopping the test: EXPECT may be used in a function that
    // returns a value, while ASSERT may not. The default time returned afterwards only keeps the
    // caller running.
    const auto t = UtcTime::parseIso(QStringView(iso));
    EXPECT_TRUE(t.has_value()) << QString::fromUtf16(iso).toStdString();
    return t.value_or(UtcTime());
}

Workspace readText(const std::string &text)
{
    // Malformed text fails in Json::parse, before the workspace reader sees anything, so the
    // callers here pass well-formed JSON and test the reader alone.
    return Workspace::fromJson(Json::parse(text));
}

// ---- Writing ----

TEST(WorkspaceJson, InitialDocumentIsWrittenWithTheseKeysInThisOrder)
{
    // The comparison is on raw text, so key order, number forms such as 232.0 and unescaped
    // Cyrillic all count. The pieces are adjacent literals that join without any space, and a
    // stray blank in one of them would fail the test.
    const std::string expected =
        R"({"schemaVersion":1,"chats":[],"folders":[],"projects":[],"files":[],"name":"",)"
        R"("avatar":null,"welcomed":false,"reduceMotion":false,"largeText":false,)"
        R"("theme":"midnight","language":{"code":"system","name":"Как в системе",)"
        R"("strings":{},"rtl":false},"installedLanguages":[],"zoom":100,)"
        R"("workspaceSidebar":"hidden","searchProvider":"yandex","sidebarWidth":232.0,)"
        R"("browserFraction":0.59,"profileConfigured":false,"sidebarTips":true,)"
        R"("chatWithBrowserPane":"hover","tabsPaneMode":"hidden","navigationAtBottom":false,)"
        R"("showBackdrop":true,"animateNavigation":true,"animateBrowser":true,)"
        R"("tamsoEnabled":true,"tamsoAutoSearch":true,"replyStyle":"neutral",)"
        R"("navigationSize":0,"navigationSwipe":false,)"
        R"("browser":{"history":[],"pins":[],"recordHistory":true}})";
    const Json json = Workspace::initial().toJson();
    EXPECT_EQ(json.dump(), expected);
    // toJsonText() builds its text separately from the Json tree, so a key added to one writer has
    // to be added to the other at the same place.
    EXPECT_EQ(Workspace::initial().toJsonText(), expected);
    // Unset values are treated in two ways. avatar is written as null, while hoverSidebar and
    // chatPaneMode are left out altogether, which is why this document has 32 keys and the full
    // one below has 34.
    EXPECT_EQ(json.size(), 32u);
    EXPECT_EQ(readText(expected), Workspace::initial());
}

// Gives nearly every setting a value other than its initial one, so that a field forgotten by a
// writer, the reader or copyWith shows up as a difference. The copyWith tests further down use it
// as their base too.
Workspace fullWorkspace()
{
    // Six fraction digits here and a whole second in the answer below cover both time forms: the
    // first is written as 30.123456Z, the second as 31.000Z.
    Message question{u"Привет"_qs,      {u"f1"_qs}, at(u"2024-05-01T10:20:30.123456Z"),
                     MessageRole::user, {},         false};
    // Role, isModelInfo and sources all differ from their defaults, so the three optional message
    // keys appear for this message and not for the question above. The last source field, Q649, is
    // held in memory only and must not show up in the text.
    Message answer{u"Ответ [1]"_qs,
                   {},
                   at(u"2024-05-01T10:20:31Z"),
                   MessageRole::research,
                   {ChatSource{u"Москва"_qs, u"https://ru.wikipedia.org/w/index.php?curid=1"_qs,
                               u"Столица"_qs, u"Q649"_qs}},
                   true};
    // The chat is linked to a project but to no folder. A chat writes its unset folderId as null,
    // unlike a library file, which leaves out its unset format and addedAt.
    Chat chat{u"0123456789abcdef0123456789abcdef"_qs,
              u"Первый"_qs,
              {question, answer},
              true,
              false,
              u"p1"_qs,
              std::nullopt};
    LanguagePack german{u"de"_qs, u"Deutsch"_qs, PackStrings({{u"Чаты"_qs, u"Chats"_qs}}), false};
    LanguagePack ukrainian{u"uk"_qs, u"Українська"_qs, {}, false};
    BrowserData browser;
    browser.history = {BrowserVisit{u"https://example.org/"_qs, u"example.org"_qs}};
    browser.recordHistory = false;

    // Designated initializers must follow the order in which the changes struct declares its
    // members, so a new setting has to be added at its matching place. Field names and keys can
    // differ: useTamso is written as tamsoEnabled.
    Workspace w = Workspace::initial().copyWith({
        .chats = QList<Chat>{chat},
        .folders = QList<ChatFolder>{{u"d1"_qs, u"Работа"_qs, std::nullopt},
                                     {u"d2"_qs, u"Отчёты"_qs, u"d1"_qs}},
        .projects = QList<Project>{{u"p1"_qs, u"Проект"_qs, {}}},
        .files = QList<LibraryFile>{{u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"_qs, u"scan"_qs, 42,
                                     u"pdf"_qs, at(u"2024-01-02T03:04:05Z")},
                                    {u"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"_qs, u"notes.txt"_qs, 0,
                                     std::nullopt, std::nullopt}},
        .name = u"Аня"_qs,
        .avatar = u"iVBORw0KGgo="_qs,
        .welcomed = true,
        .largeText = true,
        .theme = CorvelTheme::forest,
        .language = german,
        .installedLanguages = QList<LanguagePack>{ukrainian},
        .zoom = 125,
        .searchProvider = SearchProvider::duckDuckGo,
        .sidebarWidth = 300.5,
        .browserFraction = 0.5,
        .profileConfigured = true,
        .sidebarTips = false,
        .chatPaneMode = DesktopPaneMode::icons,
        .chatWithBrowserPane = DesktopPaneMode::expanded,
        .tabsPaneMode = DesktopPaneMode::hover,
        .navigationAtBottom = true,
        .showBackdrop = false,
        .animateNavigation = false,
        .animateBrowser = false,
        .useTamso = false,
        .tamsoAutoSearch = false,
        .replyStyle = ReplyStyle::concise,
        .navigationSize = 2,
        .navigationSwipe = true,
        .browser = browser,
    });
    // The two older rail settings have no copyWith parameter; only a document sets them.
    w.workspaceSidebar = BrowserSidebarMode::hover;
    // An explicit false is not the same as unset: it makes the writer emit the hoverSidebar key.
    w.hoverSidebar = false;
    return w;
}

TEST(WorkspaceJson, FullDocumentIsWrittenWithTheseKeysAndNumberForms)
{
    const std::string expected =
        R"({"schemaVersion":1,"chats":[{"id":"0123456789abcdef0123456789abcdef",)"
        R"("title":"Первый","messages":[{"text":"Привет","fileIds":["f1"],)"
        R"("sentAt":"2024-05-01T10:20:30.123456Z"},{"text":"Ответ [1]","fileIds":[],)"
        R"("sentAt":"2024-05-01T10:20:31.000Z","role":"research","isModelInfo":true,)"
        R"("sources":[{"title":"Москва","url":"https://ru.wikipedia.org/w/index.php?curid=1",)"
        R"("extract":"Столица"}]}],"favorite":true,"archived":false,"projectId":"p1",)"
        R"("folderId":null}],"folders":[{"id":"d1","name":"Работа","parentId":null},)"
        R"({"id":"d2","name":"Отчёты","parentId":"d1"}],)"
        R"("projects":[{"id":"p1","name":"Проект","description":""}],)"
        R"("files":[{"id":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","name":"scan","size":42,)"
        R"("format":"pdf","addedAt":"2024-01-02T03:04:05.000Z"},)"
        R"({"id":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","name":"notes.txt","size":0}],)"
        R"("name":"Аня","avatar":"iVBORw0KGgo=","welcomed":true,"reduceMotion":false,)"
        R"("largeText":true,"theme":"forest","language":{"code":"de","name":"Deutsch",)"
        R"("strings":{"Чаты":"Chats"},"rtl":false},"installedLanguages":[{"code":"uk",)"
        R"("name":"Українська","strings":{},"rtl":false}],"zoom":125,)"
        R"("workspaceSidebar":"hover","searchProvider":"duckDuckGo","sidebarWidth":300.5,)"
        R"("browserFraction":0.5,"profileConfigured":true,"hoverSidebar":false,)"
        R"("sidebarTips":false,"chatPaneMode":"icons","chatWithBrowserPane":"expanded",)"
        R"("tabsPaneMode":"hover","navigationAtBottom":true,"showBackdrop":false,)"
        R"("animateNavigation":false,"animateBrowser":false,"tamsoEnabled":false,)"
        R"("tamsoAutoSearch":false,"replyStyle":"concise","navigationSize":2,)"
        R"("navigationSwipe":true,"browser":{"history":[{"address":"https://example.org/",)"
        R"("label":"example.org"}],"pins":[],"recordHistory":false}})";
    const Workspace w = fullWorkspace();
    const Json json = w.toJson();
    EXPECT_EQ(json.dump(), expected);
    EXPECT_EQ(w.toJsonText(), expected);
    EXPECT_EQ(json.size(), 34u);

    // Reading it back gives the same values, except the knowledge-base item, never stored.
    Workspace stripped = w;
    // The messages are edited in a copy of the list and put back through copyWith, which leaves
    // the chat's id, title, links and flags as they were.
    QList<Message> messages = stripped.chats[0].messages;
    messages[1].sources[0].wikibaseItem.reset();
    stripped.chats[0] = stripped.chats[0].copyWith({.messages = messages});
    EXPECT_EQ(readText(expected), stripped);
}

// ---- Reading ----

// A small valid document with one record of each kind, for the cases below to patch.
Json baseDocument()
{
    // Holds the required keys plus one folder, and none of the optional settings such as zoom,
    // theme or language. A case that sets one of those adds a key, and a case that does not
    // mention it tests the default.
    return Json::parse(R"({"schemaVersion":1,
        "chats":[{"id":"c1","title":"t","messages":[{"text":"hi","fileIds":[],
                  "sentAt":"2024-05-01T10:20:30.000Z"}],"favorite":false,"archived":false}],
        "folders":[{"id":"d1","name":"n"}],
        "projects":[{"id":"p1","name":"n","description":"d"}],
        "files":[{"id":"f1","name":"a.txt","size":3}],
        "name":"","welcomed":false,"reduceMotion":false,"largeText":false})");
}

Json &message(Json &doc)
{
    // The result refers into doc, so a patch through it changes the document itself. It stays
    // valid only while doc lives and its chats and messages arrays are not replaced.
    return doc["chats"][0]["messages"][0];
}

// schemaError and packError are both thrown as FormatError and differ only in their text, so they
// need separate outcomes. typeError stands for TypeError, whose text is not compared.
enum class Outcome
{
    reads,
    schemaError,
    typeError,
    packError
};

struct ReadCase
{
    // Put into the trace of every failure, since all the cases of a table run through the same few
    // lines.
    const char *what;
    std::function<void(Json &)> patch;
    Outcome outcome = Outcome::reads;
    // Needed for Outcome::reads and unused for the error outcomes, which can leave it out.
    std::function<void(const Workspace &)> check = {};
};

// Runs each case on a fresh base document, so patches never add up. The ASSERT macros return from
// this function at the first fatal failure, which skips the remaining cases of that table; the
// EXPECT macros let them go on.
void runReadCases(const std::vector<ReadCase> &cases)
{
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        Json doc = baseDocument();
        c.patch(doc);
        switch (c.outcome) {
        case Outcome::reads: {
            // Declared outside the macro because ASSERT_NO_THROW wraps its statement in a block of
            // its own, and a variable declared inside would be gone before the check.
            Workspace w;
            ASSERT_NO_THROW(w = Workspace::fromJson(doc));
            // Without this a reading case that forgot its check would call an empty std::function
            // and end in std::bad_function_call instead of a clear failure.
            ASSERT_TRUE(c.check);
            c.check(w);
            break;
        }
        case Outcome::schemaError:
            // A plain try block is used because the message has to be compared as well as the
            // type. ADD_FAILURE covers the case where nothing is thrown, which would otherwise
            // pass unnoticed.
            try {
                Workspace::fromJson(doc);
                ADD_FAILURE() << "read succeeded";
            } catch (const FormatError &e) {
                EXPECT_STREQ(e.what(), "Unsupported workspace schema");
            }
            break;
        case Outcome::typeError:
            EXPECT_THROW(Workspace::fromJson(doc), TypeError);
            break;
        case Outcome::packError:
            try {
                Workspace::fromJson(doc);
                ADD_FAILURE() << "read succeeded";
            } catch (const FormatError &e) {
                EXPECT_STREQ(e.what(), "Invalid language pack");
            }
            break;
        }
    }
}

// Builds a patch that adds the key or replaces its value. The value is copied into the lambda but
// the key is kept as a pointer, so it must be a string literal or something else that outlives the
// table.
auto set(const char *key, Json value)
{
    return [key, value](Json &doc) { doc[key] = value; };
}

auto erase(const char *key)
{
    // Erasing a key that the document does not have changes nothing. That happens for
    // browserFraction, which the base document never contains, so its case reads an absent key
    // either way.
    return [key](Json &doc) { doc.erase(key); };
}

TEST(WorkspaceRead, SchemaVersionMustBeOne)
{
    // Only the integer 1 is accepted. The text "1" is refused like a missing key, with the schema
    // message rather than a TypeError.
    runReadCases({
        {"missing", erase("schemaVersion"), Outcome::schemaError},
        {"two", set("schemaVersion", 2), Outcome::schemaError},
        {"text", set("schemaVersion", "1"), Outcome::schemaError},
        {"null", set("schemaVersion", nullptr), Outcome::schemaError},
    });
}

TEST(WorkspaceRead, MinimalDocumentIsTheInitialWorkspace)
{
    // This is the smallest set of keys used here that still reads. folders is absent yet gives an
    // empty list, unlike chats, projects and files, whose absence fails in the next test. A root
    // that is not an object gives a TypeError and not the schema error.
    const Json doc = Json::parse(R"({"schemaVersion":1,"chats":[],"projects":[],"files":[],
        "name":"","welcomed":false,"reduceMotion":false,"largeText":false})");
    EXPECT_EQ(Workspace::fromJson(doc), Workspace::initial());
    EXPECT_THROW(Workspace::fromJson(Json::array()), TypeError);
}

TEST(WorkspaceRead, MissingOrMistypedFieldsFailTheWholeDocument)
{
    // One wrong field rejects the whole document instead of falling back to a default.
    // Whole-number settings must be written as integers: 1e2 and 100.0 equal 100 but are parsed as
    // floating point, so both fail. A language that is an object with bad content raises the pack
    // error, while a language that is no object at all is replaced by the system pack, as a later
    // test shows.
    runReadCases({
        {"chats missing", erase("chats"), Outcome::typeError},
        {"chats not a list", set("chats", "x"), Outcome::typeError},
        {"chat not an object", set("chats", Json::array({1})), Outcome::typeError},
        {"folders not a list", set("folders", Json::object()), Outcome::typeError},
        {"folder null", set("folders", Json::array({nullptr})), Outcome::typeError},
        {"projects missing", erase("projects"), Outcome::typeError},
        {"files missing", erase("files"), Outcome::typeError},
        {"name missing", erase("name"), Outcome::typeError},
        {"name a number", set("name", 5), Outcome::typeError},
        {"avatar a number", set("avatar", 5), Outcome::typeError},
        {"welcomed missing", erase("welcomed"), Outcome::typeError},
        {"welcomed a text", set("welcomed", "true"), Outcome::typeError},
        {"reduceMotion null", set("reduceMotion", nullptr), Outcome::typeError},
        {"zoom with a fraction", set("zoom", 100.5), Outcome::typeError},
        {"zoom with an exponent", [](Json &d) { d["zoom"] = Json::parse("1e2"); },
         Outcome::typeError},
        {"zoom written as real", [](Json &d) { d["zoom"] = Json::parse("100.0"); },
         Outcome::typeError},
        {"zoom a text", set("zoom", "100"), Outcome::typeError},
        {"navigationSize real", set("navigationSize", 1.0), Outcome::typeError},
        {"sidebarWidth a text", set("sidebarWidth", "wide"), Outcome::typeError},
        {"browserFraction a bool", set("browserFraction", true), Outcome::typeError},
        {"profileConfigured a text", set("profileConfigured", "yes"), Outcome::typeError},
        {"hoverSidebar a number", set("hoverSidebar", 1), Outcome::typeError},
        {"tamsoEnabled a number", set("tamsoEnabled", 0), Outcome::typeError},
        {"navigationSwipe a list", set("navigationSwipe", Json::array()), Outcome::typeError},
        {"installedLanguages an object", set("installedLanguages", Json::object()),
         Outcome::typeError},
        {"installed pack not an object", set("installedLanguages", Json::array({1})),
         Outcome::typeError},
        {"invalid language", set("language", Json{{"code", 5}}), Outcome::packError},
        {"invalid installed pack", set("installedLanguages", Json::array({Json::object()})),
         Outcome::packError},
    });
}

TEST(WorkspaceRead, NumericSettingsAreClampedAndDefaulted)
{
    // Each of these helpers returns a check with the expected number captured by value, because
    // the check runs long after the helper's own parameter is gone.
    const auto zoomIs = [](int z) { return [z](const Workspace &w) { EXPECT_EQ(w.zoom, z); }; };
    const auto widthIs = [](double v) {
        return [v](const Workspace &w) { EXPECT_EQ(w.sidebarWidth, v); };
    };
    const auto fractionIs = [](double v) {
        return [v](const Workspace &w) { EXPECT_EQ(w.browserFraction, v); };
    };
    const auto sizeIs = [](int v) {
        return [v](const Workspace &w) { EXPECT_EQ(w.navigationSize, v); };
    };
    // Out-of-range numbers are moved to the nearest limit: zoom to 75..160, sidebar width to
    // 180..380, browser fraction to 0.27..0.73, navigation size to 0..2. Null gives the default
    // for zoom and width, as a missing key does for the fraction. The huge zoom
    // 18446744073709551615 must become 160; cut down to a signed 64-bit number first, it would
    // turn into -1 and end at 75. Width and fraction also accept integers, as 1000 and 1 show.
    runReadCases({
        {"zoom 200", set("zoom", 200), Outcome::reads, zoomIs(160)},
        {"zoom 10", set("zoom", 10), Outcome::reads, zoomIs(75)},
        {"zoom -5", set("zoom", -5), Outcome::reads, zoomIs(75)},
        {"zoom 90", set("zoom", 90), Outcome::reads, zoomIs(90)},
        {"zoom null", set("zoom", nullptr), Outcome::reads, zoomIs(100)},
        {"zoom huge", [](Json &d) { d["zoom"] = Json::parse("18446744073709551615"); },
         Outcome::reads, zoomIs(160)},
        {"zoom very negative", set("zoom", std::numeric_limits<std::int64_t>::min()),
         Outcome::reads, zoomIs(75)},
        {"width 1000", set("sidebarWidth", 1000), Outcome::reads, widthIs(380)},
        {"width 100", set("sidebarWidth", 100.0), Outcome::reads, widthIs(180)},
        {"width 250.25", set("sidebarWidth", 250.25), Outcome::reads, widthIs(250.25)},
        {"width null", set("sidebarWidth", nullptr), Outcome::reads, widthIs(232)},
        {"fraction 0.1", set("browserFraction", 0.1), Outcome::reads, fractionIs(0.27)},
        {"fraction 1", set("browserFraction", 1), Outcome::reads, fractionIs(0.73)},
        {"fraction missing", erase("browserFraction"), Outcome::reads, fractionIs(0.59)},
        {"navigation size 7", set("navigationSize", 7), Outcome::reads, sizeIs(2)},
        {"navigation size -1", set("navigationSize", -1), Outcome::reads, sizeIs(0)},
        {"navigation size 1", set("navigationSize", 1), Outcome::reads, sizeIs(1)},
    });
}

TEST(WorkspaceRead, StoredEnumsNeverFail)
{
    // Unlike the plain fields above, a stored choice that is unknown or of the wrong type falls
    // back to a default, so a document with an unfamiliar name still opens. Names are matched with
    // their case: "Forest" gives midnight. An unknown chatPaneMode becomes unset rather than a
    // fixed mode, which leaves the decision to the older sidebar settings.
    runReadCases({
        {"theme forest", set("theme", "forest"), Outcome::reads,
         [](const Workspace &w) { EXPECT_EQ(w.theme, CorvelTheme::forest); }},
        {"theme capitalised", set("theme", "Forest"), Outcome::reads,
         [](const Workspace &w) { EXPECT_EQ(w.theme, CorvelTheme::midnight); }},
        {"theme a number", set("theme", 3), Outcome::reads,
         [](const Workspace &w) { EXPECT_EQ(w.theme, CorvelTheme::midnight); }},
        {"provider unknown", set("searchProvider", "altavista"), Outcome::reads,
         [](const Workspace &w) { EXPECT_EQ(w.searchProvider, SearchProvider::yandex); }},
        {"provider brave", set("searchProvider", "brave"), Outcome::reads,
         [](const Workspace &w) { EXPECT_EQ(w.searchProvider, SearchProvider::brave); }},
        {"reply style list", set("replyStyle", Json::array()), Outcome::reads,
         [](const Workspace &w) { EXPECT_EQ(w.replyStyle, ReplyStyle::neutral); }},
        {"reply style informal", set("replyStyle", "informal"), Outcome::reads,
         [](const Workspace &w) { EXPECT_EQ(w.replyStyle, ReplyStyle::informal); }},
        {"chat pane unknown", set("chatPaneMode", "wide"), Outcome::reads,
         [](const Workspace &w) { EXPECT_FALSE(w.chatPaneMode.has_value()); }},
        {"pane modes unknown",
         [](Json &d) {
             // The two fields are damaged together because their fallbacks differ: hover for
             // chatWithBrowserPane and hidden for tabsPaneMode. Swapped defaults would be noticed
             // here.
             d["chatWithBrowserPane"] = "x";
             d["tabsPaneMode"] = 3;
         },
         Outcome::reads,
         [](const Workspace &w) {
             EXPECT_EQ(w.chatWithBrowserPane, DesktopPaneMode::hover);
             EXPECT_EQ(w.tabsPaneMode, DesktopPaneMode::hidden);
         }},
        {"pane modes known",
         [](Json &d) {
             d["chatWithBrowserPane"] = "icons";
             d["tabsPaneMode"] = "expanded";
         },
         Outcome::reads,
         [](const Workspace &w) {
             EXPECT_EQ(w.chatWithBrowserPane, DesktopPaneMode::icons);
             EXPECT_EQ(w.tabsPaneMode, DesktopPaneMode::expanded);
         }},
        {"language a text", set("language", "de"), Outcome::reads,
         [](const Workspace &w) { EXPECT_EQ(w.language, LanguagePack::system()); }},
        {"browser a text", set("browser", "x"), Outcome::reads,
         [](const Workspace &w) { EXPECT_EQ(w.browser, BrowserData::empty()); }},
        {"hoverSidebar null", set("hoverSidebar", nullptr), Outcome::reads,
         [](const Workspace &w) { EXPECT_FALSE(w.hoverSidebar.has_value()); }},
    });
}

TEST(WorkspaceRead, OlderSidebarKeyIsReadWhenTheNewOneIsAbsent)
{
    // Checks the stored mode and the pane derived from it, as two different modes can lead to the
    // same pane: hidden and normal both give expanded.
    const auto modeIs = [](BrowserSidebarMode mode, DesktopPaneMode pane) {
        return [mode, pane](const Workspace &w) {
            EXPECT_EQ(w.workspaceSidebar, mode);
            EXPECT_EQ(w.chatPane(), pane);
        };
    };
    // The two keys do not treat "normal" alike. Under the older browserSidebar it is read as
    // hidden, under workspaceSidebar it stays normal. The base document has neither key, so each
    // case sees just what it sets.
    runReadCases({
        {"older hover", set("browserSidebar", "hover"), Outcome::reads,
         modeIs(BrowserSidebarMode::hover, DesktopPaneMode::hover)},
        {"older normal", set("browserSidebar", "normal"), Outcome::reads,
         modeIs(BrowserSidebarMode::hidden, DesktopPaneMode::expanded)},
        {"new normal", set("workspaceSidebar", "normal"), Outcome::reads,
         modeIs(BrowserSidebarMode::normal, DesktopPaneMode::expanded)},
        {"new null, older hover",
         [](Json &d) {
             // A null in the newer key counts as absent, so the older key is still consulted.
             d["workspaceSidebar"] = nullptr;
             d["browserSidebar"] = "hover";
         },
         Outcome::reads, modeIs(BrowserSidebarMode::hover, DesktopPaneMode::hover)},
        {"new wins over older",
         [](Json &d) {
             // Any usable value in the newer key ends the search, even hidden, which is also the
             // default.
             d["workspaceSidebar"] = "hidden";
             d["browserSidebar"] = "hover";
         },
         Outcome::reads, modeIs(BrowserSidebarMode::hidden, DesktopPaneMode::expanded)},
        {"hoverSidebar false wins over hover",
         [](Json &d) {
             // hoverSidebar does not change the stored mode, which stays hover. It only overrides
             // that mode when chatPane() is worked out, giving expanded.
             d["workspaceSidebar"] = "hover";
             d["hoverSidebar"] = false;
         },
         Outcome::reads, modeIs(BrowserSidebarMode::hover, DesktopPaneMode::expanded)},
    });
}

TEST(WorkspaceRead, NestedRecords)
{
    // Required and optional times are treated differently. A sentAt that is missing, unparsable or
    // out of range fails the document, while a text in addedAt that cannot be read just leaves it
    // unset; an addedAt that is not a text fails. File sizes are not clamped as zoom is: a
    // fraction or a value beyond 64 bits is an error.
    runReadCases({
        {"unknown role reads as user", [](Json &d) { message(d)["role"] = "wizard"; },
         Outcome::reads,
         [](const Workspace &w) { EXPECT_EQ(w.chats[0].messages[0].role, MessageRole::user); }},
        {"calculation role", [](Json &d) { message(d)["role"] = "calculation"; }, Outcome::reads,
         [](const Workspace &w) {
             EXPECT_EQ(w.chats[0].messages[0].role, MessageRole::calculation);
         }},
        {"isModelInfo as text", [](Json &d) { message(d)["isModelInfo"] = "true"; }, Outcome::reads,
         [](const Workspace &w) { EXPECT_FALSE(w.chats[0].messages[0].isModelInfo); }},
        {"isModelInfo true", [](Json &d) { message(d)["isModelInfo"] = true; }, Outcome::reads,
         [](const Workspace &w) { EXPECT_TRUE(w.chats[0].messages[0].isModelInfo); }},
        {"offset time is converted to UTC",
         [](Json &d) { message(d)["sentAt"] = "2024-05-01T13:20:30.000001+03:00"; }, Outcome::reads,
         [](const Workspace &w) {
             // 13:20:30 at +03:00 is 10:20:30 in UTC, and the single microsecond must survive the
             // conversion.
             EXPECT_EQ(w.chats[0].messages[0].sentAt, at(u"2024-05-01T10:20:30.000001Z"));
         }},
        {"unparsable sentAt", [](Json &d) { message(d)["sentAt"] = "soon"; }, Outcome::typeError},
        {"sentAt beyond 64 bits of microseconds",
         [](Json &d) { message(d)["sentAt"] = "+400001-01-01T00:00:00Z"; }, Outcome::typeError},
        {"sentAt at the last representable microsecond",
         [](Json &d) { message(d)["sentAt"] = "+294247-01-10T04:00:54.775807Z"; }, Outcome::reads,
         [](const Workspace &w) {
             // The largest signed 64-bit count is 9223372036854775807 microseconds. Its last six
             // digits, 775807, are the fraction in the text above, so this is the last time that
             // fits.
             EXPECT_EQ(w.chats[0].messages[0].sentAt.microsecondsSinceEpoch(),
                       std::numeric_limits<std::int64_t>::max());
         }},
        {"sentAt missing", [](Json &d) { message(d).erase("sentAt"); }, Outcome::typeError},
        {"non-string file id",
         [](Json &d) {
             // One wrong entry in fileIds fails the document, in contrast to sources, where a bad
             // entry is merely dropped.
             message(d)["fileIds"] = Json::array({"a", 1});
         },
         Outcome::typeError},
        {"sources not a list", [](Json &d) { message(d)["sources"] = "x"; }, Outcome::typeError},
        {"sources null", [](Json &d) { message(d)["sources"] = nullptr; }, Outcome::reads,
         [](const Workspace &w) { EXPECT_TRUE(w.chats[0].messages[0].sources.isEmpty()); }},
        {"message not an object", [](Json &d) { d["chats"][0]["messages"][0] = "hi"; },
         Outcome::typeError},
        {"favorite missing", [](Json &d) { d["chats"][0].erase("favorite"); }, Outcome::typeError},
        {"projectId a number", [](Json &d) { d["chats"][0]["projectId"] = 5; }, Outcome::typeError},
        {"chat ids", [](Json &d) { d["chats"][0]["folderId"] = "d1"; }, Outcome::reads,
         [](const Workspace &w) {
             // The base chat has neither link key, so setting folderId alone also shows that an
             // absent projectId reads as unset.
             EXPECT_EQ(w.chats[0].folderId, u"d1"_qs);
             EXPECT_FALSE(w.chats[0].projectId.has_value());
         }},
        {"folder parent a number", [](Json &d) { d["folders"][0]["parentId"] = 3; },
         Outcome::typeError},
        {"project description missing", [](Json &d) { d["projects"][0].erase("description"); },
         Outcome::typeError},
        {"file size real", [](Json &d) { d["files"][0]["size"] = 1.5; }, Outcome::typeError},
        {"file size text", [](Json &d) { d["files"][0]["size"] = "3"; }, Outcome::typeError},
        {"file size beyond 64 bits",
         [](Json &d) { d["files"][0]["size"] = Json::parse("18446744073709551615"); },
         Outcome::typeError},
        {"file format a number", [](Json &d) { d["files"][0]["format"] = 5; }, Outcome::typeError},
        {"file addedAt a number", [](Json &d) { d["files"][0]["addedAt"] = 5; },
         Outcome::typeError},
        {"file addedAt unparsable", [](Json &d) { d["files"][0]["addedAt"] = "later"; },
         Outcome::reads, [](const Workspace &w) { EXPECT_FALSE(w.files[0].addedAt.has_value()); }},
        {"file addedAt beyond 64 bits of microseconds",
         [](Json &d) { d["files"][0]["addedAt"] = "-400001-01-01T00:00:00Z"; }, Outcome::reads,
         [](const Workspace &w) { EXPECT_FALSE(w.files[0].addedAt.has_value()); }},
        {"file addedAt with offset",
         [](Json &d) { d["files"][0]["addedAt"] = "2024-01-02T05:04:05+02:00"; }, Outcome::reads,
         [](const Workspace &w) { EXPECT_EQ(w.files[0].addedAt, at(u"2024-01-02T03:04:05Z")); }},
    });
}

TEST(WorkspaceRead, InvalidSourcesAreDroppedOneByOne)
{
    Json doc = baseDocument();
    // Title and extract stay fixed, so for entries made here the address alone decides whether
    // they are kept.
    const auto source = [](const char *url) {
        return Json{{"title", "T"}, {"url", url}, {"extract", "E"}};
    };
    // The host has to match as a whole: one that merely begins with en.wikipedia.org is dropped,
    // and so is bare wikipedia.org. A title that is not a text or an entry that is not an object
    // drops the entry too, whereas an extract of the wrong type is only emptied. An explicit port
    // 443 is accepted, and the address is kept as written.
    message(doc)["sources"] = Json::array({
        source("http://en.wikipedia.org/wiki/A"),         // not https
        source("https://user@en.wikipedia.org/wiki/A"),   // user information
        source("https://en.wikipedia.org.evil.example/"), // other host
        source("https://wikipedia.org/wiki/A"),           // not an allowed host
        source("en.wikipedia.org/wiki/A"),                // not an absolute address
        Json{{"title", 1}, {"url", "https://en.wikipedia.org/wiki/A"}},
        "https://en.wikipedia.org/wiki/A",
        source("https://en.wikipedia.org/wiki/Kept"),
        Json{{"title", "No extract"}, {"url", "https://www.wikidata.org/wiki/Q1"}, {"extract", 7}},
        source("https://www.nasa.gov/"),
        source("https://ru.wikipedia.org:443/wiki/B"),
    });
    const Workspace w = Workspace::fromJson(doc);
    // Four of the eleven entries remain, in their original order. A dropped entry must not disturb
    // those after it.
    const QList<ChatSource> expected = {
        {u"T"_qs, u"https://en.wikipedia.org/wiki/Kept"_qs, u"E"_qs, std::nullopt},
        {u"No extract"_qs, u"https://www.wikidata.org/wiki/Q1"_qs, {}, std::nullopt},
        {u"T"_qs, u"https://www.nasa.gov/"_qs, u"E"_qs, std::nullopt},
        {u"T"_qs, u"https://ru.wikipedia.org:443/wiki/B"_qs, u"E"_qs, std::nullopt},
    };
    // Stops the test before the indexing below, which would be out of range on an empty list.
    ASSERT_EQ(w.chats.size(), 1);
    EXPECT_EQ(w.chats[0].messages[0].sources, expected);
}

TEST(WorkspaceRead, UnknownKeysAreIgnoredAndNotWrittenBack)
{
    // One unknown key is put at the top level and one inside a message, since each record is read
    // and written by its own code. Such data is lost on the next save.
    Json doc = baseDocument();
    doc["somethingNew"] = Json::array({1, 2});
    message(doc)["reaction"] = "like";
    const Json written = Workspace::fromJson(doc).toJson();
    EXPECT_FALSE(written.contains("somethingNew"));
    EXPECT_FALSE(written["chats"][0]["messages"][0].contains("reaction"));
}

TEST(WorkspaceJson, UserMessageWithoutSourcesWritesOnlyThreeKeys)
{
    // The role user, an empty source list and isModelInfo false are the values the reader assumes
    // for missing keys, so leaving them out loses nothing.
    const Message m{u"x"_qs, {}, at(u"2020-01-01T00:00:00Z"), MessageRole::user, {}, false};
    EXPECT_EQ(m.toJson().dump(),
              R"({"text":"x","fileIds":[],"sentAt":"2020-01-01T00:00:00.000Z"})");
}

// ---- Round trip ----

class Generator
{
public:
    // The same seed gives the same sequence, so a failure can be repeated. The engine's output is
    // fixed by the C++ standard but that of the distributions is not, so another standard library
    // may produce other workspaces from the same seed.
    explicit Generator(unsigned seed) : m_rng(seed) {}

    // Both ends are included, so callers that pick an array element pass the size minus one. lo
    // must not be greater than hi.
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool coin() { return between(0, 1) == 1; }

    // Joins up to four fragments chosen to strain JSON escaping and UTF-8: quotes, backslashes,
    // control characters, a surrogate pair, U+2028. The result may well be empty. Lone surrogates
    // are left out on purpose of equality, as they would not read back the same; a separate test
    // covers them.
    QString text()
    {
        static const char16_t *fragments[] = {u"",     u"a",      u"Привет", u"😀",      u"\"q\"",
                                              u"\n",   u"\\",     u"\t",     u"\u0001", u"ё",
                                              u"世界", u"\b\f\r", u"\x7f",   u"\u2028", u"/"};
        QString out;
        const int n = between(0, 4);
        for (int i = 0; i < n; ++i)
            out += QStringView(fragments[between(0, std::size(fragments) - 1)]);
        return out;
    }
    // The text may be present and still empty, so the round trip also proves that an empty text
    // and an unset one are kept apart.
    std::optional<QString> maybeText() { return coin() ? std::optional(text()) : std::nullopt; }

    UtcTime time()
    {
        // 1970 to about 2100, with microseconds some of the time.
        std::int64_t us =
            std::uniform_int_distribution<std::int64_t>(0, 4'102'444'800'000'000)(m_rng);
        // Half of the times are cut to whole milliseconds, for example 1234567 to 1234000, so that
        // the short form with three fraction digits is produced as well as the one with six.
        if (coin())
            us -= us % 1000;
        return UtcTime::fromMicrosecondsSinceEpoch(us);
    }

    // Relies on the enum's values running from zero without gaps and on the caller passing the
    // right count. Nothing checks the count: when an enum gains a member, the number at the call
    // has to be raised by hand, or the new member is never drawn.
    template <typename Enum> Enum member(int count)
    {
        return static_cast<Enum>(between(0, count - 1));
    }

    ChatSource source()
    {
        // Every address here must be one the reader accepts. Any other would be dropped on
        // reading, and the workspace would not come back equal.
        static const char16_t *urls[] = {
            u"https://en.wikipedia.org/wiki/X", u"https://ru.wikipedia.org/w/index.php?curid=7",
            u"https://www.wikidata.org/wiki/Q42", u"https://www.nasa.gov/news"};
        return {text(), QString::fromUtf16(urls[between(0, 3)]), text(),
                coin() ? std::optional(u"Q1"_qs) : std::nullopt};
    }

    Message message()
    {
        Message m;
        m.text = text();
        // The limit is drawn once, when the loop starts, and then counted down, so this adds zero,
        // one or two ids. Drawing in the loop condition would give a new limit on each pass. The
        // other list loops work the same way.
        for (int i = between(0, 2); i > 0; --i)
            m.fileIds.append(text());
        m.sentAt = time();
        m.role = member<MessageRole>(4);
        for (int i = between(0, 2); i > 0; --i)
            m.sources.append(source());
        m.isModelInfo = coin();
        return m;
    }

    Chat chat()
    {
        // Values in braces are evaluated from left to right, so the draws happen in a fixed order;
        // as arguments in parentheses the order would be up to the compiler. Ids and links are
        // random text that may repeat or point to nothing, so the round trip also needs a reader
        // that does not insist on unique ids or existing targets.
        Chat c{text(), text(), {}, coin(), coin(), maybeText(), maybeText()};
        for (int i = between(0, 4); i > 0; --i)
            c.messages.append(message());
        return c;
    }

    LibraryFile file()
    {
        // Sizes go up to 1099511627776, well past 32 bits, so a narrower type anywhere on the way
        // would show.
        return {text(), text(), std::uniform_int_distribution<std::int64_t>(0, 1LL << 40)(m_rng),
                maybeText(), coin() ? std::optional(time()) : std::nullopt};
    }

    LanguagePack pack()
    {
        // The codes cover a plain language, one with a region and one with both script and region,
        // as pack codes have to pass validation when read back.
        static const char16_t *codes[] = {u"de", u"pt-BR", u"zh-Hant-TW", u"uk"};
        std::vector<PackStrings::Entry> strings;
        // The counter in each key keeps the keys of one pack distinct, while the translations are
        // random and may be empty.
        for (int i = between(0, 3); i > 0; --i)
            strings.emplace_back(u"ключ"_qs + QString::number(i), text());
        // The fixed words around text() keep the name from being empty or from starting or ending
        // with whitespace, whatever is drawn between them.
        return {QString::fromUtf16(codes[between(0, 3)]), u"Язык "_qs + text() + u"."_qs,
                PackStrings(strings), coin()};
    }

    // Keeps each number within the limits the reader enforces. A value outside them would be
    // clamped on reading and break the equality that the round-trip test asks for.
    Workspace workspace()
    {
        Workspace w;
        for (int i = between(0, 3); i > 0; --i)
            w.chats.append(chat());
        for (int i = between(0, 2); i > 0; --i)
            w.folders.append({text(), text(), maybeText()});
        for (int i = between(0, 2); i > 0; --i)
            w.projects.append({text(), text(), text()});
        for (int i = between(0, 3); i > 0; --i)
            w.files.append(file());
        w.name = text();
        w.avatar = maybeText();
        w.welcomed = coin();
        w.reduceMotion = coin();
        w.largeText = coin();
        w.theme = member<CorvelTheme>(6);
        w.language = coin() ? LanguagePack::system() : pack();
        for (int i = between(0, 2); i > 0; --i)
            w.installedLanguages.append(pack());
        w.zoom = between(Workspace::minZoom, Workspace::maxZoom);
        w.workspaceSidebar = member<BrowserSidebarMode>(3);
        w.searchProvider = member<SearchProvider>(4);
        // These are arbitrary doubles compared exactly afterwards, so the writers have to print
        // enough digits to restore the very same value.
        w.sidebarWidth = std::uniform_real_distribution<double>(180, 380)(m_rng);
        w.browserFraction = std::uniform_real_distribution<double>(0.27, 0.73)(m_rng);
        w.profileConfigured = coin();
        // Yields three states, unset, false and true, since an unset value leaves the key out and
        // the other two write it.
        w.hoverSidebar = coin() ? std::optional(coin()) : std::nullopt;
        w.sidebarTips = coin();
        w.chatPaneMode = coin() ? std::optional(member<DesktopPaneMode>(4)) : std::nullopt;
        w.chatWithBrowserPane = member<DesktopPaneMode>(4);
        w.tabsPaneMode = member<DesktopPaneMode>(4);
        w.navigationAtBottom = coin();
        w.showBackdrop = coin();
        w.animateNavigation = coin();
        w.animateBrowser = coin();
        w.useTamso = coin();
        w.tamsoAutoSearch = coin();
        w.replyStyle = member<ReplyStyle>(4);
        w.navigationSize = between(0, 2);
        w.navigationSwipe = coin();
        // The counter gives each entry of a list its own address. Only the label is random, as an
        // address has to remain a usable one.
        for (int i = between(0, 2); i > 0; --i)
            w.browser.history.append({u"https://example.org/"_qs + QString::number(i), text()});
        for (int i = between(0, 2); i > 0; --i)
            w.browser.pins.append({u"http://example.com/p"_qs + QString::number(i), text()});
        w.browser.recordHistory = coin();
        return w;
    }

private:
    // Shared by all the methods, and each draw moves it on. Adding or removing one draw therefore
    // changes every value generated after it.
    std::mt19937 m_rng;
};

// Produces what a workspace should look like after a round trip. It takes its argument by value
// and edits that copy, so the caller's original stays available for further checks.
Workspace withoutKnowledgeBaseItems(Workspace w)
{
    for (Chat &chat : w.chats) {
        for (Message &m : chat.messages) {
            for (ChatSource &s : m.sources)
                s.wikibaseItem.reset();
        }
    }
    return w;
}

TEST(WorkspaceJson, EveryValidWorkspaceReadsBackEqual)
{
    // The fixed seed makes all 300 workspaces the same on each run with a given standard library;
    // the failing document is printed through the text passed to the assertions.
    Generator gen(20240501);
    for (int i = 0; i < 300; ++i) {
        const Workspace w = gen.workspace();
        const std::string text = w.toJson().dump();
        Workspace back;
        ASSERT_NO_THROW(back = readText(text)) << text;
        ASSERT_EQ(back, withoutKnowledgeBaseItems(w)) << text;
        // Equality alone could hide a difference in form, so the text must also come out identical
        // on the second writing, and the direct writer must agree with it.
        EXPECT_EQ(back.toJson().dump(), text);
        EXPECT_EQ(w.toJsonText(), text);
    }
}

TEST(WorkspaceJson, DirectTextMatchesTheTreeForAwkwardStrings)
{
    // Lone surrogates cannot be stored as UTF-8; both writers write U+FFFD for them.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    // The second name is a single null character, which must be written as an escape and not
    // treated as the end of the text.
    for (const QString &name : {QString::fromUtf16(lone), QString(QChar(0)), u"\u001f\u0000"_qs}) {
        const Workspace w = Workspace::initial().copyWith({.name = name});
        EXPECT_EQ(w.toJsonText(), w.toJson().dump());
        EXPECT_EQ(readText(w.toJsonText()).name.contains(QChar(0xD800)), false);
    }
}

// Every node of a document, as JSON pointers.
void collectPointers(const Json &node, const Json::json_pointer &at,
                     std::vector<Json::json_pointer> &out)
{
    // A node is added before its children, so the first entry is always the root. The damage test
    // depends on that when it starts drawing from index 1.
    out.push_back(at);
    if (node.is_object()) {
        for (const auto &[key, value] : node.items())
            collectPointers(value, at / key, out);
    } else if (node.is_array()) {
        for (std::size_t i = 0; i < node.size(); ++i)
            collectPointers(node[i], at / i, out);
    }
}

TEST(WorkspaceRead, DamagedDocumentsReadOrFailWithTheDocumentErrors)
{
    // A value of any kind in any place, or a missing key, must give a workspace or one of
    // the reader's own errors; never another exception from deeper down.
    const Json replacements[] = {nullptr,
                                 true,
                                 0,
                                 -1,
                                 1.5,
                                 Json::parse("1e2"),
                                 "x",
                                 "2024-01-01",
                                 Json::array(),
                                 Json::object(),
                                 Json::array({1}),
                                 Json{{"a", 1}},
                                 Json::parse("18446744073709551615")};
    // Documents and damage come from separate engines, so a change in how the target is picked
    // leaves the generated workspaces as they were.
    Generator gen(99);
    std::mt19937 rng(5);
    int read = 0, failed = 0;
    for (int i = 0; i < 3000; ++i) {
        Json doc = gen.workspace().toJson();
        std::vector<Json::json_pointer> pointers;
        collectPointers(doc, Json::json_pointer(), pointers);
        // Index 0 is the root, which has no parent to be erased from, so the draw starts at 1. The
        // upper end is included, hence the minus one.
        const auto &target =
            pointers[std::uniform_int_distribution<std::size_t>(1, pointers.size() - 1)(rng)];
        // The range deliberately reaches one past the last index. With 13 replacements the draw is
        // 0 to 13, where 0 to 12 pick a value and 13 means that the node is removed.
        const int choice = std::uniform_int_distribution<int>(0, int(std::size(replacements)))(rng);
        if (choice == int(std::size(replacements))) {
            Json &parent = doc[target.parent_pointer()];
            // A pointer token is always text. It serves directly as the key of an object but has
            // to be turned into a number to remove an array element.
            if (parent.is_object())
                parent.erase(target.back());
            else
                parent.erase(std::stoul(target.back()));
        } else {
            doc[target] = replacements[choice];
        }
        // Handlers are tried in order, so the two expected error types must come before
        // std::exception. Anything that reaches the last one is reported with the damaged node and
        // document, and ends the test.
        try {
            const Workspace w = Workspace::fromJson(doc);
            // Whatever was read can be written and read again.
            EXPECT_EQ(Workspace::fromJson(Json::parse(w.toJsonText())), w) << doc.dump();
            ++read;
        } catch (const FormatError &) {
            ++failed;
        } catch (const TypeError &) {
            ++failed;
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what() << " for " << target.to_string() << " in " << doc.dump();
            return;
        }
    }
    // Guards against a test that proves nothing: if no document was read, or none was refused, one
    // half of the loop was never exercised.
    EXPECT_GT(read, 0);
    EXPECT_GT(failed, 0);
}

// ---- Updates and derived values ----

TEST(WorkspaceCopyWith, KeepsWhatIsNotGivenAndDoesNotClamp)
{
    const Workspace base = fullWorkspace();
    // An empty set of changes must give an equal workspace, including the two older sidebar
    // settings that copyWith cannot be told about.
    EXPECT_EQ(base.copyWith({}), base);

    const Workspace zoomed = base.copyWith({.zoom = 500});
    // copyWith stores 500 as given. The limit is applied only on reading, so after one save and
    // load the zoom is 160.
    EXPECT_EQ(zoomed.zoom, 500);
    EXPECT_EQ(readText(zoomed.toJson().dump()).zoom, 160);

    // In the changes an unset avatar means that the old one is kept, so removing it takes a flag
    // of its own. When both are given, the flag wins over the new picture.
    EXPECT_FALSE(base.copyWith({.clearAvatar = true}).avatar.has_value());
    EXPECT_FALSE(base.copyWith({.avatar = u"new"_qs, .clearAvatar = true}).avatar.has_value());
    EXPECT_EQ(base.copyWith({.avatar = u"new"_qs}).avatar, u"new"_qs);

    // The older rail settings are carried over whatever else changes.
    const Workspace renamed = base.copyWith({.name = u"Б"_qs});
    EXPECT_EQ(renamed.name, u"Б"_qs);
    EXPECT_EQ(renamed.workspaceSidebar, BrowserSidebarMode::hover);
    EXPECT_EQ(renamed.hoverSidebar, false);
    // Undoing the rename must restore full equality, which shows that the name was the only thing
    // that changed.
    EXPECT_EQ(renamed.copyWith({.name = base.name}), base);
}

TEST(ChatCopyWith, ClearFlagsWinOverIds)
{
    // Both links are set from the start, so a case can tell a link that was kept from one that was
    // cleared.
    const Chat base{u"c"_qs, u"t"_qs, {}, false, false, u"p"_qs, u"f"_qs};
    const struct
    {
        const char *what;
        Chat::Changes changes;
        // The expected link after the change, where std::nullopt means cleared. In the case "clear
        // wins" the changes bring the new id q and also set clearProject, and the result is no
        // project at all.
        std::optional<QString> project;
        std::optional<QString> folder;
    } cases[] = {
        {"nothing", {}, u"p"_qs, u"f"_qs},
        {"new project", {.projectId = u"q"_qs}, u"q"_qs, u"f"_qs},
        {"clear project", {.clearProject = true}, std::nullopt, u"f"_qs},
        {"clear wins",
         {.projectId = u"q"_qs, .folderId = u"g"_qs, .clearProject = true, .clearFolder = true},
         std::nullopt,
         std::nullopt},
        {"clear folder only", {.folderId = u"g"_qs, .clearFolder = true}, u"p"_qs, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Chat out = base.copyWith(c.changes);
        EXPECT_EQ(out.id, base.id);
        EXPECT_EQ(out.projectId, c.project);
        EXPECT_EQ(out.folderId, c.folder);
    }
    // Changing the title and one flag must not touch the other flag.
    const Chat renamed = base.copyWith({.title = u"new"_qs, .favorite = true});
    EXPECT_EQ(renamed.title, u"new"_qs);
    EXPECT_TRUE(renamed.favorite);
    EXPECT_FALSE(renamed.archived);
}

TEST(WorkspaceChatPane, FollowsTheChosenModeThenTheOlderSettings)
{
    // The first setting that has a value decides. A chosen mode is used as it is; otherwise
    // hoverSidebar gives hover for true and expanded for false; otherwise the oldest setting gives
    // hover for hover and expanded for its other two modes. In the fourth row hoverSidebar is
    // false and the oldest setting is hover, so the result is expanded.
    const struct
    {
        std::optional<DesktopPaneMode> chosen;
        std::optional<bool> hoverSidebar;
        BrowserSidebarMode older;
        DesktopPaneMode expected;
    } cases[] = {
        {std::nullopt, std::nullopt, BrowserSidebarMode::hidden, DesktopPaneMode::expanded},
        {std::nullopt, std::nullopt, BrowserSidebarMode::hover, DesktopPaneMode::hover},
        {std::nullopt, std::nullopt, BrowserSidebarMode::normal, DesktopPaneMode::expanded},
        {std::nullopt, false, BrowserSidebarMode::hover, DesktopPaneMode::expanded},
        {std::nullopt, true, BrowserSidebarMode::hidden, DesktopPaneMode::hover},
        {DesktopPaneMode::icons, true, BrowserSidebarMode::hover, DesktopPaneMode::icons},
        {DesktopPaneMode::hidden, std::nullopt, BrowserSidebarMode::hidden,
         DesktopPaneMode::hidden},
    };
    EXPECT_EQ(Workspace::initial().chatPane(), DesktopPaneMode::expanded);
    for (const auto &c : cases) {
        // A new workspace for each row, with all three inputs assigned, so nothing carries over
        // from the row before.
        Workspace w;
        w.chatPaneMode = c.chosen;
        w.hoverSidebar = c.hoverSidebar;
        w.workspaceSidebar = c.older;
        EXPECT_EQ(w.chatPane(), c.expected);
    }
}

TEST(LibraryFileKind, ComesFromTheFormatOrTheNameExtension)
{
    // A row names a single kind and all four predicates are compared with it, so each row also
    // proves that no other predicate answers true.
    enum Kind
    {
        none,
        image,
        text,
        pdf,
        office
    };
    // A given format is taken exactly as it stands and wins over the name, so photo.jpeg with
    // format jpg has the extension jpg. The part taken from the name is the text after the last
    // dot in lower case: archive.tar.GZ gives gz. That is why Report.PDF counts as a PDF while the
    // format "PDF" matches no kind. A name without a dot, or with nothing after it, gives an empty
    // extension.
    const struct
    {
        const char16_t *name;
        std::optional<QString> format;
        const char16_t *extension;
        Kind kind;
    } cases[] = {
        {u"Report.PDF", std::nullopt, u"pdf", pdf},
        {u"notes", std::nullopt, u"", none},
        {u"photo.jpeg", u"jpg"_qs, u"jpg", image},
        {u"scan", u"pdf"_qs, u"pdf", pdf},
        {u"scan", u"PDF"_qs, u"PDF", none},
        {u"archive.tar.GZ", std::nullopt, u"gz", none},
        {u"table.Xlsx", std::nullopt, u"xlsx", office},
        {u"config.YML", std::nullopt, u"yml", text},
        {u"image.webp", std::nullopt, u"webp", image},
        {u"trailing.", std::nullopt, u"", none},
        {u".bmp", std::nullopt, u"bmp", image},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        const LibraryFile f{u"id"_qs, QString::fromUtf16(c.name), 1, c.format, std::nullopt};
        EXPECT_EQ(f.extension(), QStringView(c.extension));
        EXPECT_EQ(f.isImage(), c.kind == image);
        EXPECT_EQ(f.isText(), c.kind == text);
        EXPECT_EQ(f.isPdf(), c.kind == pdf);
        EXPECT_EQ(f.isOffice(), c.kind == office);
    }
}

} // namespace
} // namespace corvel
