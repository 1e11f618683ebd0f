// libFuzzer target for OfficeText::read and the word-processing writer. Not part of the
// CMake build; office_text_fuzzer.sh builds and runs it with Debian's clang.
//
// The first input byte chooses the document kind (low three bits) and whether the rest is
// taken as a whole file (high bit clear) or as the text of the kind's main entry, packed
// into a valid archive here (high bit set), which lets the fuzzer reach the XML reader
// without first having to discover the ZIP format.

#include "app/documents/office_text.h"
#include "tests/support/zip_fixture.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

struct Kind
{
    const char *key;
    const char *entry;
};
constexpr Kind kKinds[] = {
    {"docx", "word/document.xml"},    {"xlsx", "xl/worksheets/sheet1.xml"},
    {"xlsx", "xl/sharedStrings.xml"}, {"pptx", "ppt/slides/slide1.xml"},
    {"odt", "content.xml"},           {"ods", "content.xml"},
    {"odp", "content.xml"},           {"docx", "word/document.xml"},
};

void writeSeed(const QString &dir, const QString &name, char mode, const QByteArray &bytes)
{
    QFile file(QDir(dir).filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(1, mode) + bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *seeds = std::getenv("CORVEL_FUZZ_SEEDS");
    if (seeds == nullptr)
        return 0;
    const QString dir = QString::fromLocal8Bit(seeds);
    QDir().mkpath(dir);
    const QByteArray word =
        R"(<?xml version="1.0" standalone="yes"?><w:document xmlns:w="urn:w"><w:body><w:p>)"
        R"(<w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r>)"
        R"(</w:p><w:p/><w:sectPr/></w:body></w:document>)";
    const QByteArray sheet =
        R"(<worksheet><sheetData><row><c t="s"><v>0</v></c><c><v>1</v></c></row></sheetData></worksheet>)";
    const QByteArray strings = R"(<sst><si><t>x</t></si></sst>)";
    const QByteArray slide = R"(<p:sld xmlns:a="urn:a"><a:p><a:r><a:t>s</a:t></a:r></a:p></p:sld>)";
    const QByteArray content = R"(<office:document-content><text:p>p<text:p>q</text:p></text:p>)"
                               R"(</office:document-content>)";
    using corvel::testing::makeZip;
    writeSeed(dir, "docx.zip", 0, makeZip({{"word/document.xml", word}, {"a", "b", true}}));
    writeSeed(dir, "xlsx.zip", 1,
              makeZip({{"xl/worksheets/sheet1.xml", sheet}, {"xl/sharedStrings.xml", strings}}));
    writeSeed(dir, "pptx.zip", 3, makeZip({{"ppt/slides/slide1.xml", slide}}));
    writeSeed(dir, "odt.zip", 4, makeZip({{"content.xml", content}}));
    writeSeed(dir, "docx.xml", char(0x80), word);
    writeSeed(dir, "sheet.xml", char(0x81), sheet);
    writeSeed(dir, "strings.xml", char(0x82), strings);
    writeSeed(dir, "slide.xml", char(0x83), slide);
    writeSeed(dir, "content.xml", char(0x84), content);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const Kind &kind = kKinds[data[0] & 7];
    QByteArray rest(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    if ((data[0] & 0x80) != 0)
        rest = corvel::testing::makeZip({{kind.entry, rest}});
    try {
        const corvel::OfficeText text = corvel::OfficeText::read(rest, kind.key);
        if (text.encode) {
            // Whatever the document held, the written one must open again with the new text.
            qsizetype keep = std::min<qsizetype>(64, text.text.size());
            if (keep > 0 && text.text[keep - 1].isHighSurrogate())
                --keep;
            const QString start = text.text.left(keep);
            const corvel::OfficeText again =
                corvel::OfficeText::read(text.encode(start + QChar(1) + "\r\nline"), kind.key);
            QString expected = start + "\nline";
            expected.replace("\r\n", "\n").replace('\r', '\n');
            if (again.text != expected || !again.encode) {
                std::fprintf(stderr, "written document reads back differently\n");
                std::abort();
            }
        }
    } catch (const std::exception &) {
        // Rejected input is fine; only crashes, hangs and broken round trips are faults.
    }
    return 0;
}
