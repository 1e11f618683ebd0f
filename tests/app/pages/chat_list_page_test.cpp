// The chat list: its back in three steps, the search and the chips, and rows kept by id.

#include "app/pages/chat_list_page.h"

#include "app/core/translation.h"
#include "app/ui/ui_scale.h"

#include "app/pages/chat_tile.h"
#include "app/pages/folder_tile.h"
#include "app/pages/list_card.h"
#include "app/ui/back_region.h"
#include "app/ui/choice_chip.h"
#include "app/ui/elided_text.h"
#include "app/ui/icon_button.h"
#include "app/ui/page_frame.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Runs the event loop three times because handling one batch of events, such as a show or a layout
// request, can queue another. It does not wait, so work behind a longer timer may still be pending
// on return.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Gives a chat one message of two lines, so a test can see how a tile squeezes it into its single
// line of detail. A folder of nullopt puts the chat at the top level.
Chat chat(const char *id, const QString &title, std::optional<QString> folder = std::nullopt,
          bool favorite = false)
{
    Chat c;
    c.id = QString::fromLatin1(id);
    c.title = title;
    c.folderId = std::move(folder);
    c.favorite = favorite;
    Message m;
    m.text = QStringLiteral("Первая строка\nвторая строка");
    c.messages = {m};
    return c;
}

// Together these form a tree two levels deep. The third field is the parent's id, so going up from
// kReports must ask for "work", while going up from kWork must ask for the top level.
const ChatFolder kWork{QStringLiteral("work"), QStringLiteral("Работа"), std::nullopt};
const ChatFolder kReports{QStringLiteral("reports"), QStringLiteral("Отчёты"),
                          QStringLiteral("work")};

// The callbacks only record what the page asked for. After a request to open a folder the props
// still name the old one, and a test that wants to be in the new folder has to call show() itself.
class ChatListPageTest : public ::testing::Test
{
protected:
    ChatListPage page;
    QList<std::optional<QString>> openedFolders;
    QStringList openedChats;
    QStringList editedFolders;
    QStringList deletedFolders;
    int backs = 0;
    int newChats = 0;
    int newFolders = 0;

    void SetUp() override
    {
        page.resize(900, 700);
        page.show();
        show(std::nullopt);
    }

    // Hands over the same three chats and both folders whichever folder is open, so picking the
    // rows that belong to it is left to the page. Only "work-chat" is a favourite, which the
    // filter test depends on.
    ChatListPageProps props(std::optional<ChatFolder> folder, bool busy = false)
    {
        ChatListPageProps p;
        p.data.chats = {
            chat("top", QStringLiteral("Квазары")),
            chat("work-chat", QStringLiteral("Отчёт за квартал"), QStringLiteral("work"), true),
            chat("report-chat", QStringLiteral("Итоги"), QStringLiteral("reports"))};
        p.data.folders = {kWork, kReports};
        p.data.folder = std::move(folder);
        p.actions.onBack = [this] { ++backs; };
        p.actions.onOpenFolder = [this](std::optional<QString> id) { openedFolders << id; };
        p.actions.onOpenChat = [this](const Chat &c) { openedChats << c.id; };
        p.actions.onNewChat = [this] { ++newChats; };
        // A busy shell is modelled by leaving these three callbacks unset, not by a flag.
        // onNewChat is set in either case, so starting a chat stays possible.
        if (!busy) {
            p.actions.onNewFolder = [this] { ++newFolders; };
            p.actions.onEditFolder = [this](const ChatFolder &f) { editedFolders << f.id; };
            p.actions.onDeleteFolder = [this](const ChatFolder &f) { deletedFolders << f.id; };
        }
        return p;
    }

    void show(std::optional<ChatFolder> folder, bool busy = false)
    {
        page.setProps(props(std::move(folder), busy));
        settle();
    }

    // Puts the text in as a whole after focusing the field. QLineEdit::setText() emits textChanged
    // but not textEdited, so code that listens only for the latter is not exercised by these
    // tests.
    void type(const QString &text)
    {
        page.searchField()->setFocus();
        page.searchField()->setText(text);
        settle();
    }
};

TEST_F(ChatListPageTest, BackClearsTheSearchThenGoesUpAFolderThenLeaves)
{
    // Starts in the nested folder because only there can the three steps be told apart: clear the
    // search, go up to "work", then leave from the top level.
    show(kReports);
    type(QStringLiteral("итог"));
    ASSERT_TRUE(page.closeSearchButton()->isVisible());
    QTest::keyClick(page.searchField(), Qt::Key_Escape);
    EXPECT_TRUE(page.searchField()->text().isEmpty());
    EXPECT_FALSE(page.searchField()->hasFocus());
    // The first Escape must be used up by the search; going up or leaving at the same time would
    // skip a step.
    EXPECT_TRUE(openedFolders.isEmpty());
    EXPECT_EQ(backs, 0);

    // The keyboard stays in the page, so the next Escape reaches it too.
    QWidget *focus = QApplication::focusWidget();
    // keyClick() needs a widget to send the key to, so the test stops here if nothing holds the
    // focus.
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_EQ(openedFolders, (QList<std::optional<QString>>{QStringLiteral("work")}));

    // Going up was only recorded, so the test now shows the top level itself. With no folder left
    // to go up to, Escape reaches onBack.
    show(std::nullopt);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(backs, 1);

    // A focused but empty search field counts as a search: the first back only leaves it.
    page.searchField()->setFocus();
    page.back();
    EXPECT_EQ(backs, 1);
    EXPECT_FALSE(page.searchField()->hasFocus());
}

TEST_F(ChatListPageTest, TheFolderButtonOfAFolderAndTheCloseButtonRunTheSameBack)
{
    EXPECT_FALSE(page.backButton()->isVisible());
    EXPECT_EQ(page.frame()->title()->text(), QStringLiteral("Чаты"));
    show(kReports);
    ASSERT_TRUE(page.backButton()->isVisible());
    EXPECT_EQ(page.frame()->title()->text(), QStringLiteral("Отчёты"));
    type(QStringLiteral("квазар"));
    QTest::mouseClick(page.closeSearchButton(), Qt::LeftButton);
    EXPECT_TRUE(page.searchField()->text().isEmpty());
    // The close button takes just the first step of back. The folder is still kReports, so the
    // next click on the back button asks for its parent.
    EXPECT_TRUE(openedFolders.isEmpty());
    QTest::mouseClick(page.backButton(), Qt::LeftButton);
    EXPECT_EQ(openedFolders, (QList<std::optional<QString>>{QStringLiteral("work")}));
}

TEST_F(ChatListPageTest, ASearchFindsEverywhereAndOpeningAFolderClearsIt)
{
    ASSERT_NE(page.folderTile(QStringLiteral("work")), nullptr);
    ASSERT_NE(page.chatTile(QStringLiteral("top")), nullptr);
    // Without a search a level lists only its direct children: the chat "top" and the folder
    // "work", but not what lies inside "work".
    EXPECT_EQ(page.chatTile(QStringLiteral("work-chat")), nullptr) << "inside a folder";
    // The message's line break has to become a space, since the detail is compared as one line.
    EXPECT_EQ(page.chatTile(QStringLiteral("top"))->card()->detail()->text(),
              QStringLiteral("Первая строка вторая строка"));

    // The match ignores case and folder: "отч" finds the folder "Отчёты" and the chat "Отчёт за
    // квартал", both inside "work". "Работа" does not contain it, so that folder's tile goes away.
    type(QStringLiteral("отч"));
    ASSERT_NE(page.folderTile(QStringLiteral("reports")), nullptr);
    ASSERT_NE(page.chatTile(QStringLiteral("work-chat")), nullptr);
    EXPECT_EQ(page.folderTile(QStringLiteral("work")), nullptr);
    QTest::mouseClick(page.folderTile(QStringLiteral("reports"))->card(), Qt::LeftButton);
    EXPECT_TRUE(page.searchField()->text().isEmpty());
    EXPECT_EQ(openedFolders, (QList<std::optional<QString>>{QStringLiteral("reports")}));

    type(QStringLiteral("нет такого"));
    EXPECT_TRUE(page.notice()->isVisible());
    EXPECT_EQ(page.notice()->text(), QStringLiteral("Чаты не найдены"));
    // An empty text ends the search and brings the top level back, without which there would be no
    // "top" tile to click.
    type(QString());
    QTest::mouseClick(page.chatTile(QStringLiteral("top"))->card(), Qt::LeftButton);
    EXPECT_EQ(openedChats, QStringList{QStringLiteral("top")});
}

TEST_F(ChatListPageTest, TheFilterStaysAcrossFoldersAndRowsAreKeptById)
{
    // Like a search, the favourites filter reaches into folders: from the top level it lists
    // "work-chat" and hides the folder tiles.
    QTest::mouseClick(page.chip(ChatFilter::favorite), Qt::LeftButton);
    EXPECT_EQ(page.filter(), ChatFilter::favorite);
    EXPECT_TRUE(page.chip(ChatFilter::favorite)->selected());
    EXPECT_FALSE(page.chip(ChatFilter::all)->selected());
    ChatTile *favourite = page.chatTile(QStringLiteral("work-chat"));
    ASSERT_NE(favourite, nullptr);
    EXPECT_EQ(page.folderTile(QStringLiteral("work")), nullptr);
    // A running count of the rows made. An unchanged count after the next show() proves that no
    // row was built anew, which the one compared pointer could not show for the others.
    const int made = page.rowsCreated();

    show(std::nullopt);
    EXPECT_EQ(page.chatTile(QStringLiteral("work-chat")), favourite);
    EXPECT_EQ(page.rowsCreated(), made);
    show(kWork);
    EXPECT_EQ(page.filter(), ChatFilter::favorite);
    EXPECT_EQ(page.chatTile(QStringLiteral("work-chat")), favourite);

    // The only chat in this folder, "report-chat", is no favourite, so the filter that is still on
    // leaves nothing. The notice differs from the one for a search without a match.
    show(kReports);
    EXPECT_TRUE(page.notice()->isVisible());
    EXPECT_EQ(page.notice()->text(), QStringLiteral("В этом списке пока нет чатов"));
}

TEST_F(ChatListPageTest, FolderMenusAndButtonsFollowTheirCallbacks)
{
    FolderTile *work = page.folderTile(QStringLiteral("work"));
    ASSERT_NE(work, nullptr);
    // The caller owns the menu that makeMenu() returns, hence the unique_ptr here and the reset()
    // further down.
    std::unique_ptr<QMenu> menu(work->makeMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Переименовать"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Удалить папку"));
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    EXPECT_EQ(editedFolders, QStringList{QStringLiteral("work")});
    EXPECT_EQ(deletedFolders, QStringList{QStringLiteral("work")});
    QTest::mouseClick(page.newFolderButton(), Qt::LeftButton);
    QTest::mouseClick(page.newChatButton(), Qt::LeftButton);
    EXPECT_EQ(newFolders, 1);
    EXPECT_EQ(newChats, 1);

    // A busy shell hands out nothing that changes folders.
    show(std::nullopt, true);
    EXPECT_FALSE(page.newFolderButton()->isEnabled());
    // This tile was fetched before the show() above, so the check also relies on folder rows being
    // kept across an update.
    EXPECT_FALSE(work->menuButton()->isEnabled());
    // Makes the menu again, so its entries are built from the busy props that leave out the folder
    // callbacks.
    menu.reset(work->makeMenu());
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_TRUE(page.newChatButton()->isEnabled());
}

TEST_F(ChatListPageTest, ALanguageSwitchTranslatesInPlaceAndAZoomResizesTheRows)
{
    // Searches for something that has no match first, so the notice is on screen when the language
    // changes and must be translated where it stands.
    type(QStringLiteral("нет такого"));
    LanguageScope scope(LanguagePack::russian());
    const LanguagePack english{
        QStringLiteral("en"), QStringLiteral("English"),
        PackStrings{{QStringLiteral("Найти чат"), QStringLiteral("Find a chat")},
                    {QStringLiteral("Чаты"), QStringLiteral("Chats")},
                    {QStringLiteral("Чаты не найдены"), QStringLiteral("No chats found")}},
        false};
    scope.setLanguage(english, std::nullopt);
    // Delivers queued LanguageChange events at once, to whichever object they wait for, so the
    // texts can be read on the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(page.searchField()->placeholderText(), QStringLiteral("Find a chat"));
    EXPECT_EQ(page.frame()->title()->text(), QStringLiteral("Chats"));
    EXPECT_EQ(page.notice()->text(), QStringLiteral("No chats found"));
    EXPECT_EQ(page.searchField()->text(), QStringLiteral("нет такого")) << "typed text stays";

    type(QString());
    ChatTile *tile = page.chatTile(QStringLiteral("top"));
    ASSERT_NE(tile, nullptr);
    // Measures at a fixed width of 600, so a difference in height can come only from the zoom and
    // not from the size of the page.
    const int height = tile->card()->heightForWidth(600);
    UiScale::setZoom(150);
    // A zoom of 150 should give about 1.5 times the height; the factor 1.3 leaves room for
    // rounding. A card 60 high would have to grow beyond 78.
    EXPECT_GT(tile->card()->heightForWidth(600), height * 1.3);
    // The zoom is shared by the whole process, so it has to go back to 100 for later tests. The
    // exact comparison also shows that zooming there and back leaves no rounding behind.
    UiScale::setZoom(100);
    EXPECT_EQ(tile->card()->heightForWidth(600), height);
}

} // namespace
} // namespace corvel
