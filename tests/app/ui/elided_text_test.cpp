#include "app/core/translation.h"
#include "app/ui/elided_text.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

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

// Kept whole, a word longer than the width takes its own line cut with an ellipsis; the words
// around it wrap as before, and the limit still holds.
TEST(ElideLines, WholeWordsCutALongWordOnItsOwnLine)
{
    QFont font;
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("слово слово")) + 2;
    const QString longWord = QString(40, u'ж');
    struct Case
    {
        QString text;
        int maxLines;
        QStringList starts; // how each shown line starts
        QList<bool> cut;    // whether it ends in an ellipsis
    } const cases[] = {
        {"слово слово слово", 3, {"слово слово", "слово"}, {false, false}},
        {"Привет, " + longWord, 3, {"Привет,", "жж"}, {false, true}},
        {longWord + " слово", 3, {"жж", "слово"}, {true, false}},
        {"а " + longWord + " б", 3, {"а", "жж", "б"}, {false, true, false}},
        {longWord + " " + longWord + " слово", 2, {"жж", "жж"}, {true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QStringList lines = elideLines(c.text, font, width, c.maxLines, false);
        ASSERT_EQ(lines.size(), c.starts.size()) << lines.join(u'|').toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].startsWith(c.starts[i])) << lines[i].toStdString();
            EXPECT_EQ(lines[i].endsWith(QStringLiteral("…")), c.cut[i]) << lines[i].toStdString();
            EXPECT_LE(metrics.horizontalAdvance(lines[i]), width) << lines[i].toStdString();
        }
    }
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

// In a right-to-left interface a path whose first folder is written in Arabic still reads left
// to right, its leading "/" first, while other data text reads as its first letter says.
TEST(ElidedText, PathsReadLeftToRightWhateverTheirFoldersAreWrittenIn)
{
    const QString path = QStringLiteral("/بيانات/corvel");
    struct Case
    {
        Qt::LayoutDirection set;
        int expected; // how Qt lays the line out when told the direction
    } const cases[] = {
        {Qt::LayoutDirectionAuto, Qt::TextForceRightToLeft},
        {Qt::LeftToRight, Qt::TextForceLeftToRight},
    };
    QList<QImage> shots;
    for (const Case &c : cases) {
        ElidedText text;
        text.setLayoutDirection(Qt::RightToLeft);
        text.setFixedInk(Qt::black);
        text.setText(path);
        text.setTextDirection(c.set);
        EXPECT_EQ(text.textDirection(), c.set);
        text.resize(400, QFontMetrics(text.font()).lineSpacing());

        QImage shot(text.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::white);
        text.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);

        // The line sits at the start of the interface, which is the right edge.
        QImage expected(text.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        QPainter p(&expected);
        p.setFont(text.font());
        p.setPen(Qt::black);
        p.drawText(text.rect(), Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter | c.expected,
                   path);
        p.end();
        EXPECT_EQ(shot, expected) << int(c.set);
        shots << shot;
    }
    EXPECT_NE(shots[0], shots[1]);
}

} // namespace
} // namespace corvel
