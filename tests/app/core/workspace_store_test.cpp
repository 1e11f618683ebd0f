/*
 * Runs WorkspaceStore against real folders in a temporary directory: finding the data root,
 * loading, importing, saving, relocating and being killed in mid-save. The fixture builds a new
 * store object for each call, so results are read back through a different object from the one
 * that wrote them. The store's work comes back as futures; the tests block on them, and a failure
 * arrives as an exception rethrown by the wait. FailNext, shared by the fixture's stores, makes
 * one chosen step fail. The two crash tests belong together: the second starts this program again
 * to run the first as a child.
 */
#include "app/core/workspace_store.h"

#include "app/core/ids.h"

#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

// Read by the crash test, which hands the child a copy of this process's environment with two
// variables added.
extern char **environ;

namespace corvel {
namespace {

using Step = WorkspaceStoreFaults::Step;

// Fails the next time the armed step runs, as a full disk would.
class FailNext : public WorkspaceStoreFaults
{
public:
    // The step is stored before the flag. check() reads the flag first, so a thread that sees it
    // set also sees the new step.
    void arm(Step step)
    {
        m_step = step;
        m_armed = true;
    }
    // Disarms itself before throwing, so the next run of the same step succeeds and a test can go
    // on to save again. The message ends up as "Injected failure: " followed by the path, which
    // WriteFails relies on.
    void check(Step step, const QString &path) override
    {
        if (m_armed && step == m_step) {
            m_armed = false;
            throw IoError(path.toStdString(), "Injected failure");
        }
    }
    // Still true after an operation when the armed step was not reached, which tells an injected
    // failure from one with another cause.
    bool armed() const { return m_armed; }

private:
    // Atomic because the store hands back futures, so check() may run on another thread than
    // arm().
    std::atomic<bool> m_armed = false;
    std::atomic<Step> m_step = Step::writeDocument;
};

// A file that cannot be opened reads as empty, so a comparison proves that the file exists only
// when the expected bytes are not empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Makes the parent folders first, which is how several tests bring the home or library folder into
// being. A failed ASSERT leaves this function but not the calling test, and it is the reason the
// function returns void.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Hidden entries are included because the store's temporary files start with a dot. The list is
// sorted by name, so it can be compared as a whole. A folder that does not exist gives an empty
// list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Chats get new ids and times on each call, so two calls with the same arguments give unequal
// workspaces; keep the returned object to compare with later. Titles are the name plus an index,
// such as "old0" and "old1", and the number of chats sets how large the saved document is.
Workspace sampleWorkspace(const QString &name, int chats = 2)
{
    QList<Chat> list;
    for (int i = 0; i < chats; ++i) {
        Message m{u"Сообщение "_qs + QString::number(i),
                  {},
                  UtcTime::now(),
                  MessageRole::user,
                  {},
                  false};
        list.append({newId(), name + QString::number(i), {m}, false, false, {}, {}});
    }
    return Workspace::initial().copyWith({.chats = list, .name = name});
}

// Turns the outcome into text so that tables can compare it: the exception's message, or "no
// error" on success. It waits without asking for a result, which lets it take QFuture<void> as
// well.
template <typename T> std::string errorOf(QFuture<T> future)
{
    try {
        future.waitForFinished();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

// Home and data root are separate folders, and neither exists after SetUp(), so a test can see
// what the store itself creates. The temporary directory is deleted together with the fixture.
class StoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_home = m_dir.filePath(u"home"_qs);
        m_root = m_dir.filePath(u"data"_qs);
        m_faults = std::make_shared<FailNext>();
    }

    // Gives a new object for the same root on each call. The shared m_faults means that arming a
    // step affects whichever store runs it next.
    WorkspaceStore store() const { return WorkspaceStore(m_root, m_home, m_faults); }
    QString document() const { return m_root + u"/workspace.json"_qs; }
    QString files() const { return m_root + u"/files"_qs; }

    QTemporaryDir m_dir;
    QString m_home;
    QString m_root;
    std::shared_ptr<FailNext> m_faults;
};

// ---- configured ----

TEST_F(StoreTest, RedirectFileChoosesTheDataRoot)
{
    const struct
    {
        const char *what;
        // No value means that no redirect file is written; an empty array means that the file
        // exists and is empty. Both must lead to the home folder.
        std::optional<QByteArray> location;
        QString root;
    } cases[] = {
        {"no redirect", std::nullopt, m_home},
        {"blank redirect", QByteArray("  \n"), m_home},
        {"empty redirect", QByteArray(), m_home},
        {"redirect", QByteArray(" /srv/Мои данные/Corvel Workspace\n"),
         u"/srv/Мои данные/Corvel Workspace"_qs},
        {"no-break spaces", QByteArray("\xC2\xA0/srv/x\r\n\xC2\xA0"), u"/srv/x"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the file of the row before, so that a row without a location has no redirect
        // wherever it stands in the table.
        QFile::remove(m_home + u"/.location"_qs);
        if (c.location)
            writeFile(m_home + u"/.location"_qs, *c.location);
        // The named folders need not exist at this point. configured() takes the path as it is,
        // and load() is what checks the folder.
        const WorkspaceStore s = WorkspaceStore::configured(m_home).result();
        EXPECT_EQ(s.root(), c.root);
        EXPECT_EQ(s.home(), m_home);
        EXPECT_EQ(s.cache(), c.root + u"/cache"_qs);
    }
}

TEST_F(StoreTest, UnreadableRedirectFailsConfiguration)
{
    // FF and FE do not occur in UTF-8, so the path cannot be decoded and configuration fails
    // instead of falling back to the home folder.
    writeFile(m_home + u"/.location"_qs, "/srv/\xFF\xFE");
    EXPECT_EQ(errorOf(WorkspaceStore::configured(m_home)), "Invalid UTF-8");
    QFile::remove(m_home + u"/.location"_qs);
    // A folder in place of the redirect file is there but cannot be read. This has to be an error,
    // because only a missing or blank redirect means the home folder.
    ASSERT_TRUE(QDir().mkpath(m_home + u"/.location"_qs));
    EXPECT_THROW(WorkspaceStore::configured(m_home).result(), IoError);
}

// What the redirect names decides whether the load may open a workspace there.
TEST_F(StoreTest, RedirectThatNamesNoFolderFailsTheLoad)
{
    const QString missing = m_dir.filePath(u"unmounted/Corvel Workspace"_qs);
    const QString aFile = m_dir.filePath(u"a file"_qs);
    writeFile(aFile, "not a folder");
    const struct
    {
        const char *what;
        QByteArray location;
        std::string error; // "" when the load gives the initial workspace
    } cases[] = {
        {"a folder that is not there", missing.toUtf8(), "Workspace folder not found: "},
        {"a relative path", "Corvel Workspace", "Workspace location is not an absolute path: "},
        {"a relative path with dots", "./data", "Workspace location is not an absolute path: "},
        {"a NUL character", m_root.toUtf8() + '\0' + "/elsewhere",
         "Workspace location holds a NUL character: "},
        {"a file", aFile.toUtf8(), "Workspace location is not a folder: "},
        {"an empty folder", m_dir.path().toUtf8(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(m_home + u"/.location"_qs, c.location);
        const WorkspaceStore s = WorkspaceStore::configured(m_home).result();
        if (c.error.empty()) {
            // An existing folder without a document is a valid new workspace, unlike a folder that
            // is missing.
            EXPECT_EQ(s.load().result(), Workspace::initial());
            continue;
        }
        // Caught here by type, since errorOf() would accept any standard exception and the load
        // must fail with IoError.
        try {
            s.load().waitForFinished();
            ADD_FAILURE() << "loaded";
        } catch (const IoError &e) {
            // The messages end with the path, so just the fixed beginning is compared.
            EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error);
        }
    }
    // If the load created the folder, a drive that is not mounted would turn into an empty
    // workspace on the next load.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(StoreTest, LoadSucceedsOnceTheRedirectedFolderIsBack)
{
    const QString moved = m_dir.filePath(u"drive/Corvel Workspace"_qs);
    const Workspace w = sampleWorkspace(u"Аня"_qs);
    // Saves through a store built directly on the future location, which also makes the parent
    // folder "drive" that is renamed below.
    WorkspaceStore(moved, m_home).save(w).waitForFinished();
    writeFile(m_home + u"/.location"_qs, moved.toUtf8() + '\n');
    // Renaming the parent folder stands in for unmounting the drive: the redirect still names a
    // path that no longer exists, while the document stays whole under "away".
    ASSERT_TRUE(QDir().rename(m_dir.filePath(u"drive"_qs), m_dir.filePath(u"away"_qs)));

    const WorkspaceStore s = WorkspaceStore::configured(m_home).result();
    EXPECT_THROW(s.load().waitForFinished(), IoError);
    EXPECT_FALSE(QFileInfo::exists(moved));

    // Retrying after the drive is back reads the document that was there all along.
    ASSERT_TRUE(QDir().rename(m_dir.filePath(u"away"_qs), m_dir.filePath(u"drive"_qs)));
    EXPECT_EQ(WorkspaceStore::configured(m_home).result().load().result(), w);
}

// ---- load ----

TEST_F(StoreTest, MissingDocumentGivesTheInitialWorkspaceAndCreatesNothing)
{
    // The root is missing here too, but this store was not built from a redirect, so a missing
    // folder means a first start and not an error.
    EXPECT_EQ(store().load().result(), Workspace::initial());
    EXPECT_FALSE(QFileInfo::exists(m_root));
}

// Interrupted saves and relocations leave their temporary files; the next load removes those
// and nothing else.
TEST_F(StoreTest, LoadRemovesOnlyTheStoresOwnTemporaryFiles)
{
    const QString id = newId();
    const QStringList ours{u".workspace-"_qs + id + u".tmp"_qs,
                           u".workspace-"_qs + newId() + u".tmp"_qs};
    // In the home folder both name forms count as the store's own, the one for redirects and the
    // one for documents.
    const QStringList oursInHome{u".location-"_qs + id + u".tmp"_qs,
                                 u".workspace-"_qs + newId() + u".tmp"_qs};
    // Each name misses the pattern in its own way. The one with a dash swaps a single digit and so
    // keeps the right length of 32, and the one with "*" checks that the pattern text itself is an
    // ordinary name.
    const QStringList others{
        u".workspace-"_qs + id.toUpper() + u".tmp"_qs, // not an id of ours
        u".workspace-"_qs + id.left(31) + u".tmp"_qs,  // one digit short
        u".workspace-"_qs + id + u"0.tmp"_qs,          // one digit long
        u".workspace-"_qs + id + u".tmp~"_qs,          // another suffix
        u".workspace-"_qs + id + u".TMP"_qs,
        u"workspace-"_qs + id + u".tmp"_qs, // not hidden
        u".workspace-"_qs + id.left(16) + u'-' + id.mid(17) + u".tmp"_qs,
        u".workspace-*.tmp"_qs,
        u"notes.tmp"_qs,
        u".location"_qs,
    };
    const Workspace w = sampleWorkspace(u"Аня"_qs);
    store().save(w).waitForFinished();
    for (const QString &name : ours + others)
        writeFile(m_root + u'/' + name, "left over");
    for (const QString &name : oursInHome + others)
        writeFile(m_home + u'/' + name, "left over");
    // A folder and a link of the pattern's form are not the store's own files.
    const QString folder = u".workspace-"_qs + newId() + u".tmp"_qs;
    // The link points at notes.tmp, so the last check of this test would show if anything had been
    // done to the file behind it.
    const QString link = u".location-"_qs + newId() + u".tmp"_qs;
    ASSERT_TRUE(QDir().mkpath(m_home + u'/' + folder));
    ASSERT_EQ(::symlink(QFile::encodeName(m_home + u"/notes.tmp"_qs).constData(),
                        QFile::encodeName(m_home + u'/' + link).constData()),
              0);
    // Has to come after the loops above, because ".location" is among the other names and was just
    // filled with "left over".
    writeFile(m_home + u"/.location"_qs, m_root.toUtf8());

    const WorkspaceStore s = WorkspaceStore::configured(m_home).result();
    EXPECT_EQ(s.load().result(), w);

    QStringList expectedRoot = others;
    expectedRoot << u"workspace.json"_qs;
    // entries() sorts by name, so the expected names have to be sorted before the lists can match.
    expectedRoot.sort();
    EXPECT_EQ(entries(m_root), expectedRoot);
    QStringList expectedHome = others;
    expectedHome << folder << link;
    expectedHome.sort();
    EXPECT_EQ(entries(m_home), expectedHome);
    EXPECT_EQ(readFile(m_home + u"/notes.tmp"_qs), "left over");
}

TEST_F(StoreTest, SavedDocumentIsCompactJsonAndLoadsBack)
{
    const Workspace w = sampleWorkspace(u"Аня"_qs);
    store().save(w).waitForFinished();
    // dump() without an indent gives JSON on one line, and the file must hold exactly those bytes
    // with nothing added at the end.
    EXPECT_EQ(readFile(document()), QByteArray::fromStdString(w.toJson().dump()));
    EXPECT_EQ(entries(m_root), QStringList{u"workspace.json"_qs});
    EXPECT_EQ(store().load().result(), w);
}

TEST_F(StoreTest, BadDocumentsFailTheLoadAndStayAsTheyAre)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"not JSON", "{\"schemaVersion\":1,", "Invalid JSON"},
        {"byte-order mark", "\xEF\xBB\xBF{}", "Invalid JSON"},
        {"not UTF-8", "{\"schemaVersion\":1,\"name\":\"\xC3\x28\"}", "Invalid UTF-8"},
        {"a list", "[]", "Invalid workspace document"},
        {"other schema", "{\"schemaVersion\":2}", "Unsupported workspace schema"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(document(), c.bytes);
        EXPECT_EQ(errorOf(store().load()), c.message);
        // A load that fails must not repair, replace or remove the document, since it may be the
        // sole copy of the user's data.
        EXPECT_EQ(readFile(document()), c.bytes);
    }
    // The schema is right but fields such as "name" and "welcomed" are missing. This passes the
    // schema check and fails while the fields are read, hence the other exception type.
    writeFile(document(), R"({"schemaVersion":1,"chats":[],"projects":[],"files":[]})");
    EXPECT_THROW(store().load().result(), TypeError);
}

// Left without its closing brace on purpose, so that tests can append more fields. Whoever uses it
// has to add the final brace.
const QByteArray kMinimalDocument = R"({"schemaVersion":1,"chats":[],"projects":[],"files":[],)"
                                    R"("name":"","welcomed":false,"reduceMotion":false,)"
                                    R"("largeText":false)";

// The minimal document nested to depth levels in all: "browser" holds depth - 1 arrays,
// which its lenient reader ignores.
QByteArray documentOfDepth(int depth)
{
    if (depth <= 1)
        return kMinimalDocument + '}';
    // The outer object is the first level, so depth 3 appends two arrays, "browser":[[]], and
    // depth 513 appends 512.
    return kMinimalDocument + R"(,"browser":)" + QByteArray(depth - 1, '[') +
           QByteArray(depth - 1, ']') + '}';
}

TEST_F(StoreTest, DocumentNestedPastTheLimitFailsAsInvalidJson)
{
    const struct
    {
        // 512 and 513 sit on either side of the limit. The depth of 100'000 would make a reader
        // that recurses without a limit run out of stack.
        int depth;
        const char *error;
    } cases[] = {
        {1, "no error"},
        {512, "no error"},
        {513, "Invalid JSON"},
        {100'000, "Invalid JSON"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.depth);
        const QByteArray bytes = documentOfDepth(c.depth);
        writeFile(document(), bytes);
        EXPECT_EQ(errorOf(store().load()), c.error);
        EXPECT_EQ(readFile(document()), bytes);
    }
    // Deep values elsewhere in the document are refused the same way, before any field
    // reader sees them.
    for (const char *key : {"chats", "name", "language", "installedLanguages", "zoom", "x"}) {
        SCOPED_TRACE(key);
        // For "chats" and "name" this is a second entry with the same key, after the valid one in
        // the minimal document.
        writeFile(document(), kMinimalDocument + ",\"" + key + "\":" + QByteArray(100'000, '[') +
                                  QByteArray(100'000, ']') + '}');
        EXPECT_EQ(errorOf(store().load()), "Invalid JSON");
    }
}

TEST_F(StoreTest, DocumentWithANulByteFailsAsInvalidJson)
{
    const QByteArray document = documentOfDepth(1);
    // The NUL stands after the document with and without more text, before it, and inside it. A
    // reader that stopped at the first NUL would take the first two for a complete document.
    for (const QByteArray &bytes : {document + '\0' + "garbage", document + '\0', '\0' + document,
                                    document.left(20) + '\0' + document.mid(20)}) {
        // The local variable hides the fixture's method of the same name, so the path needs
        // "this->".
        writeFile(this->document(), bytes);
        EXPECT_EQ(errorOf(store().load()), "Invalid JSON") << bytes.toStdString();
        EXPECT_EQ(readFile(this->document()), bytes);
    }
}

TEST_F(StoreTest, LoadCompletesLibraryRecordsWithoutWritingBack)
{
    const QString stamped = newId(), missing = newId(), scan = newId(), text = newId(),
                  photo = newId(), other = newId();
    // No file is written for the id in "missing": its record must come through the load unchanged
    // rather than fail it.
    writeFile(files() + u'/' + stamped, "plain");
    writeFile(files() + u'/' + scan, "%PDF-1.7 ...");
    writeFile(files() + u'/' + text, "%PDF-1.7 but named .txt");
    writeFile(files() + u'/' + photo, "\xFF\xD8\xFF\xE0");
    writeFile(files() + u'/' + other, "no known kind");

    // A modification time with microseconds, in a known instant.
    const auto mtime = UtcTime::parseIso(u"2021-03-04T05:06:07.123456Z");
    ASSERT_TRUE(mtime);
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = mtime->microsecondsSinceEpoch() / 1'000'000;
    // Set in nanoseconds, while the record is expected to hold .123456 seconds. The last three
    // digits are cut off; rounding would give .123457.
    times[0].tv_nsec = times[1].tv_nsec = 123'456'789;
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(files() + u'/' + stamped).constData(), times, 0),
        0);

    const auto added = UtcTime::parseIso(u"2020-01-01T00:00:00Z");
    const QList<LibraryFile> stored = {
        {stamped, u"stamped.txt"_qs, 5, std::nullopt, std::nullopt},
        {missing, u"gone"_qs, 5, std::nullopt, std::nullopt},
        {scan, u"scan"_qs, 12, std::nullopt, added},
        {text, u"notes.txt"_qs, 23, std::nullopt, added},
        {photo, u"photo.jpeg"_qs, 4, std::nullopt, added},
        {other, u"data.bin"_qs, 13, u"gif"_qs, added},
        // Not a valid id, but nothing about it needs its file.
        {u"abc"_qs, u"old.txt"_qs, 1, std::nullopt, added},
    };
    const Workspace w = Workspace::initial().copyWith({.files = stored});
    store().save(w).waitForFinished();
    const QByteArray before = readFile(document());

    const Workspace loaded = store().load().result();
    // Two records change. The first gets its time from the file, and "scan", a name without an
    // extension, gets its kind from the file's bytes. "notes.txt" also holds PDF bytes but stays
    // without a kind.
    QList<LibraryFile> expected = stored;
    expected[0].addedAt = mtime;
    expected[2].format = u"pdf"_qs;
    // "gif" is the record's own kind already, and the bytes match no kind: it stays.
    EXPECT_EQ(loaded.files, expected);
    // With the original records put back, the loaded workspace must equal the saved one, so
    // nothing besides the library records was touched.
    EXPECT_EQ(loaded.copyWith({.files = stored}), w);
    // The completed values live in the loaded workspace alone until someone saves it.
    EXPECT_EQ(readFile(document()), before);
}

TEST_F(StoreTest, RecordWithAnInvalidIdFailsTheLoadWhenItsFileIsNeeded)
{
    const auto added = UtcTime::parseIso(u"2020-01-01T00:00:00Z");
    const struct
    {
        const char *what;
        LibraryFile file;
        // An invalid id matters only when the file has to be opened, for a missing time or for a
        // name that does not tell the kind. "ABC" has a time and ends in ".png", so it loads as it
        // is.
        bool fails;
    } cases[] = {
        {"time missing", {u"abc"_qs, u"a.txt"_qs, 1, std::nullopt, std::nullopt}, true},
        {"kind unknown", {u"../../etc/passwd"_qs, u"passwd"_qs, 1, std::nullopt, added}, true},
        {"nothing needed", {u"ABC"_qs, u"a.png"_qs, 1, std::nullopt, added}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A valid record whose file is absent goes first, so the bad record is met second and is
        // read back at index 1.
        const LibraryFile good{newId(), u"x"_qs, 1, std::nullopt, std::nullopt};
        store()
            .save(Workspace::initial().copyWith({.files = QList<LibraryFile>{good, c.file}}))
            .waitForFinished();
        if (c.fails) {
            EXPECT_EQ(errorOf(store().load()), "Invalid file ID");
        } else {
            EXPECT_EQ(store().load().result().files.value(1), c.file);
        }
    }
}

// ---- kinds, paths ----

TEST(WorkspaceStoreSniff, FirstBytesGiveTheKind)
{
    const struct
    {
        // The lengths are given where the bytes contain NUL, at which a plain literal would stop.
        // Signatures are paired with a row one byte short: 8 and 7 bytes for PNG, 12 and 11 for
        // WebP. The four bytes after "RIFF" may hold anything, but "WEBP" must follow them.
        QByteArray head;
        std::optional<QString> kind;
    } cases[] = {
        {QByteArray("\x89PNG\r\n\x1a\n", 8), u"png"_qs},
        {QByteArray("\x89PNG\r\n\x1a", 7), std::nullopt},
        {QByteArray("\xFF\xD8\xFF", 3), u"jpg"_qs},
        {QByteArray("\xFF\xD8", 2), std::nullopt},
        {"GIF89a", u"gif"_qs},
        {"GIF7", std::nullopt},
        {QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), u"webp"_qs},
        {QByteArray("RIFF\x10\0\0\0WEBP", 12), u"webp"_qs},
        {QByteArray("RIFF\x10\0\0\0WEB", 11), std::nullopt},
        {QByteArray("RIFF\x10\0\0\0WAVE", 12), std::nullopt},
        {"%PDF-1.4", u"pdf"_qs},
        {"%PDF", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WorkspaceStore::sniffKind(c.head), c.kind) << c.head.toHex().toStdString();
}

TEST_F(StoreTest, LocalFileAcceptsOnlyExactIds)
{
    const QString id = newId();
    // The path is worked out from the id alone; no such file exists here.
    EXPECT_EQ(store().localFile({id, u"a"_qs, 0, {}, {}}), m_root + u"/files/"_qs + id);
    // "../" plus 29 digits has the right length of 32, so checking the length would not be enough
    // to keep the path inside the library folder.
    for (const QString &bad :
         {u"abc"_qs, id.toUpper(), u"../"_qs + id.left(29), id + u"/"_qs, QString()}) {
        // localFile() throws directly instead of through a future, and with FormatError, not
        // IoError.
        try {
            store().localFile({bad, u"a"_qs, 0, {}, {}});
            ADD_FAILURE() << bad.toStdString();
        } catch (const FormatError &e) {
            EXPECT_STREQ(e.what(), "Invalid file ID");
        }
    }
}

// ---- imports ----

TEST_F(StoreTest, ImportedBytesAreStoredUnderANewIdWithTheirKind)
{
    const struct
    {
        const char16_t *name;
        QByteArray bytes;
        // Empty when the bytes match no kind or when the name already says it. PNG bytes named
        // "picture.png" give none and the same signature named "picture.jpg" gives "png", while
        // "photo.jpeg" still gets "jpg" because its extension is spelled differently.
        std::optional<QString> format;
    } cases[] = {
        {u"photo.jpeg", QByteArray("\xFF\xD8\xFF\xE1rest"), u"jpg"_qs},
        {u"picture.png", QByteArray("\x89PNG\r\n\x1a\nIHDR", 12), std::nullopt},
        {u"scan", "%PDF-1.7", u"pdf"_qs},
        {u"empty.txt", "", std::nullopt},
        {u"tiny", QByteArray("\xFF\xD8\xFF", 3), u"jpg"_qs},
        {u"short.riff", QByteArray("RIFF\0\0\0\0WEB", 11), std::nullopt},
        {u"clip.webp", QByteArray("RIFF\0\0\0\0WEBPVP8L", 16), std::nullopt},
        {u"anim.gif", "GIF89a", std::nullopt},
        {u"picture.jpg", QByteArray("\x89PNG\r\n\x1a\n", 8), u"png"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        const LibraryFile f = store().importBytes(QString::fromUtf16(c.name), c.bytes).result();
        EXPECT_TRUE(isValidId(f.id));
        EXPECT_EQ(f.name, QStringView(c.name));
        EXPECT_EQ(f.size, c.bytes.size());
        EXPECT_EQ(f.format, c.format);
        EXPECT_TRUE(f.addedAt.has_value());
        EXPECT_EQ(readFile(store().localFile(f)), c.bytes);
    }
    // The folder is new for this test, so one entry per row shows that no import replaced another
    // or left something extra.
    EXPECT_EQ(entries(files()).size(), std::size(cases));
}

TEST_F(StoreTest, ImportLimitIsTwentyFiveMebibytes)
{
    // Exactly the limit is still accepted; one byte more, further down, is refused.
    const QByteArray exact(WorkspaceStore::maxImportBytes, 'x');
    const LibraryFile f = store().importBytes(u"big.txt"_qs, exact).result();
    EXPECT_EQ(QFileInfo(store().localFile(f)).size(), WorkspaceStore::maxImportBytes);
    // Removed so that the empty folder at the end proves that the refused import left nothing
    // behind.
    QFile::remove(store().localFile(f));

    const QByteArray over(WorkspaceStore::maxImportBytes + 1, 'x');
    EXPECT_THROW(store().importBytes(u"big.txt"_qs, over).result(), FileTooLarge);
    EXPECT_TRUE(entries(files()).isEmpty());
}

// A picked file whose stream gives `total` bytes (or fails after `failAfter`), whatever
// length it reported when it was picked.
PickedFile pickedStream(const QString &path, qint64 length, qint64 total, qint64 failAfter = -1)
{
    PickedFile file;
    file.path = path;
    file.length = length;
    // The numbers are captured by value and the stream is made inside the call, so opening the
    // same picked file again starts from the beginning.
    file.open = [total, failAfter]() -> std::unique_ptr<ByteStream> {
        class Stream : public ByteStream
        {
        public:
            Stream(qint64 total, qint64 failAfter) : m_left(total), m_failAfter(failAfter) {}
            // Gives up to max bytes and then 0 once the total is used up, which marks the end of
            // the stream.
            qint64 read(char *buffer, qint64 max) override
            {
                // Tested before bytes are given, so the failure comes with the first read at or
                // beyond failAfter, and a little more than that may already have been handed out.
                // The default of -1 turns it off.
                if (m_failAfter >= 0 && m_given >= m_failAfter)
                    throw IoError("picked", "Device went away");
                const qint64 n = std::min(max, m_left);
                std::fill(buffer, buffer + n, char('a' + m_given % 26));
                m_left -= n;
                m_given += n;
                return n;
            }

        private:
            qint64 m_left;
            qint64 m_failAfter;
            qint64 m_given = 0;
        };
        return std::make_unique<Stream>(total, failAfter);
    };
    return file;
}

TEST_F(StoreTest, ImportFileTakesTheLastPathSegmentAndCountsTheBytes)
{
    // The picked file claims 10 bytes but gives 300'000. The record must hold the number that was
    // copied, not the number that was claimed.
    const LibraryFile f =
        store().importFile(pickedStream(u"/home/u/Документы/Report.docx"_qs, 10, 300'000)).result();
    EXPECT_TRUE(isValidId(f.id));
    EXPECT_EQ(f.name, u"Report.docx"_qs);
    EXPECT_EQ(f.size, 300'000);
    EXPECT_EQ(QFileInfo(store().localFile(f)).size(), 300'000);

    const QString source = m_dir.filePath(u"picked.pdf"_qs);
    writeFile(source, "%PDF-1.5 body");
    const LibraryFile real = store().importFile(PickedFile::fromPath(source)).result();
    EXPECT_EQ(real.name, u"picked.pdf"_qs);
    EXPECT_EQ(readFile(store().localFile(real)), "%PDF-1.5 body");
    // The bytes say PDF and so does the name, so the record needs no kind of its own.
    EXPECT_FALSE(real.format.has_value());
}

TEST_F(StoreTest, FailedImportsLeaveNoPartialFile)
{
    const qint64 limit = WorkspaceStore::maxImportBytes;
    const struct
    {
        const char *what;
        PickedFile file;
        // The first row is refused by its reported length, as its stream is empty. The second
        // reports 100 bytes and goes over the limit while it is copied. The third breaks off after
        // about half its bytes, when part of the file may already be written.
        bool tooLarge;
    } cases[] = {
        {"reported too large", pickedStream(u"/a/big.bin"_qs, limit + 1, 0), true},
        {"grew after picking", pickedStream(u"/a/grows.bin"_qs, 100, limit + 1), true},
        {"stream fails", pickedStream(u"/a/broken.bin"_qs, 1'000'000, 1'000'000, 500'000), false},
        {"not a regular file", PickedFile::fromPath(m_dir.path()), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.tooLarge)
            EXPECT_THROW(store().importFile(c.file).result(), FileTooLarge);
        else
            EXPECT_THROW(store().importFile(c.file).result(), IoError);
        EXPECT_TRUE(entries(files()).isEmpty()) << entries(files()).join(u' ').toStdString();
    }

    // A failure of the write itself, where the rows above fail on the source side.
    m_faults->arm(Step::writeImport);
    EXPECT_THROW(store().importBytes(u"a.txt"_qs, "abc").result(), IoError);
    EXPECT_TRUE(entries(files()).isEmpty());

    // A file where the library folder should be.
    QDir(files()).removeRecursively();
    // With a plain file at this path the library folder cannot be made. The import must fail and
    // leave that file alone.
    writeFile(files(), "in the way");
    EXPECT_THROW(store().importBytes(u"a.txt"_qs, "abc").result(), IoError);
    EXPECT_EQ(readFile(files()), "in the way");
}

// ---- save failures ----

class SaveFailure : public StoreTest
{
protected:
    // After a failed save the previous document is whole and no temporary file is left;
    // the next save works.
    void expectOldDocumentKept(const std::function<void()> &failSave)
    {
        const Workspace old = sampleWorkspace(u"old"_qs);
        store().save(old).waitForFinished();
        const QByteArray before = readFile(document());
        // Runs between two good saves. The callback has to leave the process able to write again,
        // because another save follows below.
        failSave();
        EXPECT_EQ(readFile(document()), before);
        // Listed before the load below, since loading removes left-over temporary files and would
        // hide one that the failed save had forgotten.
        EXPECT_EQ(entries(m_root), QStringList{u"workspace.json"_qs});
        EXPECT_EQ(store().load().result(), old);

        const Workspace next = sampleWorkspace(u"next"_qs);
        store().save(next).waitForFinished();
        EXPECT_EQ(store().load().result(), next);
        EXPECT_EQ(entries(m_root), QStringList{u"workspace.json"_qs});
    }
};

TEST_F(SaveFailure, WriteFails)
{
    expectOldDocumentKept([this] {
        // Armed inside the callback, after the first save is done; armed earlier, it would break
        // that save instead.
        m_faults->arm(Step::writeDocument);
        const QString error =
            QString::fromStdString(errorOf(store().save(sampleWorkspace(u"new"_qs))));
        // The temporary file sits beside the document under a fresh id.
        EXPECT_TRUE(QRegularExpression(u"^Injected failure: "_qs +
                                       QRegularExpression::escape(m_root) +
                                       u"/\\.workspace-[0-9a-f]{32}\\.tmp$"_qs)
                        .match(error)
                        .hasMatch())
            << error.toStdString();
    });
}

TEST_F(SaveFailure, RenameFails)
{
    expectOldDocumentKept([this] {
        // Here the new content has already been written to the temporary file and just the last
        // step fails, so the test shows that the file is cleaned up even then.
        m_faults->arm(Step::renameDocument);
        EXPECT_THROW(store().save(sampleWorkspace(u"new"_qs)).waitForFinished(), IoError);
    });
}

TEST_F(SaveFailure, FileSizeLimitStopsTheWrite)
{
    expectOldDocumentKept([this] {
        // The write then fails with EFBIG instead of the process being killed.
        struct sigaction ignore = {}, previous = {};
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write
        // returns an error that the store can report.
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
        struct rlimit old = {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // Changes the soft limit and keeps the hard one, so that the old value can be set again
        // without special rights.
        struct rlimit small = old;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The ids of 200 chats alone take 200 × 32 = 6400 bytes, more than the limit of 4096. The
        // outcome is kept as text and checked after the limit and the signal action are restored,
        // because both apply to the whole process.
        const std::string error = errorOf(store().save(sampleWorkspace(u"big"_qs, 200)));
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::sigaction(SIGXFSZ, &previous, nullptr);
        // The system's own wording for EFBIG has to reach the caller in the message.
        EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    });
}

TEST_F(StoreTest, SaveFailsWhenAFileStandsWhereTheRootShouldBe)
{
    writeFile(m_root, "not a folder");
    EXPECT_THROW(store().save(sampleWorkspace(u"x"_qs)).waitForFinished(), IoError);
    EXPECT_EQ(readFile(m_root), "not a folder");
}

TEST_F(StoreTest, OverlappingSavesLandInTheOrderTheyWereMade)
{
    QList<QFuture<void>> pending;
    Workspace last;
    for (int i = 0; i < 40; ++i) {
        // Sizes vary so that a later save would often finish first if saves overlapped.
        last = sampleWorkspace(u"v"_qs + QString::number(i), (i % 2) ? 1 : 300);
        // Not waited for, so up to 40 saves can be pending together. Each goes through its own
        // store object, which means that the order has to hold between objects with the same root.
        pending.append(store().save(last));
    }
    for (auto &f : pending)
        f.waitForFinished();
    // The last save, i = 39, has one chat and follows one with 300. If the two overlapped, the
    // larger one could finish later and win.
    EXPECT_EQ(store().load().result(), last);
    EXPECT_EQ(entries(m_root), QStringList{u"workspace.json"_qs});
}

// ---- relocate ----

class Relocate : public StoreTest
{
protected:
    void SetUp() override
    {
        // Comes first because it sets the paths and the fault object that the lines below use.
        StoreTest::SetUp();
        m_chosen = m_dir.filePath(u"chosen"_qs);
        ASSERT_TRUE(QDir().mkpath(m_chosen));
        ASSERT_TRUE(QDir().mkpath(m_home));
        // Imported before the workspace is built, since the workspace has to list the records that
        // the imports return.
        a = store().importBytes(u"a.txt"_qs, "first file").result();
        b = store().importBytes(u"b.png"_qs, QByteArray("\x89PNG\r\n\x1a\n", 8)).result();
        workspace = sampleWorkspace(u"moved"_qs).copyWith({.files = QList<LibraryFile>{a, b}});
        store().save(workspace).waitForFinished();
        // The redirect names the old root from the start, so a relocation has to replace an
        // existing redirect, and a failed one must leave exactly these bytes.
        writeFile(m_home + u"/.location"_qs, m_root.toUtf8());
        // Kept as bytes, so later checks also notice a rewrite that happens to load as an equal
        // workspace.
        m_oldDocument = readFile(document());
    }

    // The store makes its own folder inside the chosen one and does not use the chosen folder
    // itself as the root.
    QString target() const { return m_chosen + u"/Corvel Workspace"_qs; }

    // The old root and the redirect are as they were before the relocation.
    void expectOldRootInForce()
    {
        EXPECT_EQ(readFile(document()), m_oldDocument);
        EXPECT_EQ(readFile(m_home + u"/.location"_qs), m_root.toUtf8());
        // Also shows that no temporary redirect file was left in the home folder.
        EXPECT_EQ(entries(m_home), QStringList{u".location"_qs});
        EXPECT_EQ(WorkspaceStore::configured(m_home).result().root(), m_root);
        EXPECT_EQ(store().load().result(), workspace);
    }

    QString m_chosen;
    QByteArray m_oldDocument;
    LibraryFile a, b;
    Workspace workspace;
};

TEST_F(Relocate, CopiesEverythingThenRedirects)
{
    const WorkspaceStore moved = store().relocate(m_chosen, workspace).result();
    EXPECT_EQ(moved.root(), target());
    EXPECT_EQ(moved.home(), m_home);
    // The records keep their ids, so the same record finds its copy through the new store.
    EXPECT_EQ(readFile(moved.localFile(a)), "first file");
    EXPECT_EQ(readFile(moved.localFile(b)), QByteArray("\x89PNG\r\n\x1a\n", 8));
    // The redirect holds the bare path, without a line break at the end.
    EXPECT_EQ(readFile(m_home + u"/.location"_qs), target().toUtf8());
    EXPECT_EQ(entries(m_home), QStringList{u".location"_qs});
    EXPECT_EQ(WorkspaceStore::configured(m_home).result().root(), target());
    EXPECT_EQ(moved.load().result(), workspace);
    // The old root is left as it was.
    EXPECT_EQ(readFile(document()), m_oldDocument);
    EXPECT_EQ(entries(files()).size(), 2);
}

TEST_F(Relocate, ExistingTargetFailsAtOnceAndTouchesNothing)
{
    // Puts a file of the user's into the target, which makes the folder exist before the
    // relocation starts.
    writeFile(target() + u"/mine.txt"_qs, "user data");
    try {
        store().relocate(m_chosen, workspace).waitForFinished();
        ADD_FAILURE() << "relocated";
    } catch (const IoError &e) {
        EXPECT_EQ(e.path(), target().toStdString());
        EXPECT_EQ(std::string(e.what()), "Corvel Workspace already exists: " + e.path());
    }
    // The folder still holds just the user's file, so nothing was copied before the check.
    EXPECT_EQ(entries(target()), QStringList{u"mine.txt"_qs});
    expectOldRootInForce();
}

TEST_F(Relocate, MissingChosenFolderFails)
{
    // A chosen folder that is missing is an error; relocation does not make it.
    EXPECT_THROW(store().relocate(m_chosen + u"/nope"_qs, workspace).waitForFinished(), IoError);
    expectOldRootInForce();
}

TEST_F(Relocate, FailedStepKeepsTheOldRootAndThePartialTarget)
{
    const struct
    {
        const char *what;
        Step step;
    } cases[] = {
        {"copy", Step::copyFile},
        {"document", Step::writeDocument},
        {"redirect", Step::writeLocation},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the partial target of the row before. Otherwise the relocation would stop at
        // "already exists" without reaching the armed step.
        QDir(target()).removeRecursively();
        m_faults->arm(c.step);
        EXPECT_THROW(store().relocate(m_chosen, workspace).waitForFinished(), IoError);
        // Shows that the failure came from the armed step and not from something earlier.
        EXPECT_FALSE(m_faults->armed());
        expectOldRootInForce();
        // What was built stays; nothing in the chosen folder is deleted.
        EXPECT_TRUE(QFileInfo(target()).isDir());
        // The partial target blocks a second attempt into the same folder until someone removes
        // it. The fault is spent by now, so this message comes from the check for an existing
        // target.
        EXPECT_EQ(errorOf(store().relocate(m_chosen, workspace)),
                  "Corvel Workspace already exists: " + target().toStdString());
    }
}

TEST_F(Relocate, HomeThatIsNotAFolderFailsBeforeRedirecting)
{
    // The data root is good, but the redirect cannot be written below a plain file.
    const QString home = m_dir.filePath(u"home-file"_qs);
    writeFile(home, "x");
    const WorkspaceStore s(m_root, home, m_faults);
    EXPECT_THROW(s.relocate(m_chosen, workspace).waitForFinished(), IoError);
    EXPECT_EQ(readFile(home), "x");
    EXPECT_EQ(readFile(document()), m_oldDocument);
}

TEST_F(Relocate, RecordWithAnInvalidIdFails)
{
    // The first record is valid and the second has path parts in its id, so a good record ahead of
    // it must not let the bad one through.
    const Workspace bad =
        workspace.copyWith({.files = QList<LibraryFile>{a, {u"x/../../y"_qs, u"y"_qs, 1, {}, {}}}});
    EXPECT_EQ(errorOf(store().relocate(m_chosen, bad)), "Invalid file ID");
    expectOldRootInForce();
}

// ---- crash safety ----

// Run only as the child of the crash test below: saves numbered versions until killed.
Workspace crashVersion(const QString &tag, int n)
{
    // The size goes from 20 to 380 chats and starts again every seven versions, so kills meet
    // short and long writes. The name is the tag, a dash and the number, for example "r3-12"; the
    // parent splits it at the dash, so a tag may not contain one.
    return sampleWorkspace(tag + u'-' + QString::number(n), 20 + (n % 7) * 60);
}

TEST(WorkspaceStoreCrash, SavingChild)
{
    const char *root = std::getenv("CORVEL_CRASH_ROOT");
    const char *tag = std::getenv("CORVEL_CRASH_TAG");
    // In an ordinary run the variables are not set and the test has to be skipped here, because
    // the loop below does not end by itself.
    if (!root || !tag)
        GTEST_SKIP() << "only runs as the child of KilledSavesLeaveAWholeDocument";
    const WorkspaceStore s(QString::fromUtf8(root), QString::fromUtf8(root));
    for (int n = 0;; ++n) {
        // Waiting means that version n is on disk before version n + 1 starts.
        s.save(crashVersion(QString::fromUtf8(tag), n)).waitForFinished();
        // Tells the parent that this round's first save is complete. The marker lies beside the
        // root, so it does not mix with the files under test.
        if (n == 0)
            writeFile(QString::fromUtf8(root) + u"/../started-"_qs + QString::fromUtf8(tag), "");
    }
}

TEST(WorkspaceStoreCrash, KilledSavesLeaveAWholeDocument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath(u"root"_qs);
    QByteArray exe = QFile::encodeName(QCoreApplication::applicationFilePath());
    // A fixed seed gives the same series of delays in each run, though the moment a kill lands
    // still depends on the machine.
    std::mt19937 rng(7);
    const auto temporaries = [&root] {
        return QDir(root).entryList({u".workspace-*.tmp"_qs}, QDir::Files | QDir::Hidden).size();
    };
    int advanced = 0;    // rounds killed after a later save had finished
    int interrupted = 0; // rounds killed in the middle of a save

    constexpr int rounds = 25;
    for (int round = 0; round < rounds; ++round) {
        // A new tag per round tells this round's documents from the one the round before left in
        // the same root.
        const QByteArray tag = "r" + QByteArray::number(round);
        QList<QByteArray> env;
        for (char **e = environ; *e; ++e)
            env.append(*e);
        env.append("CORVEL_CRASH_ROOT=" + QFile::encodeName(root));
        env.append("CORVEL_CRASH_TAG=" + tag);
        std::vector<char *> envp;
        // The pointers lead into the strings that env owns, so env must stay alive and unchanged
        // until the child has been spawned.
        for (QByteArray &e : env)
            envp.push_back(e.data());
        // The environment list has to end with a null pointer, as does argv below.
        envp.push_back(nullptr);
        // Limits the child to the saving test, so it does not run this test again and spawn
        // children of its own.
        QByteArray filter = "--gtest_filter=WorkspaceStoreCrash.SavingChild";
        char *argv[] = {exe.data(), filter.data(), nullptr};

        // Counted before the child starts, so that a file left by its interrupted save shows up as
        // an increase.
        const qsizetype temporariesBefore = temporaries();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Sends the child's standard output away, to keep its test report out of this one.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        // posix_spawn returns the error number itself and 0 on success.
        ASSERT_EQ(posix_spawn(&pid, exe.constData(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);

        // Wait for the first save of this round, then kill at a random moment of later ones.
        const QString started = dir.filePath(u"started-"_qs + QString::fromLatin1(tag));
        // A child that starts slowly on a busy machine is waited for, within a generous bound.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!QFileInfo::exists(started) && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(QFileInfo::exists(started)) << "child never saved";
        // Up to 40 ms, chosen at random, so the kills fall at different points of the saves.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40'000)(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        // Once the child is reaped it cannot write any more, so the folder is stable for the
        // checks below.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child that ended by itself, say through a failed save, exits normally and fails here.
        ASSERT_TRUE(WIFSIGNALED(status));

        // Has to be counted before the load, which removes these files.
        if (temporaries() > temporariesBefore)
            ++interrupted;
        // A document that was cut off would make result() throw and fail the test, so the file
        // must be complete after the kill.
        const Workspace onDisk = WorkspaceStore(root, root).load().result();
        // The load tidies up after the killed save.
        EXPECT_EQ(temporaries(), 0);
        const QStringList parts = onDisk.name.split(u'-');
        ASSERT_EQ(parts.size(), 2) << onDisk.name.toStdString();
        // The first save of this round had finished before the kill, so a document from an earlier
        // round would mean that a finished save was lost.
        EXPECT_EQ(parts[0], QString::fromLatin1(tag));
        const int n = parts[1].toInt();
        // Rebuilds the version from its number. With n = 9, 20 + (9 % 7) × 60 = 140 chats are
        // expected.
        const Workspace expected = crashVersion(parts[0], n);
        // Chats carry fresh ids and times, so compare what the version number determines.
        ASSERT_EQ(onDisk.chats.size(), expected.chats.size());
        for (qsizetype i = 0; i < expected.chats.size(); ++i)
            EXPECT_EQ(onDisk.chats[i].title, expected.chats[i].title);
        // Version 0 was on disk before the kill was due; a higher number means that a later save
        // was completed as well.
        if (n > 0)
            ++advanced;
    }
    // The kills must have landed while saves were running, not only after the first one.
    EXPECT_GT(advanced + interrupted, 0);
    // Puts the counts into the test report, where they show how often the kills hit a running
    // save.
    RecordProperty("advanced", advanced);
    RecordProperty("interrupted", interrupted);
}

} // namespace
} // namespace corvel
