/*
 * Tests the library page from its plain helper functions up to the shown widget. The helpers
 * decide which files are visible, what the detail line says and how many gallery columns fit. The
 * page tests share a fixture that builds LibraryPageProps from a file list and records the
 * callbacks in Recorded. Data enters the page through setProps(), and user actions come back
 * through those callbacks. The same page serves as a file list with chips or as a picture gallery,
 * chosen by data.images. Calling setProps() again must update the page while keeping its cards,
 * search and scroll position.
 */
#include "app/pages/library_page.h"

#include "app/core/translation.h"
#include "app/pages/list_card.h"
#include "app/ui/back_region.h"
#include "app/ui/choice_chip.h"
#include "app/ui/elided_text.h"
#include "app/ui/empty_state.h"
#include "app/ui/icon_button.h"
#include "app/ui/ui_scale.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace corvel {
namespace {

// Builds a file of 2048 bytes dated noon UTC on 14 May 2024. The short id is repeated to fill 32
// characters: "1" is taken 32 times, "ff" 16 times. It must not be empty, since its size is a
// divisor, and its length has to divide 32 for a full-length id.
LibraryFile file(const QString &id, const QString &name, std::optional<QString> format = {})
{
    LibraryFile f;
    f.id = id.repeated(32 / id.size());
    f.name = name;
    f.size = 2048;
    f.format = std::move(format);
    f.addedAt = UtcTime::fromUtcFields(2024, 5, 14, 12, 0, 0);
    return f;
}

QStringList names(const QList<LibraryFile> &files)
{
    QStringList out;
    for (const LibraryFile &f : files)
        out << f.name;
    return out;
}

TEST(LibraryVisibleFiles, FollowThePageTheFilterAndTheQuery)
{
    // "camera" has no extension and counts as a picture through its format alone. "Photo.PNG"
    // checks that an upper-case extension is recognised too.
    const QList<LibraryFile> files = {file("1", "Photo.PNG"), file("2", "notes.txt"),
                                      file("3", "holiday.jpg"), file("4", "Report.docx"),
                                      file("5", "camera", QStringLiteral("webp"))};
    const struct
    {
        bool images;
        FileFilter filter;
        const char *query;
        QStringList shown;
    } cases[] = {
        {false,
         FileFilter::all,
         "",
         {"Photo.PNG", "notes.txt", "holiday.jpg", "Report.docx", "camera"}},
        {false, FileFilter::documents, "", {"notes.txt", "Report.docx"}},
        {false, FileFilter::images, "", {"Photo.PNG", "holiday.jpg", "camera"}},
        {true, FileFilter::all, "", {"Photo.PNG", "holiday.jpg", "camera"}},
        // The images page ignores whatever filter the state holds.
        {true, FileFilter::documents, "", {"Photo.PNG", "holiday.jpg", "camera"}},
        {false, FileFilter::all, "o", {"Photo.PNG", "notes.txt", "holiday.jpg", "Report.docx"}},
        {false, FileFilter::all, "report", {"Report.docx"}},
        // A matching picture stays hidden under the documents filter.
        {false, FileFilter::documents, "photo", {}},
        {true, FileFilter::all, ".png", {"Photo.PNG"}},
        {false, FileFilter::all, "nothing", {}},
    };
    // Each file is judged on its own and the order of the input is kept, so the expected lists are
    // in that order as well.
    for (const auto &c : cases) {
        QList<LibraryFile> shown;
        for (const LibraryFile &f : files) {
            if (isLibraryFileVisible(f, c.images, c.filter, QString::fromUtf8(c.query)))
                shown << f;
        }
        EXPECT_EQ(names(shown), c.shown) << c.images << int(c.filter) << c.query;
    }
}

TEST(LibraryFileDetail, JoinsKindDateAndSize)
{
    const QLocale russian(QLocale::Russian);
    LibraryFile f = file("a", "Report.docx");
    // 1280 / 1024 = 1.25, shown with one decimal as 1.3, so the half is rounded up. The decimal
    // point stays a dot even with the Russian locale, while the date follows the locale.
    f.size = 1280;
    // Noon UTC is the same calendar day in every zone from UTC-11 to UTC+11.
    EXPECT_EQ(libraryFileDetail(f, true, russian), QStringLiteral("DOCX · 14.05.2024 · 1.3 КБ"));
    // The second argument asks for the size. Without it the size is left out as long as a kind or
    // a date is there to show.
    EXPECT_EQ(libraryFileDetail(f, false, russian), QStringLiteral("DOCX · 14.05.2024"));
    EXPECT_EQ(libraryFileDetail(f, false, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("DOCX · 5/14/2024"));

    LibraryFile bare = file("b", "README");
    // No extension and no format means no kind, and its separator goes with it, so the line starts
    // with the date. 2048 bytes make 2.0.
    EXPECT_EQ(libraryFileDetail(bare, true, russian), QStringLiteral("14.05.2024 · 2.0 КБ"));
    bare.addedAt.reset();
    // With neither kind nor date, the size stands alone, in the gallery too.
    EXPECT_EQ(libraryFileDetail(bare, true, russian), QStringLiteral("2.0 КБ"));
    EXPECT_EQ(libraryFileDetail(bare, false, russian), QStringLiteral("2.0 КБ"));
}

TEST(LibraryGallery, ColumnsHoldTilesOfAtMost260Pixels)
{
    const struct
    {
        // The expected values fit one column for each started 272 pixels, with a minimum of one.
        // 544 is exactly 2 × 272 and gives 2, one pixel more gives 3, and 1320 / 272 is about 4.9
        // and gives 5. Width 0 still gives one column, so a caller can divide by the result.
        double width;
        int columns;
    } cases[] = {{100, 1}, {272, 1}, {273, 2}, {544, 2}, {545, 3}, {1320, 5}, {0, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(galleryColumns(c.width), c.columns) << c.width;
}

// What the page has asked for so far: counters for actions without a file, and file names in call
// order for the others.
struct Recorded
{
    int imports = 0;
    int backs = 0;
    QStringList previews;
    QStringList deletes;
};

class LibraryPageTest : public ::testing::Test
{
protected:
    // Declared before the page and so destroyed after it, because the callbacks held by the page
    // write into it.
    Recorded calls;
    LibraryPage page;

    void SetUp() override
    {
        page.resize(900, 700);
        page.show();
        page.activateWindow();
        // Keyboard focus needs an active window. A fatal failure here makes googletest skip the
        // test body, so focus checks do not run on an inactive page.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    }

    // Turns files into page properties. The detail and gallery texts differ on purpose, so a test
    // can see which of the two a widget shows. When busy is set, onImport stays empty, and the
    // page has to take the missing callback as a sign to disable import.
    LibraryPageProps props(bool images, const QList<LibraryFile> &files, bool busy = false)
    {
        LibraryPageProps p;
        p.data.images = images;
        for (const LibraryFile &f : files)
            p.data.files << LibraryEntry{f, QString(), f.name + QStringLiteral(" detail"),
                                         f.name + QStringLiteral(" gallery")};
        if (!busy)
            p.actions.onImport = [this] { ++calls.imports; };
        p.actions.onPreview = [this](const LibraryFile &f) { calls.previews << f.name; };
        p.actions.onDelete = [this](const LibraryFile &f) { calls.deletes << f.name; };
        p.actions.onBack = [this] { ++calls.backs; };
        return p;
    }

    // Two documents around one picture, so filtering either way gives a result that differs from
    // the full list. The ids are the same on each call, which lets library()[1].id name the
    // picture already on the page.
    QList<LibraryFile> library() const
    {
        return {file("1", "notes.txt"), file("2", "photo.png"), file("3", "report.docx")};
    }

    // Sends Escape to the focused widget, as a keyboard would, and to the page itself if nothing
    // has focus. That second case matters once a closed search field has given up its focus.
    void pressEscape()
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &page;
        QTest::keyClick(target, Qt::Key_Escape);
    }
};

TEST_F(LibraryPageTest, FilesPageListsCardsThatPreviewAndDelete)
{
    page.setProps(props(false, library()));
    const QList<ListCard *> cards = page.fileCards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0]->title()->text(), QStringLiteral("notes.txt"));
    EXPECT_EQ(cards[0]->detail()->text(), QStringLiteral("notes.txt detail"));
    EXPECT_EQ(cards[0]->iconName(), QStringLiteral("document"));
    EXPECT_EQ(cards[1]->iconName(), QStringLiteral("picture"));
    // isHidden() tells whether the widget itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(page.note()->isHidden());
    EXPECT_EQ(page.chips().size(), 3);

    QTest::mouseClick(cards[2], Qt::LeftButton, {}, QPoint(40, cards[2]->height() / 2));
    EXPECT_EQ(calls.previews, QStringList{QStringLiteral("report.docx")});

    QMenu *menu = page.openFileMenu(library()[1].id);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Удалить"));
    // Triggering the action directly goes past the menu's own click handling, so the popup is
    // closed by hand afterwards.
    menu->actions()[0]->trigger();
    EXPECT_EQ(calls.deletes, QStringList{QStringLiteral("photo.png")});
    menu->close();
}

TEST_F(LibraryPageTest, ChipsFilterTheFilesPage)
{
    page.setProps(props(false, library()));
    QTest::mouseClick(page.chips()[2], Qt::LeftButton);
    EXPECT_EQ(page.filter(), FileFilter::images);
    EXPECT_EQ(names(page.visibleFiles()), QStringList{QStringLiteral("photo.png")});
    EXPECT_TRUE(page.chips()[2]->selected());
    EXPECT_FALSE(page.chips()[0]->selected());
    QTest::mouseClick(page.chips()[1], Qt::LeftButton);
    // The second chip replaces the first one's filter. If the two were combined, no file would be
    // left, as none is both a picture and a document.
    EXPECT_EQ(names(page.visibleFiles()),
              (QStringList{QStringLiteral("notes.txt"), QStringLiteral("report.docx")}));
    EXPECT_EQ(page.fileCards().size(), 2);
}

TEST_F(LibraryPageTest, ImagesPageShowsAGalleryOfPicturesWithoutDelete)
{
    page.setProps(props(true, library()));
    EXPECT_FALSE(page.note()->isHidden());
    EXPECT_EQ(page.note()->text(),
              QStringLiteral("Локальная галерея. Генерация изображений пока недоступна."));
    const QList<QWidget *> tiles = page.galleryTiles();
    // One tile out of three files: the gallery drops the documents by itself, without a chip being
    // clicked.
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_TRUE(page.fileCards().isEmpty());
    // Deleting is offered on the files page alone, so here there is no menu even for a file that
    // is shown.
    EXPECT_EQ(page.openFileMenu(library()[1].id), nullptr);
    // Square, at most 260 px wide.
    EXPECT_EQ(tiles[0]->width(), tiles[0]->height());
    EXPECT_LE(tiles[0]->width(), UiScale::px(260));
    QTest::mouseClick(tiles[0], Qt::LeftButton, {}, tiles[0]->rect().center());
    EXPECT_EQ(calls.previews, QStringList{QStringLiteral("photo.png")});
}

TEST_F(LibraryPageTest, SearchFiltersByNameAndEscapeClosesItBeforeGoingBack)
{
    page.setProps(props(false, library()));
    // Compares the Russian source text of the tooltip, which also serves as the key for
    // translation.
    EXPECT_EQ(page.searchButton()->toolTipSource(), QStringLiteral("Поиск по файлам"));
    QTest::mouseClick(page.searchButton(), Qt::LeftButton);
    ASSERT_TRUE(page.searching());
    EXPECT_TRUE(page.searchField()->isVisible());
    EXPECT_TRUE(page.searchField()->hasFocus());
    EXPECT_EQ(page.searchButton()->toolTipSource(), QStringLiteral("Закрыть поиск"));
    EXPECT_EQ(page.searchButton()->iconName(), QStringLiteral("close"));

    QTest::keyClicks(page.searchField(), QStringLiteral("  NOTES "));
    // The query is trimmed and lower-cased, while the field keeps what was typed.
    EXPECT_EQ(page.query(), QStringLiteral("notes"));
    EXPECT_EQ(names(page.visibleFiles()), QStringList{QStringLiteral("notes.txt")});

    pressEscape();
    EXPECT_FALSE(page.searching());
    EXPECT_TRUE(page.query().isEmpty());
    EXPECT_FALSE(page.searchField()->isVisible());
    EXPECT_EQ(page.visibleFiles().size(), 3);
    // The first Escape is used up by the search: it clears the query, brings back the three files
    // and must not reach onBack. The next one finds no open search and goes back.
    EXPECT_EQ(calls.backs, 0);
    pressEscape();
    EXPECT_EQ(calls.backs, 1);

    // Reopening starts with an empty field.
    page.toggleSearch();
    EXPECT_TRUE(page.searchField()->text().isEmpty());
}

TEST_F(LibraryPageTest, EmptyStatesOfferImportOnlyWithoutASearch)
{
    page.setProps(props(false, {}));
    // The pointer is used again after the next setProps(), so the page has to keep this one widget
    // and change its contents.
    EmptyState *empty = page.emptyState();
    ASSERT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->props().data.title, QStringLiteral("Здесь пока пусто"));
    EXPECT_EQ(empty->props().data.message,
              QStringLiteral("Выберите файл на устройстве. До 25 МБ на файл."));
    EXPECT_EQ(empty->props().data.icon, QStringLiteral("document"));
    QTest::mouseClick(empty->actionButton(), Qt::LeftButton);
    EXPECT_EQ(calls.imports, 1);

    page.setProps(props(false, library()));
    page.toggleSearch();
    QTest::keyClicks(page.searchField(), QStringLiteral("zzz"));
    EXPECT_EQ(empty->props().data.title, QStringLiteral("Файлы не найдены"));
    // With files present but none matching, importing would not help, so the button and the
    // message go away and the title remains.
    EXPECT_TRUE(empty->actionButton()->isHidden());
    EXPECT_TRUE(empty->message()->isHidden());
}

TEST_F(LibraryPageTest, WhileTheShellIsBusyImportIsDisabled)
{
    // No files and no onImport: both ways to import, the page's button and the one in the empty
    // state, must be disabled.
    page.setProps(props(true, {}, true));
    EXPECT_FALSE(page.importButton()->isEnabled());
    EXPECT_FALSE(page.emptyState()->actionButton()->isEnabled());
    EXPECT_EQ(page.emptyState()->props().data.icon, QStringLiteral("picture"));
    // The same files, no longer busy: only the actions change, and the buttons follow.
    page.setProps(props(true, {}));
    EXPECT_TRUE(page.importButton()->isEnabled());
    EXPECT_TRUE(page.emptyState()->actionButton()->isEnabled());
    QTest::mouseClick(page.importButton(), Qt::LeftButton);
    EXPECT_EQ(calls.imports, 1);
}

TEST_F(LibraryPageTest, AnUpdateKeepsCardsSearchAndScroll)
{
    QList<LibraryFile> many;
    // The ids stay unique because the digit is i % 10 and the letter i / 10: 0 gives "0a", 39
    // gives "9d". The later "ff" cannot clash, as it does not start with a digit.
    for (int i = 0; i < 40; ++i)
        many << file(QString::number(i % 10) + QChar(u'a' + i / 10),
                     QStringLiteral("file %1.txt").arg(i));
    page.setProps(props(false, many));
    page.toggleSearch();
    // The query matches each of the 40 names and the one added later. The list stays long enough
    // to scroll while the search is open.
    QTest::keyClicks(page.searchField(), QStringLiteral("file"));
    QApplication::processEvents();
    QScrollBar *bar = page.scrollArea()->verticalScrollBar();
    // Without a scroll range the value would be 0 before and after, and the comparison at the end
    // would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    ListCard *first = page.fileCards()[0];

    // A new file arrives at the end; everything else stays where it was.
    many << file("ff", QStringLiteral("file new.txt"));
    page.setProps(props(false, many));
    QApplication::processEvents();
    // Comparing pointers shows that the card was reused. A rebuilt card with the same text would
    // fail.
    EXPECT_EQ(page.fileCards()[0], first);
    EXPECT_EQ(page.fileCards().size(), 41);
    EXPECT_TRUE(page.searching());
    EXPECT_TRUE(page.searchField()->hasFocus());
    EXPECT_EQ(page.searchField()->text(), QStringLiteral("file"));
    EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(LibraryPageTest, TextsFollowTheLanguageAndMetricsTheZoom)
{
    page.setProps(props(false, library()));
    page.toggleSearch();
    const LanguagePack english{
        "en", "English", PackStrings({{"Имя файла", "File name"}, {"Документы", "Documents"}}),
        false};
    {
        // Applies the English pack until the end of the block, after which the earlier language is
        // back.
        LanguageScope scope(english, english);
        // Delivers the waiting LanguageChange events of all receivers right away, so the texts can
        // be read on the next line.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        EXPECT_EQ(page.searchField()->placeholderText(), QStringLiteral("File name"));
        EXPECT_EQ(page.chips()[1]->text(), QStringLiteral("Documents"));
    }
    // Leaving the scope changes the language again, so these events have to be delivered a second
    // time before the Russian text is back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(page.searchField()->placeholderText(), QStringLiteral("Имя файла"));

    ListCard *card = page.fileCards()[0];
    // Heights are taken for a fixed width of 600, so a difference comes from the zoom and not from
    // the size of the window.
    const int height = card->heightForWidth(600);
    const int chip = page.chips()[0]->sizeHint().height();
    UiScale::setZoom(150);
    EXPECT_GT(card->heightForWidth(600), height);
    EXPECT_GT(page.chips()[0]->sizeHint().height(), chip);
    // The zoom belongs to the whole application, not to this page. Setting it back shows that the
    // metrics return to their old values and keeps later tests at 100.
    UiScale::setZoom(100);
    EXPECT_EQ(card->heightForWidth(600), height);
}

} // namespace
} // namespace corvel
