/*
 * Builds archives in memory with libzip and reads them back, packed or unpacked, with no file on
 * disk. Archive holds the source and the open handle for these jobs; building closes the handle to
 * make libzip write into the source, then copies the bytes out. Recorded sizes are changed in the
 * bytes directly, bypassing libzip. Checked failures throw through fail(), and Archive's
 * destructor releases what is held during unwinding.
 */
#include "tests/support/zip_fixture.h"

#include <stdexcept>
#include <string>
#include <zip.h>

namespace corvel::testing {

namespace {

[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error("zip fixture: " + what);
}

struct Archive
{
    zip_source_t *source = nullptr;
    zip_t *za = nullptr;

    explicit Archive(const QByteArray *bytes, int flags)
    {
        zip_error_t error;
        zip_error_init(&error);
        // Without bytes the source is an empty buffer for a new archive to be written into; with
        // them it points at the caller's data, which must outlive the Archive.
        source = bytes
                     ? zip_source_buffer_create(bytes->constData(),
                                                static_cast<zip_uint64_t>(bytes->size()), 0, &error)
                     : zip_source_buffer_create(nullptr, 0, 0, &error);
        if (source == nullptr)
            fail("buffer");
        za = zip_open_from_source(source, flags, &error);
        if (za == nullptr) {
            // A constructor that throws runs no destructor, so the source is freed by hand here.
            zip_source_free(source);
            fail(std::string("open: ") + zip_error_strerror(&error));
        }
        // The handle gives up its own reference when closed or discarded; this extra one keeps the
        // source readable after that, until the destructor drops it.
        zip_source_keep(source);
    }
    ~Archive()
    {
        if (za != nullptr)
            zip_discard(za);
        zip_source_free(source);
    }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;
};

QByteArray readSource(zip_source_t *source)
{
    zip_stat_t st;
    if (zip_source_stat(source, &st) < 0 || zip_source_open(source) < 0)
        fail("read back");
    QByteArray out(static_cast<qsizetype>(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_source_read(source, out.data(), st.size);
    zip_source_close(source);
    if (n != static_cast<zip_int64_t>(st.size))
        fail("short read back");
    return out;
}

std::uint32_t le32(const QByteArray &b, qsizetype at)
{
    // Goes through unsigned char, since a signed 0xF0 would widen to 0xFFFFFFF0 and spoil the
    // other bytes.
    auto u = [&](qsizetype i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i]));
    };
    return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}
std::uint32_t le16(const QByteArray &b, qsizetype at)
{
    auto u = [&](qsizetype i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i]));
    };
    return u(0) | (u(1) << 8);
}
void put32(QByteArray &b, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

QByteArray makeZip(const std::vector<ZipFixtureEntry> &entries)
{
    Archive archive(nullptr, ZIP_CREATE | ZIP_TRUNCATE);
    std::vector<QByteArray> keep; // libzip reads the data only when the archive is closed
    keep.reserve(entries.size());
    for (const ZipFixtureEntry &entry : entries) {
        keep.push_back(entry.data);
        // The final 0 tells libzip not to free the buffer, whose memory belongs to keep.
        zip_source_t *data = zip_source_buffer(archive.za, keep.back().constData(),
                                               static_cast<zip_uint64_t>(keep.back().size()), 0);
        const QByteArray name = entry.name.toUtf8();
        const zip_int64_t index =
            zip_file_add(archive.za, name.constData(), data, ZIP_FL_ENC_UTF_8);
        // On success the archive takes over data; on failure it is still the caller's to free.
        if (index < 0) {
            zip_source_free(data);
            fail("add " + name.toStdString());
        }
        const auto i = static_cast<zip_uint64_t>(index);
        zip_set_file_compression(archive.za, i, entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        // A fixed time keeps the archive from depending on the clock.
        zip_file_set_mtime(archive.za, i, 1700000000, 0);
        // The Unix mode sits in the upper 16 bits: 0x81A4 becomes 0x81A40000. With DOS attributes
        // given too, the later call replaces this one.
        if (entry.unixMode)
            zip_file_set_external_attributes(archive.za, i, 0, ZIP_OPSYS_UNIX,
                                             *entry.unixMode << 16);
        if (entry.dosAttributes)
            zip_file_set_external_attributes(archive.za, i, 0, ZIP_OPSYS_DOS, *entry.dosAttributes);
    }
    if (zip_close(archive.za) < 0)
        fail(std::string("close: ") + zip_strerror(archive.za));
    // A successful close has freed the handle, so it is cleared to keep the destructor from
    // discarding it again; after a failed close it is still set and gets discarded.
    archive.za = nullptr;
    return readSource(archive.source);
}

// Overwrites the uncompressed size in both places that hold it, the directory record and the local
// header, and leaves data and checksum alone. zip is a copy, so the caller's bytes do not change.
QByteArray withRecordedSize(QByteArray zip, const QByteArray &name, std::uint32_t size)
{
    // End of central directory: signature, then the directory's offset at +16.
    qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        fail("no end record");
    const std::uint32_t count = le16(zip, end + 10);
    qsizetype at = le32(zip, end + 16);
    bool found = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (le32(zip, at) != 0x02014b50)
            fail("bad directory record");
        const std::uint32_t nameLength = le16(zip, at + 28);
        const std::uint32_t extra = le16(zip, at + 30);
        const std::uint32_t comment = le16(zip, at + 32);
        const std::uint32_t local = le32(zip, at + 42);
        // Names are compared as raw bytes, and each record of that name is changed, not just the
        // first.
        if (zip.mid(at + 46, nameLength) == name) {
            put32(zip, at + 24, size);
            put32(zip, local + 22, size);
            found = true;
        }
        // A record is 46 fixed bytes and three variable parts: with a 5-byte name and no extra
        // field or comment, the next starts 51 bytes on.
        at += 46 + nameLength + extra + comment;
    }
    if (!found)
        fail("no entry " + name.toStdString());
    return zip;
}

std::vector<RawZipEntry> rawZipEntries(const QByteArray &zip)
{
    Archive archive(&zip, ZIP_RDONLY);
    std::vector<RawZipEntry> out;
    const zip_int64_t count = zip_get_num_entries(archive.za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        if (zip_stat_index(archive.za, index, 0, &st) < 0)
            fail("stat");
        RawZipEntry entry;
        entry.name = QString::fromUtf8(st.name);
        entry.method = st.comp_method;
        entry.crc = st.crc;
        entry.size = st.size;
        entry.mtime = st.mtime;
        zip_file_get_external_attributes(archive.za, index, 0, &entry.opsys, &entry.attributes);
        // Opened with this flag, the entry yields its packed bytes, so the length to expect is
        // comp_size, not size.
        zip_file_t *file = zip_fopen_index(archive.za, index, ZIP_FL_COMPRESSED);
        if (file == nullptr)
            fail("open raw");
        entry.compressed.resize(static_cast<qsizetype>(st.comp_size));
        const zip_int64_t n = zip_fread(file, entry.compressed.data(), st.comp_size);
        zip_fclose(file);
        if (n != static_cast<zip_int64_t>(st.comp_size))
            fail("raw read");
        out.push_back(std::move(entry));
    }
    return out;
}

QByteArray unzipEntry(const QByteArray &zip, const QString &name)
{
    Archive archive(&zip, ZIP_RDONLY);
    const QByteArray utf8 = name.toUtf8();
    zip_stat_t st;
    if (zip_stat(archive.za, utf8.constData(), 0, &st) < 0)
        fail("no entry " + utf8.toStdString());
    zip_file_t *file = zip_fopen_index(archive.za, st.index, 0);
    if (file == nullptr)
        fail("open");
    // The buffer takes the recorded size, so an entry that claims more than its data holds ends in
    // an exception, not a short result.
    QByteArray out(static_cast<qsizetype>(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_fread(file, out.data(), st.size);
    zip_fclose(file);
    if (n != static_cast<zip_int64_t>(st.size))
        fail("read");
    return out;
}

} // namespace corvel::testing
