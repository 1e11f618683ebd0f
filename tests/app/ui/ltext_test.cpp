/*
 * Checks that translated labels follow the language, the theme and the text scale while they are
 * alive. A LanguageScope sets the current pack and a fallback pack, and existing labels change
 * their text only once the posted LanguageChange event has been delivered, so each switch is
 * followed by a delivery before the text is read. Zoom, text scale, style sheet and interface font
 * are set through static calls and outlive a widget, so the font test sets its starting values
 * first and puts the text scale and font back at the end.
 */
#include "app/core/corvel_theme.h"
#include "app/core/translation.h"
#include "app/ui/elided_text.h"
#include "app/ui/interface_font.h"
#include "app/ui/ltext.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace corvel {
namespace {

// The code fills both leading fields, as these tests need no separate display name.
LanguagePack makePack(const char *code, std::vector<PackStrings::Entry> strings)
{
    return LanguagePack{code, code, PackStrings(strings), false};
}

// German lacks "Файлы" on purpose: with English as the fallback, that label must read "Files"
// while "Чаты" reads "Chats (de)".
const LanguagePack kEnglish = makePack("en", {{"Чаты", "Chats"}, {"Файлы", "Files"}});
const LanguagePack kGerman = makePack("de", {{"Чаты", "Chats (de)"}});

// The application posts language changes to its windows; deliver them now.
void deliverLanguageChange()
{
    // A null receiver means every object, and the type filter leaves other posted events in the
    // queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

TEST(LText, LanguageSwitchRetranslatesLabelsInPlace)
{
    LanguageScope scope(LanguagePack::russian(), kEnglish);
    LText label(QStringLiteral("Чаты"));
    EXPECT_EQ(label.text(), QStringLiteral("Чаты"));

    // One label is a window itself and the other a child, so the event has to reach both kinds.
    QWidget window;
    auto *child = new LText(QStringLiteral("Файлы"), &window);

    scope.setLanguage(kGerman, kEnglish);
    deliverLanguageChange();
    EXPECT_EQ(label.text(), QStringLiteral("Chats (de)"));
    EXPECT_EQ(child->text(), QStringLiteral("Files"));
    scope.setLanguage(kEnglish, kEnglish);
    deliverLanguageChange();
    EXPECT_EQ(label.text(), QStringLiteral("Chats"));

    // A new source text is translated at once with the current pack, without waiting for an event.
    label.setSourceText(QStringLiteral("Файлы"));
    EXPECT_EQ(label.text(), QStringLiteral("Files"));
    scope.setLanguage(LanguagePack::russian(), kEnglish);
    deliverLanguageChange();
    EXPECT_EQ(label.text(), QStringLiteral("Файлы"));
    EXPECT_EQ(child->text(), QStringLiteral("Файлы"));
}

TEST(LText, ShowsTranslationsAsPlainText)
{
    // QLabel's default format would detect the tags and render bold text; plain text keeps them as
    // characters.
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
    // The minimum is under a quarter of the full width, so three times that is still under three
    // quarters: the grab has to paint a cut text.
    label.resize(label.minimumSizeHint().width() * 3, label.sizeHint().height());
    EXPECT_FALSE(label.grab().isNull());
}

// A label's size and weight survive a new style sheet and a language switch, and its families
// become the new language's interface font, as the application font's do; a label that set no
// font of its own follows the application font's size too.
TEST(LText, KeepsItsFontThroughStyleSheetsLanguageSwitchesAndZoom)
{
    // At zoom 100 and text scale 1.0, titleLarge is 22 px, the figure the steps below build on.
    UiScale::setZoom(100);
    applyInterfaceFont(QStringLiteral("ru"));
    ThemeStyle::apply(buildTheme(CorvelTheme::paper));
    LanguageScope scope(LanguagePack::russian(), kEnglish);

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *inner = new QWidget(&window);
    column->addWidget(inner);
    auto *rows = new QVBoxLayout(inner);
    auto *styled = new LText(QStringLiteral("Чаты"), inner);
    styled->setTextStyle(TextStyle::titleLarge, QFont::Bold);
    auto *plain = new QLabel(QStringLiteral("Чаты"), inner);
    plain->setFont(UiScale::font(TextStyle::titleLarge, QFont::Bold));
    auto *painted = new ElidedText(inner);
    painted->setTextStyle(TextStyle::titleLarge, QFont::Bold);
    auto *unset = new QLabel(QStringLiteral("Чаты"), inner);
    const QList<QWidget *> titles{styled, plain, painted};
    for (QWidget *w : titles)
        rows->addWidget(w);
    rows->addWidget(unset);
    window.show();
    // Qt polishes widgets with the style sheet when they are shown, so fonts are compared only
    // after that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The families are read from the application font at each call, so the same check holds before
    // and after the language changes.
    const auto expectFonts = [&](const char *step, int titlePixels) {
        for (QWidget *w : titles) {
            EXPECT_EQ(w->font().pixelSize(), titlePixels) << step;
            EXPECT_EQ(w->font().weight(), QFont::Bold) << step;
            EXPECT_EQ(w->font().families(), QApplication::font().families()) << step;
        }
        EXPECT_EQ(unset->font().pixelSize(), QApplication::font().pixelSize()) << step;
        EXPECT_EQ(unset->font().families(), QApplication::font().families()) << step;
    };
    expectFonts("shown", 22);

    ThemeStyle::apply(buildTheme(CorvelTheme::midnight));
    QApplication::processEvents();
    expectFonts("style sheet", 22);

    // The root view switches the language and the interface font together.
    const QStringList before = QApplication::font().families();
    scope.setLanguage(makePack("ja", {{"Чаты", "チャット"}}), kEnglish);
    applyInterfaceFont(QStringLiteral("ja"));
    deliverLanguageChange();
    // If both languages had the same families, the comparison that follows would pass without
    // proving that the labels moved to the new ones.
    ASSERT_NE(QApplication::font().families(), before);
    EXPECT_EQ(styled->text(), QStringLiteral("チャット"));
    expectFonts("language", 22);
    ThemeStyle::apply(buildTheme(CorvelTheme::paper));
    QApplication::processEvents();
    expectFonts("style sheet after the language", 22);

    // The larger-text setting leaves the style sheet as it is, yet reaches every label; the
    // kit's labels re-read their step, a font set once stays as it was set.
    UiScale::setTextScale(1.5);
    // 22 px times 1.5 is 33. The plain QLabel was handed a finished QFont of 22 px and has no step
    // to read again.
    EXPECT_EQ(styled->font().pixelSize(), 33);
    EXPECT_EQ(painted->font().pixelSize(), 33);
    EXPECT_EQ(plain->font().pixelSize(), 22);
    EXPECT_EQ(unset->font().pixelSize(), QApplication::font().pixelSize());
    EXPECT_EQ(QApplication::font().pixelSize(), 21);

    UiScale::setTextScale(1.0);
    applyInterfaceFont(QStringLiteral("ru"));
}

} // namespace
} // namespace corvel
