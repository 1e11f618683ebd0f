/*
 * Reads and rewrites ZIP archives in memory through libzip. open() checks the bytes and lists the
 * entries once; read() then inflates one entry through the shared handle, while
 * withEntryReplaced() opens a second, writable handle on the same bytes and returns the result as
 * a new buffer. libzip is given pointers into the buffers rather than copies, so a buffer has to
 * outlive the handle that uses it. Failures reach the caller as exceptions, with libzip's message
 * copied before its owner is freed.
 */
#include "app/documents/zip_archive.h"

#include "base/errors.h"

#include <ctime>
#include <string>
#include <sys/stat.h>
#include <zip.h>

namespace corvel {

namespace {

// Operating systems whose external attributes carry a Unix mode in their upper half.
constexpr zip_uint8_t kOpsysMacOsX = 19;

// The MS-DOS attribute bit that marks a folder.
constexpr zip_uint32_t kDosFolderAttribute = 0x10;

// The text may belong to `error`, so it is copied before zip_error_fini releases it. The error is
// finished here; callers must not use it afterwards.
[[noreturn]] void throwZipError(const char *what, zip_error_t *error)
{
    std::string message = std::string(what) + ": " + zip_error_strerror(error);
    zip_error_fini(error);
    throw FormatError(message);
}

// A trailing slash decides before the attributes are looked at. Under Unix, attributes 0x41ED0000
// give mode 040755, whose type is a folder, so the result is true; 0x81A40000 gives 0100644, a
// regular file, so it is false.
bool isFolderEntry(const QString &name, zip_uint8_t opsys, zip_uint32_t attributes)
{
    if (name.endsWith(QLatin1Char('/')))
        return true;
    if (opsys == ZIP_OPSYS_UNIX || opsys == kOpsysMacOsX) {
        // Folders, links and devices are all "not a file"; a mode without a type is a file
        // written by a tool that left the type out.
        const zip_uint32_t type = (attributes >> 16) & S_IFMT;
        return type != 0 && type != S_IFREG;
    }
    return (attributes & kDosFolderAttribute) != 0;
}

struct SourceCloser
{
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceCloser>;

// Seeks to the end to learn the size, then reads from the start until that many bytes have
// arrived. A failed seek, a read error and an early end all fall through to the last two lines, so
// a partial archive is not returned.
QByteArray readWholeSource(zip_source_t *source)
{
    if (zip_source_open(source) < 0)
        throwZipError("Cannot read the written archive", zip_source_error(source));
    QByteArray out;
    if (zip_source_seek(source, 0, SEEK_END) == 0) {
        const zip_int64_t size = zip_source_tell(source);
        if (size >= 0 && zip_source_seek(source, 0, SEEK_SET) == 0) {
            out.resize(static_cast<qsizetype>(size));
            zip_int64_t done = 0;
            while (done < size) {
                const zip_int64_t n = zip_source_read(source, out.data() + done,
                                                      static_cast<zip_uint64_t>(size - done));
                if (n <= 0)
                    break;
                done += n;
            }
            if (done == size) {
                zip_source_close(source);
                return out;
            }
        }
    }
    zip_source_close(source);
    throw FormatError("Cannot read the written archive");
}

} // namespace

ZipArchive ZipArchive::open(const QByteArray &bytes)
{
    // libzip takes an empty buffer for an empty archive; an empty file is no archive at all.
    if (bytes.isEmpty())
        throw FormatError("Invalid ZIP archive: Not a zip archive");
    ZipArchive archive;
    // Keeps the buffer alive for as long as the handle: the source below only points into it, and
    // the 0 passed along tells libzip not to free it.
    archive.m_bytes = bytes;

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(
        archive.m_bytes.constData(), static_cast<zip_uint64_t>(archive.m_bytes.size()), 0, &error);
    if (source == nullptr)
        throwZipError("Invalid ZIP archive", &error);
    zip_t *za = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (za == nullptr) {
        // A failed open leaves the source with the caller; after a successful one, freeing it here
        // would release it twice.
        zip_source_free(source);
        throwZipError("Invalid ZIP archive", &error);
    }
    zip_error_fini(&error);
    // The archive owns the source from here on; zip_discard frees both.
    archive.m_archive = std::shared_ptr<zip>(za, [](zip_t *z) { zip_discard(z); });

    const zip_int64_t count = zip_get_num_entries(za, 0);
    archive.m_entries.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, index, 0, &st) < 0 || (st.valid & ZIP_STAT_NAME) == 0)
            throw FormatError(std::string("Invalid ZIP archive: ") + zip_strerror(za));
        Entry entry;
        entry.index = index;
        entry.name = QString::fromUtf8(st.name);
        // An entry without a recorded size counts as 0 bytes, so read() rejects it if it has
        // content.
        entry.size = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) < 0)
            throw FormatError(std::string("Invalid ZIP archive: ") + zip_strerror(za));
        entry.isFolder = isFolderEntry(entry.name, opsys, attributes);
        archive.m_entries.push_back(std::move(entry));
    }
    return archive;
}

QByteArray ZipArchive::read(const Entry &entry, std::uint64_t maxSize) const
{
    if (entry.size > maxSize)
        throw FileTooLarge();
    zip_t *za = m_archive.get();
    zip_file_t *file = zip_fopen_index(za, entry.index, 0);
    if (file == nullptr)
        throw FormatError(std::string("Cannot open ZIP entry: ") + zip_strerror(za));

    // One byte beyond the record tells an honest entry from one that inflates further.
    const std::uint64_t capacity = entry.size + 1;
    // With a recorded size of 10 the buffer holds 11. Matching content ends with a read that
    // returns 0 and `done` at 10; longer content reaches 11 and is refused below. Asking for the
    // extra byte also takes libzip to the end of the data, where it compares the checksum.
    QByteArray out(static_cast<qsizetype>(capacity), Qt::Uninitialized);
    std::uint64_t done = 0;
    while (done < capacity) {
        const zip_int64_t n = zip_fread(file, out.data() + done, capacity - done);
        if (n < 0) {
            std::string message = std::string("Cannot read ZIP entry: ") + zip_file_strerror(file);
            zip_fclose(file);
            throw FormatError(message);
        }
        if (n == 0)
            break;
        done += static_cast<std::uint64_t>(n);
    }
    zip_fclose(file);
    if (done != entry.size)
        throw FormatError("ZIP entry size does not match its record");
    out.truncate(static_cast<qsizetype>(done));
    return out;
}

QByteArray ZipArchive::withEntryReplaced(std::uint64_t index, const QByteArray &content) const
{
    zip_error_t error;
    zip_error_init(&error);
    // libzip writes the new archive into a buffer of its own and leaves these bytes alone.
    SourcePtr target(zip_source_buffer_create(
        m_bytes.constData(), static_cast<zip_uint64_t>(m_bytes.size()), 0, &error));
    if (!target)
        throwZipError("Cannot write ZIP archive", &error);
    zip_t *za = zip_open_from_source(target.get(), 0, &error);
    if (za == nullptr)
        throwZipError("Invalid ZIP archive", &error);
    zip_error_fini(&error);
    // Keep the target alive past zip_close, which would otherwise free it.
    zip_source_keep(target.get());

    // Abandons the edit. The message is built first because it belongs to the handle, and `target`
    // keeps its own reference until the exception unwinds it.
    auto fail = [za](const char *what) {
        std::string message = std::string(what) + ": " + zip_strerror(za);
        zip_discard(za);
        throw FormatError(message);
    };

    // This only points into `content`, which libzip reads during zip_close, so the bytes must stay
    // unchanged until then.
    zip_source_t *data =
        zip_source_buffer(za, content.constData(), static_cast<zip_uint64_t>(content.size()), 0);
    if (data == nullptr)
        fail("Cannot write ZIP archive");
    if (zip_file_replace(za, index, data, 0) < 0) {
        zip_source_free(data);
        fail("Cannot write ZIP archive");
    }
    constexpr zip_uint32_t regularFile0644 = S_IFREG | 0644;
    if (zip_set_file_compression(za, index, ZIP_CM_DEFLATE, 0) < 0 ||
        zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, regularFile0644 << 16) < 0 ||
        zip_file_set_mtime(za, index, std::time(nullptr), 0) < 0)
        fail("Cannot write ZIP archive");
    // The new archive is written here. A failed zip_close leaves the handle for fail() to discard;
    // a successful one frees it, so only `target` may be used afterwards.
    if (zip_close(za) < 0)
        fail("Cannot write ZIP archive");
    return readWholeSource(target.get());
}

} // namespace corvel
