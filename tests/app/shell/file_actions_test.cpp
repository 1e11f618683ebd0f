/*
 * Runs FileActions against a real WorkspaceStore in a temporary folder, while scripted fakes
 * answer the dialogs, prompts and launcher. A typical test stores bytes, calls start() with a
 * workspace that lists them, arms a fault or an answer, and waits for the action with
 * QCoro::waitFor. It then compares three things that have to agree: the messages shown, the state
 * held by the shell, and what a new store reads from disk. The FileNameRules tests need none of
 * this and call the naming functions directly.
 */
#include "app/shell/file_actions.h"

#include "app/assistant/tamso/tamso_weights.h"
#include "app/core/ids.h"
#include "app/shell/shell_controller.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/run_task.h"
#include "tests/support/tamso_weights_writer.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QException>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace corvel {
namespace {

const QString kTooLarge = QStringLiteral("Файл превышает лимит 25 МБ.");

// Makes one save fail for each time it is armed. The fixture passes the same object to each store
// it creates, so it does not matter which of them does the writing.
class Faults : public WorkspaceStoreFaults
{
public:
    // Atomic because the store hands back futures, so a check may run on another thread than the
    // test that arms it.
    std::atomic<bool> failNextSave{false};
    void check(Step step, const QString &path) override
    {
        // The step is compared first, so other steps leave the flag armed. The exchange reads and
        // clears it in one go, and the next save succeeds without the test resetting anything.
        if (step == Step::writeDocument && failNextSave.exchange(false))
            throw IoError(path.toStdString(), "disk full");
    }
};

// Dialogs that answer as the test says, and remember what they were asked. Answers are
// returned as copies: the task's promise moves from an lvalue it is handed.
class ScriptedDialogs : public desktop::FileDialogs
{
public:
    QStringList files;
    std::optional<QString> saveTo;
    std::optional<QString> folder;
    QList<desktop::FileTypeGroup> offered;
    QString suggested;
    int opened = 0;
    // While set, the open dialog stays open until the promise finishes.
    std::shared_ptr<QPromise<void>> hold;

    QCoro::Task<QStringList> pickFiles(QWidget *, QString, bool,
                                       QList<desktop::FileTypeGroup> accept) override
    {
        ++opened;
        offered = accept;
        // With hold set, the task suspends here and its caller stays unfinished, which lets a test
        // start a second action in the meantime. Without it the answer comes back without any
        // wait.
        if (hold) {
            const QFuture<void> held = hold->future();
            co_await held;
        }
        const QStringList answer = files;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> pickSaveFile(QWidget *, QString,
                                                     QString suggestedName) override
    {
        ++opened;
        suggested = suggestedName;
        const std::optional<QString> answer = saveTo;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> pickFolder(QWidget *, QString) override
    {
        ++opened;
        const std::optional<QString> answer = folder;
        co_return answer;
    }
};

// Records what it was asked to open; an application takes the file when `opens` says so.
class RecordingLauncher : public desktop::Launcher
{
public:
    // The two answers are separate: opens is what openLocalFile reports, starts is what showFolder
    // reports.
    bool opens = true;
    bool starts = true;
    QStringList files;
    QByteArrayList contents;
    QStringList folders;

    QCoro::Task<bool> openLocalFile(QString path) override
    {
        files << path;
        QFile file(path);
        // The bytes are read during the call, so the record shows what an application would have
        // found at that moment. An unreadable file adds an empty array, which keeps contents and
        // files matched by index.
        contents << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        co_return opens;
    }
    bool showFolder(QString path) override
    {
        folders << path;
        return starts;
    }
};

// Creates the missing parent folders and replaces any earlier content. A failed ASSERT ends only
// this helper, not the test that called it, although the test is still marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A missing file and an empty one both give an empty array, so tests that care about the
// difference ask QFileInfo::exists as well.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and system entries are included so that a leftover temporary file or a dangling link
// cannot go unnoticed. Sorting by name makes the list comparable, and a folder that does not exist
// gives an empty list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Each of these begins with the signature of its format and goes on as plain text. That is enough
// for a look at the first bytes, but nothing here could be decoded as a picture or document.
const QByteArray kPng = QByteArrayLiteral("\x89PNG\r\n\x1a\n picture");
const QByteArray kPdf = QByteArrayLiteral("%PDF-1.7\n document");

// Members are initialised in the order they are declared, so dir has to come before the paths
// built from it. They are destroyed in reverse, which puts actions before the shell it was built
// on, and both before the lists and flags that the callbacks reach through this.
class FileActionsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString home = dir.path() + QStringLiteral("/home");
    QString root = dir.path() + QStringLiteral("/root");
    std::shared_ptr<Faults> faults = std::make_shared<Faults>();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    // start() does not clear the recorded messages, confirmations or questions. A test that loops
    // or calls an action twice clears them itself, or counts on them adding up.
    QStringList messages;
    QStringList confirmations;
    bool confirmAnswer = true;
    std::optional<QString> textAnswer;
    QStringList asked; // "title|initial"
    QList<DocumentPageProps> shownPages;
    int imageCacheClears = 0;
    // Left empty, it acts like a picker that was cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> avatarPicker;
    std::unique_ptr<ShellController> shell;
    std::unique_ptr<FileActions> actions;

    void SetUp() override { start(Workspace::initial()); }

    // Each call builds a new store over the same folders and the same faults, so it sees what the
    // shell's store wrote. It always means the original root: after a move the shell's own store
    // is elsewhere, and the two can be compared.
    WorkspaceStore store() const { return WorkspaceStore(root, home, faults); }

    // Replaces the shell and the actions, as a restart of the application would, while the
    // temporary folder keeps its content. The workspace is handed to the shell directly and not
    // read from disk. Pointers and spies on the earlier shell are not valid afterwards.
    void start(const Workspace &workspace)
    {
        // The old actions were built on the shell that is about to be replaced, so they have to go
        // first.
        actions.reset();
        ShellUi ui;
        ui.showMessage = [this](const QString &m) { messages << m; };
        // Only the title is kept, because that is what tells the confirmations apart. The answer
        // is read when the question is asked, so a test can change confirmAnswer between two
        // calls.
        ui.confirm = [this](const QString &title, const QString &) -> QCoro::Task<bool> {
            confirmations << title;
            co_return confirmAnswer;
        };
        ui.askText = [this](const QString &title,
                            const QString &initial) -> QCoro::Task<std::optional<QString>> {
            asked << title + u'|' + initial;
            const std::optional<QString> answer = textAnswer;
            co_return answer;
        };
        shell = std::make_unique<ShellController>(store(), workspace, QList<LanguagePack>{},
                                                  nullptr, ui);
        FileActions::Options options;
        options.dialogs = dialogs;
        options.launcher = launcher;
        options.showDocument = [this](DocumentPageProps props) -> QCoro::Task<> {
            shownPages << props;
            co_return;
        };
        options.pickAvatar = [this]() -> QCoro::Task<std::optional<QString>> {
            // Calling an empty std::function would throw, so the unset case is answered before the
            // call.
            if (!avatarPicker)
                co_return std::nullopt;
            co_return co_await avatarPicker();
        };
        options.clearDecodedImages = [this] { ++imageCacheClears; };
        actions = std::make_unique<FileActions>(*shell, options);
    }

    // A library file with its bytes in the store.
    LibraryFile stored(const QString &name, const QByteArray &bytes)
    {
        // result() blocks until the import is done and rethrows its error. The record returned is
        // in no workspace yet; the test has to pass it to withFiles() for the shell to know it.
        return store().importBytes(name, bytes).result();
    }

    Workspace withFiles(QList<LibraryFile> files, QList<Chat> chats = {})
    {
        // copyWith takes the named fields and keeps the others, so everything except chats and
        // files stays at the initial defaults.
        return Workspace::initial().copyWith(
            {.chats = std::move(chats), .files = std::move(files)});
    }

    // The document as a fresh start would read it.
    Workspace reloaded() const { return store().load().result(); }

    QString bytesPath(const LibraryFile &file) const { return store().localFile(file); }

    // The store names its byte files by id, so this list can be compared directly with record ids.
    // It shows bytes without a record, which the workspace alone would not reveal.
    QStringList storedFileNames() const { return entries(root + QStringLiteral("/files")); }

    const LibraryFile *find(const QString &id) const
    {
        for (const LibraryFile &f : shell->workspace().files) {
            if (f.id == id)
                return &f;
        }
        return nullptr;
    }
};

// The name is split at the last dot unless that dot is the first character. So "archive.tar.gz"
// gives "archive.tar" and ".gz", while ".env" is all base. In each row base and extension joined
// give the name back, and a rename relies on that.
TEST(FileNameRules, BaseAndExtension)
{
    struct Case
    {
        const char *name, *base, *extension;
    } const cases[] = {
        {"notes.txt", "notes", ".txt"},           {".env", ".env", ""},
        {"archive.tar.gz", "archive.tar", ".gz"}, {"README", "README", ""},
        {"trailing.", "trailing", "."},           {".hidden.md", ".hidden", ".md"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fileBase(QString::fromUtf8(c.name)), QString::fromUtf8(c.base)) << c.name;
        EXPECT_EQ(fileExtension(QString::fromUtf8(c.name)), QString::fromUtf8(c.extension))
            << c.name;
    }
    for (const char *bad : {"a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"})
        EXPECT_TRUE(hasForbiddenCharacter(QString::fromUtf8(bad))) << bad;
    // Commas, spaces, brackets and Cyrillic letters are ordinary characters in a name and must not
    // be refused.
    EXPECT_FALSE(hasForbiddenCharacter(u"план, версия 2 (итог).txt"));
}

TEST(FileNameRules, EditedFilesKeepTheirBaseAndImagesBecomePng)
{
    // A copy takes its suffix from the first five characters of the id, here "01234". The suffix
    // goes between base and extension, so ".env", which has no extension, gets it at the very end.
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    struct Case
    {
        const char *name;
        std::optional<QString> format;
        DocumentSave mode;
        const char *expected;
    } const cases[] = {
        {"photo.jpg", std::nullopt, DocumentSave::original, "photo.png"},
        {"photo.jpg", std::nullopt, DocumentSave::copy, "photo-01234.png"},
        {"report.docx", std::nullopt, DocumentSave::copy, "report-01234.docx"},
        {"notes.txt", std::nullopt, DocumentSave::original, "notes.txt"},
        {"scan", QStringLiteral("png"), DocumentSave::original, "scan.png"},
        {".env", std::nullopt, DocumentSave::copy, ".env-01234"},
    };
    for (const Case &c : cases) {
        LibraryFile item;
        item.name = QString::fromUtf8(c.name);
        item.format = c.format;
        EXPECT_EQ(editedFileName(item, c.mode, id), QString::fromUtf8(c.expected)) << c.name;
    }
}

// The cache name is the id, a dash and the cleaned name. The checked format is added as an
// extension when the name's own does not fit it: "launch.desktop" checked as pdf becomes
// "launch.desktop.pdf". "photo.jpeg" already fits jpg, and a webp named "picture.png" keeps its
// name too.
TEST(FileNameRules, CacheCopiesAreNamedByTheCheckedKind)
{
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    struct Case
    {
        const char *name;
        std::optional<QString> format;
        const char *expected; // after the id and "-"
    } const cases[] = {
        {"a:b?.pdf", std::nullopt, "a_b_.pdf"},
        {"Report.PDF", std::nullopt, "Report.PDF"},
        // Content that was sniffed as another kind than the name says: the handler must be
        // the one of the checked kind, never one chosen from the name.
        {"launch.desktop", QStringLiteral("pdf"), "launch.desktop.pdf"},
        {"install.sh", QStringLiteral("pdf"), "install.sh.pdf"},
        {"scan", QStringLiteral("pdf"), "scan.pdf"},
        {"photo.jpeg", QStringLiteral("jpg"), "photo.jpeg"},
        {"picture.png", QStringLiteral("webp"), "picture.png"},
        {"notes.txt", QStringLiteral("pdf"), "notes.txt.pdf"},
        {"a\\b/c|d<e>f\"g*h.txt", std::nullopt, "a_b_c_d_e_f_g_h.txt"},
    };
    for (const Case &c : cases) {
        LibraryFile file;
        file.id = id;
        file.name = QString::fromUtf8(c.name);
        file.format = c.format;
        EXPECT_EQ(cacheCopyName(file), id + u'-' + QString::fromUtf8(c.expected)) << c.name;
    }
    // Kept out of the table because its names are C strings, which would end at the NUL. The
    // character becomes "_" like the forbidden ones, and the text after it survives.
    LibraryFile withNul;
    withNul.id = id;
    withNul.name = QStringLiteral("a") + QChar(u'\0') + QStringLiteral(".desktop.txt");
    EXPECT_EQ(cacheCopyName(withNul), id + QStringLiteral("-a_.desktop.txt"));
}

// The limit of 255 counts encoded bytes, not characters. The id and dash take 33 of them and
// ".pdf" takes 4, which leaves 218 for the base: 109 Cyrillic letters at two bytes each, or "x"
// and 54 emoji at four bytes each, 217 in all. The last row would fit exactly with its 222
// letters, 33 + 222 = 255, and is cut only because ".png" is added.
TEST(FileNameRules, LongCacheNamesFitTheFileSystemWithoutSplittingACharacter)
{
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // a surrogate pair
    struct Case
    {
        QString name;
        std::optional<QString> format;
        QString extension;
    } const cases[] = {
        {QString(300, QChar(u'ж')) + QStringLiteral(".pdf"), std::nullopt, QStringLiteral(".pdf")},
        {QStringLiteral("x") + emoji.repeated(120) + QStringLiteral(".txt"), std::nullopt,
         QStringLiteral(".txt")},
        {QString(400, QChar(u'a')) + QStringLiteral(".desktop"), QStringLiteral("pdf"),
         QStringLiteral(".pdf")},
        {QString(222, QChar(u'b')), QStringLiteral("png"), QStringLiteral(".png")},
    };
    for (const Case &c : cases) {
        LibraryFile file;
        file.id = id;
        file.name = c.name;
        file.format = c.format;
        const QString name = cacheCopyName(file);
        const QByteArray bytes = QFile::encodeName(name);
        EXPECT_LE(bytes.size(), 255) << name.toStdString();
        // Keeping characters whole costs at most three bytes when the next one takes four, so a
        // correct cut stays at 252 or more.
        EXPECT_GE(bytes.size(), 250) << "cut no more than needed";
        EXPECT_TRUE(name.startsWith(id + u'-'));
        EXPECT_TRUE(name.endsWith(c.extension)) << name.toStdString();
        // Half a surrogate pair cannot be encoded, so a cut inside an emoji would not come back as
        // the same name. The conversion to QString is what runs the decoder, so hasError() has to
        // be asked after it.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        EXPECT_EQ(QString(decode(bytes)), name);
        EXPECT_FALSE(decode.hasError());
    }
}

// The user edits the base alone and the old extension is put back behind the answer, so "backup"
// for "archive.tar.gz" gives "backup.gz". A cancelled prompt, an empty answer and a forbidden
// character all end the same way: no change, no message and no file returned.
TEST_F(FileActionsTest, RenameOffersTheBaseAndKeepsTheExtension)
{
    struct Case
    {
        const char *name;
        std::optional<QString> answer;
        const char *offered;
        const char *result; // empty: nothing changes and none comes back
    } const cases[] = {
        {"notes.txt", QStringLiteral("plan"), "notes", "plan.txt"},
        {".env", QStringLiteral("x"), ".env", "x"},
        {"archive.tar.gz", QStringLiteral("backup"), "archive.tar", "backup.gz"},
        {"notes.txt", QStringLiteral("a/b"), "notes", ""},
        {"notes.txt", QStringLiteral("what?"), "notes", ""},
        {"notes.txt", QString(), "notes", ""},
        {"notes.txt", std::nullopt, "notes", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass imports again and so works with new records. The second file is listed first,
        // so the checks also show that a rename keeps the file's place in the list.
        const LibraryFile file = stored(QString::fromUtf8(c.name), "text");
        const LibraryFile other = stored(QStringLiteral("other.md"), "more");
        start(withFiles({other, file}));
        asked.clear();
        messages.clear();
        textAnswer = c.answer;
        const std::optional<LibraryFile> renamed = QCoro::waitFor(actions->renameFile(file));
        EXPECT_EQ(asked,
                  QStringList{QStringLiteral("Название файла|") + QString::fromUtf8(c.offered)});
        EXPECT_TRUE(messages.isEmpty());
        // An empty expected name marks the refused answers. The workspace has to be exactly what
        // start() was given.
        if (*c.result == 0) {
            EXPECT_FALSE(renamed);
            EXPECT_EQ(shell->workspace().files, (QList<LibraryFile>{other, file}));
            continue;
        }
        ASSERT_TRUE(renamed);
        // Built from the old record with only the name changed, so a rename that touched the id,
        // size or format would fail the comparison.
        LibraryFile expected = file;
        expected.name = QString::fromUtf8(c.result);
        EXPECT_EQ(*renamed, expected);
        EXPECT_EQ(shell->workspace().files, (QList<LibraryFile>{other, expected}));
        EXPECT_EQ(reloaded().files, (QList<LibraryFile>{other, expected}));
    }
}

TEST_F(FileActionsTest, AFailedRenameKeepsTheOldNameAndReturnsTheFileAsItIs)
{
    const LibraryFile file = stored(QStringLiteral("notes.txt"), "text");
    start(withFiles({file}));
    textAnswer = QStringLiteral("plan");
    faults->failNextSave = true;
    const std::optional<LibraryFile> result = QCoro::waitFor(actions->renameFile(file));
    // A failed save is not treated like a cancelled prompt: the caller gets the unchanged record
    // back, and the message tells the user what happened.
    EXPECT_EQ(result, file);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не удалось переименовать файл.")});
    EXPECT_EQ(shell->workspace().files.first().name, QStringLiteral("notes.txt"));
}

// Saving over the original creates a record with a new id and deletes the old bytes. Each place
// that held the old id therefore has to be given the new one in the same action: the file list,
// the messages, the open chat's attachments and the drafts of other chats.
TEST_F(FileActionsTest, StoringAnEditedPhotoReplacesItEverywhere)
{
    // The photo stands between two other files so that the checks can tell replacing it in place
    // from removing it and adding the result at an end.
    const LibraryFile before = stored(QStringLiteral("before.txt"), "a");
    const LibraryFile photo = stored(QStringLiteral("photo.jpg"), "\xff\xd8\xff old photo");
    const LibraryFile after = stored(QStringLiteral("after.txt"), "b");
    Message question;
    question.text = QStringLiteral("look");
    question.fileIds = {photo.id, after.id};
    // The answer carries a role, a source and a flag besides its text. If the new ids were put in
    // by rebuilding messages from a few fields, the comparison further down would notice what was
    // lost.
    Message answer;
    answer.text = QStringLiteral("seen");
    answer.role = MessageRole::research;
    answer.sources = {ChatSource{QStringLiteral("T"), QStringLiteral("https://ru.wikipedia.org/x"),
                                 QStringLiteral("e"), std::nullopt}};
    answer.isModelInfo = true;
    answer.fileIds = {photo.id};
    Chat chat;
    chat.id = newId();
    chat.title = QStringLiteral("c");
    chat.messages = {question, answer};
    Chat other;
    other.id = newId();
    other.title = QStringLiteral("o");
    start(withFiles({before, photo, after}, {chat, other}));
    // A draft left in another chat and the attachments of the message being written.
    shell->openChat(other);
    shell->setAttachments({photo.id, before.id});
    // Opening the second chat leaves the attachments just set behind as the first one's draft. The
    // next call then fills the list of the chat that is open.
    shell->openChat(chat);
    shell->setAttachments({after.id, photo.id});

    const std::optional<LibraryFile> result =
        QCoro::waitFor(actions->saveDocument(photo, kPng, DocumentSave::original));
    ASSERT_TRUE(result);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(result->name, QStringLiteral("photo.png"));
    EXPECT_NE(result->id, photo.id);
    EXPECT_TRUE(isValidId(result->id));
    EXPECT_EQ(result->size, kPng.size());
    // The result takes the photo's position, between its old neighbours.
    EXPECT_EQ(shell->workspace().files, (QList<LibraryFile>{before, *result, after}));
    EXPECT_EQ(readFile(bytesPath(*result)), kPng);
    EXPECT_FALSE(QFileInfo::exists(bytesPath(photo))) << "the old bytes are deleted";

    Message mappedQuestion = question;
    mappedQuestion.fileIds = {result->id, after.id};
    Message mappedAnswer = answer;
    mappedAnswer.fileIds = {result->id};
    const QList<Chat> &chats = shell->workspace().chats;
    ASSERT_EQ(chats.size(), 2);
    EXPECT_EQ(chats.at(0).messages, (QList<Message>{mappedQuestion, mappedAnswer}));
    EXPECT_EQ(chats.at(1), other);
    EXPECT_EQ(reloaded().chats, chats);
    // Only the photo's id is swapped and the order stays as it was, both here and in the stored
    // draft.
    EXPECT_EQ(shell->attachments(), (QStringList{after.id, result->id}));
    EXPECT_EQ(shell->drafts().value(other.id).files, (QStringList{result->id, before.id}));
}

// A copy goes to the front of the list, and messages go on pointing to the original. Only the
// message being written changes, and only if the original is attached to it.
TEST_F(FileActionsTest, StoringACopyPutsItFirstAndLeavesTheOriginal)
{
    const LibraryFile first = stored(QStringLiteral("first.txt"), "a");
    const LibraryFile report = stored(QStringLiteral("report.docx"), "PK old");
    Message message;
    message.fileIds = {report.id};
    Chat chat;
    chat.id = newId();
    chat.messages = {message};
    start(withFiles({first, report}, {chat}));

    const std::optional<LibraryFile> copy =
        QCoro::waitFor(actions->saveDocument(report, "PK new", DocumentSave::copy));
    ASSERT_TRUE(copy);
    // The suffix comes from a newly made id, so the test can check only its form: five lowercase
    // hexadecimal digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^report-[0-9a-f]{5}\\.docx$"))
                    .match(copy->name)
                    .hasMatch())
        << copy->name.toStdString();
    EXPECT_EQ(shell->workspace().files, (QList<LibraryFile>{*copy, first, report}));
    EXPECT_EQ(shell->workspace().chats, QList<Chat>{chat});
    EXPECT_EQ(readFile(bytesPath(report)), QByteArray("PK old"));
    EXPECT_EQ(readFile(bytesPath(*copy)), QByteArray("PK new"));
    // The original was not attached, so the copy is not attached either.
    EXPECT_TRUE(shell->attachments().isEmpty());

    // A copy of a file attached to the message being written takes its place there.
    shell->setAttachments({first.id, report.id});
    const std::optional<LibraryFile> second =
        QCoro::waitFor(actions->saveDocument(report, "PK newer", DocumentSave::copy));
    ASSERT_TRUE(second);
    // The copy's id stands where the original's stood, so the list does not grow and the same
    // document is not sent twice.
    EXPECT_EQ(shell->attachments(), (QStringList{first.id, second->id}));
}

// Both save modes run for both failures without a restart in between. Anything left behind by one
// failed pass, such as a stray file or a changed attachment, would break the next one as well.
TEST_F(FileActionsTest, AnEditedFileThatCannotBeStoredLeavesEverythingAsItWas)
{
    const LibraryFile notes = stored(QStringLiteral("notes.txt"), "old");
    start(withFiles({notes}));
    shell->setAttachments({notes.id});
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool failSave;
        QString message;
    } const cases[] = {
        {"the workspace cannot be stored", "new", true,
         QStringLiteral("Не удалось сохранить файл.")},
        {"the bytes are over the limit", QByteArray(WorkspaceStore::maxImportBytes + 1, 'x'), false,
         kTooLarge},
    };
    for (const Case &c : cases) {
        for (DocumentSave mode : {DocumentSave::original, DocumentSave::copy}) {
            SCOPED_TRACE(c.name);
            messages.clear();
            // Assigned in every pass, so a fault that the previous one did not use up cannot leak
            // into this one.
            faults->failNextSave = c.failSave;
            const std::optional<LibraryFile> result =
                QCoro::waitFor(actions->saveDocument(notes, c.bytes, mode));
            EXPECT_FALSE(result);
            EXPECT_EQ(messages, QStringList{c.message});
            EXPECT_EQ(shell->workspace().files, QList<LibraryFile>{notes});
            EXPECT_EQ(storedFileNames(), QStringList{notes.id}) << "no new file stays behind";
            EXPECT_EQ(readFile(bytesPath(notes)), QByteArray("old"));
            EXPECT_EQ(shell->attachments(), QStringList{notes.id});
            // The flag has to be released on failure too, since an action started while the shell
            // is busy is dropped.
            EXPECT_FALSE(shell->busy());
        }
    }
}

TEST_F(FileActionsTest, DeleteAsksThenRemovesTheRecordAndItsBytes)
{
    const LibraryFile keep = stored(QStringLiteral("keep.txt"), "k");
    const LibraryFile doomed = stored(QStringLiteral("doomed.pdf"), kPdf);
    Message message;
    message.fileIds = {doomed.id};
    Chat chat;
    chat.id = newId();
    chat.messages = {message};
    start(withFiles({keep, doomed}, {chat}));

    confirmAnswer = false;
    EXPECT_FALSE(QCoro::waitFor(actions->deleteFile(doomed)));
    EXPECT_EQ(confirmations, QStringList{QStringLiteral("Удалить файл?")});
    EXPECT_EQ(shell->workspace().files.size(), 2);

    confirmAnswer = true;
    // The record has to be saved as deleted before the bytes go. With the save failing, both are
    // still there; in the other order the list would keep a file that has no content.
    faults->failNextSave = true;
    EXPECT_FALSE(QCoro::waitFor(actions->deleteFile(doomed)));
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Не удалось полностью удалить локальную копию.")});
    EXPECT_EQ(shell->workspace().files.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(bytesPath(doomed)));

    // The fault cleared itself when it fired, so the same call now goes through.
    EXPECT_TRUE(QCoro::waitFor(actions->deleteFile(doomed)));
    EXPECT_EQ(shell->workspace().files, QList<LibraryFile>{keep});
    EXPECT_EQ(reloaded().files, QList<LibraryFile>{keep});
    EXPECT_FALSE(QFileInfo::exists(bytesPath(doomed)));
    // The id in the message now points to no record, so code that shows messages has to cope with
    // ids it cannot find.
    EXPECT_EQ(shell->workspace().chats.first().messages.first().fileIds, QStringList{doomed.id})
        << "messages keep their file ids";
    // Bytes that are already gone do not fail a later delete.
    EXPECT_TRUE(QCoro::waitFor(actions->deleteFile(doomed)));
    // The one message is from the failed save above; the two deletes since then added none.
    EXPECT_EQ(messages.size(), 1);

    // Bytes that cannot be removed (a folder stands where they belong): the record is gone,
    // the page may close, and the user hears that the local copy stayed.
    const LibraryFile stuck = stored(QStringLiteral("stuck.txt"), "s");
    start(withFiles({keep, stuck}));
    messages.clear();
    // Writing a file below the old path turns that path into a folder that is not empty, which an
    // ordinary file removal cannot delete.
    ASSERT_TRUE(QFile::remove(bytesPath(stuck)));
    writeFile(bytesPath(stuck) + QStringLiteral("/inside"), "x");
    // The result tells whether the record is gone, not whether the disk is clean. Hence true here
    // together with a message, where the failed save above gave false with the same text.
    EXPECT_TRUE(QCoro::waitFor(actions->deleteFile(stuck)));
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Не удалось полностью удалить локальную копию.")});
    EXPECT_EQ(shell->workspace().files, QList<LibraryFile>{keep});
    EXPECT_EQ(reloaded().files, QList<LibraryFile>{keep});
    EXPECT_TRUE(QFileInfo(bytesPath(stuck)).isDir());
}

// The bytes start with the PDF signature and go on as a desktop entry, so name and content
// disagree about the kind. The content decides that the file may be opened, and so it also decides
// the extension under which the copy is handed over.
TEST_F(FileActionsTest, ADesktopEntryThatBeginsLikeAPdfOpensAsAPdfCopy)
{
    const QByteArray entry = QByteArrayLiteral(
        "%PDF-1.4\n[Desktop Entry]\nType=Application\nExec=sh -c 'touch /tmp/owned'\n");
    const LibraryFile file = stored(QStringLiteral("launch.desktop"), entry);
    ASSERT_EQ(file.format, QStringLiteral("pdf")) << "the store sniffed the content";
    start(withFiles({file}));

    QCoro::waitFor(actions->externalFile(file));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    ASSERT_EQ(launcher->files.size(), 1);
    const QString opened = launcher->files.first();
    // Both sides are made absolute, so the comparison does not depend on how the cache path is
    // written.
    EXPECT_EQ(QFileInfo(opened).absolutePath(), QFileInfo(store().cache()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(opened).fileName(), file.id + QStringLiteral("-launch.desktop.pdf"));
    EXPECT_FALSE(opened.endsWith(QStringLiteral(".desktop")));
    // Only the name is adapted; the content reaches the application byte for byte.
    EXPECT_EQ(launcher->contents.first(), entry);
}

TEST_F(FileActionsTest, OpeningElsewhereCopiesIntoTheCacheAndReportsAMissingApplication)
{
    const LibraryFile odd = stored(QStringLiteral("a:b?.pdf"), kPdf);
    const LibraryFile script = stored(QStringLiteral("tool.sh"), "#!/bin/sh\necho hi\n");
    start(withFiles({odd, script}));

    // An unknown kind copies nothing and asks no application.
    QCoro::waitFor(actions->externalFile(script));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Открытие этого типа файла недоступно.")});
    EXPECT_TRUE(launcher->files.isEmpty());
    // Even the cache folder is missing, so the kind must have been checked before anything was
    // written.
    EXPECT_FALSE(QFileInfo::exists(store().cache()));

    messages.clear();
    // The copy's name depends only on the record, so opening a file again meets its own earlier
    // copy. The content has to be replaced each time or the application would show old bytes.
    const QString copy = store().cache() + u'/' + odd.id + QStringLiteral("-a_b_.pdf");
    writeFile(copy, "an earlier copy, now stale");
    // The copy is made and handed over, but no application takes it. This gets its own text,
    // different from that of a failed copy further down.
    launcher->opens = false;
    QCoro::waitFor(actions->externalFile(odd));
    EXPECT_EQ(launcher->files, QStringList{copy});
    EXPECT_EQ(launcher->contents, QByteArrayList{kPdf}) << "the earlier copy is overwritten";
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("На устройстве нет приложения для этого файла.")});
    EXPECT_EQ(entries(store().cache()), QStringList{QFileInfo(copy).fileName()});

    messages.clear();
    // Without the stored bytes the copy itself cannot be made. The stale one in the cache must not
    // be offered instead.
    QFile::remove(bytesPath(odd));
    QCoro::waitFor(actions->externalFile(odd));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не удалось открыть файл.")});
}

TEST_F(FileActionsTest, ExportWritesTheCopyWholeOrNotAtAll)
{
    // The size matters for the last part: more than 300,000 bytes do not fit under the 65,536-byte
    // limit set there, so the write breaks off partway.
    const LibraryFile file = stored(QStringLiteral("big.pdf"), kPdf + QByteArray(300'000, 'z'));
    start(withFiles({file}));
    const QString outside = dir.path() + QStringLiteral("/exports");
    QDir().mkpath(outside);
    const QString target = outside + QStringLiteral("/copy.pdf");

    // No target means a cancelled dialog. The suggested name was still recorded, and nothing is
    // written or said.
    dialogs->saveTo.reset();
    QCoro::waitFor(actions->exportFile(file));
    EXPECT_EQ(dialogs->suggested, QStringLiteral("big.pdf"));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(entries(outside).isEmpty());

    dialogs->saveTo = target;
    QCoro::waitFor(actions->exportFile(file));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Копия сохранена.")});
    EXPECT_EQ(readFile(target), readFile(bytesPath(file)));

    // A write that fails halfway (a full disk) leaves the earlier file as it was.
    writeFile(target, "the earlier export");
    messages.clear();
    struct rlimit previous;
    // The limit applies to each file the process writes and plays the part of a full disk. Only
    // the soft value is lowered, because an ordinary process may raise that again but not a
    // lowered hard one.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that the export can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QCoro::waitFor(actions->exportFile(file));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // Limit and handler hold for the whole process, so both are put back before any check can
    // write output. The limit goes first: with the handler restored too early, a long write could
    // still end the run.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не удалось сохранить копию.")});
    // The earlier file is complete, so the new bytes cannot have been written straight over it;
    // they may take its place only once they are all there.
    EXPECT_EQ(readFile(target), QByteArray("the earlier export"));
    EXPECT_EQ(entries(outside), QStringList{QStringLiteral("copy.pdf")}) << "no partial file";
    EXPECT_EQ(shell->workspace().files, QList<LibraryFile>{file});
}

// The slashes of the stored name become "_", so "../../.bashrc" is offered as ".._.._.bashrc". The
// dialog then gets a single file name that cannot lead to another folder.
TEST_F(FileActionsTest, ExportSuggestsANameThatIsNoPath)
{
    LibraryFile file = stored(QStringLiteral("x.txt"), "t");
    file.name = QStringLiteral("../../.bashrc");
    start(withFiles({file}));
    QCoro::waitFor(actions->exportFile(file));
    EXPECT_EQ(dialogs->suggested, QStringLiteral(".._.._.bashrc"));
}

// The first argument of import() restricts the choice to images, and the second, off by default,
// attaches the result to the message being written. An empty list from the dialog counts as
// cancelled.
TEST_F(FileActionsTest, ImportAddsThePickedFileFirstAndAttachesItWhenAsked)
{
    const LibraryFile existing = stored(QStringLiteral("old.txt"), "o");
    start(withFiles({existing}));
    const QString picked = dir.path() + QStringLiteral("/picked");
    writeFile(picked + QStringLiteral("/Photo.PNG"), kPng);
    writeFile(picked + QStringLiteral("/notes.txt"), "notes");

    // Cancelled.
    QCoro::waitFor(actions->import(true));
    ASSERT_EQ(dialogs->offered.size(), 1);
    EXPECT_EQ(dialogs->offered.first().label, QStringLiteral("Изображения"));
    EXPECT_EQ(dialogs->offered.first().mimeTypes,
              (QStringList{"image/png", "image/jpeg", "image/webp", "image/gif", "image/bmp"}));
    EXPECT_EQ(dialogs->offered.first().extensions,
              (QStringList{"png", "jpg", "jpeg", "webp", "gif", "bmp"}));
    EXPECT_EQ(shell->workspace().files.size(), 1);

    // Not an image, picked where only images belong.
    dialogs->files = {picked + QStringLiteral("/notes.txt")};
    // The fake returns its file no matter which types were offered, so the refusal has to come
    // from the action's own check and not from the dialog's filter. Nothing is stored before that
    // check.
    QCoro::waitFor(actions->import(true));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Выберите PNG, JPEG, WebP, GIF или BMP.")});
    EXPECT_EQ(storedFileNames(), QStringList{existing.id});

    messages.clear();
    dialogs->files = {picked + QStringLiteral("/Photo.PNG")};
    QCoro::waitFor(actions->import(true, true));
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_EQ(shell->workspace().files.size(), 2);
    const LibraryFile photo = shell->workspace().files.first();
    EXPECT_EQ(photo.name, QStringLiteral("Photo.PNG"));
    EXPECT_EQ(readFile(bytesPath(photo)), kPng);
    EXPECT_EQ(shell->attachments(), QStringList{photo.id});
    EXPECT_EQ(reloaded().files.first().id, photo.id);

    // Any file for the files page, not attached.
    dialogs->files = {picked + QStringLiteral("/notes.txt")};
    QCoro::waitFor(actions->import(false));
    // An empty offer puts no restriction on the type.
    EXPECT_TRUE(dialogs->offered.isEmpty());
    EXPECT_EQ(shell->workspace().files.first().name, QStringLiteral("notes.txt"));
    // The second import came without the attach argument, so the photo remains the only
    // attachment.
    EXPECT_EQ(shell->attachments(), QStringList{photo.id});
}

TEST_F(FileActionsTest, AFailedImportLeavesNoFileBehind)
{
    const QString picked = dir.path() + QStringLiteral("/picked");
    writeFile(picked + QStringLiteral("/a.txt"), "a");
    const QString huge = picked + QStringLiteral("/huge.bin");
    writeFile(huge, QByteArray());
    // Resizing puts the file one byte over the limit without the test having to write 25 MB.
    ASSERT_TRUE(QFile::resize(huge, WorkspaceStore::maxImportBytes + 1));
    struct Case
    {
        const char *name;
        QString path;
        bool failSave;
        QString message;
    } const cases[] = {
        {"the workspace cannot be stored", picked + QStringLiteral("/a.txt"), true,
         QStringLiteral("Не удалось импортировать файл.")},
        {"the file is over the limit", huge, false, kTooLarge},
        {"the file is gone", picked + QStringLiteral("/missing.txt"), false,
         QStringLiteral("Не удалось импортировать файл.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        dialogs->files = {c.path};
        faults->failNextSave = c.failSave;
        // Imports with attaching switched on, so a failed import that still attached its id would
        // show in the last check.
        QCoro::waitFor(actions->import(false, true));
        EXPECT_EQ(messages, QStringList{c.message});
        // The first case fails only when the document is written. Bytes stored by then have no
        // record that could lead to them, so they have to be removed again.
        EXPECT_TRUE(storedFileNames().isEmpty());
        EXPECT_TRUE(shell->workspace().files.isEmpty());
        EXPECT_TRUE(shell->attachments().isEmpty());
    }
}

TEST_F(FileActionsTest, AnActionStartedWhileAnotherRunsIsDropped)
{
    const LibraryFile file = stored(QStringLiteral("a.txt"), "a");
    start(withFiles({file}));
    dialogs->hold = std::make_shared<QPromise<void>>();
    // A started promise has an unfinished future, and that keeps the dialog open until finish() is
    // called.
    dialogs->hold->start();
    // A QCoro task starts running at once, so the import has already reached the open dialog when
    // this call returns. That is why the shell is busy on the next line without any waiting.
    QCoro::Task<> importing = actions->import(false);
    ASSERT_TRUE(shell->busy());

    // The second action is refused, not queued: it returns at once and will not run later. If it
    // waited for its turn, this call would never return, because the dialog is released only
    // further down.
    EXPECT_FALSE(QCoro::waitFor(actions->deleteFile(file)));
    QCoro::waitFor(actions->clearCache());
    EXPECT_TRUE(messages.isEmpty()) << "a dropped action shows nothing";
    EXPECT_EQ(shell->workspace().files, QList<LibraryFile>{file});

    dialogs->hold->finish();
    // The dialog answers with no files, so the import ends as cancelled. Waiting for the task also
    // lets it finish while the fixture still exists.
    QCoro::waitFor(std::move(importing));
    EXPECT_FALSE(shell->busy());
}

// Puts something other than the default into every piece of state that a reset touches, because an
// empty value at the end proves nothing if it was empty before. The model file and the cached file
// are there to survive.
TEST_F(FileActionsTest, ResetStoresTheDefaultsAndKeepsTheModelAndTheCache)
{
    test::TamsoModelSpec spec;
    const std::vector<std::uint8_t> modelFile = test::tamsoFile(spec, test::zeroWeights(spec));
    // The model lies in the home folder, outside the data root that holds the library files.
    const QString modelPath = home + QStringLiteral("/Tamso.imported.corvel");
    writeFile(modelPath, QByteArray(reinterpret_cast<const char *>(modelFile.data()),
                                    qsizetype(modelFile.size())));
    const LibraryFile file = stored(QStringLiteral("a.txt"), "a");
    const QString cached = store().cache() + QStringLiteral("/kept");
    writeFile(cached, "cached");
    Chat chat;
    chat.id = newId();
    Workspace configured = withFiles({file}, {chat})
                               .copyWith({.name = QStringLiteral("Ира"),
                                          .theme = CorvelTheme::forest,
                                          .profileConfigured = true});
    start(configured);
    const auto model = std::make_shared<const TamsoWeights>(TamsoWeights::decode(modelFile));
    shell->setModel(model);
    shell->openChat(chat);
    shell->setInput(QStringLiteral("unsent"));
    shell->setAttachments({file.id});
    shell->setDraftTitle(QStringLiteral("new:"), QStringLiteral("t"));
    shell->setBrowserVisible(true);
    BrowserData browsed = BrowserData::empty();
    browsed.history = {BrowserVisit{QStringLiteral("https://example.org/"), QStringLiteral("e")}};
    shell->setBrowserData(browsed);
    shell->setPendingProvider(SearchProvider::google);
    // The spy watches this particular shell, so start() must not be called again before the last
    // count is read.
    QSignalSpy browserReset(shell.get(), &ShellController::browserReset);

    confirmAnswer = false;
    QCoro::waitFor(actions->reset());
    // Declining leaves everything alone, the browser included: no reset signal was sent.
    EXPECT_EQ(shell->workspace(), configured);
    EXPECT_EQ(browserReset.count(), 0);

    confirmAnswer = true;
    faults->failNextSave = true;
    QCoro::waitFor(actions->reset());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не удалось удалить локальные данные.")});
    // The failed save keeps the profile and the file bytes, but the browser's data is already gone
    // and does not come back. Only the part that depends on the save is undone.
    EXPECT_EQ(shell->workspace().name, QStringLiteral("Ира"));
    EXPECT_TRUE(QFileInfo::exists(bytesPath(file)));
    EXPECT_EQ(browserReset.count(), 1) << "the browser is cleared before the save";
    EXPECT_EQ(shell->browserData(), BrowserData::empty());

    messages.clear();
    QCoro::waitFor(actions->reset());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(confirmations.last(), QStringLiteral("Удалить локальные данные?"));
    EXPECT_EQ(shell->workspace(), Workspace::initial());
    EXPECT_FALSE(shell->workspace().profileConfigured) << "the setup shows next";
    EXPECT_EQ(reloaded(), Workspace::initial());
    EXPECT_FALSE(QFileInfo::exists(bytesPath(file)));
    EXPECT_EQ(readFile(cached), QByteArray("cached"));
    EXPECT_TRUE(QFileInfo::exists(modelPath));
    // The same model object is still in use; it was not merely loaded again from its file.
    EXPECT_EQ(shell->model(), model);
    // From here on the checks go through what the shell keeps only in memory, which a comparison
    // of workspaces would not cover.
    EXPECT_EQ(shell->destination(), Destination::home);
    EXPECT_FALSE(shell->chatId());
    EXPECT_FALSE(shell->newChat());
    EXPECT_FALSE(shell->browserVisible());
    EXPECT_TRUE(shell->input().isEmpty());
    EXPECT_TRUE(shell->attachments().isEmpty());
    EXPECT_TRUE(shell->drafts().isEmpty());
    EXPECT_TRUE(shell->titleDrafts().isEmpty());
    EXPECT_FALSE(shell->pendingProvider());
}

// Chats go together with the folders that sort them, while projects and library files stay. The
// file must survive although the history it may have been used in is gone.
TEST_F(FileActionsTest, ClearingTheHistoryKeepsProjectsAndFiles)
{
    const LibraryFile file = stored(QStringLiteral("a.txt"), "a");
    Chat chat;
    chat.id = newId();
    const ChatFolder folder{newId(), QStringLiteral("f"), std::nullopt};
    const Project project{newId(), QStringLiteral("p"), QStringLiteral("d")};
    const Workspace full =
        withFiles({file}, {chat})
            .copyWith({.folders = QList<ChatFolder>{folder}, .projects = QList<Project>{project}});
    start(full);
    // Leaves a folder and a chat open and a title half written, so that there are references into
    // the history which the action has to drop.
    shell->select(Destination::chats);
    shell->openFolder(folder.id);
    shell->openChat(chat);
    shell->setDraftTitle(QStringLiteral("new:"), QStringLiteral("t"));

    confirmAnswer = false;
    QCoro::waitFor(actions->clearHistory());
    EXPECT_EQ(shell->workspace(), full);

    confirmAnswer = true;
    faults->failNextSave = true;
    QCoro::waitFor(actions->clearHistory());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не удалось очистить историю.")});
    EXPECT_EQ(shell->workspace(), full);
    // After a failed save the chat still exists, so it has to stay open too.
    EXPECT_EQ(shell->chatId(), chat.id);

    QCoro::waitFor(actions->clearHistory());
    EXPECT_EQ(confirmations.last(), QStringLiteral("Очистить историю чатов?"));
    EXPECT_TRUE(shell->workspace().chats.isEmpty());
    EXPECT_TRUE(shell->workspace().folders.isEmpty());
    EXPECT_EQ(shell->workspace().projects, QList<Project>{project});
    EXPECT_EQ(shell->workspace().files, QList<LibraryFile>{file});
    EXPECT_EQ(reloaded().chats, QList<Chat>{});
    // Folder and chat no longer exist, so the shell may not go on naming them as open.
    EXPECT_FALSE(shell->chatId());
    EXPECT_FALSE(shell->folderId());
    EXPECT_TRUE(shell->drafts().isEmpty());
    EXPECT_TRUE(shell->titleDrafts().isEmpty());
}

// Only the entries directly in the cache folder are handled. Files, hidden ones included, and
// links are removed, while a real folder stays with its content.
TEST_F(FileActionsTest, ClearingTheCacheDeletesFilesAndLinksButNotFolders)
{
    const QString cache = store().cache();
    const QString outside = dir.path() + QStringLiteral("/outside.txt");
    writeFile(outside, "not ours");
    writeFile(cache + QStringLiteral("/copy.pdf"), kPdf);
    writeFile(cache + QStringLiteral("/.hidden"), "h");
    writeFile(cache + QStringLiteral("/sub/inner.txt"), "inner");
    // One link points to a file outside the cache and one to a folder inside it. Each has to be
    // removed as a link; treating the second as a folder would either leave it or empty the folder
    // behind it.
    ASSERT_TRUE(QFile::link(outside, cache + QStringLiteral("/link")));
    ASSERT_TRUE(
        QFile::link(cache + QStringLiteral("/sub"), cache + QStringLiteral("/folder-link")));

    QCoro::waitFor(actions->clearCache());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Кэш очищен.")});
    EXPECT_EQ(imageCacheClears, 1);
    EXPECT_EQ(entries(cache), QStringList{QStringLiteral("sub")});
    EXPECT_EQ(entries(cache + QStringLiteral("/sub")), QStringList{QStringLiteral("inner.txt")});
    EXPECT_EQ(readFile(outside), QByteArray("not ours")) << "links are never followed";

    // No cache folder at all is a cleared cache too; a file in its place is a failure.
    messages.clear();
    QDir(cache).removeRecursively();
    QCoro::waitFor(actions->clearCache());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Кэш очищен.")});
    messages.clear();
    // The folder was removed above, so this puts a plain file at the cache's own path. Reporting
    // success here would hide that there is no usable cache.
    writeFile(cache, "a file where the folder belongs");
    QCoro::waitFor(actions->clearCache());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не удалось очистить кэш.")});
    // One call for each of the two successful runs; the failed one leaves the decoded images
    // alone.
    EXPECT_EQ(imageCacheClears, 2);
}

TEST_F(FileActionsTest, TheDataFolderIsCreatedAndShown)
{
    // Nothing has been stored in this test, so the action has to create the folder before it can
    // show it.
    QCoro::waitFor(actions->showLocation());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(launcher->folders, QStringList{root});
    EXPECT_TRUE(QFileInfo(root).isDir());

    // The folder exists by now, so the message can only come from the launcher's answer.
    launcher->starts = false;
    QCoro::waitFor(actions->showLocation());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не удалось открыть папку.")});
}

TEST_F(FileActionsTest, MovingTheDataSendsLaterSavesToTheNewFolder)
{
    const LibraryFile file = stored(QStringLiteral("a.txt"), "a");
    start(withFiles({file}));
    // Writes the document into the old root before the move. The check for what stays behind reads
    // it back from there.
    store().save(shell->workspace()).waitForFinished();
    const QString chosen = dir.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(chosen);

    dialogs->folder.reset();
    QCoro::waitFor(actions->changeLocation());
    EXPECT_EQ(shell->store().root(), root);

    dialogs->folder = chosen;
    QCoro::waitFor(actions->changeLocation());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    // The data goes into a subfolder of its own, so the chosen folder may already hold other
    // things.
    const QString moved = chosen + QStringLiteral("/Corvel Workspace");
    EXPECT_EQ(shell->store().root(), moved);
    EXPECT_EQ(readFile(shell->store().localFile(file)), QByteArray("a"));

    // The rename is the probe: its save has to land in the new root, which then holds "b.txt"
    // while the old one still holds "a.txt". The record from before the move still works, because
    // files are looked up by id.
    textAnswer = QStringLiteral("b");
    QCoro::waitFor(actions->renameFile(file));
    // A store built without the fixture, since store() would read the old root.
    const Workspace atNewRoot = WorkspaceStore(moved, home).load().result();
    EXPECT_EQ(atNewRoot.files.first().name, QStringLiteral("b.txt"));
    EXPECT_EQ(reloaded().files.first().name, QStringLiteral("a.txt")) << "the old root stays";

    // The same folder again: "Corvel Workspace" exists, and the store in use stays.
    QCoro::waitFor(actions->changeLocation());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не удалось изменить папку хранения.")});
    EXPECT_EQ(shell->store().root(), moved);
}

TEST_F(FileActionsTest, AnOversizedProfilePictureShowsTheAvatarTextNotTheLibraryLimit)
{
    // Each picker is a function that makes a new task when called, so a row can describe a result,
    // a cancelled choice or an error that appears only when the task is awaited.
    struct Case
    {
        const char *name;
        std::function<QCoro::Task<std::optional<QString>>()> picker;
        bool failSave;
        std::optional<QString> avatar;
        QStringList messages;
    } const cases[] = {
        {"a picture",
         []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("iVBO"); },
         false,
         QStringLiteral("iVBO"),
         {}},
        {"cancelled",
         []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
         false,
         std::nullopt,
         {}},
        {"over 1 MiB",
         []() -> QCoro::Task<std::optional<QString>> {
             throw FileTooLarge();
             // Never reached, but it makes the lambda a coroutine. Without it the exception would
             // leave the call itself instead of being kept in the task and rethrown at the
             // co_await.
             co_return std::nullopt;
         },
         false,
         std::nullopt,
         {QStringLiteral("Аватар должен быть изображением размером до 1 МБ.")}},
        {"over 1 MiB, from a worker",
         []() -> QCoro::Task<std::optional<QString>> {
             // Qt wraps an exception that is not a QException in this type when it crosses from a
             // worker thread. The action has to look inside it to find the same error as in the
             // row above.
             throw QUnhandledException(std::make_exception_ptr(FileTooLarge()));
             co_return std::nullopt;
         },
         false,
         std::nullopt,
         {QStringLiteral("Аватар должен быть изображением размером до 1 МБ.")}},
        {"not an image",
         []() -> QCoro::Task<std::optional<QString>> {
             throw FormatError("Unreadable image");
             co_return std::nullopt;
         },
         false,
         std::nullopt,
         {QStringLiteral("Аватар должен быть изображением размером до 1 МБ.")}},
        {"the save fails",
         []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("iVBO"); },
         true,
         std::nullopt,
         {QStringLiteral("Аватар должен быть изображением размером до 1 МБ.")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts afresh in each pass, or the picture stored by the first row would still be there
        // when a later one expects none.
        start(Workspace::initial());
        messages.clear();
        avatarPicker = c.picker;
        faults->failNextSave = c.failSave;
        QCoro::waitFor(actions->profileAvatar());
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(shell->workspace().avatar, c.avatar);
    }

    // Removing it, and a new name, report their own text.
    start(Workspace::initial().copyWith({.avatar = QStringLiteral("iVBO")}));
    messages.clear();
    faults->failNextSave = true;
    QCoro::waitFor(actions->removeAvatar());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Не удалось сохранить профиль.")});
    // The same call without a fault succeeds, and the message list keeps the single earlier entry.
    QCoro::waitFor(actions->removeAvatar());
    EXPECT_FALSE(shell->workspace().avatar);
    textAnswer = QStringLiteral("Мира");
    QCoro::waitFor(actions->editName());
    // Nothing follows the separator because the initial profile has no name to offer.
    EXPECT_EQ(asked.last(), QStringLiteral("Имя в локальном профиле|"));
    EXPECT_EQ(shell->workspace().name, QStringLiteral("Мира"));
    EXPECT_EQ(reloaded().name, QStringLiteral("Мира"));
}

// A settings page hands over a whole workspace, which may be out of date in the fields it does not
// own. Each action therefore copies its own group of fields onto the current workspace, and the
// candidate differs in all groups at once to show what is left out.
TEST_F(FileActionsTest, PreferencesTakeOnlyTheirOwnFieldsFromTheCandidate)
{
    const Workspace current = Workspace::initial().copyWith(
        {.name = QStringLiteral("n"), .zoom = 120, .chatPaneMode = DesktopPaneMode::icons});
    start(current);
    const Workspace candidate = current.copyWith({
        .name = QStringLiteral("changed elsewhere"),
        .reduceMotion = true,
        .largeText = true,
        .theme = CorvelTheme::forest,
        .language = LanguagePack::russian(),
        .installedLanguages = QList<LanguagePack>{LanguagePack::russian()},
        .zoom = 90,
        .sidebarTips = false,
        .chatPaneMode = DesktopPaneMode::hidden,
        .chatWithBrowserPane = DesktopPaneMode::expanded,
        .tabsPaneMode = DesktopPaneMode::icons,
        .navigationAtBottom = true,
        .showBackdrop = false,
        .animateNavigation = false,
        .animateBrowser = false,
        .tamsoAutoSearch = false,
        .replyStyle = ReplyStyle::concise,
        .navigationSize = 2,
        .navigationSwipe = true,
    });

    QCoro::waitFor(actions->changePreferences(candidate));
    // Name, zoom, large text and the pane layout differ in the candidate and are missing here,
    // because this action must not take them over.
    const Workspace preferred = current.copyWith({
        .reduceMotion = true,
        .theme = CorvelTheme::forest,
        .language = LanguagePack::russian(),
        .installedLanguages = QList<LanguagePack>{LanguagePack::russian()},
        .showBackdrop = false,
        .animateNavigation = false,
        .animateBrowser = false,
        .tamsoAutoSearch = false,
        .replyStyle = ReplyStyle::concise,
        .navigationSize = 2,
        .navigationSwipe = true,
    });
    EXPECT_EQ(shell->workspace(), preferred);
    EXPECT_EQ(reloaded(), preferred);

    QCoro::waitFor(actions->desktopPreferences(candidate));
    // The same candidate now adds its pane layout. Its name, zoom and large text are still
    // ignored: large text has an action of its own.
    const Workspace laidOut = preferred.copyWith({
        .sidebarTips = false,
        .chatPaneMode = DesktopPaneMode::hidden,
        .chatWithBrowserPane = DesktopPaneMode::expanded,
        .tabsPaneMode = DesktopPaneMode::icons,
        .navigationAtBottom = true,
    });
    EXPECT_EQ(shell->workspace(), laidOut);

    // A candidate without a chat-rail mode keeps the stored one.
    Workspace noMode = laidOut;
    // The mode is optional, and an empty one means that the candidate says nothing about it, not
    // that the stored mode should be cleared. Another field changes in the same call to show that
    // the rest is still taken over.
    noMode.chatPaneMode.reset();
    noMode.tabsPaneMode = DesktopPaneMode::expanded;
    QCoro::waitFor(actions->desktopPreferences(noMode));
    EXPECT_EQ(shell->workspace().chatPaneMode, DesktopPaneMode::hidden);
    EXPECT_EQ(shell->workspace().tabsPaneMode, DesktopPaneMode::expanded);

    QCoro::waitFor(actions->setLargeText(true));
    EXPECT_TRUE(shell->workspace().largeText);
    EXPECT_TRUE(messages.isEmpty());

    const Workspace before = shell->workspace();
    // Each of the three actions asks for a real change while its save fails. The fault has to be
    // armed again in every round, since it fires once.
    for (int i = 0; i < 3; ++i) {
        faults->failNextSave = true;
        if (i == 0)
            QCoro::waitFor(
                actions->changePreferences(candidate.copyWith({.theme = CorvelTheme::midnight})));
        else if (i == 1)
            QCoro::waitFor(actions->desktopPreferences(current));
        else
            QCoro::waitFor(actions->setLargeText(false));
    }
    EXPECT_EQ(messages, QStringList(3, QStringLiteral("Не удалось сохранить настройку.")));
    // All three failures left the workspace as it was, so no change stays in memory that is not on
    // disk.
    EXPECT_EQ(shell->workspace(), before);
}

TEST_F(FileActionsTest, ThePreviewHandsTheDocumentPageTheFileAndTheActions)
{
    const LibraryFile file = stored(QStringLiteral("notes.txt"), "old");
    start(withFiles({file}));
    QCoro::waitFor(actions->preview(file));
    ASSERT_EQ(shownPages.size(), 1);
    // A reference into the list, so preview() must not be called again while it is in use: a new
    // entry could move the page.
    const DocumentPageProps &page = shownPages.first();
    EXPECT_EQ(page.item, file);
    EXPECT_EQ(page.localFile(file), bytesPath(file));

    textAnswer = QStringLiteral("plan");
    const std::optional<LibraryFile> renamed = QCoro::waitFor(page.renameFile(file));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->name, QStringLiteral("plan.txt"));
    // Each step passes on the record that the previous one returned. Saving over the original
    // gives the file a new id, so deleting through the older record would not name the file that
    // now exists.
    const std::optional<LibraryFile> saved =
        QCoro::waitFor(page.saveDocument(*renamed, "new", DocumentSave::original));
    ASSERT_TRUE(saved);
    EXPECT_EQ(readFile(bytesPath(*saved)), QByteArray("new"));
    EXPECT_TRUE(QCoro::waitFor(page.deleteFile(*saved)));
    EXPECT_TRUE(shell->workspace().files.isEmpty());

    // Callbacks kept by a page that outlives the actions do nothing.
    actions.reset();
    EXPECT_FALSE(QCoro::waitFor(page.renameFile(file)));
    // With live actions this delete would be confirmed and return true even though the record is
    // already gone. The false therefore shows that the callback noticed the missing actions and
    // stopped.
    EXPECT_FALSE(QCoro::waitFor(page.deleteFile(file)));
}

} // namespace
} // namespace corvel
