#include "app/core/translation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace corvel {
namespace {

LanguagePack makePack(const char *code, std::vector<PackStrings::Entry> strings, bool rtl = false)
{
    return LanguagePack{code, code, PackStrings(strings), rtl};
}

const LanguagePack kEnglish = makePack("en", {{"Чаты", "Chats"}, {"Файлы", "Files"}});
const LanguagePack kGerman = makePack("de", {{"Чаты", "Chats (de)"}});
const LanguagePack kArabic = makePack("ar", {{"Чаты", "الدردشات"}}, true);

// The application posts language changes to its windows; deliver them now.
void deliverLanguageChange()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

// Counts the language changes a widget is told about.
class LanguageChangeCounter : public QWidget
{
public:
    int changes = 0;

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++changes;
        QWidget::changeEvent(event);
    }
};

TEST(TranslationContext, WithoutScopeGivesTheSourceText)
{
    ASSERT_EQ(LanguageScope::current(), nullptr);
    EXPECT_EQ(TranslationContext::tr("Чаты"), QStringLiteral("Чаты"));
}

TEST(TranslationContext, LooksUpCurrentPackThenEnglishThenSource)
{
    struct Case
    {
        LanguagePack language;
        const char *source;
        const char *shown;
    };
    const Case cases[] = {
        {kGerman, "Чаты", "Chats (de)"},             // the current pack
        {kGerman, "Файлы", "Files"},                 // the English fallback
        {kGerman, "Проекты", "Проекты"},             // neither: the source
        {LanguagePack::russian(), "Файлы", "Файлы"}, // Russian even where English has one
        {kEnglish, "Файлы", "Files"},
        {makePack("fr", {}), "Файлы", "Files"}, // a pack without strings is still installed
    };
    for (const Case &c : cases) {
        LanguageScope scope(c.language, kEnglish);
        EXPECT_EQ(TranslationContext::tr(c.source), QString::fromUtf8(c.shown))
            << c.language.code.toStdString() << " " << c.source;
        // Qt's own lookup goes through the same installed translator.
        EXPECT_EQ(QCoreApplication::translate(PackTranslator::kContext, c.source),
                  QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(LanguageScope::current(), nullptr);
}

TEST(LanguageScope, PackWithoutStringsStillSendsTheChange)
{
    LanguageScope scope(kGerman, kEnglish);
    LanguageChangeCounter widget;
    scope.setLanguage(makePack("fr", {}), std::nullopt);
    deliverLanguageChange();
    EXPECT_EQ(widget.changes, 1);
    EXPECT_EQ(TranslationContext::tr("Чаты"), QStringLiteral("Чаты"));
}

TEST(LanguageScope, FallbackChangeAloneChangesNoWidget)
{
    LanguageScope scope(kGerman, std::nullopt);
    LanguageChangeCounter widget;
    EXPECT_EQ(TranslationContext::tr("Файлы"), QStringLiteral("Файлы"));

    scope.setLanguage(kGerman, kEnglish);
    deliverLanguageChange();
    EXPECT_EQ(widget.changes, 0);
    // The new fallback is used from now on.
    EXPECT_EQ(TranslationContext::tr("Файлы"), QStringLiteral("Files"));

    scope.setLanguage(kArabic, kEnglish);
    deliverLanguageChange();
    EXPECT_EQ(widget.changes, 1);
}

TEST(LanguageScope, RightToLeftPackSetsLayoutDirection)
{
    {
        LanguageScope scope(kArabic, kEnglish);
        QWidget widget;
        EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
        EXPECT_EQ(widget.layoutDirection(), Qt::RightToLeft);
        scope.setLanguage(kGerman, kEnglish);
        EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
        EXPECT_EQ(widget.layoutDirection(), Qt::LeftToRight);
        scope.setLanguage(kArabic, kEnglish);
        EXPECT_EQ(widget.layoutDirection(), Qt::RightToLeft);
    }
    // Without a scope the application reads left to right again.
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
}

} // namespace
} // namespace corvel
