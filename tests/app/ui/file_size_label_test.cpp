/*
 * Checks fileSizeLabel at its unit boundaries, at rounding ties and at the largest 64-bit size.
 */
#include "app/ui/file_size_label.h"

#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

TEST(FileSizeLabel, WritesBytesKilobytesAndMegabytesRoundedHalfUp)
{
    // The unit is chosen before rounding: 1048575 bytes is short of a mebibyte, so it stays in
    // kilobytes and rounds up to 1024.0.
    const struct
    {
        std::int64_t bytes;
        const char *label;
    } cases[] = {
        {0, "0 Б"},
        {512, "512 Б"},
        {1023, "1023 Б"},
        {1024, "1.0 КБ"},
        {1280, "1.3 КБ"}, // exactly 1.25: the half goes up
        {1536, "1.5 КБ"},
        {1075, "1.0 КБ"}, // 1.0498
        {1076, "1.1 КБ"}, // 1.0508
        {1048575, "1024.0 КБ"},
        {1048576, "1.0 МБ"},
        {1310720, "1.3 МБ"}, // exactly 1.25 MiB
        {26214400, "25.0 МБ"},
        {10LL * 1024 * 1024 * 1024, "10240.0 МБ"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fileSizeLabel(c.bytes), QString::fromUtf8(c.label)) << c.bytes;
}

TEST(FileSizeLabel, CorruptHugeSizesDoNotWrap)
{
    // Scaling this value up before dividing, say by ten for the decimal, would overflow; a leading
    // minus would reveal it.
    const QString label = fileSizeLabel(INT64_MAX);
    EXPECT_TRUE(label.endsWith(QStringLiteral(" МБ"))) << label.toStdString();
    EXPECT_FALSE(label.startsWith(u'-')) << label.toStdString();
}

} // namespace
} // namespace corvel
