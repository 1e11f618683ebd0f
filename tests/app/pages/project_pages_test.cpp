/*
 * Checks the project list and the page of a single project: what their cards show, which callback
 * a click reaches, and what stands in place of an empty list. Small builders make the projects and
 * chats, setProps hands them to the page, and counters or id lists record the clicks. Some tests
 * also install a language pack and deliver the language change event by hand, to see which texts
 * follow the interface language and which stay as typed.
 */
#include "app/pages/project_list_page.h"
#include "app/pages/project_page.h"

#include "app/core/translation.h"
#include "app/pages/list_card.h"
#include "app/ui/elided_text.h"
#include "app/ui/empty_state.h"
#include "app/ui/icon_button.h"
#include "app/ui/page_frame.h"
#include "tests/support/qstring_printer.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace corvel {
namespace {

Project project(const QString &id, const QString &name, const QString &description = {})
{
    return Project{id, name, description};
}

// The texts become messages in the given order, and the last one matters most because the tile
// takes its preview from it. With no texts the chat has no messages at all, which differs from one
// message with an empty text.
Chat chat(const QString &id, const QString &title, QList<QString> texts = {}, bool favorite = false)
{
    Chat c;
    c.id = id;
    c.title = title;
    for (const QString &text : texts) {
        Message m;
        m.text = text;
        c.messages << m;
    }
    c.favorite = favorite;
    return c;
}

TEST(ProjectListPage, CardsShowNameDescriptionAndChatCount)
{
    ProjectListPage page;
    page.resize(800, 600);
    page.show();
    QStringList opened;
    int creates = 0;
    ProjectListPageProps props;
    // Each entry pairs a project with its chat count. The second has no description and no chats,
    // so one set of props covers both the full card and the bare one.
    props.data.projects = {{project("p1", "Дом", "Ремонт кухни"), 3}, {project("p2", "Работа"), 0}};
    props.actions.onOpenProject = [&](const Project &p) { opened << p.id; };
    props.actions.onCreate = [&] { ++creates; };
    page.setProps(props);

    EXPECT_EQ(page.frame()->title()->text(), QStringLiteral("Проекты"));
    const QList<ListCard *> cards = page.cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->title()->text(), QStringLiteral("Дом"));
    EXPECT_EQ(cards[0]->detail()->text(), QStringLiteral("Ремонт кухни"));
    EXPECT_EQ(cards[0]->note()->text(), QStringLiteral("Чатов: 3"));
    EXPECT_EQ(cards[0]->trailing(), ListCard::Trailing::chevron);
    // Without a description only the count stands under the name.
    EXPECT_TRUE(cards[1]->detail()->isHidden());
    EXPECT_EQ(cards[1]->note()->text(), QStringLiteral("Чатов: 0"));
    EXPECT_FALSE(page.emptyState()->isVisible());

    QTest::mouseClick(cards[1], Qt::LeftButton, {}, QPoint(30, 20));
    // The id shows which card was hit, so a callback bound to the wrong project would fail here.
    EXPECT_EQ(opened, QStringList{QStringLiteral("p2")});
    QTest::mouseClick(page.createButton(), Qt::LeftButton);
    EXPECT_EQ(creates, 1);

    // Survives an update: the same card for the same project.
    ListCard *first = cards[0];
    // Only the count changes and the id stays the same, so the page can match the new entry to the
    // existing card.
    props.data.projects[0].chatCount = 4;
    page.setProps(props);
    // The pointers are compared, not the contents: a rebuilt card with the same text would fail.
    EXPECT_EQ(page.cards()[0], first);
    EXPECT_EQ(first->note()->text(), QStringLiteral("Чатов: 4"));
}

TEST(ProjectListPage, TheChatCountFollowsTheLanguage)
{
    ProjectListPage page;
    ProjectListPageProps props;
    props.data.projects = {{project("p1", "Дом"), 2}};
    page.setProps(props);
    // The key is the text in front of the number, including its trailing space. The translated
    // prefix is joined with the count, so "Чатов: " and 2 become "Chats: 2".
    const LanguagePack english{"en", "English", PackStrings({{"Чатов: ", "Chats: "}}), false};
    LanguageScope scope(english, english);
    // No event loop runs in this test, so the posted language change is delivered here. The page
    // was filled before the pack was installed and must update its note without another setProps.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(page.cards()[0]->note()->text(), QStringLiteral("Chats: 2"));
}

TEST(ProjectListPage, WithoutProjectsOffersToCreateOne)
{
    ProjectListPage page;
    page.resize(800, 600);
    page.show();
    int creates = 0;
    // The data is left at its defaults, so there are no projects. The first action stays empty and
    // the second is the one that creates.
    page.setProps({{}, {{}, [&] { ++creates; }}});
    EmptyState *empty = page.emptyState();
    ASSERT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->props().data.icon, QStringLiteral("folder"));
    EXPECT_EQ(empty->props().data.title, QStringLiteral("Проектов пока нет"));
    EXPECT_EQ(empty->props().data.message,
              QStringLiteral("Проекты помогают собрать связанные чаты в одном месте."));
    QTest::mouseClick(empty->actionButton(), Qt::LeftButton);
    EXPECT_EQ(creates, 1);
    EXPECT_TRUE(page.cards().isEmpty());
}

struct ProjectCalls
{
    int backs = 0, newChats = 0, edits = 0, deletes = 0;
    QStringList opened;
};

// The callbacks keep a reference to calls, so that object must be alive whenever one of them runs.
ProjectPageProps projectProps(ProjectCalls &calls, QList<Chat> chats, QString description = {})
{
    ProjectPageProps props;
    props.data.name = QStringLiteral("Исследование");
    props.data.description = description;
    // The tile data comes from fromChat and is not written by hand, so the tests cover how a chat
    // turns into a preview.
    for (const Chat &c : chats)
        props.data.chats << ProjectChatEntry{c, ChatTileProps::Data::fromChat(c)};
    props.actions.onBack = [&calls] { ++calls.backs; };
    props.actions.onNewChat = [&calls] { ++calls.newChats; };
    props.actions.onOpenChat = [&calls](const Chat &c) { calls.opened << c.id; };
    props.actions.onEdit = [&calls] { ++calls.edits; };
    props.actions.onDelete = [&calls] { ++calls.deletes; };
    return props;
}

// The three chats are the three cases of the preview line: a last message with text, a last
// message with empty text, and no messages.
TEST(ProjectPage, ListsTheDescriptionThenOneTilePerChat)
{
    ProjectPage page;
    page.resize(800, 600);
    page.show();
    ProjectCalls calls;
    page.setProps(projectProps(calls,
                               {chat("c1", "Первый", {"вопрос", "ответ\nво много строк"}),
                                chat("c2", "С файлом", {""}, true), chat("c3", "Пустой")},
                               QStringLiteral("О чём проект")));

    EXPECT_EQ(page.frame()->title()->text(), QStringLiteral("Исследование"));
    EXPECT_EQ(page.description()->text(), QStringLiteral("О чём проект"));
    const QList<ChatTile *> tiles = page.tiles();
    ASSERT_EQ(tiles.size(), 3);
    ListCard *first = tiles[0]->card();
    EXPECT_EQ(first->title()->text(), QStringLiteral("Первый"));
    // The last message is used, not the first, and its line break becomes a space so that the
    // preview stays on one line.
    EXPECT_EQ(first->detail()->text(), QStringLiteral("ответ во много строк"));
    EXPECT_EQ(first->trailing(), ListCard::Trailing::chevron);
    // An empty last message is labelled as an attachment. The chat is also a favourite, so a star
    // takes the place of the chevron.
    EXPECT_EQ(tiles[1]->card()->detail()->text(), QStringLiteral("Вложение"));
    EXPECT_EQ(tiles[1]->card()->trailing(), ListCard::Trailing::star);
    EXPECT_TRUE(tiles[2]->card()->detail()->isHidden());
    EXPECT_FALSE(page.emptyState()->isVisible());

    QTest::mouseClick(tiles[1]->card(), Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(calls.opened, QStringList{QStringLiteral("c2")});
    QTest::mouseClick(page.backButton(), Qt::LeftButton);
    QTest::mouseClick(page.newChatButton(), Qt::LeftButton);
    EXPECT_EQ(calls.backs, 1);
    EXPECT_EQ(calls.newChats, 1);

    // The menu is returned while it is open, so the test can trigger its actions directly. Their
    // order is part of the check: editing first, then deleting.
    QMenu *menu = page.openMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Изменить проект"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Удалить проект"));
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    EXPECT_EQ(calls.edits, 1);
    EXPECT_EQ(calls.deletes, 1);
    menu->close();
}

// The button of the empty state has to reach the same onNewChat callback as the page's own new
// chat button.
TEST(ProjectPage, WithoutChatsOffersToStartOne)
{
    ProjectPage page;
    page.resize(800, 600);
    page.show();
    ProjectCalls calls;
    page.setProps(projectProps(calls, {}));
    EXPECT_TRUE(page.description()->isHidden());
    EmptyState *empty = page.emptyState();
    ASSERT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->props().data.icon, QStringLiteral("chat"));
    EXPECT_EQ(empty->props().data.title, QStringLiteral("В проекте пока нет чатов"));
    QTest::mouseClick(empty->actionButton(), Qt::LeftButton);
    EXPECT_EQ(calls.newChats, 1);
}

TEST(ProjectPage, ANameThatIsAlsoAnInterfaceTextIsShownAsTyped)
{
    const LanguagePack english{"en", "English", PackStrings({{"Файлы", "Files"}}), false};
    // The pack is installed before the page exists and translates exactly the word used as the
    // name. If the title were looked up like an interface text, it would read "Files".
    LanguageScope scope(english, english);
    ProjectPage page;
    ProjectCalls calls;
    ProjectPageProps props = projectProps(calls, {});
    props.data.name = QStringLiteral("Файлы");
    page.setProps(props);
    // Delivers any language change still waiting, so the title is checked after the moment when a
    // page retranslates itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(page.frame()->title()->text(), QStringLiteral("Файлы"));
}

} // namespace
} // namespace corvel
