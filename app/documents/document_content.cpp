/*
 * Turns a library file into text for an editor, together with a function that turns the edited
 * text back into file bytes. readDocument picks the reader by kind, reduces line breaks to \n and
 * wraps the reader's encode function. Saving runs the same path backwards: line breaks are
 * restored first, then the reader's own encoding is applied.
 */
#include "app/documents/document_content.h"

#include "app/core/posix_file.h"
#include "app/core/utf8_text.h"
#include "app/core/workspace_store.h"
#include "base/errors.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace corvel {

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF", 3);
constexpr char16_t kParagraphSeparator = 0x2029;

} // namespace

// The first matching test wins, so a record that passes several takes the earliest kind.
DocumentKind documentKind(const LibraryFile &file)
{
    if (file.isImage())
        return DocumentKind::image;
    if (file.isPdf())
        return DocumentKind::pdf;
    if (file.isText())
        return DocumentKind::text;
    if (file.isOffice())
        return DocumentKind::office;
    return DocumentKind::other;
}

OfficeText readPlainText(const QByteArray &bytes, const QString &kind)
{
    const bool marked = bytes.startsWith(kByteOrderMark);
    const QByteArrayView body = marked ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
    // ConvertInitialBom keeps a second mark as text: only the file's first three bytes are
    // set aside.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(body);
    // Malformed input is refused, since replacement characters would otherwise be written back
    // over the original bytes on saving.
    if (decoder.hasError())
        throw FormatError("Invalid UTF-8 text");

    OfficeText content;
    content.text = std::move(text);
    // Captures only two flags by value, so the function stays usable after the source bytes are
    // gone. It throws FormatError when edited JSON no longer parses.
    content.encode = [marked, json = kind == u"json"](const QString &edited) {
        const std::string utf8 = utf8::encode(edited);
        // accept() checks the syntax without building the document, so deep nesting costs
        // no recursion.
        if (json && !nlohmann::json::accept(utf8))
            throw FormatError("Invalid JSON");
        QByteArray out;
        out.reserve(qsizetype(utf8.size()) + 3);
        if (marked)
            out += kByteOrderMark;
        out.append(utf8.data(), qsizetype(utf8.size()));
        return out;
    };
    return content;
}

// Folds \r\n, a lone \r and U+2029 into \n: "a\r\nb\rc" becomes "a\nb\nc".
QString editorText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += u'\n';
        } else if (c == QChar(kParagraphSeparator)) {
            out += u'\n';
        } else {
            out += c;
        }
    }
    return out;
}

// The first break decides for the whole text, so "a\r\nb\nc" gives \r\n and a later save writes
// both breaks that way. Text without \n or \r gives \n.
QString lineBreakOf(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n')
            return QStringLiteral("\n");
        if (text.at(i) == u'\r')
            return i + 1 < text.size() && text.at(i + 1) == u'\n' ? QStringLiteral("\r\n")
                                                                  : QStringLiteral("\r");
    }
    return QStringLiteral("\n");
}

// Expects text whose breaks are all \n; an existing \r\n would come out as \r\r\n.
QString withLineBreaks(const QString &editor, const QString &lineBreak)
{
    if (lineBreak == u"\n")
        return editor;
    QString out = editor;
    out.replace(u'\n', lineBreak);
    return out;
}

DocumentContent readDocument(const LibraryFile &item, const QString &path)
{
    const DocumentKind kind = documentKind(item);
    OfficeText read;
    if (kind == DocumentKind::text) {
        // Rejects by the recorded size before the file is opened.
        if (item.size > kMaxTextBytes)
            throw FormatError("Text too large");
        // The record may not tell the truth about the file; the cap keeps the read bounded.
        read = readPlainText(posix::readRegularFile(path, kMaxTextBytes), item.extension());
    } else if (kind == DocumentKind::office) {
        read = OfficeText::read(posix::readRegularFile(path, WorkspaceStore::maxImportBytes),
                                item.extension());
    } else {
        throw FormatError("Not a text document");
    }

    DocumentContent content;
    content.text = editorText(read.text);
    // Without an encode function from the reader, the content's own stays empty too, so callers
    // must test it before saving.
    if (read.encode) {
        // The line break is taken from the text as read, because content.text has already lost the
        // distinction.
        content.encode = [encode = std::move(read.encode),
                          lineBreak = lineBreakOf(read.text)](const QString &edited) {
            return encode(withLineBreaks(edited, lineBreak));
        };
    }
    return content;
}

} // namespace corvel
