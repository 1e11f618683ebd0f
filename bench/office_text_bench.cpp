/*
 * Times how OfficeText gets plain text out of word-processing and spreadsheet archives, and how it
 * writes text back into a word-processing one. The archives are generated in memory by makeZip
 * before each timed loop, so building the XML and zipping it are not counted. Both read benchmarks
 * parse the same bytes afresh on every pass, while the write benchmark reads once and then encodes
 * repeatedly from that one result.
 */
#include "app/documents/office_text.h"
#include "tests/support/zip_fixture.h"

#include <benchmark/benchmark.h>

namespace {

using corvel::OfficeText;
using corvel::testing::makeZip;

// A word-processing document whose main part is just under the entry size limit, made of
// formatted paragraphs so that the editability check has work to do too.
QByteArray largeWordDocument()
{
    const QByteArray head =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        "<w:body>";
    const QByteArray tail = "<w:sectPr/></w:body></w:document>";
    QByteArray xml = head;
    const qint64 budget = OfficeText::kMaxEntrySize - 1024;
    // A paragraph is well under the 400 bytes held back here, so the last one added cannot carry
    // the part past the budget, which itself stays 1024 bytes below the limit. Longer paragraph
    // markup needs a larger reserve.
    for (int i = 0; xml.size() + tail.size() < budget - 400; ++i) {
        xml += "<w:p><w:pPr><w:spacing w:after=\"120\"/></w:pPr><w:r><w:rPr><w:b/>"
               "<w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">Paragraph ";
        xml += QByteArray::number(i);
        xml += " with some ordinary running text in it, </w:t></w:r><w:r><w:t>and a second run."
               "</w:t></w:r></w:p>";
    }
    xml += tail;
    return makeZip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", xml}});
}

// Even columns refer to the shared string table by index and odd ones hold numbers, so both ways
// of resolving a cell are exercised.
QByteArray spreadsheet(int rows, int columns)
{
    QByteArray strings = "<sst>";
    for (int i = 0; i < 500; ++i)
        strings += "<si><t>text " + QByteArray::number(i) + "</t></si>";
    strings += "</sst>";
    QByteArray sheet = "<worksheet><sheetData>";
    for (int r = 0; r < rows; ++r) {
        sheet += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (int c = 0; c < columns; ++c) {
            if (c % 2 == 0)
                sheet +=
                    "<c t=\"s\"><v>" + QByteArray::number((r * columns + c) % 500) + "</v></c>";
            else
                sheet += "<c><v>" + QByteArray::number(r * 0.5 + c) + "</v></c>";
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    return makeZip({{"xl/worksheets/sheet1.xml", sheet}, {"xl/sharedStrings.xml", strings}});
}

void BM_WordDocumentNearEntryLimit(benchmark::State &state)
{
    const QByteArray bytes = largeWordDocument();
    for (auto _ : state) {
        OfficeText text = OfficeText::read(bytes, "docx");
        benchmark::DoNotOptimize(text.text.size());
    }
}
BENCHMARK(BM_WordDocumentNearEntryLimit)->Unit(benchmark::kMillisecond);

void BM_WordDocumentWrite(benchmark::State &state)
{
    const OfficeText text = OfficeText::read(largeWordDocument(), "docx");
    for (auto _ : state) {
        // Passes back the text just as it was read, so this measures writing with no edits to
        // apply.
        QByteArray written = text.encode(text.text);
        benchmark::DoNotOptimize(written.size());
    }
}
BENCHMARK(BM_WordDocumentWrite)->Unit(benchmark::kMillisecond);

void BM_Spreadsheet1500Rows(benchmark::State &state)
{
    // That is 18,000 cells, half of them string lookups.
    const QByteArray bytes = spreadsheet(1500, 12);
    for (auto _ : state) {
        OfficeText text = OfficeText::read(bytes, "xlsx");
        benchmark::DoNotOptimize(text.text.size());
    }
}
BENCHMARK(BM_Spreadsheet1500Rows)->Unit(benchmark::kMillisecond);

} // namespace
