#pragma once

// What the document page reads out of a library file and how edited text goes back into the
// file's format. Everything here is free of widgets and runs on a worker thread.

#include "app/core/workspace.h"
#include "app/documents/office_text.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace corvel {

enum class DocumentKind
{
    image,
    pdf,
    text,
    office,
    other
};

DocumentKind documentKind(const LibraryFile &file);

// Plain-text files larger than this (by the size the library records) are not opened.
inline constexpr std::int64_t kMaxTextBytes = 2'097'152;

// A plain-text file: strict UTF-8, a leading byte-order mark set aside and written back by
// `encode`; for "json" files `encode` refuses text that does not parse (FormatError).
// Throws FormatError for malformed UTF-8.
OfficeText readPlainText(const QByteArray &bytes, const QString &kind);

// Text as a text editor holds it: every line break ("\r\n", "\r", "\n", U+2029) is one "\n",
// and nothing else changes (no-break spaces and U+2028 line separators stay).
QString editorText(const QString &text);
// The line break a text uses: that of its first line break, "\n" when it has none.
QString lineBreakOf(const QString &text);
// Editor text with its line breaks written as `lineBreak`.
QString withLineBreaks(const QString &editor, const QString &lineBreak);

// The content of a text or office file in the editor's form, with an encoder that writes
// the editor's text back in the file's own line breaks (none for read-only content).
struct DocumentContent
{
    QString text;
    std::function<QByteArray(const QString &)> encode;
};

// Reads the file at `path` for a text or office record. Throws FormatError ("Text too
// large" when the recorded size is over kMaxTextBytes), FileTooLarge or IoError. Blocking:
// call it off the UI thread.
DocumentContent readDocument(const LibraryFile &item, const QString &path);

} // namespace corvel
