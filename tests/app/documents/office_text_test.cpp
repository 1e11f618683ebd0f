#include "app/documents/office_text.h"

#include "base/errors.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/zip_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

namespace corvel {
namespace {

using testing::makeZip;
using testing::rawZipEntries;
using testing::unzipEntry;
using testing::withRecordedSize;
using testing::ZipFixtureEntry;

// --- Document builders -------------------------------------------------------------------

QByteArray wordDocument(const QString &body)
{
    return (R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            "\n"
            R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
            "<w:body>" +
            body + "</w:body></w:document>")
        .toUtf8();
}

QString paragraph(const QString &text)
{
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

const QString kSection = R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr>)";

// A word-processing package around `documentXml`, with the parts an office suite writes.
std::vector<ZipFixtureEntry> wordPackage(const QByteArray &documentXml)
{
    return {
        {"[Content_Types].xml",
         R"(<?xml version="1.0"?><Types xmlns="urn:ct"><Default Extension="xml"/></Types>)"},
        {"_rels/.rels", R"(<?xml version="1.0"?><Relationships xmlns="urn:r"/>)"},
        {"word/", ""},
        {"word/document.xml", documentXml},
        {"word/styles.xml", QByteArray(3000, ' ') + "<w:styles/>"},
        {"docProps/core.xml", "<core>stored</core>", true},
    };
}

QByteArray docx(const QString &body)
{
    return makeZip(wordPackage(wordDocument(body)));
}

QByteArray slide(const QStringList &runs)
{
    QString xml = R"(<?xml version="1.0"?><p:sld xmlns:p="urn:p" xmlns:a="urn:a"><p:cSld>)"
                  "<p:spTree><p:sp><p:txBody><a:p>";
    for (const QString &run : runs)
        xml += "<a:r><a:rPr lang=\"en\"/><a:t>" + run + "</a:t></a:r>";
    return (xml + "</a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>").toUtf8();
}

// Cells are given as XML; each inner list is one row.
QByteArray worksheet(const std::vector<QStringList> &rows)
{
    QString xml = R"(<?xml version="1.0"?><worksheet xmlns="urn:s"><sheetData>)";
    for (const QStringList &row : rows)
        xml += "<row>" + row.join(QString()) + "</row>";
    return (xml + "</sheetData></worksheet>").toUtf8();
}

QString sharedCell(const QString &index)
{
    return "<c t=\"s\"><v>" + index + "</v></c>";
}

QByteArray sharedStrings(const QStringList &items)
{
    QString xml = R"(<?xml version="1.0"?><sst xmlns="urn:s">)";
    for (const QString &item : items)
        xml += "<si>" + item + "</si>";
    return (xml + "</sst>").toUtf8();
}

QByteArray openDocumentContent(const QString &body)
{
    return (R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:o" )"
            R"(xmlns:text="urn:t" xmlns:table="urn:tb" xmlns:draw="urn:d"><office:body>)" +
            body + "</office:body></office:document-content>")
        .toUtf8();
}

// `xml` grown to exactly `size` bytes by a comment before its last closing tag.
QByteArray paddedTo(const QByteArray &xml, qsizetype size)
{
    const qsizetype close = xml.lastIndexOf("</");
    const qsizetype fill = size - xml.size() - 7;
    return xml.left(close) + "<!--" + QByteArray(fill, 'x') + "-->" + xml.mid(close);
}

QString numbered(const QString &stem, int n)
{
    return stem + QString::number(n);
}

QString documentPart(const QByteArray &docxBytes)
{
    return QString::fromUtf8(unzipEntry(docxBytes, "word/document.xml"));
}

// --- Reading -----------------------------------------------------------------------------

TEST(OfficeTextRead, ExtractsTextOfEveryFormat)
{
    const QStringList strings = {"<r><t>al</t></r><r><t>pha</t></r>", "<t>beta</t>"};
    const QByteArray sheet1 = worksheet({
        {sharedCell("0"), "<c><v>42</v></c>",
         R"(<c t="inlineStr"><is><t>in</t><t>line</t></is></c>)"},
        {sharedCell("7"), sharedCell("-1"), sharedCell("x"), R"(<c t="s"/>)",
         R"(<c t="str"><f>A1</f><v>formula</v></c>)"},
        {sharedCell(" 1 "), R"(<c t="b"><v>1</v></c>)"},
    });
    const QString sheetText = "alpha   |   42   |   inline\n"
                              "   |      |      |      |   formula\n"
                              "beta   |   1\n"
                              "second";
    const QByteArray sheet2 = worksheet({{"<c><is><t>second</t></is></c>"}});

    struct Case
    {
        const char *what;
        QString kind;
        std::vector<ZipFixtureEntry> entries;
        QString text;
    };
    const std::vector<Case> cases = {
        {"word-processing paragraphs, runs inside hyperlinks, tables left out", "docx",
         wordPackage(wordDocument(
             paragraph("Hello") +
             "<w:p><w:r><w:t>See </w:t></w:r><w:hyperlink><w:r><w:t>link</w:t></w:r>"
             "</w:hyperlink><w:r><w:tab/><w:br/><w:t xml:space=\"preserve\"> end</w:t></w:r></w:p>"
             "<w:tbl><w:tr><w:tc>" +
             paragraph("in a table") + "</w:tc></w:tr></w:tbl>" + paragraph("  not trimmed  "))),
         "Hello\nSee link end\n  not trimmed  "},
        {"slides in archive order, other parts ignored",
         "pptx",
         {{"ppt/slides/slide2.xml", slide({"two a", "two b"})},
          {"ppt/slides/_rels/slide1.xml.rels", slide({"rels"})},
          {"ppt/slides/slideA.xml", slide({"letter"})},
          {"ppt/slides/slide.xml", slide({"no number"})},
          {"PPT/slides/slide3.xml", slide({"upper case"})},
          {"ppt/slides/slide4.xml.bak", slide({"backup"})},
          {"ppt/slideLayouts/slideLayout1.xml", slide({"layout"})},
          {"ppt/slides/slide1.xml", slide({"  one  "})}},
         "two a\ntwo b\n  one"},
        {"spreadsheet, shared strings after the sheets",
         "xlsx",
         {{"xl/worksheets/sheet1.xml", sheet1},
          {"xl/worksheets/_rels/sheet1.xml.rels", worksheet({{"<c><v>rels</v></c>"}})},
          {"xl/worksheets/sheet2.xml", sheet2},
          {"xl/sharedStrings.xml", sharedStrings(strings)},
          {"xl/styles.xml", "<styleSheet/>"}},
         sheetText},
        {"spreadsheet, shared strings before the sheets",
         "xlsx",
         {{"xl/sharedStrings.xml", sharedStrings(strings)},
          {"xl/worksheets/sheet1.xml", sheet1},
          {"xl/worksheets/sheet2.xml", sheet2}},
         sheetText},
        {"OpenDocument text: a nested paragraph shows twice, headings are no paragraphs",
         "odt",
         {{"mimetype", "application/vnd.oasis.opendocument.text", true},
          {"content.xml",
           openDocumentContent("<office:text><text:p>outer <text:note><text:note-body>"
                               "<text:p>inner</text:p></text:note-body></text:note></text:p>"
                               "<text:h>heading</text:h><text:p>la<text:s/>st</text:p>"
                               "</office:text>")},
          {"styles.xml", openDocumentContent("<text:p>style text</text:p>")}},
         "outer inner\ninner\nlast"},
        {"OpenDocument spreadsheet",
         "ods",
         {{"content.xml",
           openDocumentContent("<table:table><table:table-row><table:table-cell><text:p>c1"
                               "</text:p></table:table-cell><table:table-cell><text:p>c2"
                               "</text:p></table:table-cell></table:table-row></table:table>")}},
         "c1\nc2"},
        {"OpenDocument presentation",
         "odp",
         {{"content.xml", openDocumentContent("<draw:page><draw:frame><draw:text-box><text:p>"
                                              "on the slide</text:p></draw:text-box></draw:frame>"
                                              "</draw:page>")}},
         "on the slide"},
    };
    for (const Case &c : cases) {
        const OfficeText result = OfficeText::read(makeZip(c.entries), c.kind);
        EXPECT_EQ(result.text, c.text) << c.what;
        EXPECT_FALSE(result.encode) << c.what << ": only simple word-processing text is editable";
    }
}

enum class Match
{
    Exact,
    Prefix,
    ParserOwn
};

struct FailureCase
{
    const char *what;
    QByteArray bytes;
    QString kind;
    Match match;
    std::string message;
};

void expectFailure(const FailureCase &c)
{
    try {
        const OfficeText result = OfficeText::read(c.bytes, c.kind);
        ADD_FAILURE() << c.what << ": read gave \"" << result.text.toStdString() << '"';
    } catch (const FormatError &error) {
        const std::string message = error.what();
        switch (c.match) {
        case Match::Exact:
            EXPECT_EQ(message, c.message) << c.what;
            break;
        case Match::Prefix:
            EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.what;
            break;
        case Match::ParserOwn:
            EXPECT_FALSE(message.empty()) << c.what;
            for (const char *ours : {"Invalid Office XML", "Unsupported Office document",
                                     "Invalid UTF-8", "No element found"})
                EXPECT_NE(message, ours) << c.what;
            break;
        }
    }
}

TEST(OfficeTextRead, FailsWithTheMessageOfEachFault)
{
    const QByteArray goodSlide = slide({"text"});
    const std::vector<FailureCase> cases = {
        {"no archive", "plain text, not a ZIP archive at all", "docx", Match::Prefix,
         "Invalid ZIP archive"},
        {"empty file", QByteArray(), "pptx", Match::Prefix, "Invalid ZIP archive"},
        {"cut-off archive", docx(paragraph("x")).left(200), "docx", Match::Prefix,
         "Invalid ZIP archive"},
        {"kind that is not read", docx(paragraph("x")), "doc", Match::Exact,
         "Unsupported Office document"},
        {"rtf", docx(paragraph("x")), "rtf", Match::Exact, "Unsupported Office document"},
        {"kind of another family", docx(paragraph("x")), "xlsx", Match::Exact,
         "Unsupported Office document"},
        {"no main part", makeZip({{"word/styles.xml", "<a/>"}}), "docx", Match::Exact,
         "Unsupported Office document"},
        {"name differs in case", makeZip({{"Word/Document.xml", wordDocument("")}}), "docx",
         Match::Exact, "Unsupported Office document"},
        {"main part is a folder by its flags",
         makeZip({ZipFixtureEntry("content.xml", openDocumentContent("<text:p>x</text:p>"))
                      .withUnixMode(S_IFDIR | 0755)}),
         "odt", Match::Exact, "Unsupported Office document"},
        {"malformed UTF-8", makeZip({{"ppt/slides/slide1.xml", "<a:t>\xC3\x28</a:t>"}}), "pptx",
         Match::Exact, "Invalid UTF-8"},
        {"encoded surrogate", makeZip({{"content.xml", "<p>\xED\xA0\x80</p>"}}), "odt",
         Match::Exact, "Invalid UTF-8"},
        {"harmless DOCTYPE",
         makeZip(wordPackage("<?xml version=\"1.0\"?><!DOCTYPE w:document><w:document><w:body/>"
                             "</w:document>")),
         "docx", Match::Exact, "Invalid Office XML"},
        {"DOCTYPE with an entity",
         makeZip({{"content.xml", "<!DOCTYPE p [<!ENTITY e \"boom\">]><p>&e;</p>"}}), "odt",
         Match::Exact, "Invalid Office XML"},
        {"DOCTYPE text inside a comment",
         makeZip({{"ppt/slides/slide1.xml", "<a><!-- <!DOCTYPE --><t>x</t></a>"}}), "pptx",
         Match::Exact, "Invalid Office XML"},
        {"DOCTYPE in the shared strings after a good sheet",
         makeZip({{"xl/worksheets/sheet1.xml", worksheet({{"<c><v>1</v></c>"}})},
                  {"xl/sharedStrings.xml", "<!DOCTYPE sst><sst/>"}}),
         "xlsx", Match::Exact, "Invalid Office XML"},
        {"unclosed element", makeZip({{"ppt/slides/slide1.xml", "<a><t>x</t>"}}), "pptx",
         Match::ParserOwn, ""},
        {"undeclared entity", makeZip({{"content.xml", "<p>&nbsp;</p>"}}), "odt", Match::ParserOwn,
         ""},
        {"empty entry", makeZip({{"content.xml", ""}}), "odp", Match::ParserOwn, ""},
        {"no body", makeZip(wordPackage(R"(<w:document xmlns:w="urn:w"><w:p/></w:document>)")),
         "docx", Match::Exact, "No element found"},
        {"zip bomb: 64 MiB recorded as 200 bytes",
         withRecordedSize(
             makeZip({{"ppt/slides/slide1.xml", goodSlide + QByteArray(64 << 20, ' ')}}),
             "ppt/slides/slide1.xml", 200),
         "pptx", Match::Exact, "ZIP entry size does not match its record"},
        {"entry shorter than recorded",
         withRecordedSize(makeZip({{"ppt/slides/slide1.xml", goodSlide}}), "ppt/slides/slide1.xml",
                          static_cast<std::uint32_t>(goodSlide.size() + 10)),
         "pptx", Match::Exact, "ZIP entry size does not match its record"},
    };
    for (const FailureCase &c : cases)
        expectFailure(c);
}

TEST(OfficeTextRead, StopsAtAnEntryOverTheSizeLimit)
{
    const QString second = "ppt/slides/slide2.xml";
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString text;
    };
    const QByteArray atLimit = paddedTo(slide({"second"}), 4194304);
    ASSERT_EQ(atLimit.size(), 4194304);
    const std::vector<Case> cases = {
        {"an entry of exactly 4 MiB is read",
         makeZip({{"ppt/slides/slide1.xml", slide({"first"})},
                  {second, atLimit},
                  {"ppt/slides/slide3.xml", slide({"third"})}}),
         "first\nsecond\nthird"},
        {"an entry one byte larger ends the reading",
         makeZip({{"ppt/slides/slide1.xml", slide({"first"})},
                  {second, paddedTo(slide({"second"}), 4194305)},
                  {"ppt/slides/slide3.xml", slide({"third"})}}),
         "first"},
        {"the recorded size decides, before anything is inflated",
         withRecordedSize(makeZip({{"ppt/slides/slide1.xml", slide({"first"})},
                                   {second, slide({"second"})},
                                   {"ppt/slides/slide3.xml", slide({"third"})}}),
                          second.toUtf8(), 0xFFFFFFF0u),
         "first"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OfficeText::read(c.bytes, "pptx").text, c.text) << c.what;

    const OfficeText large = OfficeText::read(
        makeZip(wordPackage(paddedTo(wordDocument(paragraph("big")), 4194305))), "docx");
    EXPECT_EQ(large.text, QString());
    EXPECT_FALSE(large.encode);
}

TEST(OfficeTextRead, StopsReadingEntriesOnceTheTextPassesTheThreshold)
{
    // The text of a slide of one run of `length` units is that run plus a line break.
    struct Case
    {
        qsizetype firstRun;
        bool nextRead;
    };
    const std::vector<Case> cases = {
        {OfficeText::kTextThreshold - 1, true}, // exactly at the threshold: not more than it
        {OfficeText::kTextThreshold, false},
        {300000, false}, // one entry may carry the text far past the threshold
    };
    for (const Case &c : cases) {
        const QString run(c.firstRun, QLatin1Char('x'));
        const OfficeText result =
            OfficeText::read(makeZip({{"ppt/slides/slide1.xml", slide({run})},
                                      {"ppt/slides/slide2.xml", slide({"next"})}}),
                             "pptx");
        EXPECT_EQ(result.text, c.nextRead ? run + "\nnext" : run) << c.firstRun;
    }
}

TEST(OfficeTextRead, ReadsOnlyTheFirstRowsElementsAndEntries)
{
    std::vector<QStringList> rows;
    for (int i = 1; i <= 2000; ++i)
        rows.push_back({"<c><v>" + QString::number(i) + "</v></c>"});
    const QStringList sheetLines =
        OfficeText::read(
            makeZip({{"xl/worksheets/sheet1.xml", worksheet(rows)},
                     {"xl/worksheets/sheet2.xml", worksheet({{"<c><v>next</v></c>"}})}}),
            "xlsx")
            .text.split('\n');
    ASSERT_EQ(sheetLines.size(), OfficeText::kMaxRows + 1);
    for (int i = 0; i < OfficeText::kMaxRows; ++i)
        ASSERT_EQ(sheetLines[i], QString::number(i + 1));
    EXPECT_EQ(sheetLines.back(), "next");

    QStringList runs;
    for (int i = 1; i <= 3005; ++i)
        runs.append(numbered("t", i));
    const QStringList slideLines =
        OfficeText::read(makeZip({{"ppt/slides/slide1.xml", slide(runs)},
                                  {"ppt/slides/slide2.xml", slide({"after"})}}),
                         "pptx")
            .text.split('\n');
    ASSERT_EQ(slideLines.size(), OfficeText::kMaxTextElements + 1);
    EXPECT_EQ(slideLines[OfficeText::kMaxTextElements - 1], "t3000");
    EXPECT_EQ(slideLines.back(), "after");

    std::vector<ZipFixtureEntry> slides;
    for (int i = 1; i <= 60; ++i)
        slides.push_back(
            {numbered("ppt/slides/slide", i) + ".xml", slide({numbered("slide ", i)})});
    const QStringList deckLines = OfficeText::read(makeZip(slides), "pptx").text.split('\n');
    ASSERT_EQ(deckLines.size(), OfficeText::kMaxEntries);
    EXPECT_EQ(deckLines.back(), "slide 48");
}

TEST(OfficeTextRead, WalksDeeplyNestedDocuments)
{
    const int depth = 10000;
    const QString open = QString("<a:g>").repeated(depth);
    const QString close = QString("</a:g>").repeated(depth);
    const QByteArray deepSlide = ("<p:sld xmlns:p=\"urn:p\" xmlns:a=\"urn:a\">" + open +
                                  "<a:t>deep</a:t>" + close + "</p:sld>")
                                     .toUtf8();
    EXPECT_EQ(OfficeText::read(makeZip({{"ppt/slides/slide1.xml", deepSlide}}), "pptx").text,
              "deep");

    const OfficeText word = OfficeText::read(
        docx("<w:p>" + open + "<w:r><w:t>deep</w:t></w:r>" + close + "</w:p>"), "docx");
    EXPECT_EQ(word.text, "deep");
    EXPECT_FALSE(word.encode);

    const OfficeText simple =
        OfficeText::read(docx("<w:p><w:r><w:t>x</w:t>" + QString("<w:rPr>").repeated(depth) +
                              QString("</w:rPr>").repeated(depth) + "</w:r></w:p>"),
                         "docx");
    EXPECT_EQ(simple.text, "x");
    ASSERT_TRUE(simple.encode);
    EXPECT_EQ(OfficeText::read(simple.encode("y"), "docx").text, "y");
}

// --- Editability -------------------------------------------------------------------------

TEST(OfficeTextEditability, OnlyPlainParagraphsAreEditable)
{
    struct Case
    {
        const char *what;
        QString body;
        QString text;
        bool editable;
    };
    const QString formatted =
        "<w:p><w:pPr><w:pStyle w:val=\"Title\"/><w:spacing w:after=\"0\"/><w:jc w:val=\"center\"/>"
        "<w:rPr><w:b/></w:rPr></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Arial\"/><w:sz w:val=\"28\"/>"
        "<w:szCs w:val=\"28\"/><w:color w:val=\"FF0000\"/><w:b/><w:i/><w:u w:val=\"single\"/>"
        "<w:lang w:val=\"ru-RU\"/></w:rPr><w:t>Formatted</w:t></w:r><!-- note --></w:p>";
    const std::vector<Case> cases = {
        {"plain paragraphs and a section", paragraph("a") + "<w:p/>" + paragraph("b") + kSection,
         "a\n\nb", true},
        {"every allowed formatting element", formatted, "Formatted", true},
        {"empty body", "", "", true},
        {"only white space and a section", "\n  " + kSection + "\n", "", true},
        {"a table",
         paragraph("a") + "<w:tbl><w:tr><w:tc>" + paragraph("cell") + "</w:tc></w:tr></w:tbl>", "a",
         false},
        {"a bookmark", "<w:p><w:bookmarkStart w:id=\"0\"/><w:r><w:t>a</w:t></w:r></w:p>", "a",
         false},
        {"a tab", "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>", "ab", false},
        {"a line break", "<w:p><w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r></w:p>", "ab", false},
        {"a hyperlink", "<w:p><w:hyperlink><w:r><w:t>link</w:t></w:r></w:hyperlink></w:p>", "link",
         false},
        {"a content control at body level",
         "<w:sdt><w:sdtContent>" + paragraph("hidden") + "</w:sdtContent></w:sdt>" +
             paragraph("shown"),
         "shown", false},
    };
    for (const Case &c : cases) {
        const OfficeText result = OfficeText::read(docx(c.body), "docx");
        EXPECT_EQ(result.text, c.text) << c.what;
        EXPECT_EQ(bool(result.encode), c.editable) << c.what;
    }

    const OfficeText unprefixed = OfficeText::read(
        makeZip(wordPackage("<document><body><p><r><t>bare</t></r></p></body></document>")),
        "docx");
    EXPECT_EQ(unprefixed.text, "bare");
    EXPECT_TRUE(unprefixed.encode);
}

// --- Writing -----------------------------------------------------------------------------

TEST(OfficeTextWrite, SavedDocumentReadsBackAndKeepsEveryOtherEntryByteForByte)
{
    const QByteArray original = docx(paragraph("one") + "<w:p/>" + paragraph("three") + kSection);
    const OfficeText read = OfficeText::read(original, "docx");
    ASSERT_EQ(read.text, "one\n\nthree");
    ASSERT_TRUE(read.encode);

    for (const QString &edited : {QString("one\n\nthree"), QString("changed\ntext"), QString()}) {
        const QByteArray written = read.encode(edited);
        const OfficeText again = OfficeText::read(written, "docx");
        EXPECT_EQ(again.text, edited);
        EXPECT_TRUE(again.encode);
        EXPECT_EQ(documentPart(written).count("<w:p>"),
                  std::max<qsizetype>(1, edited.count('\n') + 1));

        const auto before = rawZipEntries(original);
        const auto after = rawZipEntries(written);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].name, before[i].name);
            if (after[i].name == "word/document.xml") {
                EXPECT_EQ(after[i].opsys, ZIP_OPSYS_UNIX);
                EXPECT_EQ((after[i].attributes >> 16) & 07777, 0644u);
                EXPECT_LT(std::abs(after[i].mtime - std::time(nullptr)), 120);
                continue;
            }
            EXPECT_EQ(after[i].compressed, before[i].compressed) << after[i].name.toStdString();
            EXPECT_EQ(after[i].method, before[i].method) << after[i].name.toStdString();
            EXPECT_EQ(after[i].crc, before[i].crc) << after[i].name.toStdString();
            EXPECT_EQ(after[i].mtime, before[i].mtime) << after[i].name.toStdString();
        }
    }
}

TEST(OfficeTextWrite, UnzipAcceptsTheWrittenArchive)
{
    const QString unzip = QStandardPaths::findExecutable("unzip");
    if (unzip.isEmpty())
        GTEST_SKIP() << "unzip is not installed";
    const OfficeText read = OfficeText::read(docx(paragraph("a") + kSection), "docx");
    ASSERT_TRUE(read.encode);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("written.docx"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(read.encode("first line\nsecond line"));
    file.close();
    QProcess process;
    process.start(unzip, {"-tq", file.fileName()});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
}

TEST(OfficeTextWrite, LinesTakeTheFormattingOfTheParagraphAtTheirPosition)
{
    const QString first = "<w:p w:rsidR=\"00A1\"><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
                          "<w:r><w:rPr><w:b/></w:rPr><w:t>A</w:t></w:r>"
                          "<w:r><w:rPr><w:i/></w:rPr><w:t>B</w:t></w:r></w:p>";
    const QString second =
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:rPr><w:color w:val=\"00FF00\"/>"
        "</w:rPr></w:pPr><w:r><w:rPr><w:sz w:val=\"40\"/></w:rPr><w:t>C</w:t></w:r></w:p>";
    const OfficeText read =
        OfficeText::read(docx(first + "<!--keep-->" + second + "\n" + kSection), "docx");
    ASSERT_TRUE(read.encode);
    ASSERT_EQ(read.text, "AB\nC");

    struct Case
    {
        QString edited;
        QString body;
    };
    auto line = [](const QString &text) {
        return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
    };
    const QString firstFormatted = "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/>"
                                   "</w:rPr><w:t xml:space=\"preserve\">one</w:t></w:r></w:p>";
    // The paragraph mark's run properties inside pPr come first in document order.
    const QString secondFormatted =
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:rPr><w:color w:val=\"00FF00\"/></w:rPr>"
        "</w:pPr><w:r><w:rPr><w:color w:val=\"00FF00\"/></w:rPr>"
        "<w:t xml:space=\"preserve\">two</w:t></w:r></w:p>";
    const QString section = "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";
    const std::vector<Case> cases = {
        {"one\ntwo\nthree\nfour\nfive", "<!--keep-->\n" + firstFormatted + secondFormatted +
                                            line("three") + line("four") + line("five") + section},
        {"one", "<!--keep-->\n" + firstFormatted + section},
        {"", "<!--keep-->\n<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr>"
             "<w:t xml:space=\"preserve\"></w:t></w:r></w:p>" +
                 section},
    };
    for (const Case &c : cases) {
        const QString part = documentPart(read.encode(c.edited));
        EXPECT_TRUE(part.contains("<w:body>" + c.body + "</w:body>"))
            << c.edited.toStdString() << "\n"
            << part.toStdString();
        EXPECT_TRUE(
            part.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"))
            << part.toStdString();
    }
}

TEST(OfficeTextWrite, RemovesEveryTemplateParagraphWhenTextShrinks)
{
    const OfficeText read = OfficeText::read(
        docx(paragraph("one") + paragraph("two") + paragraph("three") + kSection), "docx");
    ASSERT_TRUE(read.encode);
    const QByteArray written = read.encode("only");
    const QString part = documentPart(written);
    EXPECT_EQ(part.count("<w:p>"), 1);
    EXPECT_FALSE(part.contains("two"));
    EXPECT_FALSE(part.contains("three"));
    EXPECT_TRUE(part.contains(kSection));
    EXPECT_EQ(OfficeText::read(written, "docx").text, "only");
}

TEST(OfficeTextWrite, EveryCallStartsFromTheDocumentAsRead)
{
    const OfficeText read = OfficeText::read(docx(paragraph("a") + paragraph("b")), "docx");
    ASSERT_TRUE(read.encode);
    read.encode("x\ny\nz\nw");
    const QByteArray second = read.encode("first\nsecond");
    EXPECT_EQ(OfficeText::read(second, "docx").text, "first\nsecond");
    EXPECT_EQ(documentPart(second).count("<w:p>"), 2);
}

TEST(OfficeTextWrite, UnprefixedDocumentsGetUnprefixedParagraphs)
{
    const OfficeText read = OfficeText::read(
        makeZip(wordPackage("<document><body><p><r><t>bare</t></r></p></body></document>")),
        "docx");
    ASSERT_TRUE(read.encode);
    EXPECT_EQ(documentPart(read.encode("new\ntext")),
              "<document><body><p><r><t xml:space=\"preserve\">new</t></r></p>"
              "<p><r><t xml:space=\"preserve\">text</t></r></p></body></document>");
}

// Typed text may hold line breaks of any system and characters XML cannot carry; a saved
// document must always open again.
TEST(OfficeTextWrite, TypedTextIsMadeFitForXml)
{
    const OfficeText read = OfficeText::read(docx(paragraph("a")), "docx");
    ASSERT_TRUE(read.encode);
    struct Case
    {
        QString typed;
        QString readBack;
    };
    const std::vector<Case> cases = {
        {"windows\r\nline\rold mac\nunix", "windows\nline\nold mac\nunix"},
        {"\r\n\r\n", "\n\n"},
        {QString("bell") + QChar(7) + QChar(0) + "nul" + QChar(0x1B), "bellnul"},
        {QString("nonchar") + QChar(0xFFFE) + QChar(0xFFFF), "nonchar"},
        {QString("lone") + QChar(0xD800) + "high" + QChar(0xDC00) + "low", "lonehighlow"},
        {QString("pair ") + QChar(0xD83D) + QChar(0xDE00),
         QString("pair ") + QChar(0xD83D) + QChar(0xDE00)},
        {"<markup> & \"quotes\" ]]>", "<markup> & \"quotes\" ]]>"},
        {"tab\tkept  ", "tab\tkept  "},
    };
    for (const Case &c : cases) {
        const OfficeText again = OfficeText::read(read.encode(c.typed), "docx");
        EXPECT_EQ(again.text, c.readBack) << c.typed.toStdString();
    }
}

} // namespace
} // namespace corvel
