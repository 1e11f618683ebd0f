#include "app/core/translation.h"
#include "app/ui/ltext.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace corvel {
namespace {

LanguagePack makePack(const char *code, std::vector<PackStrings::Entry> strings)
{
    return LanguagePack{code, code, PackStrings(strings), false};
}

const LanguagePack kEnglish = makePack("en", {{"Чаты", "Chats"}, {"Файлы", "Files"}});
const LanguagePack kGerman = makePack("de", {{"Чаты", "Chats (de)"}});

// The application posts language changes to its windows; deliver them now.
void deliverLanguageChange()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

TEST(LText, LanguageSwitchRetranslatesLabelsInPlace)
{
    LanguageScope scope(LanguagePack::russian(), kEnglish);
    LText label(QStringLiteral("Чаты"));
    EXPECT_EQ(label.text(), QStringLiteral("Чаты"));

    QWidget window;
    auto *child = new LText(QStringLiteral("Файлы"), &window);

    scope.setLanguage(kGerman, kEnglish);
    deliverLanguageChange();
    EXPECT_EQ(label.text(), QStringLiteral("Chats (de)"));
    EXPECT_EQ(child->text(), QStringLiteral("Files"));
    scope.setLanguage(kEnglish, kEnglish);
    deliverLanguageChange();
    EXPECT_EQ(label.text(), QStringLiteral("Chats"));

    label.setSourceText(QStringLiteral("Файлы"));
    EXPECT_EQ(label.text(), QStringLiteral("Files"));
    scope.setLanguage(LanguagePack::russian(), kEnglish);
    deliverLanguageChange();
    EXPECT_EQ(label.text(), QStringLiteral("Файлы"));
    EXPECT_EQ(child->text(), QStringLiteral("Файлы"));
}

TEST(LText, ShowsTranslationsAsPlainText)
{
    LanguageScope scope(makePack("en", {{"Чаты", "<b>Chats</b>"}}), std::nullopt);
    LText label(QStringLiteral("Чаты"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), QStringLiteral("<b>Chats</b>"));
}

TEST(LText, ElidingLabelCanShrinkBelowItsText)
{
    LText label(QStringLiteral("Чаты и вложенные папки будут перенесены на уровень выше."));
    const int full = label.fontMetrics().horizontalAdvance(label.text());
    EXPECT_GE(label.minimumSizeHint().width(), full);

    label.setElideMode(Qt::ElideRight);
    EXPECT_FALSE(label.wordWrap());
    EXPECT_LT(label.minimumSizeHint().width(), full / 4);
    label.resize(label.minimumSizeHint().width() * 3, label.sizeHint().height());
    EXPECT_FALSE(label.grab().isNull());
}

} // namespace
} // namespace corvel
