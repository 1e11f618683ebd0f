/*
 * Splits an assistant answer into blocks, and a paragraph into styled runs. parseReplyBlocks()
 * walks the lines with an open or closed fence as its state; parseReplyInline() scans a paragraph
 * once, asks matchAt() at each position not yet consumed, and gathers what lies between matches as
 * plain text. The helpers work on views into the caller's text, and only the finished blocks and
 * runs own their strings.
 */
#include "app/assistant/reply_markup.h"

#include <limits>

namespace corvel {

namespace {

const QLatin1StringView kFence("```");

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The end of a run of one or more characters other than `stop` and a line break starting at
// `from`, or from itself when there is none.
qsizetype runEnd(QStringView text, qsizetype from, QChar stop)
{
    qsizetype i = from;
    while (i < text.size() && text[i] != stop && text[i] != u'\n')
        ++i;
    return i;
}

// The length includes the delimiters, while the group is the text between them. The group is a
// view and must not outlive the scanned paragraph.
struct Match
{
    ReplyRun::Kind kind;
    qsizetype length; // of the whole match
    QStringView group;
};

// The first alternative that matches at `at`, in the order of precedence.
std::optional<Match> matchAt(QStringView text, qsizetype at)
{
    // The position must lie inside the text, since the character there is read without a check.
    const qsizetype size = text.size();
    const QChar c = text[at];
    if (c == u'*') {
        // **bold**: the run between must be followed by two asterisks.
        if (at + 1 < size && text[at + 1] == u'*') {
            // For "**ab**" at 0 the run ends at 4, so the length is 6 and the group is the 2
            // characters from 2.
            const qsizetype end = runEnd(text, at + 2, u'*');
            if (end > at + 2 && end + 1 < size && text[end] == u'*' && text[end + 1] == u'*')
                return Match{ReplyRun::Kind::bold, end + 2 - at, text.mid(at + 2, end - at - 2)};
        }
        // *italic*
        const qsizetype end = runEnd(text, at + 1, u'*');
        // Two asterisks in a row give an empty run here and no match. "**ab*" therefore fails at 0
        // and matches as italic at 1, leaving the first asterisk plain.
        if (end > at + 1 && end < size && text[end] == u'*')
            return Match{ReplyRun::Kind::italic, end + 1 - at, text.mid(at + 1, end - at - 1)};
        return std::nullopt;
    }
    if (c == u'`') {
        const qsizetype end = runEnd(text, at + 1, u'`');
        if (end > at + 1 && end < size && text[end] == u'`')
            return Match{ReplyRun::Kind::code, end + 1 - at, text.mid(at + 1, end - at - 1)};
        return std::nullopt;
    }
    if (c == u'[') {
        qsizetype i = at + 1;
        while (i < size && isAsciiDigit(text[i]))
            ++i;
        if (i > at + 1 && i < size && text[i] == u']')
            return Match{ReplyRun::Kind::citation, i + 1 - at, text.mid(at + 1, i - at - 1)};
    }
    return std::nullopt;
}

void appendPlain(QList<ReplyRun> &runs, QStringView text)
{
    if (text.isEmpty())
        return;
    if (!runs.isEmpty() && runs.back().kind == ReplyRun::Kind::plain)
        runs.back().text += text;
    else
        runs.append({ReplyRun::Kind::plain, text.toString(), 0});
}

} // namespace

QString normalizeLineEndings(QString text)
{
    // Pairs must go first; replacing the lone "\r" first would turn one "\r\n" into two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QList<ReplyBlock> parseReplyBlocks(const QString &text)
{
    const QString normal = normalizeLineEndings(text);
    QList<ReplyBlock> blocks;
    QStringList prose;
    QStringList code;
    // Holds a value exactly while a code block is open, and that value is its language, possibly
    // empty.
    std::optional<QString> fence;

    const auto flushProse = [&] {
        // Tests for lines, not for text: an empty answer still splits into one empty line and so
        // gives its one empty paragraph.
        if (prose.isEmpty())
            return;
        blocks.append({ReplyBlock::Kind::paragraph, prose.join(u'\n'), QString()});
        prose.clear();
    };
    const auto flushCode = [&] {
        const QString joined = code.join(u'\n');
        if (!joined.trimmed().isEmpty())
            blocks.append({ReplyBlock::Kind::code, joined, fence.value_or(QString())});
        code.clear();
        // Reset only after the language was read, and also when blank code is dropped, or the
        // following prose would be taken for code.
        fence.reset();
    };

    for (const QStringView line : QStringView(normal).split(u'\n')) {
        if (line.startsWith(kFence)) {
            if (!fence) {
                flushProse();
                fence = line.mid(3).trimmed().toString();
            } else {
                flushCode();
            }
            continue;
        }
        if (fence)
            code.append(line.toString());
        else
            prose.append(line.toString());
    }
    // A fence left open runs to the end. Prose was flushed when it opened, so at most one of the
    // two flushes has anything to add.
    if (fence)
        flushCode();
    flushProse();
    return blocks;
}

std::optional<qint64> citationNumber(QStringView digits)
{
    qint64 value = 0;
    for (const QChar c : digits) {
        if (!isAsciiDigit(c))
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, so the value cannot overflow. After 922337203685477580 a 7
        // still fits and gives the largest qint64, while an 8 is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return digits.isEmpty() ? std::nullopt : std::optional<qint64>(value);
}

QList<ReplyRun> parseReplyInline(QStringView paragraph, int sourceCount)
{
    QList<ReplyRun> runs;
    qsizetype plainStart = 0;
    qsizetype at = 0;
    while (at < paragraph.size()) {
        const std::optional<Match> match = matchAt(paragraph, at);
        if (!match) {
            ++at;
            continue;
        }
        appendPlain(runs, paragraph.mid(plainStart, at - plainStart));
        const QStringView whole = paragraph.mid(at, match->length);
        if (match->kind == ReplyRun::Kind::citation) {
            const std::optional<qint64> n = citationNumber(match->group);
            // The upper bound is an int, so the cast below cannot cut the number. "[007]" passes
            // as 7 and is shown without its zeros.
            if (n && *n >= 1 && *n <= sourceCount)
                runs.append({ReplyRun::Kind::citation, QStringLiteral("[%1 ↗]").arg(*n), int(*n)});
            else
                appendPlain(runs, whole);
        } else {
            runs.append({match->kind, match->group.toString(), 0});
        }
        // Jumping over the whole match is what keeps markup from nesting: the inside of a match is
        // not scanned again.
        at += match->length;
        plainStart = at;
    }
    appendPlain(runs, paragraph.mid(plainStart));
    return runs;
}

} // namespace corvel
