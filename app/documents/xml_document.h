#pragma once

// A small, mutable XML node tree. Parsing keeps every node (elements, text, CDATA, comments,
// processing instructions) so that a document written back differs from the one read only
// where it was edited. Every walk over the tree is iterative: documents nest as deeply as
// their author likes and must not exhaust the stack.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace corvel {

class XmlDocument
{
public:
    using NodeId = std::int32_t;
    static constexpr NodeId kNoNode = -1;

    enum class Kind : std::uint8_t
    {
        Document,
        Element,
        Text,
        CData,
        Comment,
        Instruction
    };

    struct Attribute
    {
        QString name; // the qualified name, compared whole ("xml:space")
        QString value;
    };

    // Parses `text` with namespace processing off. Throws FormatError with the parser's
    // message when it is not well-formed, and "Invalid Office XML" for a document type
    // declaration (never parsed) or a reference to an undeclared entity.
    static XmlDocument parse(const QString &text);

    NodeId root() const { return 0; } // the document node
    Kind kind(NodeId node) const { return m_nodes[idx(node)].kind; }
    // The qualified name of an element, the target of an instruction, else empty.
    const QString &name(NodeId node) const { return m_nodes[idx(node)].name; }
    // The character data of a text, CDATA or comment node; the data of an instruction.
    const QString &value(NodeId node) const { return m_nodes[idx(node)].value; }
    // The part of an element's name after its prefix ("p" for "w:p" and for "p").
    QStringView localName(NodeId node) const;
    // The prefix of an element's name, empty when it has none.
    QStringView prefix(NodeId node) const;
    const std::vector<Attribute> &attributes(NodeId node) const
    {
        return m_nodes[idx(node)].attributes;
    }

    NodeId parent(NodeId node) const { return m_nodes[idx(node)].parent; }
    NodeId firstChild(NodeId node) const { return m_nodes[idx(node)].firstChild; }
    NodeId nextSibling(NodeId node) const { return m_nodes[idx(node)].nextSibling; }

    // The next node after `node` in document order within the subtree of `top`, or kNoNode.
    NodeId nextInSubtree(NodeId node, NodeId top) const;
    // Same, but does not enter `node`'s own children.
    NodeId nextSkippingChildren(NodeId node, NodeId top) const;

    // The first element below `top` (in document order) whose local name is `localName`.
    NodeId findDescendant(NodeId top, QStringView localName) const;
    // The concatenated character data (text and CDATA) of every node below `node`.
    QString text(NodeId node) const;
    bool isElementNamed(NodeId node, QStringView localName) const
    {
        return kind(node) == Kind::Element && localName == this->localName(node);
    }

    NodeId createElement(const QString &qualifiedName, std::vector<Attribute> attributes = {});
    NodeId createText(const QString &text);
    // A deep copy of `node` (from this document), not yet attached anywhere.
    NodeId copySubtree(NodeId node);
    void appendChild(NodeId parent, NodeId child);
    // Inserts `child` before `before`, or at the end when `before` is kNoNode.
    void insertBefore(NodeId parent, NodeId child, NodeId before);
    void removeChild(NodeId child);

    // Compact XML text, encoded as UTF-8. Characters that XML 1.0 does not allow are dropped.
    // Throws FormatError when the writer reports an error.
    QByteArray toUtf8() const;

private:
    struct Node
    {
        Kind kind = Kind::Element;
        QString name;
        QString value;
        std::vector<Attribute> attributes;
        NodeId parent = kNoNode;
        NodeId firstChild = kNoNode;
        NodeId lastChild = kNoNode;
        NodeId nextSibling = kNoNode;
        NodeId previousSibling = kNoNode;
    };

    static std::size_t idx(NodeId node) { return static_cast<std::size_t>(node); }
    NodeId addNode(Node node);

    std::vector<Node> m_nodes;
    bool m_hasDeclaration = false;
    bool m_standalone = false;
    QString m_version;
};

// `text` without the code points XML 1.0 forbids: C0 controls other than tab, line feed and
// carriage return, U+FFFE, U+FFFF and unpaired surrogates.
QString withoutForbiddenXmlCharacters(QStringView text);

} // namespace corvel
