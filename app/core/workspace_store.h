#pragma once

// WorkspaceStore keeps one workspace on disk under a data root:
//
//   <root>/workspace.json   the document, replaced atomically by every save
//   <root>/files/<id>       the bytes of each library file
//   <root>/cache/           copies handed to other applications
//   <home>/.location        optional redirect naming another data root
//
// A store is a value fixed at construction; moving the data root yields a new store. Every
// operation that touches the disk runs on one serial background queue shared by all stores,
// so saves land in the order they were made and a later save never loses to an earlier one;
// the futures report failures as the exceptions of errors.h.

#include "app/core/workspace.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvel {

// Lets tests fail a step of the store as a full disk or a broken device would. CI runs as
// root, so permission bits cannot do this.
class WorkspaceStoreFaults
{
public:
    enum class Step
    {
        writeDocument,  // writing the temporary document
        renameDocument, // replacing workspace.json
        copyFile,       // copying one library file during a relocation
        writeLocation,  // writing the temporary redirect
        writeImport,    // writing an imported file
    };
    virtual ~WorkspaceStoreFaults() = default;
    // Throws to make the step fail; returns to let it run.
    virtual void check(Step step, const QString &path) = 0;
};

// A source of bytes read in chunks; closed when destroyed.
class ByteStream
{
public:
    virtual ~ByteStream() = default;
    // Up to max bytes into buffer; 0 at the end. Throws IoError.
    virtual qint64 read(char *buffer, qint64 max) = 0;
};

// A file the user picked: its path, the length reported when it was picked, and its bytes.
struct PickedFile
{
    QString path;
    qint64 length = 0;
    std::function<std::unique_ptr<ByteStream>()> open;

    // A local file; its length is taken now and its bytes are read when the import runs.
    static PickedFile fromPath(const QString &path);
};

class WorkspaceStore
{
public:
    static constexpr qint64 maxImportBytes = 26'214'400;

    WorkspaceStore(QString root, QString home, std::shared_ptr<WorkspaceStoreFaults> faults = {});

    // The store of the home folder, following its ".location" redirect.
    static QFuture<WorkspaceStore> configured(const QString &home,
                                              std::shared_ptr<WorkspaceStoreFaults> faults = {});

    // The document, or Workspace::initial when there is none, with the library records
    // completed from their files (missing times, sniffed kinds); the document is not written
    // back. Fails with IoError when the redirect does not name an existing folder by an
    // absolute path. First removes the temporary files that interrupted saves and
    // relocations left in the data root and the home folder.
    QFuture<Workspace> load() const;
    // Replaces the document atomically; the previous one survives any failure.
    QFuture<void> save(const Workspace &workspace) const;
    // Copies the library and the document into "Corvel Workspace" in the chosen folder, then
    // points the redirect at it. The old root is left as it was.
    QFuture<WorkspaceStore> relocate(const QString &chosenFolder, const Workspace &workspace) const;
    // Store the bytes as a new library file and give its record; the caller adds it to the
    // document. Throw FileTooLarge above maxImportBytes; no partial file is left behind.
    QFuture<LibraryFile> importFile(const PickedFile &file) const;
    QFuture<LibraryFile> importBytes(const QString &name, const QByteArray &bytes) const;

    // The file holding a record's bytes (neither created nor checked). Throws
    // FormatError("Invalid file ID") unless the id has the form of newId.
    QString localFile(const LibraryFile &file) const;
    QString cache() const;
    QString root() const { return m_root; }
    QString home() const { return m_home; }

    // The content kind that the first bytes of a file show: "png", "jpg", "gif", "webp",
    // "pdf", or nullopt.
    static std::optional<QString> sniffKind(QByteArrayView head);

private:
    Workspace loadNow() const;
    void saveNow(const Workspace &workspace) const;
    WorkspaceStore relocateNow(const QString &chosenFolder, const Workspace &workspace) const;
    LibraryFile importFileNow(const PickedFile &file) const;
    LibraryFile importBytesNow(const QString &name, const QByteArray &bytes) const;
    LibraryFile completeRecord(LibraryFile file) const;
    LibraryFile withFormat(const LibraryFile &file) const;
    void fault(WorkspaceStoreFaults::Step step, const QString &path) const;

    QString m_root;
    QString m_home;
    std::shared_ptr<WorkspaceStoreFaults> m_faults;
    // The root was named by the redirect rather than being the home folder.
    bool m_redirected = false;
};

} // namespace corvel
