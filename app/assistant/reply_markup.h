#pragma once

// The small markup of assistant answers: fenced code blocks between lines that start with
// three backquotes, and inside prose **bold**, *italic*, `code` and numbered citations "[n]".
// Parsing is pure and never interprets anything else: whatever else a reply holds, HTML
// included, is plain text.

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace corvel {

struct ReplyRun
{
    enum class Kind
    {
        plain,
        bold,
        italic,
        code,
        citation, // a link to a source
    };
    Kind kind = Kind::plain;
    QString text;   // as shown; a citation reads "[n ↗]"
    int source = 0; // a citation's source number, from 1

    bool operator==(const ReplyRun &) const = default;
};

struct ReplyBlock
{
    enum class Kind
    {
        paragraph,
        code,
    };
    Kind kind = Kind::paragraph;
    // A paragraph's lines joined with line breaks (blank lines kept), or the code.
    QString text;
    QString language; // a code block's, possibly empty

    bool operator==(const ReplyBlock &) const = default;
};

// "\r\n" and a lone "\r" become "\n".
QString normalizeLineEndings(QString text);

// The blocks of an answer in order: prose between fences is one paragraph; a fence opened by
// a line starting with three backquotes (its language the rest of that line, trimmed) runs
// to the next such line, whose rest is ignored, or to the end; code that is blank is left
// out. An empty answer is one empty paragraph.
QList<ReplyBlock> parseReplyBlocks(const QString &text);

// The runs of one paragraph with `sourceCount` sources. Matches are tried left to right,
// at each position in the order bold, italic, code, citation; markup does not nest. A
// citation links only for 1 <= n <= sourceCount and otherwise stays as written. Adjacent
// plain text forms one run.
QList<ReplyRun> parseReplyInline(QStringView paragraph, int sourceCount);

// The number a run of ASCII digits names, or none when it does not fit in 64 bits.
std::optional<qint64> citationNumber(QStringView digits);

} // namespace corvel
