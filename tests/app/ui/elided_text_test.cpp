#include "app/core/translation.h"
#include "app/ui/elided_text.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace corvel {
namespace {

TEST(ElideLines, StopsAtTheLineLimitWithAnEllipsis)
{
    QFont font;
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("слово слово слово"));
    const QString words = QStringLiteral("слово ").repeated(20).trimmed();
    struct Case
    {
        QString text;
        int maxLines;
        int lines;
        bool ellipsis;
    } const cases[] = {
        {"коротко", 2, 1, false},
        {words, 2, 2, true},
        {words, 5, 5, true},
        {words, 0, 7, false},
        {"первая\nвторая", 1, 1, true},
        {"первая\nвторая", 2, 2, false},
        {"первая\n\nтретья", 3, 3, false},
        {"", 2, 1, false},
    };
    for (const Case &c : cases) {
        const QStringList lines = elideLines(c.text, font, width, c.maxLines);
        EXPECT_EQ(lines.size(), c.lines) << c.text.toStdString() << " / " << c.maxLines;
        EXPECT_EQ(lines.back().endsWith(QStringLiteral("…")), c.ellipsis) << c.text.toStdString();
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    }
    // A word longer than the width is broken inside.
    const QStringList broken = elideLines(QString(200, u'ж'), font, width, 0);
    EXPECT_GT(broken.size(), 1);
}

TEST(ElidedText, MarkupIsShownAsWrittenAndInterfaceTextFollowsTheLanguage)
{
    ElidedText text;
    text.setMaxLines(2);
    text.resize(400, 60);
    text.setText(QStringLiteral("<b>Заголовок</b> &amp;"));
    EXPECT_EQ(text.shownLines(), QStringList{"<b>Заголовок</b> &amp;"});

    LanguageScope scope(LanguagePack::russian());
    text.setSourceText(QStringLiteral("Код"));
    EXPECT_EQ(text.text(), QStringLiteral("Код"));
    scope.setLanguage({"en", "English", PackStrings({{"Код", "Code"}}), false}, std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(text.text(), QStringLiteral("Code"));
    EXPECT_EQ(text.accessibleName(), QStringLiteral("Code"));
    // Data text is never looked up.
    text.setText(QStringLiteral("Код"));
    EXPECT_EQ(text.text(), QStringLiteral("Код"));
    EXPECT_EQ(text.heightForWidth(400), QFontMetrics(text.font()).lineSpacing());
}

} // namespace
} // namespace corvel
