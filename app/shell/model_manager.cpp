/*
 * Finds, imports and selects the model the chat can use. `probe` tries the known places in turn
 * and hands the first model that loads to the shell. An import copies the file to a staging
 * folder, decodes it, replaces the installed file, saves the choice and then sets the model; a
 * failed save undoes the replacement. Files from the arguments or the channel wait in `m_pending`,
 * which one drain at a time empties while the shell is idle. File work goes through `inWorker`,
 * and since the manager can be destroyed during a wait, the coroutines check a `QPointer` before
 * they use members again.
 */
#include "app/shell/model_manager.h"

#include "app/assistant/tamso/tamso_weights.h"
#include "app/core/posix_file.h"
#include "app/shell/in_worker.h"
#include "app/shell/shell_controller.h"
#include "base/errors.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <type_traits>
#include <vector>

namespace corvel {

// This compiler destroys a lambda (or a braced temporary) written inside a co_await expression
// twice, so every job and action is put in a named variable before it is awaited.

namespace {

using namespace posix;

const QString kInstalledName = QStringLiteral("Tamso.imported.corvel");
const QString kPlacedName = QStringLiteral("Tamso.corvel");
const QString kStagingPrefix = QStringLiteral(".tamso-");
const QString kBackupPrefix = QStringLiteral("model-backup-");
const QString kInstallFailed = QStringLiteral("Не удалось установить файл модели Ondrel.");
const QString kSelectFailed = QStringLiteral("Не удалось сохранить выбор модели.");
const QString kOpenFailed = QStringLiteral("Не удалось открыть файл модели Ondrel.");
const QString kInstalled = QStringLiteral("Модель Ondrel импортирована и выбрана для чата.");

constexpr qint64 kChunk = 256 * 1024;

QString join(const QString &folder, const QString &name)
{
    return folder + u'/' + name;
}

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Just "no such entry" counts as absent. Other errors go to `ioFail`, so a file that cannot be
// examined is not mistaken for a missing one and replaced without a backup.
bool exists(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return true;
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    ioFail(path, errno);
}

// The result is ignored because this serves cleanup, where the file may never have been created or
// may already have been renamed away.
void removeQuietly(const QString &path)
{
    ::unlink(QFile::encodeName(path).constData());
}

// A new folder in parent whose name is prefix and a unique suffix.
QString uniqueFolder(const QString &parent, const QString &prefix)
{
    // `mkdtemp` writes the unique suffix over the six X's in place, so the buffer must be writable
    // and afterwards holds the folder's real name.
    QByteArray pattern = QFile::encodeName(join(parent, prefix + QStringLiteral("XXXXXX")));
    if (!::mkdtemp(pattern.data()))
        ioFail(join(parent, prefix), errno);
    return QFile::decodeName(pattern);
}

// `rename` swaps the target in one step, so a reader sees the old file or the new one, never a
// part. It fails across filesystems, so `from` should lie under the same home folder as `to`, as
// the staging folder does.
void renameOver(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        ioFail(to, errno);
}

// Copies a regular file into a new file, durably.
void copyFile(const QString &from, const QString &to)
{
    copyRegularFile(from, to, O_CREAT | O_TRUNC, 0644);
}

// Copies the picked file's bytes into target, counting them: a source longer than a model
// may be fails as soon as the count passes the limit, whatever length it claimed.
void copyCounted(const PickedFile &source, const QString &target)
{
    std::unique_ptr<ByteStream> in = source.open();
    // `O_EXCL` makes this fail if the target already exists, so it must be a fresh path.
    Fd out(openOrFail(target, O_WRONLY | O_CREAT | O_EXCL, 0644));
    std::vector<char> buffer(kChunk);
    qint64 total = 0;
    for (;;) {
        const qint64 n = in->read(buffer.data(), kChunk);
        if (n == 0)
            break;
        total += n;
        // Checked before the write, so the target never grows past the limit; a file of exactly
        // `maxFileSize` bytes passes.
        if (total > TamsoWeights::maxFileSize)
            throw FormatError("Checkpoint too large");
        writeAll(out.get(), buffer.data(), n, target);
    }
    // The bytes are synced before the file can be renamed into place, so that after a crash the
    // installed name does not stand for unwritten data.
    syncFd(out.get(), target);
    out.close(target);
}

// A temporary folder and the one file it may hold. `removeStaging` deletes the folder with
// `rmdir`, which fails if anything else is left in it.
struct Staging
{
    QString folder;
    QString file;
};

Staging makeStaging(const QString &home)
{
    if (!QDir().mkpath(home))
        throw IoError(home.toStdString(), "Cannot create the folder");
    const QString folder = uniqueFolder(home, kStagingPrefix);
    // The file is only named here; `copyCounted` creates it.
    return {folder, join(folder, kPlacedName)};
}

// Keeps a copy of the installed file (when there is one) and puts the staged file in its
// place. Gives the copy.
std::optional<QString> backUpAndReplace(const QString &home, const QString &staged,
                                        const QString &destination)
{
    std::optional<QString> backup;
    if (exists(destination)) {
        const QString folder = uniqueFolder(home, kBackupPrefix);
        const QString copy = join(folder, kInstalledName);
        // A half-made backup is removed together with its folder, the file first because `rmdir`
        // needs an empty folder. The installed file has not been touched yet.
        try {
            copyFile(destination, copy);
        } catch (...) {
            removeQuietly(copy);
            ::rmdir(QFile::encodeName(folder).constData());
            throw;
        }
        syncFolder(folder);
        backup = copy;
    }
    // Comes after the backup is complete and synced, so a failure up to this point leaves the old
    // model installed. The backup was a copy, not a move, so the destination exists all the while.
    renameOver(staged, destination);
    syncFolder(home);
    return backup;
}

// Puts back what was installed before: the backup's bytes, or no file at all.
void rollBack(const QString &home, const QString &staged, const QString &destination,
              const std::optional<QString> &backup)
{
    // No backup means that nothing was installed before. Otherwise the bytes go through the staged
    // path, free again since the first rename, so that the destination is again swapped whole and
    // the backup itself remains. The staging folder must still exist, so this has to run before
    // `removeStaging`.
    if (!backup) {
        removeQuietly(destination);
    } else {
        copyFile(*backup, staged);
        renameOver(staged, destination);
    }
    syncFolder(home);
}

// After a successful install the file has already moved away, and just the empty folder is left to
// delete.
void removeStaging(const Staging &staging)
{
    removeQuietly(staging.file);
    ::rmdir(QFile::encodeName(staging.folder).constData());
}

std::shared_ptr<const TamsoWeights> shared(TamsoWeights weights)
{
    return std::make_shared<const TamsoWeights>(std::move(weights));
}

// Copies the workspace as it is when the task runs and changes one field, so other settings are
// kept. The controller is held by reference and must outlive the save.
QCoro::Task<> saveModelChoice(ShellController &controller, bool useModel)
{
    Workspace::Changes changes;
    changes.useTamso = useModel;
    co_await controller.save(controller.workspace().copyWith(changes));
}

} // namespace

// Case is ignored, so "A.CORVEL" is kept; order and duplicates are preserved.
QStringList modelFileArguments(const QStringList &arguments)
{
    QStringList files;
    for (const QString &argument : arguments) {
        if (argument.toLower().endsWith(QLatin1String(".corvel")))
            files << argument;
    }
    return files;
}

QFuture<std::shared_ptr<const TamsoWeights>> loadModelFile(const QString &path)
{
    return inWorker([path] { return shared(TamsoWeights::fromFile(nativePath(path))); });
}

QFuture<std::shared_ptr<const TamsoWeights>> loadModelBytes(QByteArray bytes)
{
    // The bytes move into the job because the span given to `decode` merely points at them.
    return inWorker([bytes = std::move(bytes)] {
        return shared(TamsoWeights::decode(std::span(
            reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()))));
    });
}

// Counts one running load or import for as long as it lives.
class ModelManager::Busy
{
public:
    // The counter is a pointer to a member, so one class serves both loads and imports. The signal
    // is sent only when the resulting activity differs: a second import, or a load that starts
    // during an import, changes a count but not what is shown.
    Busy(ModelManager *manager, int ModelManager::*counter) : m_manager(manager), m_counter(counter)
    {
        const ModelActivity before = manager->activity();
        ++(manager->*counter);
        if (manager->activity() != before)
            emit manager->activityChanged();
    }
    ~Busy()
    {
        // The guard lives in a coroutine that may end after the manager is gone.
        if (!m_manager)
            return;
        const ModelActivity before = m_manager->activity();
        --(m_manager->*m_counter);
        if (m_manager->activity() != before)
            emit m_manager->activityChanged();
    }
    // A copy would lower the counter twice for one rise.
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    QPointer<ModelManager> m_manager;
    int ModelManager::*m_counter;
};

ModelManager::ModelManager(ShellController &shell, const QStringList &arguments, Options options,
                           QObject *parent)
    : QObject(parent), m_shell(shell), m_options(std::move(options))
{
    // Files named on the command line are just queued here; nothing is installed before the first
    // drain.
    for (const QString &file : modelFileArguments(arguments))
        m_pending.push_back(file);
    // Files that arrive during an action or an answer are installed after it.
    connect(&m_shell, &ShellController::actionFinished, this, [this] { drainModelFiles(); });
    connect(&m_shell, &ShellController::answerEnded, this, [this] { drainModelFiles(); });
}

ModelManager::~ModelManager()
{
    if (m_channel)
        m_channel->setMethodCallHandler({});
}

void ModelManager::start()
{
    // Not awaited: the search goes on in the background while the rest of `start` runs.
    probe();
    if (m_options.messenger && !m_channel) {
        m_channel = std::make_unique<engine::MethodChannel>(*m_options.messenger,
                                                            std::string(kModelOpenChannel));
        m_channel->setMethodCallHandler(
            [self = QPointer<ModelManager>(this)](const engine::MethodCall &call,
                                                  engine::MethodResult result) {
                // The one method handled is a hint that files are waiting. It brings no path; the
                // drain fetches paths through `next`. The call is answered once the drain has been
                // started, not when it is done.
                if (call.method != "available") {
                    result.notImplemented();
                    return;
                }
                if (self)
                    self->drainModelFiles();
                result.success();
            });
    }
    // Put off to the event loop, so the caller of `start` finishes first. With `this` as context,
    // the timer does not fire after the manager is destroyed.
    QTimer::singleShot(0, this, [this] { drainModelFiles(); });
}

QString ModelManager::modelDirectory() const
{
    return m_shell.store().home();
}

QString ModelManager::modelDestination() const
{
    return join(modelDirectory(), kInstalledName);
}

// An import hides a load that runs at the same time.
ModelActivity ModelManager::activity() const
{
    if (m_imports > 0)
        return ModelActivity::importing;
    if (m_probes > 0)
        return ModelActivity::loading;
    return ModelActivity::idle;
}

ModelPicker ModelManager::picker() const
{
    ModelPicker picker;
    if (const auto &model = m_shell.model())
        picker.info = model->info();
    // The saved choice alone is not enough: it can be on while no model has been loaded.
    picker.active = m_shell.workspace().useTamso && m_shell.model();
    picker.installEnabled = !m_shell.busy() && !m_shell.answering();
    picker.activity = activity();
    return picker;
}

QCoro::Task<> ModelManager::probe()
{
    QPointer<ModelManager> self(this);
    Busy busy(this, &ModelManager::m_probes);
    // The shell is asked again at the moment of adoption, because an import may have set a model
    // during a wait, and that one must not be replaced by a file found here.
    const auto adopt = [&](const std::shared_ptr<const TamsoWeights> &weights) {
        if (!m_shell.model())
            m_shell.setModel(weights);
    };

    // The imported file comes before one placed by hand in the same folder.
    const QStringList candidates{modelDestination(), join(modelDirectory(), kPlacedName)};
    for (const QString &candidate : candidates) {
        std::shared_ptr<const TamsoWeights> weights;
        try {
            QFuture<std::shared_ptr<const TamsoWeights>> loading =
                inWorker([candidate]() -> std::shared_ptr<const TamsoWeights> {
                    if (!exists(candidate))
                        return nullptr;
                    return shared(TamsoWeights::fromFile(nativePath(candidate)));
                });
            // A missing file gives null and a damaged one throws; both leave `weights` empty, and
            // the search moves on to the next place.
            weights = co_await loading;
        } catch (...) {
        }
        if (!self)
            co_return;
        if (weights) {
            adopt(weights);
            co_return;
        }
    }
    // An import may have finished meanwhile, which makes the remaining reads pointless.
    if (m_shell.model())
        co_return;

    const QString asset = m_options.assetsFolder + QStringLiteral("/models/") + kPlacedName;
    std::optional<QByteArray> bytes;
    std::shared_ptr<const TamsoWeights> shipped;
    try {
        QFuture<QByteArray> reading =
            inWorker([asset] { return readRegularFile(asset, TamsoWeights::maxFileSize); });
        bytes = co_await reading;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (bytes) {
        try {
            shipped = co_await loadModelBytes(*bytes);
        } catch (...) {
        }
        if (!self)
            co_return;
    }
    if (shipped) {
        adopt(shipped);
        co_return;
    }
    if (m_shell.model())
        co_return;

    // The last place to look is the program's own folder; if this fails too, the shell simply
    // stays without a model.
    std::shared_ptr<const TamsoWeights> beside;
    try {
        const QString placed = join(m_options.programFolder, kPlacedName);
        beside = co_await loadModelFile(placed);
    } catch (...) {
    }
    if (self && beside)
        adopt(beside);
}

QCoro::Task<> ModelManager::importModel(PickedFile source)
{
    // An early refusal by the claimed length, before any folder is made or activity shown.
    // `copyCounted` still counts the real bytes.
    if (source.length > TamsoWeights::maxFileSize)
        throw FormatError("Checkpoint too large");
    Busy busy(this, &ModelManager::m_imports);
    const QString home = modelDirectory();
    QFuture<Staging> staged = inWorker([home] { return makeStaging(home); });
    const Staging staging = co_await staged;
    // The error is kept and thrown again later because the staging folder must be removed on both
    // paths, and `co_await` is not allowed inside a catch block.
    std::exception_ptr error;
    try {
        co_await installStaged(source, staging.file);
    } catch (...) {
        error = std::current_exception();
    }
    // A failed cleanup is swallowed so that it neither hides the import's own error nor turns a
    // success into a failure.
    try {
        QFuture<void> removing = inWorker([staging] { removeStaging(staging); });
        co_await removing;
    } catch (...) {
    }
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> ModelManager::installStaged(const PickedFile &source, const QString &staged)
{
    // The manager and the shell are watched separately, since either may go away during a wait.
    // The paths are copied into locals for the same reason: the later file steps then need no
    // member.
    QPointer<ModelManager> self(this);
    QPointer<ShellController> shell(&m_shell);
    ShellController &controller = m_shell;
    const QString home = modelDirectory();
    const QString destination = modelDestination();
    QFuture<void> copying = inWorker([source, staged] { copyCounted(source, staged); });
    co_await copying;
    // Decoding the staged copy is the test of the file. If it is no valid model this throws, and
    // the installed one has not been touched.
    const std::shared_ptr<const TamsoWeights> weights = co_await loadModelFile(staged);
    QFuture<std::optional<QString>> replacing = inWorker(
        [home, staged, destination] { return backUpAndReplace(home, staged, destination); });
    const std::optional<QString> backup = co_await replacing;
    std::exception_ptr saveError;
    // A vanished shell counts as a failed save, so the file is rolled back rather than left
    // installed without the choice being stored.
    if (!shell)
        saveError = std::make_exception_ptr(std::runtime_error("the shell is gone"));
    else {
        try {
            co_await saveModelChoice(controller, true);
        } catch (...) {
            saveError = std::current_exception();
        }
    }
    if (saveError) {
        QFuture<void> restoring = inWorker(
            [home, staged, destination, backup] { rollBack(home, staged, destination, backup); });
        try {
            co_await restoring;
        } catch (...) {
            // The save's failure is the one to report; the backup stays for the user.
        }
        std::rethrow_exception(saveError);
    }
    // The weights are set last, once the file and the choice are both stored, so a failed import
    // leaves the running model as it was.
    if (self && shell)
        controller.setModel(weights);
}

QCoro::Task<> ModelManager::installModel()
{
    QPointer<ModelManager> self(this);
    if (!m_options.pickModelFile)
        co_return;
    // An empty result means no file was chosen, and the method ends without a message.
    const std::optional<QString> chosen = co_await m_options.pickModelFile();
    if (!self || !chosen)
        co_return;
    const QString path = *chosen;
    // The file is opened inside the action, so an error there is handled by `perform` like one
    // from the import itself.
    ShellController::Action install = [self, path]() -> QCoro::Task<> {
        QFuture<PickedFile> picking = inWorker([path] { return PickedFile::fromPath(path); });
        const PickedFile file = co_await picking;
        if (self)
            co_await self->importModel(file);
    };
    co_await m_shell.perform(std::move(install), kInstallFailed);
}

void ModelManager::selectModel(bool useModel)
{
    // The action captures the controller and not the manager, so it does not depend on the manager
    // staying alive.
    m_shell.perform(
        [&controller = m_shell, useModel]() -> QCoro::Task<> {
            co_await saveModelChoice(controller, useModel);
        },
        kSelectFailed);
}

QCoro::Task<engine::ChannelReply> ModelManager::next()
{
    if (!m_channel)
        co_return engine::ChannelReply{};
    // A reply that never comes (the messenger went away) finishes the promise as it is
    // destroyed, and counts as no handler.
    auto promise = std::make_shared<QPromise<void>>();
    auto answer = std::make_shared<std::optional<engine::ChannelReply>>();
    promise->start();
    const QFuture<void> answered = promise->future();
    m_channel->invokeMethod("next", engine::EncodableValue(),
                            [promise, answer](const engine::ChannelReply &reply) {
                                *answer = reply;
                                // The answer is stored first, because finishing the promise lets
                                // the waiting coroutine go on and read it.
                                promise->finish();
                            });
    co_await answered;
    co_return answer->value_or(engine::ChannelReply{});
}

QCoro::Task<> ModelManager::installQueued(QString path)
{
    ShellController::Action install = [self = QPointer<ModelManager>(this),
                                       path]() -> QCoro::Task<> {
        // Paths from the channel have not passed `modelFileArguments`, so the ending is checked
        // here, inside the action, where a wrong one is treated as a failed install.
        if (!path.toLower().endsWith(QLatin1String(".corvel")))
            throw FormatError("Unsupported model extension");
        QFuture<PickedFile> picking = inWorker([path] { return PickedFile::fromPath(path); });
        const PickedFile file = co_await picking;
        if (!self)
            co_return;
        co_await self->importModel(file);
        if (self)
            self->m_shell.notify(kInstalled);
    };
    co_await m_shell.perform(std::move(install), kInstallFailed);
}

QCoro::Task<> ModelManager::drainModelFiles()
{
    QPointer<ModelManager> self(this);
    // Several signals and messages can call this at once, and the flag lets one loop run. A call
    // turned away loses nothing: the entries stay queued, and the end of an action or answer calls
    // again.
    if (m_shell.busy() || m_shell.answering() || m_draining)
        co_return;
    m_draining = true;
    std::exception_ptr error;
    try {
        co_await drainLoop();
    } catch (...) {
        // Caught so that the flag is cleared after a failure too; otherwise every later drain
        // would return at once.
        error = std::current_exception();
    }
    if (self)
        m_draining = false;
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> ModelManager::drainLoop()
{
    QPointer<ModelManager> self(this);
    // `self` must be tested first, since `m_shell` is a member of the manager.
    const auto idle = [&] { return self && !m_shell.busy() && !m_shell.answering(); };
    while (idle()) {
        // Queued files go first; the other end is asked for one more path only when none is left.
        if (m_pending.empty()) {
            const engine::ChannelReply reply = co_await next();
            if (!self)
                co_return;
            const bool success = reply.kind == engine::ChannelReply::Kind::success;
            // A string is a path to install and a null success means nothing is waiting. An error
            // or a value of another type is reported to the user, and a missing handler ends the
            // loop silently.
            const std::string *path = success ? reply.value.getIf<std::string>() : nullptr;
            if (reply.kind == engine::ChannelReply::Kind::error ||
                (success && !path && !reply.value.isNull())) {
                // Asking again would get the same answer for ever; the next "available"
                // starts a new drain.
                m_shell.notify(kOpenFailed);
                co_return;
            }
            // Nothing waits, or nobody answers on the other end.
            if (!path)
                co_return;
            // Queued before the idle test, so a path that arrives after the shell became busy is
            // kept for the next drain.
            m_pending.push_back(QString::fromStdString(*path));
            if (!idle())
                co_return;
        }
        const QString path = m_pending.front();
        // Removed before the install starts, so a file that fails is not tried again.
        m_pending.pop_front();
        co_await installQueued(path);
    }
}

} // namespace corvel
