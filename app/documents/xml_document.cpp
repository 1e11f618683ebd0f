/*
 * Holds an XML document as a flat list of nodes that refer to each other by index, and reads,
 * walks, changes and writes that tree. `parse` adds nodes in document order below a document node
 * created first; the traversal methods follow the parent, child and sibling links, and searching
 * and collecting text are built on them. Creating a node does not place it in the tree:
 * `appendChild` or `insertBefore` must follow. Removing one cuts its links and leaves the list as
 * it is, so indices stay valid. `toUtf8` walks the same links to write the document out.
 */
#include "app/documents/xml_document.h"

#include "base/errors.h"

#include <QBuffer>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <unordered_map>

namespace corvel {

namespace {

bool isForbiddenXmlUnit(char16_t unit)
{
    return (unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r') || unit == 0xFFFE ||
           unit == 0xFFFF;
}

} // namespace

// Scans first and returns the text unchanged when nothing has to go, which spares the unit-by-unit
// copy. Otherwise forbidden units and surrogates without a partner are dropped, while a valid pair
// is kept whole: "a", U+0001, "b" becomes "ab".
QString withoutForbiddenXmlCharacters(QStringView text)
{
    const qsizetype size = text.size();
    auto needsFilter = [&] {
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = text[i].unicode();
            if (isForbiddenXmlUnit(unit))
                return true;
            if (QChar::isHighSurrogate(unit)) {
                if (i + 1 >= size || !QChar::isLowSurrogate(text[i + 1].unicode()))
                    return true;
                ++i;
            } else if (QChar::isLowSurrogate(unit)) {
                return true;
            }
        }
        return false;
    };
    if (!needsFilter())
        return text.toString();

    QString out;
    out.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        // A low surrogate met here has no partner, since the second half of a valid pair is
        // stepped over below.
        if (isForbiddenXmlUnit(unit) || QChar::isLowSurrogate(unit))
            continue;
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
                out.append(text[i]);
                out.append(text[i + 1]);
                ++i;
            }
            continue;
        }
        out.append(text[i]);
    }
    return out;
}

XmlDocument XmlDocument::parse(const QString &text)
{
    XmlDocument doc;
    doc.m_nodes.push_back(
        Node{Kind::Document, {}, {}, {}, kNoNode, kNoNode, kNoNode, kNoNode, kNoNode});

    // Element and attribute names repeat endlessly; sharing one string per name keeps large
    // documents small in memory. Each key views the characters of its own value.
    struct ViewHash
    {
        std::size_t operator()(QStringView view) const noexcept { return qHash(view); }
    };
    std::unordered_map<QStringView, QString, ViewHash> names;
    auto intern = [&names](QStringView name) {
        auto it = names.find(name);
        if (it != names.end())
            return it->second;
        QString copy = name.toString();
        // The view is taken before the move. Moving a `QString` hands over its buffer, so the key
        // goes on pointing at the characters of the stored value.
        const QStringView key(copy.constData(), copy.size());
        return names.emplace(key, std::move(copy)).first->second;
    };

    QXmlStreamReader reader(text);
    // Keeps prefixes inside the names and `xmlns` declarations among the attributes, so `toUtf8`
    // can write both back as they were read.
    reader.setNamespaceProcessing(false);
    NodeId current = doc.root();
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            doc.m_version = reader.documentVersion().toString();
            doc.m_hasDeclaration = !doc.m_version.isEmpty();
            doc.m_standalone = reader.isStandaloneDocument();
            break;
        case QXmlStreamReader::StartElement: {
            std::vector<Attribute> attributes;
            const QXmlStreamAttributes readAttributes = reader.attributes();
            attributes.reserve(static_cast<std::size_t>(readAttributes.size()));
            for (const QXmlStreamAttribute &attribute : readAttributes)
                attributes.push_back(
                    {intern(attribute.qualifiedName()), attribute.value().toString()});
            const NodeId element =
                doc.createElement(intern(reader.qualifiedName()), std::move(attributes));
            doc.appendChild(current, element);
            current = element;
            break;
        }
        case QXmlStreamReader::EndElement:
            // The reader reports an end tag when it matches the open element, so this climb cannot
            // pass the document node.
            current = doc.parent(current);
            break;
        // White space between elements arrives here too and is kept, so the untouched part of a
        // tree is written back with it.
        case QXmlStreamReader::Characters: {
            Node node;
            node.kind = reader.isCDATA() ? Kind::CData : Kind::Text;
            node.value = reader.text().toString();
            doc.appendChild(current, doc.addNode(std::move(node)));
            break;
        }
        case QXmlStreamReader::Comment: {
            Node node;
            node.kind = Kind::Comment;
            node.value = reader.text().toString();
            doc.appendChild(current, doc.addNode(std::move(node)));
            break;
        }
        case QXmlStreamReader::ProcessingInstruction: {
            Node node;
            node.kind = Kind::Instruction;
            node.name = reader.processingInstructionTarget().toString();
            node.value = reader.processingInstructionData().toString();
            doc.appendChild(current, doc.addNode(std::move(node)));
            break;
        }
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            // Only the predefined entities are known; a declaration is never interpreted.
            throw FormatError("Invalid Office XML");
        // An error token also lands here; it makes `atEnd` true, and the check after the loop
        // throws.
        default:
            break;
        }
    }
    if (reader.hasError())
        throw FormatError(reader.errorString().toStdString());
    return doc;
}

QStringView XmlDocument::localName(NodeId node) const
{
    const QString &qualified = name(node);
    const qsizetype colon = qualified.indexOf(QLatin1Char(':'));
    return colon < 0 ? QStringView(qualified) : QStringView(qualified).mid(colon + 1);
}

QStringView XmlDocument::prefix(NodeId node) const
{
    const QString &qualified = name(node);
    const qsizetype colon = qualified.indexOf(QLatin1Char(':'));
    return colon < 0 ? QStringView() : QStringView(qualified).left(colon);
}

// Climbs until a node has a next sibling. Reaching `top` ends the walk before its own siblings are
// looked at, so a search cannot leave the subtree.
XmlDocument::NodeId XmlDocument::nextSkippingChildren(NodeId node, NodeId top) const
{
    while (node != top && node != kNoNode) {
        const NodeId sibling = nextSibling(node);
        if (sibling != kNoNode)
            return sibling;
        node = parent(node);
    }
    return kNoNode;
}

// Gives document order: a parent, then its children, then what follows. Passing `top` as both
// arguments starts a walk and yields its first child, so `top` itself is not visited.
XmlDocument::NodeId XmlDocument::nextInSubtree(NodeId node, NodeId top) const
{
    const NodeId child = firstChild(node);
    if (child != kNoNode)
        return child;
    return nextSkippingChildren(node, top);
}

XmlDocument::NodeId XmlDocument::findDescendant(NodeId top, QStringView localName) const
{
    for (NodeId node = nextInSubtree(top, top); node != kNoNode; node = nextInSubtree(node, top)) {
        if (isElementNamed(node, localName))
            return node;
    }
    return kNoNode;
}

QString XmlDocument::text(NodeId top) const
{
    QString out;
    for (NodeId node = nextInSubtree(top, top); node != kNoNode; node = nextInSubtree(node, top)) {
        const Kind k = kind(node);
        if (k == Kind::Text || k == Kind::CData)
            out += value(node);
    }
    return out;
}

XmlDocument::NodeId XmlDocument::addNode(Node node)
{
    // This may move the whole vector, so a `Node` reference must not be held across a call; ids
    // survive because they are positions.
    m_nodes.push_back(std::move(node));
    return static_cast<NodeId>(m_nodes.size() - 1);
}

XmlDocument::NodeId XmlDocument::createElement(const QString &qualifiedName,
                                               std::vector<Attribute> attributes)
{
    Node node;
    node.kind = Kind::Element;
    node.name = qualifiedName;
    node.attributes = std::move(attributes);
    return addNode(std::move(node));
}

XmlDocument::NodeId XmlDocument::createText(const QString &text)
{
    Node node;
    node.kind = Kind::Text;
    node.value = text;
    return addNode(std::move(node));
}

// Returns a detached copy that the caller has to attach. Source and target climb in step: for
// `pPr` holding `rPr` (with `b` inside) and `jc`, both go up one level after `b` is copied, and
// `jc` is added to the new `pPr`.
XmlDocument::NodeId XmlDocument::copySubtree(NodeId top)
{
    auto clone = [this](NodeId source) {
        Node node;
        node.kind = m_nodes[idx(source)].kind;
        node.name = m_nodes[idx(source)].name;
        node.value = m_nodes[idx(source)].value;
        node.attributes = m_nodes[idx(source)].attributes;
        return addNode(std::move(node));
    };
    const NodeId copy = clone(top);
    // Walk the source in document order; `target` is always the copy of `source`'s parent.
    NodeId source = firstChild(top);
    NodeId target = copy;
    while (source != kNoNode) {
        const NodeId made = clone(source);
        appendChild(target, made);
        if (firstChild(source) != kNoNode) {
            target = made;
            source = firstChild(source);
            continue;
        }
        while (source != top && nextSibling(source) == kNoNode) {
            source = parent(source);
            target = parent(target);
        }
        if (source == top)
            break;
        source = nextSibling(source);
    }
    return copy;
}

void XmlDocument::appendChild(NodeId parentNode, NodeId child)
{
    insertBefore(parentNode, child, kNoNode);
}

// `child` must be detached, because its former neighbours are not updated here, and `before` must
// be `kNoNode` or a child of `parentNode`. No node is added in this method, so the references stay
// good throughout.
void XmlDocument::insertBefore(NodeId parentNode, NodeId child, NodeId before)
{
    Node &p = m_nodes[idx(parentNode)];
    Node &c = m_nodes[idx(child)];
    c.parent = parentNode;
    c.nextSibling = before;
    // Appending goes through `lastChild`, so its cost does not grow with the number of children.
    if (before == kNoNode) {
        c.previousSibling = p.lastChild;
        if (p.lastChild != kNoNode)
            m_nodes[idx(p.lastChild)].nextSibling = child;
        else
            p.firstChild = child;
        p.lastChild = child;
        return;
    }
    Node &b = m_nodes[idx(before)];
    c.previousSibling = b.previousSibling;
    if (b.previousSibling != kNoNode)
        m_nodes[idx(b.previousSibling)].nextSibling = child;
    else
        p.firstChild = child;
    b.previousSibling = child;
}

// The subtree below keeps its links, and the node can be inserted again later. A node without a
// parent is left alone.
void XmlDocument::removeChild(NodeId child)
{
    Node &c = m_nodes[idx(child)];
    if (c.parent == kNoNode)
        return;
    Node &p = m_nodes[idx(c.parent)];
    if (c.previousSibling != kNoNode)
        m_nodes[idx(c.previousSibling)].nextSibling = c.nextSibling;
    else
        p.firstChild = c.nextSibling;
    if (c.nextSibling != kNoNode)
        m_nodes[idx(c.nextSibling)].previousSibling = c.previousSibling;
    else
        p.lastChild = c.previousSibling;
    c.parent = c.nextSibling = c.previousSibling = kNoNode;
}

// Follows the links instead of recursing, so deep nesting costs no call stack. An element with
// children stays open when the walk goes down and is closed on the way up: for `a` holding an
// empty `b` and a text, `b` closes at once and `a` after the text.
QByteArray XmlDocument::toUtf8() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    // Line breaks and indentation added by the writer would turn into text of the saved part.
    writer.setAutoFormatting(false);
    if (m_hasDeclaration) {
        if (m_standalone)
            writer.writeStartDocument(m_version, true);
        else
            writer.writeStartDocument(m_version);
    }

    const NodeId top = root();
    NodeId node = firstChild(top);
    while (node != kNoNode) {
        switch (kind(node)) {
        case Kind::Element:
            writer.writeStartElement(name(node));
            for (const Attribute &attribute : attributes(node))
                writer.writeAttribute(attribute.name,
                                      withoutForbiddenXmlCharacters(attribute.value));
            if (firstChild(node) != kNoNode) {
                node = firstChild(node);
                continue;
            }
            writer.writeEndElement();
            break;
        case Kind::Text:
            // `createText` stores what it is given, so forbidden characters are removed at this
            // point.
            writer.writeCharacters(withoutForbiddenXmlCharacters(value(node)));
            break;
        case Kind::CData:
            writer.writeCDATA(withoutForbiddenXmlCharacters(value(node)));
            break;
        case Kind::Comment:
            writer.writeComment(withoutForbiddenXmlCharacters(value(node)));
            break;
        case Kind::Instruction:
            writer.writeProcessingInstruction(name(node), value(node));
            break;
        case Kind::Document:
            break;
        }
        // Climb out of every element whose last child has just been written.
        while (node != top && nextSibling(node) == kNoNode) {
            node = parent(node);
            // The document node has no tag, so reaching it closes nothing.
            if (node != top)
                writer.writeEndElement();
        }
        node = node == top ? kNoNode : nextSibling(node);
    }
    // Every element is closed by now; writeEndDocument would only add a line break.
    if (writer.hasError())
        throw FormatError("Cannot write XML");
    return bytes;
}

} // namespace corvel
