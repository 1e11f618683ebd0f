#include "app/ui/interface_font.h"

#include "app/core/language_pack.h"
#include "app/ui/ui_scale.h"
#include "tests/support/source_tree.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace corvel {
namespace {

QList<LanguagePack> shippedPacks()
{
    QList<LanguagePack> packs{LanguagePack::russian()};
    const QDir folder(testsupport::sourcePath(QStringLiteral("assets/languages")));
    for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        packs << LanguagePack::fromBytes(file.readAll());
    }
    return packs;
}

// What an interface text of the pack shows: its translations (the source texts for Russian)
// and every pack's own name, which the language choice lists in any language.
QStringList textsOf(const LanguagePack &pack, const QList<LanguagePack> &all)
{
    QStringList texts;
    for (const LanguagePack &other : all) {
        if (pack.code == LanguagePack::russian().code)
            texts << other.strings.keys();
        texts << other.name;
    }
    for (const auto &[source, translation] : pack.strings.entries())
        texts << translation;
    return texts;
}

struct Drawn
{
    char32_t character;
    QString family; // empty when no installed font has the character
};

// Each character of the text with the font that really draws it, after Qt's fallback.
QList<Drawn> drawnCharacters(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<Drawn> drawn;
    for (qsizetype at = 0, length = 1; at < text.size(); at += length) {
        const bool pair = QChar::isHighSurrogate(text[at].unicode()) && at + 1 < text.size() &&
                          QChar::isLowSurrogate(text[at + 1].unicode());
        length = pair ? 2 : 1;
        const char32_t c =
            pair ? QChar::surrogateToUcs4(text[at], text[at + 1]) : char32_t(text[at].unicode());
        if (QChar::category(c) == QChar::Other_Control || QChar::category(c) == QChar::Other_Format)
            continue;
        Drawn d{c, {}};
        for (const QGlyphRun &run : layout.glyphRuns(int(at), int(length))) {
            const QList<quint32> glyphs = run.glyphIndexes();
            const bool boxes =
                glyphs.isEmpty() || std::find(glyphs.cbegin(), glyphs.cend(), 0u) != glyphs.cend();
            if (!boxes && run.rawFont().supportsCharacter(c))
                d.family = run.rawFont().familyName();
        }
        drawn << d;
    }
    return drawn;
}

class InterfaceFont : public testing::Test
{
protected:
    void TearDown() override { applyInterfaceFont(LanguagePack::russian().code); }
};

// Every character of every shipped pack is drawn by an installed font through the font the
// interface uses for that language, in the weights the views use; a pack whose script no
// installed font covers shows empty boxes.
TEST_F(InterfaceFont, DrawsEveryCharacterOfEveryShippedPack)
{
    const QList<LanguagePack> packs = shippedPacks();
    ASSERT_GE(packs.size(), 9);
    for (const LanguagePack &pack : packs) {
        applyInterfaceFont(pack.code);
        for (const int weight : {int(QFont::Normal), int(QFont::DemiBold)}) {
            const QFont font = UiScale::font(14, weight);
            QSet<char32_t> missing;
            QString example;
            for (const QString &text : textsOf(pack, packs)) {
                for (const Drawn &d : drawnCharacters(text, font)) {
                    if (d.family.isEmpty() && !missing.contains(d.character)) {
                        missing.insert(d.character);
                        example = text;
                    }
                }
            }
            QStringList codes;
            for (const char32_t c : missing)
                codes << QStringLiteral("U+%1").arg(uint(c), 4, 16, QChar(u'0')).toUpper();
            codes.sort();
            if (codes.size() > 24)
                codes = codes.mid(0, 24) << QStringLiteral("and %1 more").arg(codes.size() - 24);
            EXPECT_TRUE(missing.isEmpty())
                << pack.code.toStdString() << " at weight " << weight << ": no font draws "
                << codes.join(u' ').toStdString() << " (as in \"" << example.toStdString() << "\")";
        }
    }
}

// Chinese characters take their forms from the font that draws them, so a Japanese text is
// drawn, kanji and kana alike, by one of the families named for Japanese, and a Chinese one by
// a family named for Chinese; the platform's own fallback would draw both with one font.
TEST_F(InterfaceFont, DrawsHanCharactersInAFontOfTheLanguage)
{
    const struct
    {
        QString code, text;
    } cases[] = {
        {"ja", "新しいチャット"},
        {"ja", "添付ファイル付きのチャット"},
        {"zh", "新聊天"},
        {"zh", "带附件的聊天"},
    };
    for (const auto &c : cases) {
        applyInterfaceFont(c.code);
        const QStringList named =
            interfaceFontFamilies(c.code,
                                  QFontDatabase::systemFont(QFontDatabase::GeneralFont).family())
                .mid(1);
        for (const Drawn &d : drawnCharacters(c.text, UiScale::font(14)))
            EXPECT_TRUE(named.contains(d.family))
                << c.code.toStdString() << " " << c.text.toStdString() << ": U+" << std::hex
                << uint(d.character) << " drawn by \"" << d.family.toStdString()
                << "\", not one of " << named.join(u", ").toStdString();
    }
}

} // namespace
} // namespace corvel
