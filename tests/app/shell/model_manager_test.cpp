/*
 * Runs ModelManager with a real ShellController, a real store and real files in a temporary
 * folder, from looking for a model at start to importing one picked, dropped in by argument or
 * handed over by the runner. The fixture's start() builds the shell first and then the manager
 * that works on it; calling it again stands for a new run over the same folders. Much of the work
 * is asynchronous, so tests must run the event loop until it ends before they look at files or
 * state. Failures are provoked by a store fault, by bad files, or by a scripted runner at the
 * other end of the in-process messenger.
 */
#include "app/shell/model_manager.h"

#include "app/assistant/tamso/tamso_weights.h"
#include "app/shell/shell_controller.h"
#include "platform/engine/in_process_messenger.h"
#include "runner/model_open_channel.h"
#include "runner/model_open_queue.h"
#include "tests/support/run_task.h"
#include "tests/support/tamso_weights_writer.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>

namespace corvel {
namespace {

// Taken from the decoder's own constant, so the size tests keep probing the exact border if it
// changes.
constexpr qint64 kLimit = TamsoWeights::maxFileSize;

// Events are processed while waiting, which is what lets coroutines go on. The result is false
// after 30 seconds, so callers must assert it.
bool waitUntil(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, 30'000);
}

// Gives work that should not happen a chance to happen: five rounds of pending events, each of
// about 5 ms at most. It proves no completion; use waitUntil() for something that must happen.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Makes one document write fail on demand. The flag is atomic, so arming it and using it up may
// happen on different threads.
class FailNextSave : public WorkspaceStoreFaults
{
public:
    std::atomic<bool> armed{false};
    void check(Step step, const QString &path) override
    {
        // The order of the operands matters: exchange() runs only at a document write, so other
        // steps do not use up the fault. It also disarms, so the following save succeeds.
        if (step == Step::writeDocument && armed.exchange(false))
            throw IoError(path.toStdString(), "disk full");
    }
};

// A valid model file whose context length tells it apart from the others.
QByteArray modelBytes(int context)
{
    test::TamsoModelSpec spec;
    spec.context = context;
    const std::vector<std::uint8_t> bytes = test::tamsoFile(spec, test::zeroWeights(spec));
    // This constructor copies the bytes, so the result outlives the local vector.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// An ASSERT that fails here leaves only this helper; the calling test goes on. Missing parent
// folders are created, so a test may delete a folder and simply write into it again.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A missing or unreadable file gives an empty array, so comparing with non-empty bytes also checks
// that the file is there.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// size zero bytes that start like a weights file, generated as they are read.
class ZeroStream : public ByteStream
{
public:
    explicit ZeroStream(qint64 size) : m_left(size) {}
    // Returns fewer bytes than asked near the end and 0 once all have been given out.
    qint64 read(char *buffer, qint64 max) override
    {
        const qint64 n = std::min(max, m_left);
        std::memset(buffer, 0, size_t(n));
        // The leading bytes are written only when the first read has room for all eight; with a
        // smaller first buffer the stream is zeros throughout.
        if (m_offset == 0 && n >= 8)
            std::memcpy(buffer, "COTAMSO1", 8);
        m_offset += n;
        m_left -= n;
        return n;
    }

private:
    qint64 m_left;
    qint64 m_offset = 0;
};

// The claimed length and the real one are separate so that a file can lie about its size. The
// opener adds one to the shared counter on each call, which shows whether a refusal came before or
// after opening; a null counter is skipped.
PickedFile zeroFile(qint64 claimed, qint64 actual, std::shared_ptr<int> opened = {})
{
    PickedFile file;
    file.path = QStringLiteral("picked.corvel");
    file.length = claimed;
    file.open = [actual, opened]() -> std::unique_ptr<ByteStream> {
        if (opened)
            ++*opened;
        return std::make_unique<ZeroStream>(actual);
    };
    return file;
}

PickedFile bytesFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder + u'/' + name;
    writeFile(path, bytes);
    return PickedFile::fromPath(path);
}

// Members are built in the order declared and destroyed in reverse. The folder therefore exists
// before the paths made from it and goes last, while the manager goes before the shell and the
// shell before the messenger. Keep that order when adding members.
class ModelManagerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString home = dir.path() + QStringLiteral("/home");
    QString root = dir.path() + QStringLiteral("/root");
    QString assets = dir.path() + QStringLiteral("/assets");
    QString program = dir.path() + QStringLiteral("/program");
    QString picked = dir.path() + QStringLiteral("/picked");
    std::shared_ptr<FailNextSave> faults = std::make_shared<FailNextSave>();
    QStringList messages;
    engine::InProcessMessenger messenger;
    std::unique_ptr<ShellController> shell;
    std::unique_ptr<ModelManager> models;
    std::optional<QString> dialogChoice;

    void SetUp() override { start(); }

    void start(const QStringList &arguments = {}, bool withChannel = true)
    {
        // The old manager was given a reference to the old shell, so it has to go before that
        // shell is replaced below. Collected messages are not cleared by a restart.
        models.reset();
        ShellUi ui;
        ui.showMessage = [this](const QString &m) { messages << m; };
        // The data root was moved elsewhere; models stay in the home folder.
        shell = std::make_unique<ShellController>(WorkspaceStore(root, home, faults),
                                                  Workspace::initial(), QList<LanguagePack>{},
                                                  nullptr, ui);
        ModelManager::Options options;
        options.assetsFolder = assets;
        options.programFolder = program;
        options.messenger = withChannel ? &messenger.application() : nullptr;
        // Reads dialogChoice when the dialog would open, so a test can change the answer after
        // start(). An empty optional means that no file was chosen.
        options.pickModelFile = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return dialogChoice;
        };
        models = std::make_unique<ModelManager>(*shell, arguments, options);
    }

    QString installed() const { return home + QStringLiteral("/Tamso.imported.corvel"); }

    // The Hidden filter is essential: staging names begin with a dot, and without it the checks
    // that none are left would pass whatever was there. A home folder that does not exist gives an
    // empty list.
    QStringList homeEntries(const QString &prefix) const
    {
        return QDir(home).entryList({prefix + u'*'},
                                    QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    testing::TaskOutcome<bool> import(const PickedFile &file)
    {
        // The coroutine takes its values as parameters, which are kept in its frame, and captures
        // nothing; captures would belong to the lambda object instead. It returns a bool only to
        // give the outcome a type: an exception from importModel() shows up as outcome.error.
        auto task = [](ModelManager &m, PickedFile f) -> QCoro::Task<bool> {
            co_await m.importModel(std::move(f));
            co_return true;
        };
        return testing::runTask(task(*models, file));
    }

    // 0 stands for no model, so one number tells both whether a model is loaded and which file it
    // came from.
    int loadedContext() const { return shell->model() ? shell->model()->info().context : 0; }
};

TEST_F(ModelManagerTest, TheProbeLoadsTheFirstCandidateThatLoads)
{
    enum class File
    {
        missing,
        valid,
        invalid,
        fifo
    };
    // The four places are listed in the order in which the probe prefers them. Each gets its own
    // context length, 24, 32, 40 and 48, so the loaded context names the winner: with the first
    // three invalid, 48 must come out.
    struct Case
    {
        const char *name;
        File installed, placed, asset, beside;
        int context; // of the model loaded; 0 for none
    } const cases[] = {
        {"all four", File::valid, File::valid, File::valid, File::valid, 24},
        {"the installed file is invalid", File::invalid, File::valid, File::valid, File::valid, 32},
        {"the installed file is a pipe", File::fifo, File::valid, File::valid, File::valid, 32},
        {"only the shipped asset", File::missing, File::missing, File::valid, File::valid, 40},
        {"the asset is broken", File::invalid, File::invalid, File::invalid, File::valid, 48},
        {"none at all", File::missing, File::missing, File::missing, File::missing, 0},
        {"all broken", File::invalid, File::invalid, File::invalid, File::invalid, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Files of the previous case would otherwise still be found where this case says missing.
        for (const QString &folder : {home, assets, program})
            QDir(folder).removeRecursively();
        const auto place = [](File kind, const QString &path, int context) {
            if (kind == File::valid)
                writeFile(path, modelBytes(context));
            else if (kind == File::invalid)
                writeFile(path, QByteArrayLiteral("COTAMSO1 not a model"));
            else if (kind == File::fifo) {
                QDir().mkpath(QFileInfo(path).path());
                // Nothing ever writes to this pipe, so an ordinary blocking open for reading would
                // hang. The probe has to pass over it and reach the next candidate, context 32.
                ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            }
        };
        place(c.installed, installed(), 24);
        place(c.placed, home + QStringLiteral("/Tamso.corvel"), 32);
        place(c.asset, assets + QStringLiteral("/models/Tamso.corvel"), 40);
        place(c.beside, program + QStringLiteral("/Tamso.corvel"), 48);
        // A fresh shell has no model. Without it the model of the previous case would stay, since
        // a probe does not replace a loaded one.
        start();
        QCoro::waitFor(models->probe());
        EXPECT_EQ(loadedContext(), c.context);
        EXPECT_EQ(models->activity(), ModelActivity::idle);
        // Nothing is written by a probe, least of all into the relocated data root.
        EXPECT_FALSE(QFileInfo::exists(root));
    }
}

TEST_F(ModelManagerTest, TheProbeNeverReplacesALoadedModel)
{
    // A valid file in the preferred place: only the rule that a loaded model stays can keep the
    // context at 64 rather than 24.
    writeFile(installed(), modelBytes(24));
    const QByteArray loaded = modelBytes(64);
    // The span only points into the bytes, so they are held in a named variable that lives through
    // the decoding.
    shell->setModel(std::make_shared<const TamsoWeights>(TamsoWeights::decode(std::span(
        reinterpret_cast<const std::uint8_t *>(loaded.constData()), std::size_t(loaded.size())))));
    QCoro::waitFor(models->probe());
    EXPECT_EQ(loadedContext(), 64);
}

TEST_F(ModelManagerTest, BothSizeChecksAcceptThirtyTwoMebibytesAndNotOneByteMore)
{
    // Two checks are told apart. A claimed kLimit + 1 is refused before the file is opened; a
    // claimed 100 passes that check, and the excess is noticed only while the stream is read.
    struct Case
    {
        const char *name;
        qint64 claimed, actual;
        bool tooLarge;
        bool opened;
    } const cases[] = {
        {"exactly the limit", kLimit, kLimit, false, true},
        {"one byte more by its length", kLimit + 1, kLimit + 1, true, false},
        {"one byte more than it claimed", 100, kLimit + 1, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lets the check below mean something: if the home folder exists after the import, this
        // import created it.
        QDir(home).removeRecursively();
        auto opened = std::make_shared<int>(0);
        const auto outcome = import(zeroFile(c.claimed, c.actual, opened));
        // Even the case at exactly the limit fails, because its bytes are not a model. Only the
        // message shows which check stopped it.
        ASSERT_TRUE(outcome.error);
        // A file that passes both checks is then read as a model, which these bytes are not.
        EXPECT_EQ(outcome.errorMessage() == "Checkpoint too large", c.tooLarge)
            << outcome.errorMessage();
        EXPECT_EQ(*opened > 0, c.opened);
        if (!c.opened) {
            EXPECT_FALSE(QFileInfo::exists(home)) << "nothing is written before the length check";
        }
        // A copy broken off halfway must take its staging entry with it.
        EXPECT_TRUE(homeEntries(QStringLiteral(".tamso-")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(installed()));
        EXPECT_FALSE(shell->model());
    }

    // The reader itself: a file of the limit is read, one byte more is refused unread.
    for (qint64 size : {kLimit, kLimit + 1}) {
        const QString path = dir.path() + QStringLiteral("/big.corvel");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Sets the length without writing out the data, which reads back as zeros.
        ASSERT_TRUE(file.resize(size));
        file.close();
        const auto loading = loadModelFile(path);
        std::string message;
        try {
            // result() waits for the load and rethrows its exception here. A file of exactly the
            // limit must also fail, but with a different message.
            loading.result();
        } catch (const std::exception &e) {
            message = e.what();
        }
        EXPECT_EQ(message == "Checkpoint too large", size > kLimit) << message;
    }
}

TEST(ModelFileArguments, KeepsModelFilesInOrder)
{
    // The match is on the ending with its dot, in upper or lower case. So "mcorvel" and a name
    // with a trailing space are dropped, while ".corvel" alone is kept. The spelling of a kept
    // argument is not changed.
    struct Case
    {
        QStringList arguments, files;
    } const cases[] = {
        {{}, {}},
        {{"a.corvel", "b.CORVEL", "c.Corvel"}, {"a.corvel", "b.CORVEL", "c.Corvel"}},
        {{"--flag", "/x/m.corvel", "notes.txt"}, {"/x/m.corvel"}},
        {{"m.corvel.txt", "corvel", "mcorvel", "m.corvel "}, {}},
        {{".corvel", "Модель.CoRvEl"}, {".corvel", "Модель.CoRvEl"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(modelFileArguments(c.arguments), c.files) << c.arguments.join(u' ').toStdString();
}

TEST_F(ModelManagerTest, AnImportInstallsBacksUpAndRollsBackByteForByte)
{
    // Three different contexts, so both the bytes on disk and the loaded model show which import
    // is in force.
    const QByteArray first = modelBytes(24);
    const QByteArray second = modelBytes(32);
    const QByteArray third = modelBytes(40);

    // The first install has nothing to back up; a failed save removes the new file.
    faults->armed = true;
    // The import reports the failed save, and the model file it had put in place is gone again, so
    // no later start can find it.
    EXPECT_TRUE(import(bytesFile(picked, "first.corvel", first)).error);
    EXPECT_FALSE(QFileInfo::exists(installed()));
    EXPECT_FALSE(shell->model());
    EXPECT_TRUE(homeEntries(QStringLiteral("model-backup-")).isEmpty());

    EXPECT_FALSE(import(bytesFile(picked, "first.corvel", first)).error);
    EXPECT_EQ(readFile(installed()), first);
    EXPECT_EQ(loadedContext(), 24);
    EXPECT_TRUE(shell->workspace().useTamso);
    EXPECT_TRUE(homeEntries(QStringLiteral("model-backup-")).isEmpty());

    // The next one keeps a copy of the first.
    models->selectModel(false);
    // The switch may still be being saved when selectModel() returns. Turning it off first lets
    // the next import show that it turns it on again.
    ASSERT_TRUE(waitUntil([&] { return !shell->busy(); }));
    ASSERT_FALSE(shell->workspace().useTamso);
    EXPECT_FALSE(import(bytesFile(picked, "second.corvel", second)).error);
    EXPECT_EQ(readFile(installed()), second);
    EXPECT_EQ(loadedContext(), 32);
    EXPECT_TRUE(shell->workspace().useTamso);
    QStringList backups = homeEntries(QStringLiteral("model-backup-"));
    // One, not two: the first import found no earlier file and so made no backup.
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(readFile(home + u'/' + backups[0] + QStringLiteral("/Tamso.imported.corvel")), first);

    // A failed save puts the second back exactly, and changes nothing else.
    models->selectModel(false);
    ASSERT_TRUE(waitUntil([&] { return !shell->busy(); }));
    // Armed only after the switch above has been saved; earlier, that save would use up the fault
    // and the import would succeed.
    faults->armed = true;
    const auto failed = import(bytesFile(picked, "third.corvel", third));
    EXPECT_TRUE(failed.failedWith<IoError>()) << failed.errorMessage();
    EXPECT_EQ(readFile(installed()), second);
    EXPECT_EQ(loadedContext(), 32);
    EXPECT_FALSE(shell->workspace().useTamso);
    // Reads the saved document as well as the shell's memory: both must still say that the model
    // is off.
    EXPECT_FALSE(shell->store().load().result().useTamso);
    backups = homeEntries(QStringLiteral("model-backup-"));
    // The backup of the second model is made before the save fails and is kept after the rollback,
    // so 1 + 1 = 2.
    EXPECT_EQ(backups.size(), 2);

    // No staging is ever left behind, and the relocated root holds no model.
    EXPECT_TRUE(homeEntries(QStringLiteral(".tamso-")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Tamso.imported.corvel")));

    // A later start finds the installed model in the home folder.
    start();
    // The new shell starts from an initial workspace without a model, so context 32 can come only
    // from the file on disk.
    QCoro::waitFor(models->probe());
    EXPECT_EQ(loadedContext(), 32);
}

TEST_F(ModelManagerTest, AnInvalidFileInstallsNothing)
{
    // Put there directly rather than imported, so any backup folder found below would come from
    // the failed import.
    writeFile(installed(), modelBytes(24));
    const auto outcome = import(bytesFile(picked, "bad.corvel", QByteArrayLiteral("COTAMSO1...")));
    EXPECT_TRUE(outcome.failedWith<FormatError>()) << outcome.errorMessage();
    EXPECT_EQ(readFile(installed()), modelBytes(24));
    EXPECT_TRUE(homeEntries(QStringLiteral(".tamso-")).isEmpty());
    // The new file is judged before the old one is backed up, so a rejected file leaves no trace.
    EXPECT_TRUE(homeEntries(QStringLiteral("model-backup-")).isEmpty());
}

TEST_F(ModelManagerTest, AnImportShowsThatItIsInProgress)
{
    QList<ModelActivity> seen;
    // Reading activity() inside the handler checks that the new value is already set when the
    // signal goes out. The manager is also the context object, so the connection ends with it.
    QObject::connect(models.get(), &ModelManager::activityChanged, models.get(),
                     [&] { seen << models->activity(); });
    EXPECT_FALSE(import(bytesFile(picked, "m.corvel", modelBytes(24))).error);
    // Exactly one change each way: a repeated signal for the same state would lengthen the list.
    EXPECT_EQ(seen, (QList<ModelActivity>{ModelActivity::importing, ModelActivity::idle}));
}

TEST_F(ModelManagerTest, ThePickerFollowsTheModelTheSwitchAndTheShellsWork)
{
    // picker() returns a snapshot, so it has to be asked again after each change.
    ModelPicker picker = models->picker();
    EXPECT_FALSE(picker.info);
    EXPECT_FALSE(picker.active);
    EXPECT_TRUE(picker.installEnabled);

    EXPECT_FALSE(import(bytesFile(picked, "m.corvel", modelBytes(24))).error);
    picker = models->picker();
    ASSERT_TRUE(picker.info);
    EXPECT_EQ(picker.info->context, 24);
    EXPECT_TRUE(picker.active);

    models->selectModel(false);
    ASSERT_TRUE(waitUntil([&] { return !shell->busy(); }));
    EXPECT_FALSE(models->picker().active);
    // Switching off does not unload the model: its info stays while active turns false.
    EXPECT_TRUE(models->picker().info);

    shell->beginAnswer(QStringLiteral("c"));
    EXPECT_FALSE(models->picker().installEnabled);
    shell->endAnswer();

    // While an action runs, install is off and a choice is dropped.
    QPromise<void> release;
    // This promise holds an action open for as long as the test needs. It must outlive the action,
    // which keeps a pointer to it, and nothing ends that action before finish().
    release.start();
    shell->perform([future = &release]() -> QCoro::Task<> { co_await future->future(); },
                   QStringLiteral("x"));
    EXPECT_FALSE(models->picker().installEnabled);
    models->selectModel(true);
    release.finish();
    ASSERT_TRUE(waitUntil([&] { return !shell->busy(); }));
    // A choice that had been queued instead of dropped would run now that the shell is idle, and
    // would turn the switch on.
    settle();
    EXPECT_FALSE(shell->workspace().useTamso);
}

TEST_F(ModelManagerTest, InstallingFromTheDialogImportsSilently)
{
    // No file chosen: installModel() ends normally and installs nothing.
    dialogChoice.reset();
    QCoro::waitFor(models->installModel());
    EXPECT_FALSE(QFileInfo::exists(installed()));

    writeFile(picked + QStringLiteral("/m.corvel"), modelBytes(24));
    dialogChoice = picked + QStringLiteral("/m.corvel");
    QCoro::waitFor(models->installModel());
    EXPECT_EQ(loadedContext(), 24);
    // Success on this route gives no message, whereas a file handed over by the runner is
    // announced.
    EXPECT_TRUE(messages.isEmpty());

    dialogChoice = picked + QStringLiteral("/missing.corvel");
    // The failure becomes one message. It does not come out of the task, or waitFor() would throw
    // here.
    QCoro::waitFor(models->installModel());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не удалось установить файл модели Ondrel.")});
}

// The runner's end of the channel, answering as the test says.
class ScriptedRunner
{
public:
    // The handler captures this, so the object must stay where it was built. Calls are counted
    // before the method name is looked at, so an unexpected method also shows in the count.
    explicit ScriptedRunner(engine::BinaryMessenger &messenger)
        : m_channel(messenger, kModelOpenChannel)
    {
        m_channel.setMethodCallHandler(
            [this](const engine::MethodCall &call, engine::MethodResult result) {
                ++calls;
                if (call.method != "next") {
                    result.notImplemented();
                    return;
                }
                if (answerError)
                    result.error("BROKEN", "no");
                else
                    result.success();
            });
    }
    void available() { m_channel.invokeMethod("available", engine::EncodableValue()); }

    int calls = 0;
    bool answerError = false;

private:
    engine::MethodChannel m_channel;
};

TEST_F(ModelManagerTest, TheDrainEndsOnNullAndOnAnErrorAndAvailableRestartsIt)
{
    ScriptedRunner runner(messenger.platform());
    models->start();
    // The count is part of the condition because draining() alone could be false before the first
    // question has been asked.
    ASSERT_TRUE(waitUntil([&] { return runner.calls == 1 && !models->draining(); }));
    settle();
    EXPECT_EQ(runner.calls, 1);

    // An error answer is shown once and ends the drain instead of asking for ever.
    runner.answerError = true;
    runner.available();
    ASSERT_TRUE(waitUntil([&] { return runner.calls == 2 && !models->draining(); }));
    // Leaves room for a second question, so the unchanged count shows that an error is not
    // retried.
    settle();
    EXPECT_EQ(runner.calls, 2);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не удалось открыть файл модели Ondrel.")});

    runner.answerError = false;
    runner.available();
    ASSERT_TRUE(waitUntil([&] { return runner.calls == 3 && !models->draining(); }));
    settle();
    EXPECT_EQ(runner.calls, 3);
    // Still the one message from before: a null answer ends the drain without saying anything.
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(ModelManagerTest, WithoutARunnerTheDrainEndsQuietly)
{
    // The manager has its messenger, but nobody has registered a handler at the other end, so its
    // question finds no one to answer.
    models->start();
    settle();
    ASSERT_TRUE(waitUntil([&] { return !models->draining(); }));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ModelManagerTest, AHandedOverFileIsInstalledAndSelectedOnceTheShellIsIdle)
{
    // The queue is declared before the channel that works on it, so it is destroyed after it.
    runner::ModelOpenQueue queue;
    runner::ModelOpenChannel channel(messenger.platform(), queue);
    const QString path = picked + QStringLiteral("/Модель.corvel");
    writeFile(path, modelBytes(24));
    models->selectModel(false);
    ASSERT_TRUE(waitUntil([&] { return !shell->busy(); }));
    models->start();
    // The first drain ends on an empty queue, so the file offered below can be picked up only
    // through the notice that follows it.
    ASSERT_TRUE(waitUntil([&] { return !models->draining(); }));

    // Handed over while an answer runs: installed right after it ends.
    shell->beginAnswer(QStringLiteral("c"));
    ASSERT_TRUE(queue.offer(path.toUtf8()));
    channel.notifyAvailable();
    settle();
    // While an answer runs the file stays in the queue rather than being taken out and held, so it
    // is still there when the shell becomes idle.
    EXPECT_EQ(queue.size(), 1);
    EXPECT_FALSE(shell->model());
    shell->endAnswer();

    ASSERT_TRUE(waitUntil([&] { return shell->model() != nullptr && !shell->busy(); }));
    EXPECT_EQ(queue.size(), 0);
    EXPECT_EQ(readFile(installed()), modelBytes(24));
    // The model was switched off above, so this shows that the import itself selected it.
    EXPECT_TRUE(shell->workspace().useTamso);
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Модель Ondrel импортирована и выбрана для чата.")});

    // More than four fit through one after the other: the queue drains as files come.
    for (int i = 0; i < 6; ++i) {
        messages.clear();
        ASSERT_TRUE(queue.offer(path.toUtf8()));
        channel.notifyAvailable();
        // Waiting for the end of the drain as well as the message keeps the rounds apart: each
        // offer meets an empty queue.
        ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty() && !models->draining(); }));
        EXPECT_EQ(queue.size(), 0);
    }
}

TEST_F(ModelManagerTest, FilesOfTheStartAreInstalledInOrderAndAFailureDoesNotStopTheRest)
{
    const QString good = picked + QStringLiteral("/good.CORVEL");
    writeFile(good, modelBytes(32));
    runner::ModelOpenQueue queue;
    runner::ModelOpenChannel channel(messenger.platform(), queue);
    // Already waiting before the start, so its place in the messages shows when the queue is
    // served.
    ASSERT_TRUE(queue.offer(QByteArrayLiteral("/nowhere/handed.txt")));
    start({QStringLiteral("--x"), picked + QStringLiteral("/missing.corvel"), good});
    // "--x" is no model file and is left out. The missing file is kept, because arguments are
    // chosen by name without looking at the disk.
    EXPECT_EQ(models->pendingModelFiles().size(), 2u);
    models->start();
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 3 && !models->draining(); }));
    // The order is the point: missing argument, good argument, then the file from the queue. The
    // failure at each end neither stops the others nor undoes the good install.
    EXPECT_EQ(messages,
              (QStringList{QStringLiteral("Не удалось установить файл модели Ondrel."),
                           QStringLiteral("Модель Ondrel импортирована и выбрана для чата."),
                           QStringLiteral("Не удалось установить файл модели Ondrel.")}));
    EXPECT_EQ(loadedContext(), 32);
    EXPECT_TRUE(models->pendingModelFiles().empty());
}

} // namespace
} // namespace corvel
