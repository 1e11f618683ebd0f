/*
 * Checks how locale text is split into language, script and region, and how the parts are joined
 * again. The accepted inputs run as one parameterised test each, with an empty string for a part
 * the tag does not have. They cover both separators, mixed letter case, withdrawn codes and extra
 * subtags.
 */
#include "platform/desktop/locale_tag.h"

#include <gtest/gtest.h>

namespace corvel::desktop {
namespace {

struct TagCase
{
    const char *input;
    const char *language;
    const char *script;
    const char *region;
};

class LocaleTagParse : public testing::TestWithParam<TagCase>
{};

TEST_P(LocaleTagParse, SplitsIntoLanguageScriptAndRegion)
{
    const TagCase &c = GetParam();
    const auto tag = LocaleTag::parse(QString::fromUtf8(c.input));
    // Stops the test here, because reading the parts of an empty optional would be undefined.
    ASSERT_TRUE(tag.has_value()) << c.input;
    EXPECT_EQ(tag->language, QString::fromUtf8(c.language));
    EXPECT_EQ(tag->script, QString::fromUtf8(c.script));
    EXPECT_EQ(tag->region, QString::fromUtf8(c.region));
}

// Withdrawn codes come back as their current ones, such as iw as he and BU as MM. Subtags beyond
// the three parts are dropped: zh-yue-HK skips yue and still finds HK.
INSTANTIATE_TEST_SUITE_P(
    Tags, LocaleTagParse,
    testing::Values(TagCase{"zh-Hant-TW", "zh", "Hant", "TW"},
                    TagCase{"zh-Hans-CN", "zh", "Hans", "CN"}, TagCase{"zh_HK", "zh", "", "HK"},
                    TagCase{"ZH-hant", "zh", "Hant", ""}, TagCase{"en", "en", "", ""},
                    TagCase{"es-419", "es", "", "419"}, TagCase{"iw-IL", "he", "", "IL"},
                    TagCase{"in-ID", "id", "", "ID"}, TagCase{"ji", "yi", "", ""},
                    TagCase{"jw", "jv", "", ""}, TagCase{"mo-MD", "ro", "", "MD"},
                    TagCase{"de-DD", "de", "", "DE"}, TagCase{"my-BU", "my", "", "MM"},
                    TagCase{"fr-FX", "fr", "", "FR"}, TagCase{"pt-TP", "pt", "", "TL"},
                    TagCase{"ar-YD", "ar", "", "YE"}, TagCase{"fr-ZR", "fr", "", "CD"},
                    TagCase{"sr-Latn-RS-u-nu-latn", "sr", "Latn", "RS"},
                    TagCase{"de-CH-1996", "de", "", "CH"}, TagCase{"zh-yue-HK", "zh", "", "HK"}),
    [](const testing::TestParamInfo<TagCase> &info) {
        // Test names may not contain a hyphen, so es-419 becomes esx419. Names must also be
        // unique: zh-HK next to zh_HK would clash, as both become zhxHK.
        std::string name = info.param.input;
        for (char &c : name)
            if (c == '-' || c == '_')
                c = 'x';
        return name;
    });

TEST(LocaleTag, RejectsTextThatIsNoTag)
{
    // A language needs ASCII letters and a fitting length: one, four and nine letters are refused,
    // and so are digits and Cyrillic letters.
    for (const char *input : {"", "-", "1234", "e", "abcd", "abcdefghi", "ру"})
        EXPECT_FALSE(LocaleTag::parse(QString::fromUtf8(input)).has_value()) << input;
}

TEST(LocaleTag, FullTagLeavesOutMissingParts)
{
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ((LocaleTag{"zh", "Hant", "TW"}.fullTag()), QStringLiteral("zh-Hant-TW"));
    EXPECT_EQ((LocaleTag{"uk", "", "UA"}.fullTag()), QStringLiteral("uk-UA"));
    EXPECT_EQ((LocaleTag{"sr", "Cyrl", ""}.fullTag()), QStringLiteral("sr-Cyrl"));
    EXPECT_EQ((LocaleTag{"en", "", ""}.fullTag()), QStringLiteral("en"));
}

} // namespace
} // namespace corvel::desktop
