/*
 * Checks how the preferred languages are read from environment variables in gettext's order, and
 * how the fake source announces a change. Each case supplies its variables as a map behind a
 * lambda, so the result does not depend on the machine's own settings. The expected lists compare
 * full tags, which makes both the order and the removal of repeats visible.
 */
#include "platform/desktop/fake_preferred_locales.h"
#include "platform/desktop/preferred_locales.h"

#include <QMap>
#include <gtest/gtest.h>

namespace corvel::desktop {
namespace {

struct EnvCase
{
    // Becomes the last part of the test's name, so it may hold only letters and digits and must
    // differ from the others.
    const char *name;
    QMap<QString, QString> environment;
    QStringList expected; // full tags in order
};

class EnvironmentLocalesTest : public testing::TestWithParam<EnvCase>
{};

TEST_P(EnvironmentLocalesTest, FollowsGettextOrder)
{
    const EnvCase &c = GetParam();
    // The lambda keeps its own copy of the map. A variable that is not in it gives a null string,
    // which plays the part of an unset one.
    const EnvironmentLocales locales(
        [env = c.environment](const char *name) { return env.value(QString::fromLatin1(name)); });
    QStringList tags;
    for (const LocaleTag &tag : locales.preferredLocales())
        tags.append(tag.fullTag());
    EXPECT_EQ(tags, c.expected);
}

// The locale comes from LC_ALL, then LC_MESSAGES, then LANG. The LANGUAGE entries go ahead of it,
// but count only if that locale is set and is neither C nor POSIX. Repeats are listed once:
// iw_IL:in followed by iw_IL gives he-IL and id, not he-IL twice.
INSTANTIATE_TEST_SUITE_P(
    Environments, EnvironmentLocalesTest,
    testing::Values(
        EnvCase{"LangOnly", {{"LANG", "uk_UA.UTF-8"}}, {"uk-UA"}},
        EnvCase{"LanguageListFirst",
                {{"LANGUAGE", "zh_TW:fr:de_DE"}, {"LANG", "en_US.UTF-8"}},
                {"zh-TW", "fr", "de-DE", "en-US"}},
        EnvCase{"LanguageIgnoredUnderC", {{"LANGUAGE", "fr:de"}, {"LANG", "C"}}, {}},
        EnvCase{"LanguageIgnoredUnderPosix", {{"LANGUAGE", "fr"}, {"LC_ALL", "POSIX"}}, {}},
        EnvCase{"LanguageIgnoredWithoutLocale", {{"LANGUAGE", "fr"}}, {}},
        EnvCase{"CUtf8CountsAsC", {{"LANGUAGE", "fr"}, {"LANG", "C.UTF-8"}}, {}},
        EnvCase{"LcAllBeatsLcMessagesAndLang",
                {{"LC_ALL", "ja_JP.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "fr_FR"}},
                {"ja-JP"}},
        EnvCase{"LcMessagesBeatsLang", {{"LC_MESSAGES", "pt_BR"}, {"LANG", "fr_FR"}}, {"pt-BR"}},
        EnvCase{"ModifierAndCodesetStripped", {{"LANG", "sr_RS.UTF-8@latin"}}, {"sr-RS"}},
        EnvCase{"DeprecatedCodesReplaced",
                {{"LANGUAGE", "iw_IL:in"}, {"LANG", "iw_IL.UTF-8"}},
                {"he-IL", "id"}},
        EnvCase{"EmptyAndCEntriesSkipped", {{"LANGUAGE", "::C:es"}, {"LANG", "es"}}, {"es"}}),
    [](const testing::TestParamInfo<EnvCase> &info) { return std::string(info.param.name); });

TEST(FakePreferredLocales, GivesWhatItWasToldAndAnnouncesChanges)
{
    FakePreferredLocales fake({LocaleTag{"zh", "Hant", "TW"}});
    PreferredLocales &locales = fake;
    int notices = 0;
    QList<LocaleTag> seen;
    // Reading the list inside the callback shows that the new value is stored before the notice
    // goes out; otherwise seen would still hold zh-Hant-TW.
    locales.setOnChanged([&] {
        ++notices;
        seen = locales.preferredLocales();
    });
    ASSERT_EQ(locales.preferredLocales().size(), 1);
    EXPECT_EQ(locales.preferredLocales().front().fullTag(), QStringLiteral("zh-Hant-TW"));

    fake.setPreferredLocales({LocaleTag{"uk", "", "UA"}});
    EXPECT_EQ(notices, 1);
    // Guards the call to front, which needs a list that is not empty.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.front().fullTag(), QStringLiteral("uk-UA"));

    // An empty function removes the callback. The next change still takes effect, but the count of
    // notices stays at 1.
    locales.setOnChanged({});
    fake.setPreferredLocales({});
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(locales.preferredLocales().isEmpty());
}

} // namespace
} // namespace corvel::desktop
