#pragma once

// Plain text out of office documents (word-processing, spreadsheet and presentation files of
// both the Office Open XML and the OpenDocument families), and a writer that puts edited text
// back into simple word-processing documents.

#include <QByteArray>
#include <QString>
#include <functional>

namespace corvel {

struct OfficeText
{
    // Bounds on the work done for one document.
    static constexpr int kMaxEntries = 48;
    static constexpr quint64 kMaxEntrySize = 4194304;
    static constexpr qsizetype kTextThreshold = 200000;
    static constexpr int kMaxRows = 1500;
    static constexpr int kMaxTextElements = 3000;

    QString text;
    // Given the whole edited text, the bytes of a new document file. Empty when the document
    // is read-only. Throws FormatError when the document cannot be written.
    std::function<QByteArray(const QString &)> encode;

    // Reads `bytes`, a whole file of kind `kind` ("docx", "xlsx", "pptx", "odt", "ods" or
    // "odp"). Throws FormatError: "Unsupported Office document" when no entry of the archive
    // fits the kind, "Invalid Office XML" for a document type declaration, and the ZIP
    // reader's, UTF-8 decoder's or XML parser's own message for broken input.
    static OfficeText read(const QByteArray &bytes, const QString &kind);
};

} // namespace corvel
