/*
 * Checks the language packs under assets/languages against each other and against the program's
 * sources. The suite loads the listed packs once into static lists, and its tests compare keys,
 * their order, placeholders and trailing blanks. Keys are the Russian source texts, and the
 * English pack is the reference. A scan of the C++ folders collects the literals passed to the
 * translation lookup and requires each one in the English pack; the comparison of keys carries
 * that demand over to the other packs.
 */
#include "app/core/language_pack.h"
#include "tests/support/source_tree.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace corvel {
namespace {

using testsupport::sourcePath;

// English has to stay first because english() returns the front of the loaded list. The loaded
// packs are also compared with this list index by index.
const QStringList kAssetCodes{"en", "zh", "es", "fr", "de", "ja", "pt", "ar"};

// A file that cannot be opened reads as empty. For a pack this means that fromBytes gets no bytes;
// for a source file it means that no texts are found.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

LanguagePack loadAsset(const QString &code)
{
    const QString path = sourcePath(QStringLiteral("assets/languages/%1.json").arg(code));
    return LanguagePack::fromBytes(readFile(path));
}

// The packs are static, so they are read once for the suite, and the tests must not change them.
class AssetPacks : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        for (const QString &code : kAssetCodes) {
            try {
                s_packs.append(loadAsset(code));
            } catch (const std::exception &e) {
                // Catching the error for each pack lets the rest load. EveryPackReadsAsAPack
                // reports what is gathered here.
                s_failures.append(code + ": " + QString::fromUtf8(e.what()));
            }
        }
    }

    // The list must not be empty, so the tests that call this first assert that packs were loaded.
    static const LanguagePack &english() { return s_packs.front(); }

    static inline QList<LanguagePack> s_packs;
    static inline QStringList s_failures;
};

TEST_F(AssetPacks, EveryPackReadsAsAPack)
{
    EXPECT_TRUE(s_failures.isEmpty()) << s_failures.join(u'\n').toStdString();
    // The loop below indexes both lists with one counter, so a difference in length has to end the
    // test.
    ASSERT_EQ(s_packs.size(), kAssetCodes.size());
    for (qsizetype i = 0; i < s_packs.size(); ++i) {
        EXPECT_EQ(s_packs[i].code, kAssetCodes[i]);
        // Arabic is the only pack in the list that reads right to left.
        EXPECT_EQ(s_packs[i].rtl, kAssetCodes[i] == u"ar") << kAssetCodes[i].toStdString();
        EXPECT_FALSE(s_packs[i].strings.isEmpty());
    }
}

TEST_F(AssetPacks, EveryPackTranslatesTheSameTextsInTheSameOrder)
{
    ASSERT_EQ(s_packs.size(), kAssetCodes.size());
    const QStringList keys = english().strings.keys();
    for (const LanguagePack &pack : s_packs) {
        const QStringList other = pack.strings.keys();
        // The differences of the two sets name the texts at fault, which the comparison of whole
        // lists below would not make plain.
        const QSet<QString> missing =
            QSet<QString>(keys.begin(), keys.end()) - QSet<QString>(other.begin(), other.end());
        const QSet<QString> extra =
            QSet<QString>(other.begin(), other.end()) - QSet<QString>(keys.begin(), keys.end());
        EXPECT_TRUE(missing.isEmpty() && extra.isEmpty())
            << pack.code.toStdString()
            << " lacks: " << QStringList(missing.values()).join(" / ").toStdString()
            << "; has extra: " << QStringList(extra.values()).join(" / ").toStdString();
        // Sets ignore order, so two packs with the same keys in another order are caught only
        // here.
        EXPECT_EQ(other, keys) << pack.code.toStdString() << ": keys out of order";
    }
}

TEST_F(AssetPacks, TranslationsKeepPlaceholdersAndTrailingBlanks)
{
    // A placeholder is a run of ASCII letters in braces.
    static const QRegularExpression placeholder(QStringLiteral(R"(\{[a-zA-Z]+\})"));
    for (const LanguagePack &pack : s_packs) {
        for (const auto &[source, translation] : pack.strings.entries()) {
            const std::string where = pack.code.toStdString() + ": " + source.toStdString();
            EXPECT_FALSE(translation.trimmed().isEmpty()) << where;
            // A text that ends in a blank is followed by a value where it is shown.
            EXPECT_EQ(source.endsWith(u' '), translation.endsWith(u' ')) << where;
            auto it = placeholder.globalMatch(source);
            while (it.hasNext()) {
                const QString name = it.next().captured();
                // The translation may move a placeholder to another place in the sentence but has
                // to keep its name unchanged.
                EXPECT_TRUE(translation.contains(name)) << where << " loses " << name.toStdString();
            }
        }
    }
}

TEST_F(AssetPacks, TablesOfSourceTextsAreTranslated)
{
    ASSERT_FALSE(s_packs.isEmpty());
    // These texts come from the tables of the pack code and not from the scan of literals, so they
    // are checked separately.
    QStringList sources = baseLabels();
    for (const auto &[source, key] : downloadMessageKeys())
        sources.append(source);
    sources.append(LanguagePack::system().name);
    for (const QString &source : sources)
        EXPECT_TRUE(english().strings.contains(source)) << source.toStdString();
}

// The Russian literals handed to the translation lookup in a piece of C++.
QStringList sourceTextsIn(const QString &code)
{
    // Group 1 is the body of the literal, where a backslash takes the next character with it, so
    // an escaped quote does not end the text. The word boundary keeps names that merely end in tr,
    // such as str, from matching. An LText may have a variable name and either kind of bracket.
    static const QRegularExpression call(QStringLiteral(
        R"re(\b(?:tr|trNoop|LText(?:\s+\w+)?)\s*[({]\s*(?:QStringLiteral\s*\(\s*|QString::fromUtf8\s*\(\s*)?(?:u8|u)?"((?:[^"\\\n]|\\.)*)")re"));
    // The lookup's literals count only if they hold a Cyrillic letter.
    static const QRegularExpression cyrillic(QStringLiteral("[\u0400-\u04FF]"));
    QStringList found;
    auto match = call.globalMatch(code);
    while (match.hasNext()) {
        QString literal = match.next().captured(1);
        // The body is still spelled as in the source, while the pack's keys hold the text as it is
        // at run time, so the escapes are undone before the lookup.
        literal.replace(QStringLiteral("\\\""), QStringLiteral("\""));
        literal.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        literal.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        if (literal.contains(cyrillic))
            found.append(literal);
    }
    return found;
}

// Every such literal in the program's sources.
QStringList sourceTextsInCode()
{
    QStringList found;
    // A new top-level source folder has to be added here, or its texts will not be checked.
    for (const char *folder : {"app", "platform", "veltane", "plugin", "runner"}) {
        QDirIterator it(sourcePath(QString::fromLatin1(folder)), {"*.h", "*.cpp"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found += sourceTextsIn(QString::fromUtf8(readFile(it.next())));
    }
    // One text may be used in many places; it is reported once.
    found.removeDuplicates();
    return found;
}

// Looks only in the English pack. A text missing from another pack shows up in the comparison of
// keys.
TEST_F(AssetPacks, EnglishTranslatesEveryTextInTheCode)
{
    ASSERT_FALSE(s_packs.isEmpty());
    QStringList missing;
    for (const QString &source : sourceTextsInCode())
        if (!english().strings.contains(source))
            missing.append(source);
    EXPECT_TRUE(missing.isEmpty()) << "add to every pack under assets/languages/:\n"
                                   << missing.join(u'\n').toStdString();
}

TEST(SourceTextScan, FindsEveryCallForm)
{
    // The raw string keeps the backslashes, so the scanner sees the escaped quotes as a source
    // file would have them. The last three calls must find nothing: one has no Cyrillic, one is a
    // literal outside a lookup, and one is a function whose name only ends in tr.
    const QString code = QStringLiteral(R"(
        setText(TranslationContext::tr("Чаты"));
        auto a = tr(QStringLiteral("Файлы")) + tr( u"Модель" );
        auto *label = new LText(QStringLiteral("Б"), this);
        LText heading{u"Вложение"};
        LText title(QString::fromUtf8("Источники"));
        constexpr const char *kText = trNoop("Кэш очищен.");
        tr("Скажи \"да\"");
        tr("Not Russian");
        QStringLiteral("Русский");
        str("Чат");
    )");
    // The texts come in the order of the code, and the quotes have lost their backslashes.
    EXPECT_EQ(sourceTextsIn(code), (QStringList{"Чаты", "Файлы", "Модель", "Б", "Вложение",
                                                "Источники", "Кэш очищен.", "Скажи \"да\""}));
}

} // namespace
} // namespace corvel
