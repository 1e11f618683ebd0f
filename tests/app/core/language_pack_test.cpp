/*
 * These tests fix what LanguagePack accepts, what it writes and which pack it picks. JSON values
 * go through fromJson, raw bytes go through fromBytes, and both report bad input as a FormatError
 * whose message the tests compare. Most cases start from one small valid pack and change one
 * thing, so a failure points at a single rule. The resolveSystem cases feed ordered locales and a
 * list of packs, and check code, name and direction of the result. The last test ties the
 * downloadable label tables to the base labels they translate.
 */
#include "app/core/language_pack.h"
#include "base/errors.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvel {
namespace {

using Json = nlohmann::ordered_json;
using desktop::LocaleTag;

// The baseline that the edits start from. It has to stay valid, or the rejecting cases would pass
// for the wrong reason. Its text is also reused for the byte tests, and its field order matches
// what toJson is expected to write.
Json validPack()
{
    // The JSON library turns a braced list into an object when each element is a pair that starts
    // with a string, so the inner list becomes an object with two keys, not an array of arrays.
    return Json{{"code", "en"},
                {"name", "English"},
                {"strings", Json{{"Чаты", "Chats"}, {"Файлы", "Files"}}},
                {"rtl", false}};
}

// The index in the key keeps the keys distinct. Equal keys would collapse into one entry and the
// count limit would not be reached.
Json manyStrings(int count)
{
    // Starting from an explicit object makes a count of zero give an empty object instead of null.
    Json strings = Json::object();
    for (int i = 0; i < count; ++i)
        strings["ключ " + std::to_string(i)] = "value";
    return strings;
}

// The count is in units, not bytes: "ж" takes two bytes in UTF-8, so 1500 of them make 3000 bytes.
std::string repeat(const std::string &unit, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

// Turns the outcome of a call into text, so that one comparison covers both whether it failed and
// how. Only FormatError is caught; an exception of another type leaves the helper and fails the
// test.
std::string formatErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const FormatError &e) {
        return e.what();
    }
    // The success marker. Tables below list it as the expected text for input that must be
    // accepted.
    return "no error";
}

struct PackCase
{
    // Becomes the suffix of the generated test's name, so it must be unique in the table and made
    // of letters and digits.
    const char *name;
    // Changes a fresh baseline in place, so cases can't affect each other.
    std::function<void(Json &)> edit;
    bool accepted;
};

class LanguagePackFromJson : public testing::TestWithParam<PackCase>
{};

// Rejected packs must all give the same message, whichever field is wrong.
TEST_P(LanguagePackFromJson, AcceptsOnlyWellFormedPacks)
{
    Json json = validPack();
    GetParam().edit(json);
    if (GetParam().accepted)
        EXPECT_NO_THROW(LanguagePack::fromJson(json));
    else
        EXPECT_EQ(formatErrorOf([&] { LanguagePack::fromJson(json); }), "Invalid language pack");
}

// The limits come in pairs, the last accepted value beside the first rejected one. Name length is
// counted in UTF-16 units: 40 emoji at two units each make 80 and pass, 41 make 82 and fail. It is
// also measured before trimming, since 78 letters with four spaces around them are refused
// although the trimmed name would fit. Values and keys of two-byte letters show that their limits
// of 1500 and 500 don't count bytes. For rtl, null counts as missing, but the text "true" is an
// error.
INSTANTIATE_TEST_SUITE_P(
    Packs, LanguagePackFromJson,
    testing::Values(
        PackCase{"Valid", [](Json &) {}, true},
        PackCase{"CodeWithUnderscore", [](Json &j) { j["code"] = "en_US"; }, false},
        PackCase{"CodeOneLetter", [](Json &j) { j["code"] = "e"; }, false},
        PackCase{"CodeDigitFirst", [](Json &j) { j["code"] = "1en"; }, false},
        PackCase{"CodeFullTag", [](Json &j) { j["code"] = "zh-Hant-TW"; }, true},
        PackCase{"CodeEightSubtags", [](Json &j) { j["code"] = "en-a-b-c-d-e-f-g-h"; }, false},
        PackCase{"CodeSevenSubtags", [](Json &j) { j["code"] = "en-a-b-c-d-e-f-g"; }, true},
        PackCase{"CodeEmptySubtag", [](Json &j) { j["code"] = "en--US"; }, false},
        PackCase{"CodeLongSubtag", [](Json &j) { j["code"] = "en-abcdefghi"; }, false},
        PackCase{"CodeNotText", [](Json &j) { j["code"] = 7; }, false},
        PackCase{"CodeMissing", [](Json &j) { j.erase("code"); }, false},
        PackCase{"Name80", [](Json &j) { j["name"] = repeat("a", 80); }, true},
        PackCase{"Name81", [](Json &j) { j["name"] = repeat("a", 81); }, false},
        PackCase{"NamePaddedTo82", [](Json &j) { j["name"] = "  " + repeat("a", 78) + "  "; },
                 false},
        PackCase{"Name40Emoji", [](Json &j) { j["name"] = repeat("😀", 40); }, true},
        PackCase{"Name41Emoji", [](Json &j) { j["name"] = repeat("😀", 41); }, false},
        PackCase{"NameBlank", [](Json &j) { j["name"] = " \t "; }, false},
        PackCase{"NameNull", [](Json &j) { j["name"] = nullptr; }, false},
        PackCase{"Strings1500", [](Json &j) { j["strings"] = manyStrings(1500); }, true},
        PackCase{"Strings1501", [](Json &j) { j["strings"] = manyStrings(1501); }, false},
        PackCase{"Value1500", [](Json &j) { j["strings"]["Чаты"] = repeat("ж", 1500); }, true},
        PackCase{"Value1501", [](Json &j) { j["strings"]["Чаты"] = repeat("ж", 1501); }, false},
        PackCase{"Key500", [](Json &j) { j["strings"][repeat("к", 500)] = "k"; }, true},
        PackCase{"Key501", [](Json &j) { j["strings"][repeat("к", 501)] = "k"; }, false},
        PackCase{"ValueNotText", [](Json &j) { j["strings"]["Чаты"] = 1; }, false},
        PackCase{"StringsArray", [](Json &j) { j["strings"] = Json::array(); }, false},
        PackCase{"StringsMissing", [](Json &j) { j.erase("strings"); }, false},
        PackCase{"RtlText", [](Json &j) { j["rtl"] = "true"; }, false},
        PackCase{"RtlNull", [](Json &j) { j["rtl"] = nullptr; }, true},
        PackCase{"RtlMissing", [](Json &j) { j.erase("rtl"); }, true}),
    [](const testing::TestParamInfo<PackCase> &info) { return std::string(info.param.name); });

TEST(LanguagePack, FromJsonTrimsNameAndKeepsStringOrder)
{
    Json json = validPack();
    json["name"] = "  English ";
    // The keys are deliberately unsorted. A container that sorts would return А, М, Я and fail the
    // comparison below.
    json["strings"] = Json{{"Я", "z"}, {"А", "a"}, {"М", "m"}};
    json["rtl"] = true;
    const LanguagePack pack = LanguagePack::fromJson(json);
    EXPECT_EQ(pack.name, QStringLiteral("English"));
    EXPECT_EQ(pack.strings.keys(), (QStringList{"Я", "А", "М"}));
    EXPECT_TRUE(pack.rtl);
    // Stops the test here if the key is absent, because the next line dereferences the pointer.
    ASSERT_NE(pack.strings.find(QStringLiteral("А")), nullptr);
    EXPECT_EQ(*pack.strings.find(QStringLiteral("А")), QStringLiteral("a"));
    EXPECT_EQ(pack.strings.find(QStringLiteral("Б")), nullptr);
}

TEST(LanguagePack, ToJsonWritesFieldsInOrderAndRoundTrips)
{
    Json json = validPack();
    // With rtl removed from the input, the "rtl":false in the output has to come from the default.
    json.erase("rtl");
    const LanguagePack pack = LanguagePack::fromJson(json);
    const Json written = pack.toJson();
    // Compares the exact text, so field order, string order and unescaped Cyrillic are all fixed,
    // not just equal content.
    EXPECT_EQ(written.dump(),
              R"({"code":"en","name":"English","strings":{"Чаты":"Chats","Файлы":"Files"},)"
              R"("rtl":false})");
    EXPECT_EQ(LanguagePack::fromJson(written), pack);
}

TEST(LanguagePack, ConstantPacks)
{
    EXPECT_EQ(LanguagePack::system().code, QStringLiteral("system"));
    EXPECT_EQ(LanguagePack::system().name, QStringLiteral("Как в системе"));
    EXPECT_EQ(LanguagePack::russian().code, QStringLiteral("ru"));
    EXPECT_EQ(LanguagePack::russian().name, QStringLiteral("Русский"));
    // Both constant packs must survive a round trip, which means fromJson has to accept an empty
    // strings object and the word "system" as a code.
    for (const LanguagePack *pack : {&LanguagePack::system(), &LanguagePack::russian()}) {
        EXPECT_TRUE(pack->strings.isEmpty());
        EXPECT_FALSE(pack->rtl);
        EXPECT_EQ(LanguagePack::fromJson(pack->toJson()), *pack);
    }
}

// Pads the valid pack with trailing spaces, which JSON allows, so the size changes and the content
// doesn't. The requested size must be at least the length of the pack's own text.
QByteArray packOfSize(qsizetype size)
{
    QByteArray bytes = QByteArray::fromStdString(validPack().dump());
    bytes.append(QByteArray(size - bytes.size(), ' '));
    return bytes;
}

TEST(LanguagePackFromBytes, SizeLimitIsInclusive)
{
    // 524288 is 512 × 1024. That size is still read; one more space gives the size error.
    EXPECT_EQ(LanguagePack::fromBytes(packOfSize(524288)).code, QStringLiteral("en"));
    EXPECT_EQ(formatErrorOf([] { LanguagePack::fromBytes(packOfSize(524289)); }),
              "Language pack is too large");
}

// Puts raw bytes inside an otherwise valid pack, so only the encoding can be at fault. The
// argument ends at its first zero byte, so it can't carry one.
QByteArray withName(const char *rawName)
{
    return QByteArray(R"({"code":"en","name":")") + rawName + R"(","strings":{}})";
}

TEST(LanguagePackFromBytes, RejectsBadInput)
{
    struct Case
    {
        QByteArray bytes;
        std::string error;
    };
    // The expected messages show the order of the checks: encoding, then JSON syntax, then the
    // shape of the pack. A byte order mark is valid UTF-8 and so fails as JSON. An array or a bare
    // string is valid JSON and fails only as a pack.
    const Case cases[] = {
        {withName("E\xFFnglish"), "Invalid UTF-8"},
        {withName("\xC0\xAF"), "Invalid UTF-8"},         // overlong "/"
        {withName("\xED\xA0\x80"), "Invalid UTF-8"},     // a surrogate
        {withName("\xF4\x90\x80\x80"), "Invalid UTF-8"}, // past U+10FFFF
        {withName("\xE2\x82"), "Invalid UTF-8"},         // cut short
        {"\xEF\xBB\xBF" + QByteArray::fromStdString(validPack().dump()), "Invalid JSON"},
        {R"({"code":"en",)", "Invalid JSON"},
        {"", "Invalid JSON"},
        {R"([{"code":"en","name":"English","strings":{}}])", "Invalid language pack"},
        {R"("en")", "Invalid language pack"},
        {R"({"code":"en_US","name":"English","strings":{}})", "Invalid language pack"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatErrorOf([&] { LanguagePack::fromBytes(c.bytes); }), c.error)
            << c.bytes.toStdString();
}

// A valid pack nested to depth levels in all: an unknown key holds depth - 1 arrays.
QByteArray packOfDepth(int depth)
{
    QByteArray bytes = R"({"code":"en","name":"English","strings":{"Чаты":"Chats"},"x":)";
    // At depth 1 the outer object is the only level, so the unknown key holds a plain number.
    if (depth <= 1)
        return bytes + "0}";
    // For depth 3 this appends [[ and ]] and the closing brace: one object and two arrays.
    return bytes + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + '}';
}

TEST(LanguagePackFromBytes, NestingPastTheLimitIsInvalidJson)
{
    // 512 levels are accepted and 513 are not. The accepted rows also show that an unknown key is
    // ignored.
    const struct
    {
        int depth;
        std::string error;
    } cases[] = {
        {1, "no error"},
        {512, "no error"},
        {513, "Invalid JSON"},
        {100'000, "Invalid JSON"}, // about 200 KB, well under the size limit
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.depth);
        const QByteArray bytes = packOfDepth(c.depth);
        // An oversized input would fail with the size message, so the depth rule would not be what
        // is tested.
        ASSERT_LE(bytes.size(), LanguagePack::kMaxBytes);
        EXPECT_EQ(formatErrorOf([&] { LanguagePack::fromBytes(bytes); }), c.error);
    }
    // Objects count as levels as well as arrays.
    const QByteArray objects = QByteArray(R"({"code":"en","name":"English","strings":{},"x":)") +
                               QByteArray::fromStdString(repeat(R"({"a":)", 600)) + "0" +
                               QByteArray(601, '}');
    // The outer object and the 600 nested ones make 601 levels, which is why 601 braces close
    // them.
    EXPECT_EQ(formatErrorOf([&] { LanguagePack::fromBytes(objects); }), "Invalid JSON");
}

TEST(LanguagePackFromBytes, RawNulByteIsInvalidJsonButAnEscapedOneIsText)
{
    const QByteArray valid = packOfDepth(1);
    // The zero byte stands between the pack and a second object, at the very end, and inside the
    // code's text: the first nine bytes are {"code":" and the byte follows them. A reader that
    // stopped at the zero would accept the first two.
    for (const QByteArray &bytes :
         {valid + '\0' + R"({"code":"de"})", valid + '\0', valid.left(9) + '\0' + valid.mid(9)})
        EXPECT_EQ(formatErrorOf([&] { LanguagePack::fromBytes(bytes); }), "Invalid JSON")
            << bytes.toStdString();
    // In a raw string literal the backslash stays, so the parser receives the six-character escape
    // and not a zero byte.
    const LanguagePack pack =
        LanguagePack::fromBytes(R"({"code":"en","name":"English","strings":{"Чаты":"a\u0000b"}})");
    const QString *text = pack.strings.find(QStringLiteral("Чаты"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
}

// The name is also used as the translation of "Чаты".
LanguagePack pack(const char *code, const char *name = "Pack")
{
    return LanguagePack{code, name, PackStrings(std::vector<PackStrings::Entry>{{"Чаты", name}}),
                        false};
}

struct ResolveCase
{
    const char *name;
    // In order of preference; each entry gives language, script and region, with empty text for a
    // part that is not set.
    QList<LocaleTag> locales;
    QList<LanguagePack> packs;
    const char *code;
    const char *packName; // tells an installed pack from an asset pack of the same code
    bool rtl;
};

class ResolveSystem : public testing::TestWithParam<ResolveCase>
{};

TEST_P(ResolveSystem, PicksThePackToShow)
{
    const ResolveCase &c = GetParam();
    const LanguagePack result = LanguagePack::resolveSystem(c.locales, c.packs);
    EXPECT_EQ(result.code, QString::fromUtf8(c.code));
    EXPECT_EQ(result.name, QString::fromUtf8(c.packName));
    EXPECT_EQ(result.rtl, c.rtl);
}

// The bundled packs. There is no Ukrainian, Hebrew or Persian among them, so cases expecting those
// depend on packs made from labels.
const QList<LanguagePack> kAssets{LanguagePack::russian(), pack("en", "English"),
                                  pack("zh", "中文"), pack("de", "Deutsch")};

// Appends to a copy, so kAssets stays the same for other cases. The added pack comes last, and
// InstalledBeatsAsset expects it to win over an earlier one with the same code.
QList<LanguagePack> withInstalled(LanguagePack installed)
{
    QList<LanguagePack> packs = kAssets;
    packs.append(std::move(installed));
    return packs;
}

// Traditional Chinese, by script or by a region such as HK or MO, never takes a Chinese pack here,
// not even one with the exact tag; the next locale is tried, then English. Otherwise the full tag
// goes before the bare language, so de-CH beats de. Old codes are mapped first: iw finds he, and
// DD finds de-DE. A language without a pack may be made from labels, but an installed pack has
// priority. With no match and no English pack, the result is Russian.
INSTANTIATE_TEST_SUITE_P(
    Locales, ResolveSystem,
    testing::Values(
        ResolveCase{"SimplifiedChinese",
                    {{"zh", "Hans", "CN"}, {"en", "", ""}},
                    kAssets,
                    "zh",
                    "中文",
                    false},
        ResolveCase{"TraditionalChineseTaiwan",
                    {{"zh", "Hant", "TW"}, {"en", "", ""}},
                    kAssets,
                    "en",
                    "English",
                    false},
        ResolveCase{"HongKongFallsThrough",
                    {{"zh", "", "HK"}, {"de", "", "DE"}},
                    kAssets,
                    "de",
                    "Deutsch",
                    false},
        ResolveCase{"MacauAlone", {{"zh", "", "MO"}}, kAssets, "en", "English", false},
        ResolveCase{"TraditionalEvenOnExactTag",
                    {{"zh", "Hant", "TW"}},
                    withInstalled(pack("zh-Hant-TW", "繁體")),
                    "en",
                    "English",
                    false},
        ResolveCase{"PlainChinese", {{"zh", "", ""}}, kAssets, "zh", "中文", false},
        ResolveCase{
            "UkrainianMadeFromLabels", {{"uk", "", "UA"}}, kAssets, "uk", "Українська", false},
        ResolveCase{"UkrainianInstalled",
                    {{"uk", "", "UA"}},
                    withInstalled(pack("uk", "Завантажена")),
                    "uk",
                    "Завантажена",
                    false},
        ResolveCase{"DeprecatedHebrew", {{"iw", "", "IL"}}, kAssets, "he", "עברית", true},
        ResolveCase{"PersianRightToLeft", {{"fa", "", "IR"}}, kAssets, "fa", "فارسی", true},
        ResolveCase{"FullTagBeforeLanguage",
                    {{"de", "", "CH"}},
                    withInstalled(pack("de-CH", "Schwiizerdütsch")),
                    "de-CH",
                    "Schwiizerdütsch",
                    false},
        ResolveCase{"DeprecatedRegionInFullTag",
                    {{"de", "", "DD"}},
                    withInstalled(pack("de-DE", "DDR")),
                    "de-DE",
                    "DDR",
                    false},
        ResolveCase{"InstalledBeatsAsset",
                    {{"de", "", ""}},
                    withInstalled(pack("de", "Heruntergeladen")),
                    "de",
                    "Heruntergeladen",
                    false},
        ResolveCase{
            "RussianAsset", {{"ru", "", "RU"}, {"en", "", ""}}, kAssets, "ru", "Русский", false},
        ResolveCase{"NoMatchGivesEnglish", {{"sw", "", "KE"}}, kAssets, "en", "English", false},
        ResolveCase{"NoLocalesGivesEnglish", {}, kAssets, "en", "English", false},
        ResolveCase{"NoMatchWithoutEnglish",
                    {{"sw", "", ""}},
                    {LanguagePack::russian(), pack("de", "Deutsch")},
                    "ru",
                    "Русский",
                    false}),
    [](const testing::TestParamInfo<ResolveCase> &info) { return std::string(info.param.name); });

TEST(LanguagePack, MadePackTranslatesTheBaseLabelsInOrder)
{
    ASSERT_EQ(downloadableLanguages().size(), 12u);
    for (const DownloadableLanguage &language : downloadableLanguages()) {
        // Labels are matched to base labels by position, so a table of another length can't be
        // paired up.
        ASSERT_EQ(language.labels.size(), baseLabels().size()) << language.code.toStdString();
        const auto made = LanguagePack::fromLabels(language.code);
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(made->strings.keys(), baseLabels());
        // Index 7 is the position of "Язык" in baseLabels(). Reordering the base labels means
        // changing this number and each language's table.
        EXPECT_EQ(*made->strings.find(QStringLiteral("Язык")), language.labels[7]);
        EXPECT_EQ(made->rtl, language.code == u"he" || language.code == u"fa");
        // A made pack must also keep within the limits that fromJson sets on packs.
        EXPECT_NO_THROW(LanguagePack::fromJson(made->toJson()));
    }
    // German has no label table, so there is nothing to make a pack from.
    EXPECT_FALSE(LanguagePack::fromLabels(QStringLiteral("de")).has_value());
}

} // namespace
} // namespace corvel
