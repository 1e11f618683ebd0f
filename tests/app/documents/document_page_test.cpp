/*
 * Drives a shown DocumentPage with method calls and synthetic input, then checks what it displays
 * and what reaches the shell's callbacks. The fixture plays the shell: its callbacks record their
 * calls and answer from fields that a test sets beforehand. Stored bytes go into a temporary
 * directory under the file's id, where the localFile callback finds them again. A typical test
 * opens a file, waits until reading ends, acts, and then waits for a condition while the event
 * loop runs, because reads, saves and dialogs finish asynchronously.
 */
#include "app/documents/document_page.h"

#include "app/documents/choice_dialog.h"
#include "app/documents/image_editor_page.h"
#include "app/documents/image_size_dialog.h"
#include "app/documents/image_viewport.h"
#include "app/documents/progress_indicator.h"
#include "app/documents/transformation_controller.h"
#include "app/ui/elided_text.h"
#include "app/ui/empty_state.h"
#include "app/ui/file_image_view.h"
#include "app/ui/icon_button.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/zip_fixture.h"

#include <QApplication>
#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace corvel {
namespace {

// The UTF-8 byte order mark. The editor text never contains it, so tests look for it at the front
// of the saved bytes.
const QByteArray kMark("\xEF\xBB\xBF", 3);

// Holds a callback until the test lets it go on.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Resumes a save that is suspended in storeBytes. The signal is not remembered: opened with
    // nobody waiting, it has no effect, so a test first waits until the save is recorded.
    void open() { emit opened(); }
signals:
    // A signal, because QCoro can await one. Q_OBJECT in a .cpp file is also why the moc output is
    // included at the end.
    void opened();
};

// One request to store a document, recorded on arrival, so saves that later fail are counted too.
struct SaveCall
{
    // The file as the page knew it when it asked, with the id from before the store.
    LibraryFile item;
    QByteArray bytes;
    DocumentSave mode;
};

// How storeBytes ends. It is read after the gate, so a test may still change it while a save is
// held.
enum class Outcome
{
    store,   // the shell stored the bytes
    none,    // the shell reported its own failure
    failure, // the callback threw
};

class DocumentPageTest : public ::testing::Test
{
protected:
    // Declared before the page, so the page is destroyed first and its files are still on disk at
    // that moment.
    QTemporaryDir dir;
    // Counts the ids given out: the first file of a test gets 1, and a stored result takes the
    // next number.
    int nextId = 0;
    // Replaced by each open(), which leaves references and widget pointers from the former page
    // dangling.
    std::unique_ptr<DocumentPage> page;

    // What the callbacks saw and what they answer.
    QList<SaveCall> saves;
    Outcome outcome = Outcome::store;
    Gate *saveGate = nullptr; // when set, a save waits for it
    // The name the shell answers a rename with. While it is unset, renameFile returns nullopt, as
    // if the user had given up.
    std::optional<QString> renameTo;
    // What removeFile answers; the page is expected to close only on true.
    bool deleteAnswer = false;
    int deletes = 0;
    int renames = 0;
    QStringList external;
    QStringList exported;

    // Pads the counter to 32 hexadecimal digits, so 1 becomes thirty-one zeros and a 1. Ids are
    // therefore predictable, and a test can name the id of a stored file.
    QString newId() { return QStringLiteral("%1").arg(++nextId, 32, 16, QLatin1Char('0')); }

    // Files lie on disk under their id, without an extension, so the name and its suffix are known
    // only from the LibraryFile.
    QString pathOf(const LibraryFile &file) const { return dir.filePath(file.id); }

    // Writes the bytes and describes them as a library file. A recordedSize makes the description
    // claim another size than the file has, which lets a test reach a size limit without writing
    // that much.
    LibraryFile addFile(const QString &name, const QByteArray &bytes,
                        std::optional<std::int64_t> recordedSize = {})
    {
        LibraryFile file;
        file.id = newId();
        file.name = name;
        file.size = recordedSize.value_or(bytes.size());
        // Closed and flushed when the function returns, so the page can read the whole file at
        // once.
        QFile out(pathOf(file));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }

    // Stands in for the shell's store: records the request, waits at the gate if there is one,
    // then ends as `outcome` says. The arguments are taken by value because the coroutine may be
    // suspended long after the caller's objects are gone.
    QCoro::Task<std::optional<LibraryFile>> storeBytes(LibraryFile item, QByteArray bytes,
                                                       DocumentSave mode)
    {
        // Recorded before the wait, so a test can tell from saves.size() that a save has arrived
        // and is being held.
        saves << SaveCall{item, bytes, mode};
        if (saveGate)
            co_await qCoro(saveGate, &Gate::opened);
        // Thrown inside the coroutine, so the exception comes out where the returned task is
        // awaited, not at the call.
        if (outcome == Outcome::failure)
            throw IoError("disk", "full");
        if (outcome == Outcome::none)
            co_return std::nullopt;
        QString name = item.name;
        if (mode == DocumentSave::copy) {
            // The suffix goes before the last dot, so "nbsp.md" becomes "nbsp-4f2a1.md". The name
            // is expected to have a dot.
            const qsizetype dot = name.lastIndexOf(u'.');
            name = name.left(dot) + QStringLiteral("-4f2a1") + name.mid(dot);
        }
        // Both modes produce a file with a new id, even when the original is replaced. The page
        // has to adopt the returned item, or it would go on showing the old one.
        co_return addFile(name, bytes);
    }

    // Nothing is awaited here or in the next three callbacks, so each has finished by the time it
    // returns, and tests can check the counters without waiting.
    QCoro::Task<bool> removeFile(LibraryFile)
    {
        ++deletes;
        co_return deleteAnswer;
    }

    QCoro::Task<std::optional<LibraryFile>> renameFile(LibraryFile file)
    {
        ++renames;
        if (!renameTo)
            co_return std::nullopt;
        // Only the name changes; the id, and with it the path on disk, stays the same.
        file.name = *renameTo;
        co_return file;
    }

    QCoro::Task<> openElsewhere(LibraryFile file)
    {
        external << file.name;
        co_return;
    }

    QCoro::Task<> exportCopy(LibraryFile file)
    {
        exported << file.name;
        co_return;
    }

    // Builds a page around the item with every callback bound to the fixture and shows it. With
    // waitForRead false it returns before the event loop has turned, so the page is still loading.
    DocumentPage &open(const LibraryFile &item, bool waitForRead = true)
    {
        DocumentPageProps props;
        props.item = item;
        props.localFile = [this](const LibraryFile &f) { return pathOf(f); };
        props.saveDocument = [this](LibraryFile f, QByteArray b, DocumentSave m) {
            return storeBytes(std::move(f), std::move(b), m);
        };
        props.deleteFile = [this](LibraryFile f) { return removeFile(std::move(f)); };
        props.renameFile = [this](LibraryFile f) { return renameFile(std::move(f)); };
        props.externalFile = [this](LibraryFile f) { return openElsewhere(std::move(f)); };
        props.exportFile = [this](LibraryFile f) { return exportCopy(std::move(f)); };
        // The new page is built before the assignment destroys the former one.
        page = std::make_unique<DocumentPage>(std::move(props));
        page->resize(900, 700);
        page->show();
        if (!waitForRead)
            return *page;
        page->activateWindow();
        // Key events and focus need an active window, and several tests press keys right after
        // opening.
        EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
        // Ends as soon as loading() is false; the 20 seconds are only an upper bound. PDF pages
        // and picture pixels can arrive later, so their tests wait once more.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !page->loading(); }, 20000));
        return *page;
    }

    // Appends the text at the end of the document. The events are delivered synchronously, so the
    // edit is complete on return.
    void type(const QString &text)
    {
        page->editor()->setFocus();
        page->editor()->moveCursor(QTextCursor::End);
        // One key event per character, with its text: QTest::keyClicks knows Latin keys only.
        for (const QChar c : text) {
            // Key code 0 with the character as the event's text: the editor inserts the text, so
            // Cyrillic works without a matching key.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(page->editor(), &press);
        }
    }

    // Also true at once when no save is running. It tells that a save has ended, not that it
    // succeeded, so callers check `saves` or dirty() afterwards.
    bool waitSaved()
    {
        return QTest::qWaitFor([this] { return !page->saving(); }, 20000);
    }

    // The first visible choice dialog, or null. Hidden ones are passed over, since a dismissed
    // dialog can remain a child of the page until it is deleted.
    ChoiceDialog *dialog() const
    {
        const QList<ChoiceDialog *> open = page->findChildren<ChoiceDialog *>();
        for (ChoiceDialog *d : open) {
            if (d->isVisible())
                return d;
        }
        return nullptr;
    }

    // Counts visible dialogs, to show that a question is asked once or not at all.
    int openDialogs() const
    {
        int count = 0;
        for (ChoiceDialog *d : page->findChildren<ChoiceDialog *>())
            count += d->isVisible() ? 1 : 0;
        return count;
    }

    // Clicks a button by its position in buttons() and lets the consequences run. A failed
    // ASSERT_NE leaves only this helper, not the calling test.
    void answer(int index)
    {
        ChoiceDialog *d = dialog();
        ASSERT_NE(d, nullptr);
        d->buttons()[index]->click();
        QApplication::processEvents();
    }

    // Opens the menu and returns the ids kept in the actions' data, which do not depend on the
    // translated labels. The list is empty when the page refuses to open a menu.
    QStringList menuEntries()
    {
        QMenu *menu = page->openMenu();
        QStringList out;
        if (!menu)
            return out;
        for (QAction *action : menu->actions())
            out << action->data().toString();
        // Closed again so that no popup is left to take the input of the next step.
        menu->close();
        return out;
    }
};

TEST_F(DocumentPageTest, TextOpensInTheEditorAndSavesWithItsMarkAndLineBreaks)
{
    // The editor works with plain \n; the mark and the \r\n breaks have to be remembered by the
    // page and put back on saving.
    open(addFile(QStringLiteral("notes.txt"), kMark + "первая\r\nвторая\r\n"));
    EXPECT_EQ(page->body(), page->editor()->parentWidget());
    EXPECT_EQ(page->editorText(), QStringLiteral("первая\nвторая\n"));
    EXPECT_FALSE(page->dirty());
    EXPECT_TRUE(page->saveButton()->isVisible());
    // Shown because the file is editable, but disabled until there is something to save.
    EXPECT_FALSE(page->saveButton()->isEnabled());
    EXPECT_TRUE(page->editButton()->isHidden());
    EXPECT_EQ(page->title()->text(), QStringLiteral("notes.txt"));

    type(QStringLiteral("третья"));
    EXPECT_TRUE(page->dirty());
    ASSERT_TRUE(page->saveButton()->isEnabled());
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitSaved());
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].mode, DocumentSave::original);
    // The break before the typed word is \r\n again, and no break is added after it.
    EXPECT_EQ(saves[0].bytes, kMark + "первая\r\nвторая\r\nтретья");
    EXPECT_FALSE(page->dirty());
    // The opened file had id 1 and storeBytes gave the result id 2, so the page now holds the
    // stored item.
    EXPECT_EQ(page->item().id, QStringLiteral("%1").arg(2, 32, 16, QLatin1Char('0')));
    EXPECT_FALSE(page->saveButton()->isEnabled());
}

// Qt's plain text export turns a no-break space into a space and a line separator into \n.
// Comparing or saving that form would make an untouched file look edited and change its bytes.
TEST_F(DocumentPageTest, NoBreakSpacesAndLineSeparatorsAreNotEdits)
{
    // Split into pieces because a hexadecimal escape takes in every hex digit that follows:
    // "\xA0b" would be read as one escape.
    const QByteArray bytes = "a\xC2\xA0"
                             "b\xE2\x80\xA8"
                             "c";
    open(addFile(QStringLiteral("nbsp.md"), bytes));
    EXPECT_FALSE(page->dirty());
    type(QStringLiteral("!"));
    page->saveText(DocumentSave::copy);
    ASSERT_TRUE(waitSaved());
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].bytes, bytes + "!");
    EXPECT_EQ(saves[0].mode, DocumentSave::copy);
    // The copy is shown from now on, and the next save goes to it.
    EXPECT_EQ(page->title()->text(), QStringLiteral("nbsp-4f2a1.md"));
    type(QStringLiteral("?"));
    page->saveText(DocumentSave::original);
    ASSERT_TRUE(waitSaved());
    ASSERT_EQ(saves.size(), 2);
    // The second save names the item that the first one returned, not the file that was opened.
    EXPECT_EQ(saves[1].item.name, QStringLiteral("nbsp-4f2a1.md"));
}

TEST_F(DocumentPageTest, OneHugeWordWrapsAnywhere)
{
    // Word wrapping a word of megabytes takes minutes; such text breaks anywhere instead.
    open(addFile(QStringLiteral("blob.txt"), QByteArray(3000, 'x') + " tail"));
    // 3000 characters without a space already count as a huge word; the short tail does not change
    // that.
    EXPECT_EQ(page->editor()->wordWrapMode(), QTextOption::WrapAnywhere);
    // A new page for the second file, so the wrap mode is not carried over from the first.
    open(addFile(QStringLiteral("words.txt"), QByteArray("short words only")));
    EXPECT_EQ(page->editor()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

TEST_F(DocumentPageTest, WhileAFileIsReadThePageShowsProgressAndAnEmptyBody)
{
    // The read's result comes back through the event loop, so the page is still reading
    // when it is first shown.
    DocumentPage &shown = open(addFile(QStringLiteral("long.txt"), QByteArray("text")), false);
    // Created before the event loop turns, so the signal cannot have been missed.
    QSignalSpy settled(&shown, &DocumentPage::settled);
    EXPECT_TRUE(shown.loading());
    EXPECT_TRUE(shown.progress()->isVisible());
    // Neither the editor nor the notice: an unfinished read must look neither like an empty
    // document nor like a failure.
    EXPECT_NE(shown.body(), shown.editor()->parentWidget());
    EXPECT_NE(shown.body(), shown.notice());
    EXPECT_FALSE(shown.saveButton()->isVisible());
    ASSERT_TRUE(settled.wait(20000));
    EXPECT_FALSE(shown.progress()->isVisible());
    EXPECT_EQ(shown.body(), shown.editor()->parentWidget());
}

TEST_F(DocumentPageTest, AnEmptyTextFileIsAnEmptyEditor)
{
    // Zero bytes are a valid text, not a read failure, so the page is editable and shows no error.
    open(addFile(QStringLiteral("empty.txt"), {}));
    EXPECT_EQ(page->body(), page->editor()->parentWidget());
    EXPECT_TRUE(page->editable());
    EXPECT_TRUE(page->error().isEmpty());
}

TEST_F(DocumentPageTest, TextOverTwoMebibytesOffersAnotherApplication)
{
    // 64 bytes with the line break, repeated kMaxTextBytes / 64 times, give a file of exactly the
    // limit, which is still editable. The short lines also keep the ordinary wrap mode.
    const QByteArray line = QByteArray(63, 'x') + '\n';
    open(addFile(QStringLiteral("limit.log"), line.repeated(kMaxTextBytes / 64)));
    EXPECT_TRUE(page->editable());
    EXPECT_EQ(page->editorText().size(), kMaxTextBytes);
    EXPECT_EQ(page->editor()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

    // Only the recorded size is over the limit, by one byte; the file itself holds five bytes. The
    // page is thus expected to decide by the size in the LibraryFile.
    open(addFile(QStringLiteral("over.log"), "small", kMaxTextBytes + 1));
    EXPECT_FALSE(page->editable());
    EXPECT_EQ(page->error(), QStringLiteral("Этот документ можно открыть во внешнем приложении."));
    EXPECT_TRUE(page->errorLine()->isVisible());
    EXPECT_EQ(page->body(), page->notice());
    EXPECT_EQ(page->notice()->props().data.title, QStringLiteral("Открыть документ"));
    // One byte over two mebibytes still rounds to 2.0 with a single decimal.
    EXPECT_EQ(page->notice()->props().data.message, QStringLiteral("2.0 МБ"));
    EXPECT_TRUE(page->saveButton()->isHidden());
    QTest::mouseClick(page->notice()->actionButton(), Qt::LeftButton);
    EXPECT_EQ(external, QStringList{QStringLiteral("over.log")});
    // No "copy" entry: there is no edited text that could be saved as a copy.
    EXPECT_EQ(menuEntries(), (QStringList{"export", "external", "rename", "delete"}));
}

TEST_F(DocumentPageTest, ReadFailuresShowTheNotice)
{
    // Three ways to fail: bytes that are not valid UTF-8, an old binary Word file, and a workbook
    // that is not a zip archive. The name is printed with each check to tell which one broke.
    for (const auto &[name, bytes] : {std::pair{"broken.txt", QByteArray("ok \xC0\xAF")},
                                      std::pair{"old.doc", QByteArray("\xD0\xCF\x11\xE0 ole")},
                                      std::pair{"sheet.xlsx", QByteArray("not a zip")}}) {
        open(addFile(QString::fromUtf8(name), bytes));
        EXPECT_FALSE(page->editable()) << name;
        EXPECT_EQ(page->body(), page->notice()) << name;
        EXPECT_FALSE(page->error().isEmpty()) << name;
    }
}

TEST_F(DocumentPageTest, ReadOnlyOfficeTextIsSelectableWithoutSaving)
{
    // One sheet with an inline string is enough: no shared string table is supplied, so the text
    // must come from the cell itself.
    const QByteArray sheet =
        R"(<?xml version="1.0"?><worksheet xmlns="urn:s"><sheetData><row>)"
        R"(<c t="inlineStr"><is><t>Итого</t></is></c></row></sheetData></worksheet>)";
    open(addFile(QStringLiteral("budget.xlsx"),
                 testing::makeZip({{"xl/worksheets/sheet1.xml", sheet}})));
    EXPECT_FALSE(page->editable());
    // Read-only text is shown in the reader, a widget apart from the editor, so none of the
    // editing controls apply to it.
    EXPECT_EQ(page->body(), page->reader()->parentWidget());
    EXPECT_TRUE(page->reader()->toPlainText().contains(QStringLiteral("Итого")));
    EXPECT_TRUE(page->reader()->isReadOnly());
    EXPECT_TRUE(page->saveButton()->isHidden());
    EXPECT_FALSE(menuEntries().contains(QStringLiteral("copy")));
}

TEST_F(DocumentPageTest, SimpleWordDocumentsAreEditedAndWrittenBack)
{
    const QByteArray document =
        R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="urn:w"><w:body>)"
        R"(<w:p><w:r><w:t>Отчёт</w:t></w:r></w:p></w:body></w:document>)";
    open(addFile(QStringLiteral("report.docx"),
                 testing::makeZip({{"word/document.xml", document}})));
    ASSERT_TRUE(page->editable());
    EXPECT_EQ(page->editorText(), QStringLiteral("Отчёт"));
    // An editable document has "copy" ahead of the entries that other files get.
    EXPECT_EQ(menuEntries(), (QStringList{"copy", "export", "external", "rename", "delete"}));
    type(QStringLiteral(" за май"));
    page->saveText(DocumentSave::original);
    ASSERT_TRUE(waitSaved());
    ASSERT_EQ(saves.size(), 1);
    // Looks inside the written archive. The typed words must follow the old text without markup
    // between them, as one run of characters.
    EXPECT_TRUE(testing::unzipEntry(saves[0].bytes, "word/document.xml")
                    .contains(QStringLiteral("Отчёт за май").toUtf8()));
}

TEST_F(DocumentPageTest, JsonMustParseBeforeItIsSaved)
{
    open(addFile(QStringLiteral("config.json"), R"({"a": 1})"));
    // The text becomes {"a": 1}, with a trailing comma, which is not valid JSON.
    type(QStringLiteral(","));
    page->saveText(DocumentSave::original);
    // Waits for the message instead of the end of a save, because the refusal comes back through
    // the event loop and the shell is never asked.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->error().isEmpty(); }, 20000));
    EXPECT_EQ(page->error(), QStringLiteral("Исправьте синтаксис JSON перед сохранением."));
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_TRUE(page->dirty());
    // The next keystroke clears the line.
    QTest::keyClick(page->editor(), Qt::Key_Backspace);
    EXPECT_TRUE(page->error().isEmpty());
    EXPECT_TRUE(page->errorLine()->isHidden());
    // The backspace has brought back the text as it was opened, yet an explicit save still goes to
    // the shell.
    page->saveText(DocumentSave::original);
    ASSERT_TRUE(waitSaved());
    EXPECT_EQ(saves.size(), 1);
}

TEST_F(DocumentPageTest, FailedSavesKeepTheEditUnsaved)
{
    open(addFile(QStringLiteral("a.txt"), "x"));
    type(QStringLiteral("y"));
    outcome = Outcome::failure;
    page->saveText(DocumentSave::original);
    // Both conditions are needed: the recorded call shows that this save took place, and !saving()
    // that its result has been handled.
    ASSERT_TRUE(QTest::qWaitFor([this] { return saves.size() == 1 && !page->saving(); }, 20000));
    EXPECT_EQ(page->error(), QStringLiteral("Не удалось сохранить файл."));
    EXPECT_TRUE(page->dirty());

    // Now the shell answers nullopt instead of throwing. The message of the first failure must
    // stay, neither replaced nor cleared.
    outcome = Outcome::none;
    page->saveText(DocumentSave::original);
    ASSERT_TRUE(QTest::qWaitFor([this] { return saves.size() == 2 && !page->saving(); }, 20000));
    // The shell has said what went wrong; the page adds nothing, and the edit stays.
    EXPECT_EQ(page->error(), QStringLiteral("Не удалось сохранить файл."));
    EXPECT_TRUE(page->dirty());
    EXPECT_EQ(page->item().name, QStringLiteral("a.txt"));
}

TEST_F(DocumentPageTest, TextTypedWhileASaveRunsStaysUnsaved)
{
    // Holds the save inside storeBytes, so the test can act on the page while saving() is true.
    Gate gate;
    saveGate = &gate;
    open(addFile(QStringLiteral("draft.txt"), "one"));
    type(QStringLiteral(" two"));
    page->saveText(DocumentSave::original);
    // Once the call is recorded, the coroutine goes on to wait at the gate, and it is safe to open
    // it later.
    ASSERT_TRUE(QTest::qWaitFor([this] { return saves.size() == 1; }, 20000));
    ASSERT_TRUE(page->saving());
    EXPECT_TRUE(page->progress()->isVisible());
    EXPECT_FALSE(page->saveButton()->isEnabled());
    EXPECT_FALSE(page->menuButton()->isEnabled());
    // The menu is refused during a save, so rename, delete or a copy cannot start in the middle of
    // it.
    EXPECT_EQ(page->openMenu(), nullptr);
    // A second save and leaving do nothing meanwhile.
    page->saveText(DocumentSave::copy);
    page->exit();
    QApplication::processEvents();
    EXPECT_EQ(saves.size(), 1);
    EXPECT_EQ(openDialogs(), 0);
    EXPECT_FALSE(page->isClosed());

    // The editor stays editable; what is typed now was not written.
    type(QStringLiteral(" three"));
    gate.open();
    ASSERT_TRUE(waitSaved());
    EXPECT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].bytes, QByteArray("one two"));
    // The baseline is the text that was written, not what the editor shows now. "one two three"
    // differs from "one two", so the page stays dirty and can be saved again.
    EXPECT_EQ(page->baseline(), QStringLiteral("one two"));
    EXPECT_TRUE(page->dirty());
    EXPECT_TRUE(page->saveButton()->isEnabled());
}

TEST_F(DocumentPageTest, LeavingWithChangesAsksOnce)
{
    open(addFile(QStringLiteral("a.txt"), "x"));
    QSignalSpy closed(page.get(), &DocumentPage::closed);
    type(QStringLiteral("y"));
    // Escape in the editor takes the same way out as exit() and the back button.
    QTest::keyClick(page->editor(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() != nullptr; }, 30000));
    EXPECT_EQ(dialog()->titleSource(), QStringLiteral("Сохранить изменения?"));
    ASSERT_EQ(dialog()->buttons().size(), 3);
    EXPECT_EQ(dialog()->buttons()[0]->text(), QStringLiteral("Выйти без сохранения"));
    EXPECT_EQ(dialog()->buttons()[1]->text(), QStringLiteral("Сохранить копию"));
    // The positions matter to answer(): 0 leaves without saving, 1 saves a copy, 2 saves the
    // original.
    EXPECT_EQ(dialog()->buttons()[2]->text(), QStringLiteral("Сохранить"));
    // Asking again while the question is open opens nothing more.
    page->exit();
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(openDialogs(), 1);

    // Dismissed: the page stays.
    dialog()->reject();
    // asking() has to fall back to false first, since exit() does nothing while the question is
    // open.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->asking(); }, 30000));
    EXPECT_EQ(closed.count(), 0);

    page->exit();
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() != nullptr; }, 30000));
    answer(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, 30000));
    EXPECT_TRUE(saves.isEmpty());
}

TEST_F(DocumentPageTest, SavingFromTheExitQuestionClosesOnlyAfterASave)
{
    open(addFile(QStringLiteral("config.json"), "[]"));
    QSignalSpy closed(page.get(), &DocumentPage::closed);
    // "[]x" is not valid JSON, so the save chosen in the dialog is refused, and the page must stay
    // open with the text in it.
    type(QStringLiteral("x"));
    page->exit();
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() != nullptr; }, 30000));
    answer(2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->error().isEmpty(); }, 20000));
    EXPECT_EQ(page->error(), QStringLiteral("Исправьте синтаксис JSON перед сохранением."));
    EXPECT_EQ(closed.count(), 0);

    // Removing the x restores the opened text, which would close without a question. The added
    // space makes it differ again and is still valid JSON.
    QTest::keyClick(page->editor(), Qt::Key_Backspace);
    type(QStringLiteral(" "));
    page->exit();
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() != nullptr; }, 30000));
    answer(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, 20000));
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].mode, DocumentSave::copy);
    EXPECT_EQ(saves[0].bytes, QByteArray("[] "));
}

TEST_F(DocumentPageTest, ACleanPageClosesAtOnce)
{
    open(addFile(QStringLiteral("a.txt"), "x"));
    QSignalSpy closed(page.get(), &DocumentPage::closed);
    QTest::keyClick(page->editor(), Qt::Key_Escape);
    // Checked without waiting: with nothing to lose, the page closes within the key event.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(openDialogs(), 0);
}

TEST_F(DocumentPageTest, TheSystemBackClosesOnlyACleanPage)
{
    open(addFile(QStringLiteral("a.txt"), "x"));
    QSignalSpy closed(page.get(), &DocumentPage::closed);
    type(QStringLiteral("y"));
    // With unsaved text the system's back asks the same question as exit() instead of closing.
    page->systemBack();
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() != nullptr; }, 30000));
    EXPECT_EQ(closed.count(), 0);
    answer(0);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(DocumentPageTest, RenameAndDeleteFollowTheShellsAnswer)
{
    open(addFile(QStringLiteral("plan.txt"), "x"));
    QSignalSpy closed(page.get(), &DocumentPage::closed);
    // renameTo is still unset, so the shell is asked but the title must not change.
    page->runMenu(QStringLiteral("rename"));
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(page->title()->text(), QStringLiteral("plan.txt"));
    renameTo = QStringLiteral("roadmap.txt");
    page->runMenu(QStringLiteral("rename"));
    EXPECT_EQ(page->title()->text(), QStringLiteral("roadmap.txt"));
    EXPECT_EQ(page->item().name, QStringLiteral("roadmap.txt"));

    // Export and the external application receive the renamed item, not the one the page was
    // opened with.
    page->runMenu(QStringLiteral("export"));
    page->runMenu(QStringLiteral("external"));
    EXPECT_EQ(exported, QStringList{QStringLiteral("roadmap.txt")});
    EXPECT_EQ(external, QStringList{QStringLiteral("roadmap.txt")});

    // deleteAnswer is false, as when the user declines, so the page has to stay open.
    page->runMenu(QStringLiteral("delete"));
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(closed.count(), 0);
    deleteAnswer = true;
    page->runMenu(QStringLiteral("delete"));
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(DocumentPageTest, OtherKindsShowTheNoticeWithoutAnError)
{
    // 1536 / 1024 = 1.5, the size in the notice. The content is no real archive, which must not
    // count as an error for a kind the page does not display.
    open(addFile(QStringLiteral("archive.zip"), QByteArray(1536, 'z')));
    EXPECT_EQ(page->body(), page->notice());
    EXPECT_TRUE(page->error().isEmpty());
    EXPECT_TRUE(page->errorLine()->isHidden());
    EXPECT_EQ(page->notice()->props().data.message, QStringLiteral("1.5 КБ"));
}

// Waits until the PDF view has drawn ink (a pixel far from white) inside `box`.
bool drewInk(QPdfView *view, QRect box)
{
    // Grabs the viewport again and again, because the view renders its pages in the background and
    // is blank at first. Every second pixel in each direction is enough to meet text or a filled
    // block.
    return QTest::qWaitFor(
        [view, box] {
            const QImage shown = view->viewport()->grab().toImage();
            for (int y = box.top(); y < box.bottom() && y < shown.height(); y += 2) {
                for (int x = box.left(); x < box.right() && x < shown.width(); x += 2) {
                    // qGray runs from 0 for black to 255 for white; the threshold ignores light
                    // backgrounds and page shadows.
                    if (qGray(shown.pixel(x, y)) < 100)
                        return true;
                }
            }
            return false;
        },
        20000);
}

TEST_F(DocumentPageTest, APdfOfADebianPackageShowsItsFirstPage)
{
    const QString shipped =
        QStringLiteral("/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf");
    QFile source(shipped);
    // The document belongs to a system package, so the test is skipped, not failed, on a machine
    // without it.
    if (!source.open(QIODevice::ReadOnly))
        GTEST_SKIP()
            << "the documentation of shared-mime-info (a dependency of Qt) is not installed";
    open(addFile(QStringLiteral("spec.pdf"), source.readAll()));
    // loading() can be over before the document is, so the change of the body is waited for
    // separately.
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->body() == page->pdfView(); }, 20000));
    ASSERT_NE(page->pdfDocument(), nullptr);
    // The view uses the document from the GUI thread, so the document must belong to that thread
    // even if the bytes were read elsewhere.
    EXPECT_EQ(page->pdfDocument()->thread(), page->thread());
    EXPECT_GT(page->pdfDocument()->pageCount(), 1);
    EXPECT_EQ(page->pdfView()->pageNavigator()->currentPage(), 0);
    EXPECT_TRUE(drewInk(page->pdfView(), page->pdfView()->viewport()->rect()));
}

TEST_F(DocumentPageTest, AWrittenPdfShowsEveryPageInOneScroll)
{
    const QString written = dir.filePath(QStringLiteral("written.pdf"));
    {
        // The inner scope ends the painter and then the writer, which completes the file before it
        // is read back below.
        QPdfWriter writer(written);
        writer.setPageSize(QPageSize(QPageSize::A5));
        QPainter painter(&writer);
        for (int page = 0; page < 3; ++page) {
            // A writer starts on its first page, so newPage() is called only between pages;
            // otherwise there would be four.
            if (page > 0)
                writer.newPage();
            // A black block across the top of each page.
            painter.fillRect(QRect(0, 0, painter.device()->width(), painter.device()->height() / 4),
                             Qt::black);
        }
    }
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    open(addFile(QStringLiteral("written.pdf"), file.readAll()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->body() == page->pdfView(); }, 20000));
    EXPECT_EQ(page->pdfDocument()->pageCount(), 3);
    EXPECT_EQ(page->pdfView()->pageMode(), QPdfView::PageMode::MultiPage);
    QWidget *viewport = page->pdfView()->viewport();
    // The block fills the top quarter of the page, so it has to appear near the top of the
    // viewport.
    EXPECT_TRUE(drewInk(page->pdfView(), QRect(0, 0, viewport->width(), viewport->height() / 3)));
    // Every page is in the one scrolling area.
    EXPECT_GT(page->pdfView()->verticalScrollBar()->maximum(), viewport->height());
}

TEST_F(DocumentPageTest, ABrokenPdfOffersAnotherApplication)
{
    open(addFile(QStringLiteral("broken.pdf"), "%PDF-1.4 nothing else"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->body() == page->notice(); }, 20000));
    // A document that failed to load is not kept behind the notice.
    EXPECT_EQ(page->pdfDocument(), nullptr);
}

// A picture in one colour, always encoded as PNG, whatever name the caller gives the file.
QByteArray pngOf(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(DocumentPageTest, PicturesOpenInTheViewport)
{
    open(addFile(QStringLiteral("photo.png"), pngOf({1200, 900})));
    EXPECT_EQ(page->body(), page->viewport());
    EXPECT_TRUE(page->editButton()->isVisible());
    EXPECT_TRUE(page->saveButton()->isHidden());
    // The viewport is in place once the read ends, but the picture is decoded after that.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return page->image()->state() == FileImageView::State::shown; }, 20000));
    EXPECT_EQ(page->image()->image().size(), QSize(1200, 900));
    EXPECT_TRUE(page->viewport()->props().data.pan);
    EXPECT_TRUE(page->viewport()->props().data.doubleTap);
    EXPECT_FALSE(page->progress()->isVisible());
    EXPECT_FALSE(menuEntries().contains(QStringLiteral("copy")));
}

TEST_F(DocumentPageTest, AnEditedPictureReturnsWithItsNewSize)
{
    // PNG bytes under a .jpg name: the picture must be recognised by its content.
    open(addFile(QStringLiteral("photo.jpg"), pngOf({1200, 900})));
    // Leaves the view scaled, so the check at the end can show that a stored picture starts
    // unscaled again.
    page->viewport()->zoom(QPointF(100, 100), 3);
    ASSERT_FALSE(page->view()->value().isIdentity());
    // Kept only to compare addresses; the viewport it points to is replaced after the save.
    ImageViewport *before = page->viewport();

    QTest::mouseClick(page->editButton(), Qt::LeftButton);
    ImageEditorPage *editor = page->imageEditor();
    ASSERT_NE(editor, nullptr);
    // The editor decodes the file itself, in the background, and has no image to resize before
    // that.
    ASSERT_TRUE(QTest::qWaitFor([editor] { return !editor->decoding(); }, 20000));
    ASSERT_FALSE(editor->failed());

    // 800 pixels wide out of the editor's size dialog.
    editor->resizeImage();
    ImageSizeDialog *size = nullptr;
    // The condition also assigns `size`, so the dialog found by the last try is the one used
    // below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (size = page->findChild<ImageSizeDialog *>()) && size->isVisible(); }, 30000));
    size->field()->setText(QStringLiteral("800"));
    size->chooseButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->state().targetWidth == 800; }, 30000));

    editor->save();
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() != nullptr; }, 20000));
    // The editor is already gone when the question appears; its result is held by the page.
    EXPECT_EQ(page->imageEditor(), nullptr);
    EXPECT_EQ(dialog()->titleSource(), QStringLiteral("Сохранить изображение"));
    ASSERT_EQ(dialog()->buttons().size(), 3);
    EXPECT_EQ(dialog()->buttons()[0]->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(dialog()->buttons()[1]->text(), QStringLiteral("Заменить файл"));
    EXPECT_EQ(dialog()->buttons()[2]->text(), QStringLiteral("Сохранить копию"));
    answer(1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return saves.size() == 1 && !page->saving(); }, 20000));
    EXPECT_EQ(saves[0].mode, DocumentSave::original);
    QImage written;
    // Edited pictures are stored as PNG, even when the file is called photo.jpg.
    ASSERT_TRUE(written.loadFromData(saves[0].bytes, "PNG"));
    // The height follows the width: 800 x 900 / 1200 = 600.
    EXPECT_EQ(written.size(), QSize(800, 600));

    // The stored picture, at 100 %, in a viewport of its own.
    EXPECT_NE(page->item().id, saves[0].item.id);
    EXPECT_TRUE(page->view()->value().isIdentity());
    EXPECT_NE(page->viewport(), before);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return page->image()->state() == FileImageView::State::shown; }, 20000));
    EXPECT_EQ(page->image()->image().size(), QSize(800, 600));
}

TEST_F(DocumentPageTest, LeavingTheEditorOrCancellingStoresNothing)
{
    open(addFile(QStringLiteral("photo.png"), pngOf({300, 200})));
    page->editImage();
    ImageEditorPage *editor = page->imageEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([editor] { return !editor->decoding(); }, 20000));
    // Nothing was changed, so the editor goes without a question and the page remains.
    editor->leave();
    QApplication::processEvents();
    EXPECT_EQ(page->imageEditor(), nullptr);
    EXPECT_EQ(openDialogs(), 0);

    page->editImage();
    // Leaving ended the first editor, so the pointer has to be fetched again.
    editor = page->imageEditor();
    ASSERT_TRUE(QTest::qWaitFor([editor] { return !editor->decoding(); }, 20000));
    editor->save();
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() != nullptr; }, 20000));
    // The first button cancels: the edited picture is dropped, nothing is stored, and the page
    // stays open.
    answer(0);
    QApplication::processEvents();
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_FALSE(page->isClosed());
}

} // namespace
} // namespace corvel

#include "document_page_test.moc"
