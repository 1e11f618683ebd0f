/*
 * Checks that generated ids have the accepted form, do not repeat and use all hex digits evenly,
 * and that the validator turns down anything else.
 */
#include "app/core/ids.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace corvel {
namespace {

TEST(NewId, IsThirtyTwoLowerCaseHexDigitsAndDoesNotRepeat)
{
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    int digitCounts[16] = {};
    for (int i = 0; i < 2000; ++i) {
        const QString id = newId();
        // This must stop the test: a character outside the sixteen digits would give index -1 in
        // the count below.
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        EXPECT_TRUE(isValidId(id));
        seen.insert(id);
        for (const QChar c : id)
            ++digitCounts[QStringView(u"0123456789abcdef").indexOf(c)];
    }
    EXPECT_EQ(seen.size(), 2000);
    // 64,000 digits: every digit, leading zeros included, shows up about 4,000 times.
    for (int count : digitCounts) {
        // For an even draw the standard deviation is about 61, so limits a thousand away
        // practically never fail by chance.
        EXPECT_GT(count, 3000);
        EXPECT_LT(count, 5000);
    }
}

TEST(IsValidId, AcceptsOnlyTheExactForm)
{
    // The path row is exactly 32 characters long, so only a check of the characters can reject it.
    const struct
    {
        const char16_t *id;
        bool valid;
    } cases[] = {
        {u"0123456789abcdef0123456789abcdef", true},
        {u"0123456789ABCDEF0123456789ABCDEF", false},
        {u"abc", false},
        {u"0123456789abcdef0123456789abcde", false},
        {u"0123456789abcdef0123456789abcdef0", false},
        {u"0123456789abcdef0123456789abcdeg", false},
        {u"../../../../../../../../etc/pass", false},
        {u"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isValidId(QStringView(c.id)), c.valid) << QString::fromUtf16(c.id).toStdString();
}

} // namespace
} // namespace corvel
