#pragma once

// A ZIP archive held whole in memory, read through libzip. Entry names are only ever compared
// as text; nothing here touches the file system, so a name such as "../../x" is harmless.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct zip;

namespace corvel {

// Copies share one libzip handle: reading entries from two threads at once needs two
// archives opened from the same bytes. withEntryReplaced opens its own handle and may run
// anywhere.
class ZipArchive
{
public:
    struct Entry
    {
        std::uint64_t index = 0; // position in the archive's central directory
        QString name;
        // The uncompressed size as the archive records it. It is only a claim: reading never
        // trusts it beyond allocating a bounded buffer.
        std::uint64_t size = 0;
        bool isFolder = false;
    };

    // Opens the archive in `bytes`. Throws FormatError when they are no ZIP archive.
    static ZipArchive open(const QByteArray &bytes);

    // Every entry in archive order.
    const std::vector<Entry> &entries() const { return m_entries; }

    // The uncompressed content of `entry`. Inflates at most one byte more than the recorded
    // size, so an entry that claims to be small cannot expand without bound; an entry whose
    // content is longer or shorter than recorded, or fails its checksum, throws FormatError.
    // Throws FileTooLarge before inflating anything when the recorded size exceeds `maxSize`.
    QByteArray read(const Entry &entry, std::uint64_t maxSize) const;

    // A new archive holding every entry of this one in the same order, their compressed data
    // copied unchanged, except that the entry at `index` holds `content`, deflated, as a
    // regular file with mode 0644 and the current time.
    QByteArray withEntryReplaced(std::uint64_t index, const QByteArray &content) const;

private:
    QByteArray m_bytes;
    std::shared_ptr<zip> m_archive;
    std::vector<Entry> m_entries;
};

} // namespace corvel
