/*
 * Checks ZipArchive on archives built in memory by the zip fixtures: open lists the entries, read
 * unpacks one under a size cap, and withEntryReplaced returns new archive bytes. The listing
 * supplies what the other calls need, since read takes a listed entry and withEntryReplaced takes
 * an entry's position. Several tests compare the size recorded in the archive with the content
 * that really unpacks. The replacement test looks at raw compressed entries, because unpacked
 * content alone would not show whether an entry had been packed again.
 */
#include "app/documents/zip_archive.h"

#include "base/errors.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/zip_fixture.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

namespace corvel {
namespace {

using testing::makeZip;
using testing::rawZipEntries;
using testing::withRecordedSize;
using testing::ZipFixtureEntry;

// Entries keep the order in which they were added, not sorted by name, and each index equals the
// position in the list. The sizes are those of the unpacked content, so an empty entry is listed
// with 0.
TEST(ZipArchive, ListsEntriesInArchiveOrderWithRecordedSizes)
{
    const QByteArray zip = makeZip({{"z.xml", "zz"}, {"a.xml", "aaaa"}, {"m/n.xml", ""}});
    const ZipArchive archive = ZipArchive::open(zip);
    ASSERT_EQ(archive.entries().size(), 3u);
    const std::vector<std::pair<QString, std::uint64_t>> expected = {
        {"z.xml", 2}, {"a.xml", 4}, {"m/n.xml", 0}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(archive.entries()[i].name, expected[i].first);
        EXPECT_EQ(archive.entries()[i].size, expected[i].second);
        EXPECT_EQ(archive.entries()[i].index, i);
    }
}

// Three signs make an entry a folder: a trailing slash in the name, a Unix mode whose type bits
// are not those of a regular file, or the DOS attribute 0x10. A symbolic link therefore counts as
// a folder although it has content. A mode with permissions but no type bits, such as plain 0644,
// still counts as a file.
TEST(ZipArchive, TellsFoldersFromFilesByNameAndFlags)
{
    struct Case
    {
        ZipFixtureEntry entry;
        bool folder;
    };
    const std::vector<Case> cases = {
        {{"plain.xml", "x"}, false},
        {{"dir/", ""}, true},
        {ZipFixtureEntry("unixdir.xml").withUnixMode(S_IFDIR | 0755), true},
        {ZipFixtureEntry("unixlink.xml", "target").withUnixMode(S_IFLNK | 0777), true},
        {ZipFixtureEntry("unixfile.xml", "x").withUnixMode(S_IFREG | 0644), false},
        {ZipFixtureEntry("untyped.xml", "x").withUnixMode(0644), false},
        {ZipFixtureEntry("dosdir.xml").withDosAttributes(0x10), true},
        {ZipFixtureEntry("dosfile.xml", "x").withDosAttributes(0x20), false},
    };
    std::vector<ZipFixtureEntry> entries;
    for (const Case &c : cases)
        entries.push_back(c.entry);
    const ZipArchive archive = ZipArchive::open(makeZip(entries));
    ASSERT_EQ(archive.entries().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(archive.entries()[i].isFolder, cases[i].folder)
            << cases[i].entry.name.toStdString();
}

TEST(ZipArchive, RejectsBytesThatAreNoArchive)
{
    // The last sample keeps 30 bytes of a good archive, which is the fixed part of the first local
    // header. The central directory sits at the end of a ZIP and is lost with the cut. The second
    // sample has the right opening signature only, so checking the first bytes is not enough to
    // accept an archive.
    for (const QByteArray &bytes :
         {QByteArray(), QByteArray("PK\x03\x04garbage"),
          QByteArray("just some text, long enough to look at"), makeZip({{"a", "b"}}).left(30)}) {
        EXPECT_THROW(ZipArchive::open(bytes), FormatError) << bytes.toHex().toStdString();
    }
}

TEST(ZipArchive, ReadsStoredAndDeflatedEntries)
{
    const QByteArray big = QByteArray(100000, 'q') + "end";
    // The third field asks the fixture to store an entry unpacked instead of deflating it. The
    // long run of one letter deflates to very little, so its 100003 bytes must come from real
    // unpacking, and the "end" shows that the tail is not lost.
    const ZipArchive archive =
        ZipArchive::open(makeZip({{"s", "stored text", true}, {"d", big}, {"e", ""}}));
    EXPECT_EQ(archive.read(archive.entries()[0], 1000), "stored text");
    EXPECT_EQ(archive.read(archive.entries()[1], 200000), big);
    // A cap of 0 still admits an empty entry.
    EXPECT_EQ(archive.read(archive.entries()[2], 0), QByteArray());
}

TEST(ZipArchive, RefusesEntryWhoseRecordedSizeIsOverTheCap)
{
    const ZipArchive archive = ZipArchive::open(makeZip({{"a", QByteArray(101, 'a')}}));
    // The cap is inclusive: 101 recorded bytes are refused at 100 and read in full at 101. This
    // refusal has its own exception type, while a wrong record gives a FormatError.
    EXPECT_THROW(archive.read(archive.entries()[0], 100), FileTooLarge);
    EXPECT_EQ(archive.read(archive.entries()[0], 101).size(), 101);
}

// A tiny deflated entry that expands far past what the archive says it holds, and the
// opposite lie: the reader must never trust either claim.
TEST(ZipArchive, RefusesEntriesWhoseContentDisagreesWithTheRecord)
{
    // The claimed size replaces the recorded one while the data stays as packed. The rows cover
    // both directions, down to a difference of one byte (1000 against 999), so an approximate
    // comparison would fail.
    struct Case
    {
        const char *what;
        QByteArray data;
        std::uint32_t claimed;
    };
    const std::vector<Case> cases = {
        {"bomb: 64 MiB claimed as 16 bytes", QByteArray(64 << 20, '\0'), 16},
        {"one byte more than claimed", QByteArray(1000, 'x'), 999},
        {"shorter than claimed", QByteArray(1000, 'x'), 5000},
        {"empty claimed as one byte", QByteArray(), 1},
    };
    for (const Case &c : cases) {
        const QByteArray zip = withRecordedSize(makeZip({{"e", c.data}}), "e", c.claimed);
        const ZipArchive archive = ZipArchive::open(zip);
        // Confirms that open reports the altered size unchanged; the mismatch comes to light only
        // when the entry is read.
        ASSERT_EQ(archive.entries()[0].size, c.claimed) << c.what;
        try {
            // The cap of 1 GiB lies above both the claimed and the real sizes, so the cap cannot
            // be the reason for the refusal.
            archive.read(archive.entries()[0], 1u << 30);
            ADD_FAILURE() << c.what << ": read succeeded";
        } catch (const FormatError &error) {
            EXPECT_STREQ(error.what(), "ZIP entry size does not match its record") << c.what;
        }
    }
}

TEST(ZipArchive, ReplacingOneEntryCopiesEveryOtherEntryRaw)
{
    // The neighbours differ on purpose: deflated, stored, a folder and one after the target, so
    // that a rewrite of any of them would show.
    const QByteArray zip = makeZip({{"first.txt", QByteArray(5000, 'f')},
                                    {"stored.bin", "raw bytes", true},
                                    {"target.xml", "old"},
                                    {"empty/", ""},
                                    {"last.txt", "the end"}});
    const ZipArchive archive = ZipArchive::open(zip);
    const QByteArray written = archive.withEntryReplaced(2, "new content");

    const auto before = rawZipEntries(zip);
    const auto after = rawZipEntries(written);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        if (i == 2)
            continue;
        // Comparing the compressed bytes is stricter than comparing content, since packing the
        // same content again may give other bytes. Method, checksum, attributes and time must
        // survive as well.
        EXPECT_EQ(after[i].compressed, before[i].compressed) << i;
        EXPECT_EQ(after[i].method, before[i].method) << i;
        EXPECT_EQ(after[i].crc, before[i].crc) << i;
        EXPECT_EQ(after[i].attributes, before[i].attributes) << i;
        EXPECT_EQ(after[i].mtime, before[i].mtime) << i;
    }
    EXPECT_EQ(testing::unzipEntry(written, "target.xml"), "new content");
    EXPECT_EQ(after[2].opsys, ZIP_OPSYS_UNIX);
    // For an entry marked as Unix, the upper 16 bits of the external attributes hold the file
    // mode. The new entry is thus a regular file with permissions 0644.
    EXPECT_EQ(after[2].attributes >> 16, static_cast<std::uint32_t>(S_IFREG | 0644));
    EXPECT_EQ(after[2].method, ZIP_CM_DEFLATE);
    // The replaced entry takes the current time. The margin of 120 seconds allows for a slow run
    // and for the two-second steps of ZIP times.
    EXPECT_LT(std::abs(after[2].mtime - std::time(nullptr)), 120);
    // The original is left as it was.
    EXPECT_EQ(testing::unzipEntry(zip, "target.xml"), "old");
}

} // namespace
} // namespace corvel
