#include "app/core/workspace_store.h"

#include "app/core/ids.h"
#include "app/core/language_pack.h"
#include "app/core/posix_file.h"
#include "app/core/white_space.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSemaphore>
#include <QStringDecoder>
#include <QThreadPool>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace corvel {

namespace {

using namespace posix;

const QString kDocumentName = QStringLiteral("workspace.json");
const QString kLocationName = QStringLiteral(".location");
// Temporary files: prefix + newId + suffix.
constexpr std::string_view kDocumentTempPrefix = ".workspace-";
constexpr std::string_view kLocationTempPrefix = ".location-";
constexpr std::string_view kTempSuffix = ".tmp";
const QString kRelocationFolder = QStringLiteral("Corvel Workspace");

// Reads of the document are capped so that a wrong file cannot exhaust memory.
constexpr qint64 kMaxDocumentBytes = qint64(1) << 30;
constexpr qint64 kMaxLocationBytes = 64 * 1024;
constexpr qint64 kChunk = 256 * 1024;

QString join(const QString &folder, const QString &name)
{
    return folder + u'/' + name;
}

// Every disk-touching job runs here, one at a time, in the order it was queued.
QThreadPool &serialQueue()
{
    static QThreadPool pool;
    static const bool serial = (pool.setMaxThreadCount(1), true);
    Q_UNUSED(serial);
    return pool;
}

template <typename T, typename Job> QFuture<T> runQueued(Job job)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    serialQueue().start([promise, job = std::move(job)]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                job();
            else
                promise->addResult(job());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

void removeQuietly(const QString &path)
{
    ::unlink(QFile::encodeName(path).constData());
}

// mkdir -p, failing when something other than a folder stands in the way.
void makeFolders(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0777) == 0)
        return;
    const int error = errno;
    if (error == EEXIST) {
        struct stat st;
        if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return;
        ioFail(path, ENOTDIR);
    }
    if (error != ENOENT)
        ioFail(path, error);
    const QString parent = QFileInfo(path).path();
    if (parent == path || parent.isEmpty())
        ioFail(path, error);
    makeFolders(parent);
    if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST)
        ioFail(path, errno);
}

std::optional<struct stat> statPath(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        ioFail(path, errno);
    }
    return st;
}

QString temporaryName(std::string_view prefix)
{
    return QLatin1StringView(prefix) + newId() + QLatin1StringView(kTempSuffix);
}

// Whether name is prefix + an id of newId's form + ".tmp", exactly.
bool isTemporaryName(std::string_view name, std::string_view prefix)
{
    constexpr std::size_t idLength = 32;
    if (name.size() != prefix.size() + idLength + kTempSuffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(kTempSuffix))
        return false;
    for (const char c : name.substr(prefix.size(), idLength)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Removes the regular files in folder whose names are temporary names of the given prefixes.
// A save or relocation killed between creating its temporary file and the rename leaves one
// behind, and nothing else would ever remove it. Only one instance runs per user and this
// runs on the store's queue, so no save of ours is using one. Failures are ignored: tidying
// up must never stop a load.
void removeTemporaries(const QString &folder, std::initializer_list<std::string_view> prefixes)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    std::vector<std::string> doomed;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        for (const std::string_view prefix : prefixes) {
            if (isTemporaryName(name, prefix)) {
                doomed.emplace_back(name);
                break;
            }
        }
    }
    for (const std::string &name : doomed) {
        // Only what the store itself makes: a regular file, never a link or a folder.
        struct stat st;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(fd, name.c_str(), 0);
    }
    ::closedir(dir);
}

// A redirected data root must be an existing folder named by an absolute path. Otherwise the
// load would show the initial workspace (a moved workspace on a drive that is not mounted, a
// path resolved against whatever the working folder is), the user would find every chat
// gone, and the next save would start a new document there.
void requireRedirectedRoot(const QString &root)
{
    const std::string path = root.toStdString();
    if (root.contains(QChar(u'\0')))
        throw IoError(path, "Workspace location holds a NUL character");
    if (!root.startsWith(u'/'))
        throw IoError(path, "Workspace location is not an absolute path");
    const std::optional<struct stat> st = statPath(root);
    if (!st)
        throw IoError(path, "Workspace folder not found");
    if (!S_ISDIR(st->st_mode))
        throw IoError(path, "Workspace location is not a folder");
}

// Writes bytes as a new file next to the target and renames it over the target, so that the
// target is always either the old or the new file, whole.
template <typename Fault>
void replaceAtomically(const QString &folder, const QString &tempName, const QString &target,
                       const QByteArray &bytes, Fault &&fault)
{
    const QString temp = join(folder, tempName);
    Fd fd(openOrFail(temp, O_WRONLY | O_CREAT | O_EXCL));
    try {
        fault(true, temp);
        writeAll(fd.get(), bytes.constData(), bytes.size(), temp);
        syncFd(fd.get(), temp);
        fd.close(temp);
        fault(false, target);
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) !=
            0)
            ioFail(target, errno);
    } catch (...) {
        removeQuietly(temp);
        throw;
    }
    syncFolder(folder);
}

// Nothing for a time too far out to be represented (some file systems store any 64-bit time).
std::optional<UtcTime> modificationTime(const struct stat &st)
{
    return UtcTime::fromSecondsSinceEpoch(std::int64_t(st.st_mtim.tv_sec),
                                          std::int64_t(st.st_mtim.tv_nsec / 1000));
}

class FileStream : public ByteStream
{
public:
    explicit FileStream(const QString &path) : m_path(path), m_fd(openRegularFile(path)) {}
    qint64 read(char *buffer, qint64 max) override
    {
        return readSome(m_fd.get(), buffer, max, m_path);
    }

private:
    QString m_path;
    Fd m_fd;
};

void copyFile(const QString &from, const QString &to)
{
    copyRegularFile(from, to, O_CREAT | O_TRUNC);
}

} // namespace

PickedFile PickedFile::fromPath(const QString &path)
{
    PickedFile file;
    file.path = path;
    file.length = QFileInfo(path).size();
    file.open = [path]() -> std::unique_ptr<ByteStream> {
        return std::make_unique<FileStream>(path);
    };
    return file;
}

WorkspaceStore::WorkspaceStore(QString root, QString home,
                               std::shared_ptr<WorkspaceStoreFaults> faults)
    : m_root(std::move(root)), m_home(std::move(home)), m_faults(std::move(faults))
{}

QFuture<WorkspaceStore> WorkspaceStore::configured(const QString &home,
                                                   std::shared_ptr<WorkspaceStoreFaults> faults)
{
    return runQueued<WorkspaceStore>([home, faults] {
        const QString location = join(home, kLocationName);
        QString redirect;
        if (statPath(location)) {
            const QByteArray bytes = readRegularFile(location, kMaxLocationBytes);
            QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decode(bytes);
            // A mangled path would silently open an empty workspace somewhere else.
            if (decode.hasError())
                throw FormatError("Invalid UTF-8");
            redirect = trimWhiteSpace(text).toString();
        }
        WorkspaceStore store(redirect.isEmpty() ? home : redirect, home, faults);
        store.m_redirected = !redirect.isEmpty();
        return store;
    });
}

QFuture<Workspace> WorkspaceStore::load() const
{
    return runQueued<Workspace>([store = *this] { return store.loadNow(); });
}

QFuture<void> WorkspaceStore::save(const Workspace &workspace) const
{
    return runQueued<void>([store = *this, workspace] { store.saveNow(workspace); });
}

QFuture<WorkspaceStore> WorkspaceStore::relocate(const QString &chosenFolder,
                                                 const Workspace &workspace) const
{
    return runQueued<WorkspaceStore>([store = *this, chosenFolder, workspace] {
        return store.relocateNow(chosenFolder, workspace);
    });
}

QFuture<LibraryFile> WorkspaceStore::importFile(const PickedFile &file) const
{
    return runQueued<LibraryFile>([store = *this, file] { return store.importFileNow(file); });
}

QFuture<LibraryFile> WorkspaceStore::importBytes(const QString &name, const QByteArray &bytes) const
{
    return runQueued<LibraryFile>(
        [store = *this, name, bytes] { return store.importBytesNow(name, bytes); });
}

QString WorkspaceStore::localFile(const LibraryFile &file) const
{
    // Ids name files directly, so anything but the exact id form could reach outside "files".
    if (!isValidId(file.id))
        throw FormatError("Invalid file ID");
    return join(join(m_root, QStringLiteral("files")), file.id);
}

QString WorkspaceStore::cache() const
{
    return join(m_root, QStringLiteral("cache"));
}

std::optional<QString> WorkspaceStore::sniffKind(QByteArrayView head)
{
    const auto begins = [head](QByteArrayView prefix, qsizetype at = 0) {
        return head.size() >= at + prefix.size() && head.sliced(at, prefix.size()) == prefix;
    };
    if (begins("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (begins("\xff\xd8\xff"))
        return QStringLiteral("jpg");
    if (begins("GIF8"))
        return QStringLiteral("gif");
    if (begins("RIFF") && begins("WEBP", 8))
        return QStringLiteral("webp");
    if (begins("%PDF-"))
        return QStringLiteral("pdf");
    return std::nullopt;
}

void WorkspaceStore::fault(WorkspaceStoreFaults::Step step, const QString &path) const
{
    if (m_faults)
        m_faults->check(step, path);
}

LibraryFile WorkspaceStore::withFormat(const LibraryFile &file) const
{
    FileStream stream(localFile(file));
    char head[16];
    qint64 got = 0;
    while (got < qint64(sizeof head)) {
        const qint64 n = stream.read(head + got, qint64(sizeof head) - got);
        if (n == 0)
            break;
        got += n;
    }
    const auto kind = sniffKind(QByteArrayView(head, got));
    if (!kind || *kind == file.extension())
        return file;
    LibraryFile out = file;
    out.format = kind;
    return out;
}

LibraryFile WorkspaceStore::completeRecord(LibraryFile file) const
{
    try {
        if (!file.addedAt) {
            const QString path = localFile(file);
            struct stat st;
            if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
                file.addedAt = modificationTime(st);
        }
        if (!file.isImage() && !file.isText() && !file.isOffice() && !file.isPdf())
            file = withFormat(file);
    } catch (const IoError &) {
        // A missing or unreadable library file never fails the load.
    }
    return file;
}

Workspace WorkspaceStore::loadNow() const
{
    if (m_redirected)
        requireRedirectedRoot(m_root);
    removeTemporaries(m_root, {kDocumentTempPrefix});
    // The home folder was the data root before any relocation.
    if (m_home != m_root)
        removeTemporaries(m_home, {kDocumentTempPrefix, kLocationTempPrefix});
    else
        removeTemporaries(m_home, {kLocationTempPrefix});

    const QString path = join(m_root, kDocumentName);
    if (!statPath(path))
        return Workspace::initial();
    const Json json = parseStrictJson(readRegularFile(path, kMaxDocumentBytes));
    if (!json.is_object())
        throw FormatError("Invalid workspace document");
    Workspace workspace = Workspace::fromJson(json);
    if (workspace.files.isEmpty())
        return workspace;

    // One check per record, run side by side; the load fails with the first failing
    // record's error only after every check has finished.
    const QList<LibraryFile> records = workspace.files;
    const qsizetype count = records.size();
    std::vector<LibraryFile> done(static_cast<std::size_t>(count));
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
    QSemaphore finished;
    for (qsizetype i = 0; i < count; ++i) {
        QThreadPool::globalInstance()->start([&, i] {
            const auto at = static_cast<std::size_t>(i);
            try {
                done[at] = completeRecord(records.at(i));
            } catch (...) {
                errors[at] = std::current_exception();
            }
            finished.release();
        });
    }
    finished.acquire(static_cast<int>(count));
    for (const auto &error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
    QList<LibraryFile> files(done.begin(), done.end());
    return workspace.copyWith({.files = std::move(files)});
}

void WorkspaceStore::saveNow(const Workspace &workspace) const
{
    makeFolders(m_root);
    const QByteArray bytes = QByteArray::fromStdString(workspace.toJsonText());
    replaceAtomically(m_root, temporaryName(kDocumentTempPrefix), join(m_root, kDocumentName),
                      bytes, [this](bool writing, const QString &path) {
                          fault(writing ? WorkspaceStoreFaults::Step::writeDocument
                                        : WorkspaceStoreFaults::Step::renameDocument,
                                path);
                      });
}

WorkspaceStore WorkspaceStore::relocateNow(const QString &chosenFolder,
                                           const Workspace &workspace) const
{
    const QString target =
        QDir::cleanPath(QFileInfo(join(chosenFolder, kRelocationFolder)).absoluteFilePath());
    // The exclusive mkdir is the existence check, so nothing can appear between the two.
    if (::mkdir(QFile::encodeName(target).constData(), 0777) != 0) {
        if (errno == EEXIST)
            throw IoError(target.toStdString(), "Corvel Workspace already exists");
        ioFail(target, errno);
    }
    WorkspaceStore moved(target, m_home, m_faults);
    moved.m_redirected = true;

    if (!workspace.files.isEmpty()) {
        const QString files = join(target, QStringLiteral("files"));
        for (const LibraryFile &file : workspace.files) {
            makeFolders(files);
            const QString to = moved.localFile(file);
            fault(WorkspaceStoreFaults::Step::copyFile, to);
            copyFile(localFile(file), to);
        }
        syncFolder(files);
    }
    moved.saveNow(workspace);
    syncFolder(QFileInfo(target).path());

    // Only now that every copy and the document are on the device may later starts follow
    // the redirect to the new root.
    makeFolders(m_home);
    replaceAtomically(m_home, temporaryName(kLocationTempPrefix), join(m_home, kLocationName),
                      target.toUtf8(), [this](bool writing, const QString &path) {
                          if (writing)
                              fault(WorkspaceStoreFaults::Step::writeLocation, path);
                      });
    return moved;
}

LibraryFile WorkspaceStore::importFileNow(const PickedFile &picked) const
{
    if (picked.length > maxImportBytes)
        throw FileTooLarge();
    LibraryFile record;
    record.id = newId();
    record.name = picked.path.mid(picked.path.lastIndexOf(u'/') + 1);

    const QString files = join(m_root, QStringLiteral("files"));
    makeFolders(files);
    const QString path = localFile(record);
    Fd fd(openOrFail(path, O_WRONLY | O_CREAT | O_EXCL));
    try {
        fault(WorkspaceStoreFaults::Step::writeImport, path);
        qint64 copied = 0;
        {
            const std::unique_ptr<ByteStream> stream = picked.open();
            std::vector<char> buffer(kChunk);
            for (;;) {
                const qint64 n = stream->read(buffer.data(), kChunk);
                if (n == 0)
                    break;
                copied += n;
                // The file may have grown since its length was read.
                if (copied > maxImportBytes)
                    throw FileTooLarge();
                writeAll(fd.get(), buffer.data(), n, path);
            }
        }
        syncFd(fd.get(), path);
        fd.close(path);
        syncFolder(files);
        record.size = copied;
        record.addedAt = UtcTime::now();
        return withFormat(record);
    } catch (...) {
        removeQuietly(path);
        throw;
    }
}

LibraryFile WorkspaceStore::importBytesNow(const QString &name, const QByteArray &bytes) const
{
    if (bytes.size() > maxImportBytes)
        throw FileTooLarge();
    LibraryFile record;
    record.id = newId();
    record.name = name;
    record.size = bytes.size();
    record.addedAt = UtcTime::now();

    const QString files = join(m_root, QStringLiteral("files"));
    makeFolders(files);
    const QString path = localFile(record);
    Fd fd(openOrFail(path, O_WRONLY | O_CREAT | O_EXCL));
    try {
        fault(WorkspaceStoreFaults::Step::writeImport, path);
        writeAll(fd.get(), bytes.constData(), bytes.size(), path);
        syncFd(fd.get(), path);
        fd.close(path);
        syncFolder(files);
        return withFormat(record);
    } catch (...) {
        removeQuietly(path);
        throw;
    }
}

} // namespace corvel
