#pragma once

// ZIP archives for tests, built in memory with libzip, plus the tools to take them apart
// again (raw compressed data, recorded attributes) and to forge what they claim.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

namespace corvel::testing {

struct ZipFixtureEntry
{
    ZipFixtureEntry(QString entryName, QByteArray entryData = {}, bool keepStored = false)
        : name(std::move(entryName)), data(std::move(entryData)), stored(keepStored)
    {}
    // The same entry recorded with external attributes of the Unix "made by" system.
    ZipFixtureEntry withUnixMode(std::uint32_t mode) const
    {
        ZipFixtureEntry copy = *this;
        copy.unixMode = mode;
        return copy;
    }
    // The same entry recorded with MS-DOS attributes.
    ZipFixtureEntry withDosAttributes(std::uint32_t attributes) const
    {
        ZipFixtureEntry copy = *this;
        copy.dosAttributes = attributes;
        return copy;
    }

    QString name;
    QByteArray data;
    bool stored = false; // keep the data uncompressed instead of deflating it
    std::optional<std::uint32_t> unixMode;
    std::optional<std::uint32_t> dosAttributes;
};

QByteArray makeZip(const std::vector<ZipFixtureEntry> &entries);

// `zip` with the uncompressed size recorded for the entry `name` (in its local header and its
// central-directory record) set to `size`; data and checksum stay as they were.
QByteArray withRecordedSize(QByteArray zip, const QByteArray &name, std::uint32_t size);

struct RawZipEntry
{
    QString name;
    QByteArray compressed; // the entry's data exactly as stored
    std::int32_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint8_t opsys = 0;
    std::uint32_t attributes = 0;
    std::time_t mtime = 0;
};

// Every entry in archive order, with its stored data read raw.
std::vector<RawZipEntry> rawZipEntries(const QByteArray &zip);

// The uncompressed content of the entry `name`.
QByteArray unzipEntry(const QByteArray &zip, const QString &name);

} // namespace corvel::testing
