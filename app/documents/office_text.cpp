/*
 * Turns an office archive into plain text and, for word-processing files with plain enough
 * paragraphs, supplies a function that writes edited text back. `read` maps the kind to a family,
 * picks the archive entries that family needs, decodes and parses them one at a time, and passes
 * each tree to the reader for its family. Spreadsheets, slides and OpenDocument content collect in
 * one shared buffer, with the shared strings read before the sheets that look them up. A
 * word-processing part returns at once instead, because its lines must match its paragraphs one to
 * one for the writer to reuse their formatting.
 */
#include "app/documents/office_text.h"

#include "app/documents/xml_document.h"
#include "app/documents/zip_archive.h"
#include "base/errors.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace corvel {

namespace {

using NodeId = XmlDocument::NodeId;
constexpr NodeId kNoNode = XmlDocument::kNoNode;

enum class Family
{
    WordProcessing,
    Spreadsheet,
    Presentation,
    OpenDocument,
    Unknown
};

// The comparison is exact and case-sensitive, so "DOCX" gives `Unknown`. That family selects no
// entry, and `read` then throws "Unsupported Office document".
Family familyOf(const QString &kind)
{
    if (kind == u"docx")
        return Family::WordProcessing;
    if (kind == u"xlsx")
        return Family::Spreadsheet;
    if (kind == u"pptx")
        return Family::Presentation;
    if (kind == u"odt" || kind == u"ods" || kind == u"odp")
        return Family::OpenDocument;
    return Family::Unknown;
}

// `prefix`, one or more ASCII digits, then `suffix`, and nothing else.
bool isNumberedName(QStringView name, QStringView prefix, QStringView suffix)
{
    // The length test also keeps prefix and suffix from overlapping and leaves at least one
    // character between them; `all_of` would accept an empty range. For "ppt/slides/slide12.xml"
    // the lengths are 22, 16 and 4, which leaves the two digits "12".
    if (name.size() <= prefix.size() + suffix.size() || !name.startsWith(prefix) ||
        !name.endsWith(suffix))
        return false;
    const QStringView digits = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    return std::all_of(digits.begin(), digits.end(),
                       [](QChar c) { return c >= u'0' && c <= u'9'; });
}

const QString kSharedStringsName = QStringLiteral("xl/sharedStrings.xml");

bool isSelected(Family family, const QString &name)
{
    switch (family) {
    case Family::WordProcessing:
        return name == u"word/document.xml";
    case Family::Presentation:
        return isNumberedName(name, u"ppt/slides/slide", u".xml");
    case Family::Spreadsheet:
        return name == kSharedStringsName || isNumberedName(name, u"xl/worksheets/sheet", u".xml");
    case Family::OpenDocument:
        return name == u"content.xml";
    case Family::Unknown:
        return false;
    }
    return false;
}

QString decodeStrictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error, instead of state kept
    // for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // Decoding runs when the result is converted to `QString`, so `hasError` has to be asked after
    // this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw FormatError("Invalid UTF-8");
    return text;
}

NodeId findBody(const XmlDocument &doc)
{
    const NodeId body = doc.findDescendant(doc.root(), u"body");
    if (body == kNoNode)
        throw FormatError("No element found");
    return body;
}

// The element children of `parent` named `localName`, in order.
std::vector<NodeId> elementChildren(const XmlDocument &doc, NodeId parent, QStringView localName)
{
    std::vector<NodeId> out;
    for (NodeId child = doc.firstChild(parent); child != kNoNode; child = doc.nextSibling(child)) {
        if (doc.isElementNamed(child, localName))
            out.push_back(child);
    }
    return out;
}

// The text of every element named `localName` below `top`, concatenated.
QString textOfNamedDescendants(const XmlDocument &doc, NodeId top, QStringView localName)
{
    QString out;
    for (NodeId node = doc.nextInSubtree(top, top); node != kNoNode;
         node = doc.nextInSubtree(node, top)) {
        if (doc.isElementNamed(node, localName))
            out += doc.text(node);
    }
    return out;
}

// Elements a paragraph may hold for the writer to rebuild it without losing anything visible.
bool isSimpleParagraphElement(QStringView localName)
{
    static constexpr std::array<QStringView, 15> allowed = {
        u"pPr",   u"pStyle", u"spacing", u"r", u"rPr", u"rFonts", u"sz", u"szCs",
        u"color", u"b",      u"i",       u"u", u"t",   u"lang",   u"jc"};
    return std::find(allowed.begin(), allowed.end(), localName) != allowed.end();
}

// One element off the list, such as `tab`, `br` or `hyperlink`, is enough to refuse the paragraph:
// the writer puts back a single run of text and would drop it. Text, comment and instruction nodes
// are passed over.
bool isSimpleParagraph(const XmlDocument &doc, NodeId paragraph)
{
    for (NodeId node = doc.nextInSubtree(paragraph, paragraph); node != kNoNode;
         node = doc.nextInSubtree(node, paragraph)) {
        if (doc.kind(node) == XmlDocument::Kind::Element &&
            !isSimpleParagraphElement(doc.localName(node)))
            return false;
    }
    return true;
}

// Text the user typed, made fit for XML: every line break becomes "\n" and code points that
// XML 1.0 forbids are dropped, so that the saved part always parses again.
QString cleanEditedText(const QString &edited)
{
    QString text = edited;
    // Pairs go first. Replacing single "\r" first would turn "a\r\nb" into "a\n\nb" and add an
    // empty paragraph.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return withoutForbiddenXmlCharacters(text);
}

// Builds a new paragraph for each edited line, giving line i the properties of old paragraph i,
// then removes the old ones and replaces the part in the archive. With three old paragraphs and
// five lines, the last two get no properties; with fewer lines, the surplus old paragraphs simply
// go.
QByteArray writeWordProcessing(const ZipArchive &archive, std::uint64_t entryIndex,
                               const QString &mainPart, const QString &edited)
{
    XmlDocument doc = XmlDocument::parse(mainPart);
    const NodeId body = findBody(doc);
    const std::vector<NodeId> templates = elementChildren(doc, body, u"p");
    // New elements take the prefix of `body`, so they fall in its namespace: "w" gives "w:p", and
    // an empty prefix gives plain "p".
    const QString prefix = doc.prefix(body).toString();
    auto qualified = [&prefix](const QString &local) {
        return prefix.isEmpty() ? local : prefix + QLatin1Char(':') + local;
    };
    // `sectPr` has to stay the last child of the body, so paragraphs go in before it. Without one,
    // `kNoNode` makes `insertBefore` append.
    const std::vector<NodeId> sections = elementChildren(doc, body, u"sectPr");
    const NodeId insertionPoint = sections.empty() ? kNoNode : sections.front();

    // An empty text splits into one empty line, so the body still receives one paragraph.
    const QStringList lines = cleanEditedText(edited).split(QLatin1Char('\n'));
    const QString paragraphName = qualified(QStringLiteral("p"));
    const QString runName = qualified(QStringLiteral("r"));
    const QString textName = qualified(QStringLiteral("t"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        NodeId paragraphProperties = kNoNode;
        NodeId runProperties = kNoNode;
        if (static_cast<std::size_t>(i) < templates.size()) {
            const NodeId source = templates[static_cast<std::size_t>(i)];
            const std::vector<NodeId> pPr = elementChildren(doc, source, u"pPr");
            if (!pPr.empty())
                paragraphProperties = pPr.front();
            runProperties = doc.findDescendant(source, u"rPr");
        }
        const NodeId paragraph = doc.createElement(paragraphName);
        // A copy is attached, because the original is still linked in the old paragraph and
        // `insertBefore` does not unhook a node from its former place.
        if (paragraphProperties != kNoNode)
            doc.appendChild(paragraph, doc.copySubtree(paragraphProperties));
        const NodeId run = doc.createElement(runName);
        if (runProperties != kNoNode)
            doc.appendChild(run, doc.copySubtree(runProperties));
        // Without `xml:space` set to `preserve`, word processors may drop spaces at the start or
        // end of the line.
        const NodeId text = doc.createElement(
            textName, {{QStringLiteral("xml:space"), QStringLiteral("preserve")}});
        doc.appendChild(text, doc.createText(lines[i]));
        doc.appendChild(run, text);
        doc.appendChild(paragraph, run);
        doc.insertBefore(body, paragraph, insertionPoint);
    }
    for (const NodeId old : templates)
        doc.removeChild(old);

    return archive.withEntryReplaced(entryIndex, doc.toUtf8());
}

// Reads the body's direct children, one line per paragraph, and decides whether the writer could
// rebuild them. An element other than `p` and `sectPr`, a table for instance, adds no line and
// makes the result read-only. The text is not trimmed, since leading empty lines stand for
// paragraphs and dropping them would shift the formatting the writer picks by position.
OfficeText readWordProcessing(const XmlDocument &doc, const ZipArchive &archive,
                              std::uint64_t entryIndex, const QString &mainPart)
{
    const NodeId body = findBody(doc);
    bool editable = true;
    QStringList lines;
    for (NodeId child = doc.firstChild(body); child != kNoNode; child = doc.nextSibling(child)) {
        if (doc.kind(child) != XmlDocument::Kind::Element)
            continue;
        const QStringView name = doc.localName(child);
        if (name == u"p") {
            lines.append(textOfNamedDescendants(doc, child, u"t"));
            if (editable && !isSimpleParagraph(doc, child))
                editable = false;
        } else if (name != u"sectPr") {
            editable = false;
        }
    }

    OfficeText result;
    result.text = lines.join(QLatin1Char('\n'));
    if (editable) {
        // The writer starts from the part as read on every call, so it keeps the archive and
        // that text for as long as the result lives.
        result.encode = [archive, entryIndex, mainPart](const QString &edited) {
            return writeWordProcessing(archive, entryIndex, mainPart, edited);
        };
    }
    return result;
}

// A cell index: optional sign and decimal digits, surrounding white space ignored; none when
// it does not parse or does not fit in 64 bits.
std::optional<qint64> parseDecimal(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests before multiplying, so `value` cannot overflow. With `value` 922337203685477580,
        // digit 7 gives exactly the largest 64-bit number and is accepted, while digit 8 lowers
        // the bound to 922337203685477579 and is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Resolves a cell in one of three ways: type `s` makes the value an index into the shared strings,
// so "3" is the fourth entry; other cells with a `v` give its stored characters without number
// formatting; cells without one give their inline `t` text. A shared index that is missing,
// malformed or out of range gives an empty string.
QString cellText(const XmlDocument &doc, NodeId cell, const QStringList &sharedStrings)
{
    const NodeId v = doc.findDescendant(cell, u"v");
    const QString value = v == kNoNode ? QString() : doc.text(v);
    const auto &attributes = doc.attributes(cell);
    const auto type = std::find_if(attributes.begin(), attributes.end(),
                                   [](const auto &a) { return a.name == u"t"; });
    if (type != attributes.end() && type->value == u"s") {
        const std::optional<qint64> index = parseDecimal(value);
        if (!index || *index < 0 || *index >= sharedStrings.size())
            return QString();
        return sharedStrings[static_cast<qsizetype>(*index)];
    }
    if (v != kNoNode)
        return value;
    return textOfNamedDescendants(doc, cell, u"t");
}

// The row counter starts afresh for each worksheet, so `kMaxRows` bounds one sheet, not the
// workbook.
void appendWorksheet(const XmlDocument &doc, const QStringList &sharedStrings, QString &buffer)
{
    static const QString separator = QStringLiteral("   |   ");
    const NodeId top = doc.root();
    int rows = 0;
    for (NodeId node = doc.nextInSubtree(top, top); node != kNoNode && rows < OfficeText::kMaxRows;
         node = doc.nextInSubtree(node, top)) {
        if (!doc.isElementNamed(node, u"row"))
            continue;
        ++rows;
        bool first = true;
        for (NodeId cell = doc.firstChild(node); cell != kNoNode; cell = doc.nextSibling(cell)) {
            if (doc.kind(cell) != XmlDocument::Kind::Element)
                continue;
            // A flag, not a test for empty text, decides this, so an empty first cell still gets
            // its separator and later cells keep their place.
            if (!first)
                buffer += separator;
            first = false;
            buffer += cellText(doc, cell, sharedStrings);
        }
        buffer += QLatin1Char('\n');
    }
}

// An entry may hold several text pieces, which `text` joins into one. Even an empty `si` adds an
// entry, because cells refer to the table by position.
QStringList readSharedStrings(const XmlDocument &doc)
{
    QStringList table;
    const NodeId top = doc.root();
    for (NodeId node = doc.nextInSubtree(top, top); node != kNoNode;
         node = doc.nextInSubtree(node, top)) {
        if (doc.isElementNamed(node, u"si"))
            table.append(doc.text(node));
    }
    return table;
}

// Puts each match on its own line and stops after `kMaxTextElements` in this part. The final line
// break is added even when nothing matched; it separates this part from the next, and `read` trims
// the one at the end.
void appendTextElements(const XmlDocument &doc, QStringView localName, QString &buffer)
{
    const NodeId top = doc.root();
    int count = 0;
    for (NodeId node = doc.nextInSubtree(top, top);
         node != kNoNode && count < OfficeText::kMaxTextElements;
         node = doc.nextInSubtree(node, top)) {
        if (!doc.isElementNamed(node, localName))
            continue;
        if (count > 0)
            buffer += QLatin1Char('\n');
        buffer += doc.text(node);
        ++count;
    }
    buffer += QLatin1Char('\n');
}

} // namespace

OfficeText OfficeText::read(const QByteArray &bytes, const QString &kind)
{
    const ZipArchive archive = ZipArchive::open(bytes);
    const Family family = familyOf(kind);

    std::vector<const ZipArchive::Entry *> selected;
    for (const ZipArchive::Entry &entry : archive.entries()) {
        if (selected.size() == kMaxEntries)
            break;
        if (!entry.isFolder && isSelected(family, entry.name))
            selected.push_back(&entry);
    }
    if (selected.empty())
        throw FormatError("Unsupported Office document");
    // Office suites store the shared strings after the worksheets that use them; reading them
    // first lets every sheet find its text cells, wherever the table stands in the archive.
    if (family == Family::Spreadsheet)
        std::stable_partition(selected.begin(), selected.end(), [](const ZipArchive::Entry *e) {
            return e->name == kSharedStringsName;
        });

    QString buffer;
    QStringList sharedStrings;
    for (const ZipArchive::Entry *entry : selected) {
        // Both limits end the loop rather than skip an entry, and text gathered so far is kept.
        // The threshold is checked between entries, so one part can carry the buffer past it. An
        // entry of exactly `kMaxEntrySize` bytes is still read.
        if (entry->size > kMaxEntrySize || buffer.size() > kTextThreshold)
            break;
        const QString text = decodeStrictUtf8(archive.read(*entry, kMaxEntrySize));
        if (text.contains(QLatin1String("<!DOCTYPE")))
            throw FormatError("Invalid Office XML");
        const XmlDocument doc = XmlDocument::parse(text);

        if (family == Family::WordProcessing)
            return readWordProcessing(doc, archive, entry->index, text);
        if (entry->name.endsWith(QLatin1String("sharedStrings.xml")))
            sharedStrings = readSharedStrings(doc);
        else if (family == Family::Spreadsheet)
            appendWorksheet(doc, sharedStrings, buffer);
        else
            appendTextElements(doc, family == Family::Presentation ? u"t" : u"p", buffer);
    }
    return OfficeText{buffer.trimmed(), {}};
}

} // namespace corvel
