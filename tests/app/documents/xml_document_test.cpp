/*
 * Exercises XmlDocument through its calls: parse builds a tree from text, node ids walk and edit
 * that tree, and toUtf8 turns it back into bytes. The root is a node above the top element, so the
 * tests reach the top element through firstChild(root()), and a walk over siblings ends at
 * kNoNode. The earlier tests cover names, attributes, joined text and refused input. The later
 * ones compare the written bytes exactly or parse them again, which checks reader and writer
 * against each other. Each test builds its own documents, so their order does not matter.
 */
#include "app/documents/xml_document.h"

#include "base/errors.h"
#include "tests/support/qstring_printer.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace corvel {
namespace {

using NodeId = XmlDocument::NodeId;

// Elements match on the part after the colon, so w:p, p and x:p all count as "p", while attributes
// keep their prefix as part of the name. The prefix x is never declared in the source, so parse
// has to accept prefixes that are not bound to a namespace.
TEST(XmlDocument, ComparesElementsByLocalNameAndAttributesWhole)
{
    const XmlDocument doc = XmlDocument::parse(
        R"(<w:doc xmlns:w="urn:w"><w:p xml:space="preserve" w:t="1">a</w:p><p>b</p><x:p>c</x:p></w:doc>)");
    const NodeId top = doc.firstChild(doc.root());
    EXPECT_EQ(doc.name(top), "w:doc");
    EXPECT_EQ(doc.localName(top), u"doc");
    EXPECT_EQ(doc.prefix(top), u"w");

    std::vector<QString> texts;
    for (NodeId n = doc.firstChild(top); n != XmlDocument::kNoNode; n = doc.nextSibling(n)) {
        EXPECT_TRUE(doc.isElementNamed(n, u"p"));
        texts.push_back(doc.text(n));
    }
    EXPECT_EQ(texts, (std::vector<QString>{"a", "b", "c"}));

    // The size is asserted before indexing because a failed ASSERT leaves the test, while a failed
    // EXPECT would go on to read past the end.
    const auto &attributes = doc.attributes(doc.firstChild(top));
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].name, "xml:space");
    EXPECT_EQ(attributes[1].name, "w:t");
    EXPECT_TRUE(doc.prefix(doc.nextSibling(doc.firstChild(top))).isEmpty());
}

TEST(XmlDocument, TextJoinsTextAndCDataOfAllDescendantsOnly)
{
    // The text comes in document order: "1", "2", the CDATA "<3>" with its brackets kept
    // literally, "4" from the nested c, then the decoded "&<" and "5". The comment and the
    // processing instruction add nothing.
    const XmlDocument doc =
        XmlDocument::parse("<a>1<b>2<![CDATA[<3>]]><!--no--><c>4</c></b><?pi no?>&amp;&lt;5</a>");
    EXPECT_EQ(doc.text(doc.firstChild(doc.root())), "12<3>4&<5");
}

TEST(XmlDocument, RefusesMalformedXmlAndDeclarations)
{
    // The DOCTYPE row is well-formed XML that is refused on purpose, so it has a fixed message to
    // compare. The other rows fail as XML, and for them only a non-empty message is required.
    struct Case
    {
        const char *xml;
        const char *message; // null: the parser's own message
    };
    const std::vector<Case> cases = {
        {"<a><b></a>", nullptr},
        {"<a>", nullptr},
        {"", nullptr},
        {"<a>&nbsp;</a>", nullptr},
        {"<a></a><b></b>", nullptr},
        {"<a x='1' x='2'/>", nullptr},
        {"<!DOCTYPE a><a/>", "Invalid Office XML"},
    };
    for (const Case &c : cases) {
        // ADD_FAILURE records a failure without throwing, so the catch below does not swallow it
        // and the remaining cases still run. An exception of another type leaves the loop and
        // fails the test.
        try {
            XmlDocument::parse(QString::fromUtf8(c.xml));
            ADD_FAILURE() << c.xml << " parsed";
        } catch (const FormatError &error) {
            if (c.message != nullptr)
                EXPECT_STREQ(error.what(), c.message) << c.xml;
            else
                EXPECT_STRNE(error.what(), "") << c.xml;
        }
    }
}

TEST(XmlDocument, WritesBackWhatItReadCompactly)
{
    // The newline in w:a is written as &#10; because an XML parser turns a literal newline in an
    // attribute into a space. The writer has to emit a character reference too, or the second
    // parse would lose the newline. The single space between w:e and w:f is there to show that
    // whitespace-only text is kept.
    const QString source = QStringLiteral(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<w:d xmlns:w="urn:w" w:a="x &quot;y&quot; &amp; &#10;z"><!--c--><?pi data?>)"
        R"(<w:e/> <w:f>t &lt; u</w:f><![CDATA[raw <cdata>]]></w:d>)");
    const XmlDocument doc = XmlDocument::parse(source);
    const QByteArray written = doc.toUtf8();
    EXPECT_TRUE(written.startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"))
        << written.toStdString();
    EXPECT_FALSE(written.contains("\n  ")) << "no indentation added";

    // Reading the written text again gives the same tree.
    const XmlDocument again = XmlDocument::parse(QString::fromUtf8(written));
    EXPECT_EQ(again.toUtf8(), written);
    const NodeId top = again.firstChild(again.root());
    // Index 1 is w:a, since the xmlns:w declaration is kept in the list as attribute 0.
    EXPECT_EQ(again.attributes(top)[1].value, "x \"y\" & \nz");
    std::vector<XmlDocument::Kind> kinds;
    for (NodeId n = again.firstChild(top); n != XmlDocument::kNoNode; n = again.nextSibling(n))
        kinds.push_back(again.kind(n));
    using K = XmlDocument::Kind;
    // The fourth kind is the lone space between the two elements. It also explains the leading
    // blank in the text below: " " + "t < u" + "raw <cdata>".
    EXPECT_EQ(kinds, (std::vector<K>{K::Comment, K::Instruction, K::Element, K::Text, K::Element,
                                     K::CData}));
    EXPECT_EQ(again.text(top), " t < uraw <cdata>");
}

TEST(XmlDocument, DropsCharactersXmlForbidsWhenWriting)
{
    struct Case
    {
        QString in;
        QString out;
    };
    // Together these two UTF-16 units encode one character, U+1F600, which XML allows. Either one
    // alone is forbidden, so the filter has to look at neighbouring units and not judge each by
    // itself.
    const QChar high(0xD83D), low(0xDE00);
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {QString("a") + QChar(0x01) + "b" + QChar(0x1F) + "c", "abc"},
        {QString("keep\t\n\r"), QString("keep\t\n\r")},
        {QString("x") + QChar(0xFFFE) + QChar(0xFFFF) + "y", "xy"},
        {QString("pair") + high + low, QString("pair") + high + low},
        {QString("lone") + high + "x", "lonex"},
        {QString("lone") + low + "x", "lonex"},
        {QString("end") + high, "end"},
        {QString(QChar(0)), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withoutForbiddenXmlCharacters(c.in), c.out) << c.in.toStdString();

    XmlDocument doc = XmlDocument::parse("<a/>");
    const NodeId a = doc.firstChild(doc.root());
    // The raw strings go into the tree unfiltered, so it is toUtf8 that must drop the forbidden
    // characters. One surviving character would make the reader below stop with an error.
    for (const Case &c : cases)
        doc.appendChild(a, doc.createText(c.in));
    const QByteArray written = doc.toUtf8();
    QXmlStreamReader reader(written);
    // atEnd also becomes true once the reader meets an error, so the loop ends on bad input as
    // well and hasError tells the two endings apart.
    while (!reader.atEnd())
        reader.readNext();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
}

TEST(XmlDocument, EditsKeepSiblingOrder)
{
    XmlDocument doc = XmlDocument::parse("<r><a/><b/><c/></r>");
    const NodeId r = doc.firstChild(doc.root());
    const NodeId a = doc.firstChild(r);
    const NodeId b = doc.nextSibling(a);
    const NodeId c = doc.nextSibling(b);
    // The children go from a b c to x a b c, then x a b y c, then x a b y c z. Removing b and a
    // leaves x y c z, and the copy of c goes last. The ids taken before the first edit must stay
    // valid throughout.
    doc.insertBefore(r, doc.createElement("x"), a);
    doc.insertBefore(r, doc.createElement("y"), c);
    doc.appendChild(r, doc.createElement("z"));
    doc.removeChild(b);
    doc.removeChild(a);
    // copySubtree returns a node with no place in the tree yet; appendChild gives it one. The
    // original c stays where it was.
    doc.appendChild(r, doc.copySubtree(c));
    EXPECT_EQ(doc.toUtf8(), "<r><x/><y/><c/><z/><c/></r>");
}

// Nesting far beyond what a recursive walk survives on a thread's stack.
TEST(XmlDocument, HandlesDeepNestingWithoutRecursion)
{
    for (int depth : {10000, 200000}) {
        QString xml;
        for (int i = 0; i < depth; ++i)
            xml += "<a:e k='v'>";
        xml += "deep";
        for (int i = 0; i < depth; ++i)
            xml += "</a:e>";
        XmlDocument doc = XmlDocument::parse(xml);
        const NodeId top = doc.firstChild(doc.root());
        EXPECT_EQ(doc.text(top), "deep");
        // A name that occurs nowhere forces the search to visit the whole chain before it can
        // answer kNoNode.
        EXPECT_EQ(doc.findDescendant(top, u"nothing"), XmlDocument::kNoNode);
        // The copy is complete before it is attached under its own source, so it does not contain
        // itself. The tree then holds two chains of depth elements, hence 2 * depth start tags and
        // the text "deep" twice.
        const NodeId copy = doc.copySubtree(top);
        doc.appendChild(top, copy);
        const QByteArray written = doc.toUtf8();
        EXPECT_EQ(written.count("<a:e k=\"v\">"), 2 * depth);
        EXPECT_EQ(XmlDocument::parse(QString::fromUtf8(written)).text(doc.root()), "deepdeep");
    }
}

} // namespace
} // namespace corvel
