/*
 * Tests the functions that decide which rows the chat list and the message view show, with no
 * widgets involved. visibleEntries takes chats, folders, the open folder, a search and a filter,
 * and answers with positions in the two lists, which ids turns back into readable names.
 * messageEntries turns messages into titled entries and adds one more while an answer is running.
 * The chat tests share the constant kFolders and kChats, so changing a title, flag or folder there
 * can change the expected rows of several cases.
 */
#include "app/pages/chat_list_entries.h"
#include "app/pages/message_entries.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

Message said(const QString &text, MessageRole role = MessageRole::user)
{
    Message m;
    m.text = text;
    m.role = role;
    return m;
}

// The defaults describe a plain chat: in no folder, neither favourite nor archived, and without
// messages. An absent folder id means the top level.
Chat chat(const char *id, const QString &title, std::optional<QString> folder = std::nullopt,
          bool favorite = false, bool archived = false, QList<Message> messages = {})
{
    Chat c;
    c.id = QString::fromLatin1(id);
    c.title = title;
    c.folderId = std::move(folder);
    c.favorite = favorite;
    c.archived = archived;
    c.messages = std::move(messages);
    return c;
}

// "Работа" holds "Отчёты", which holds "Квазары 2024"; "Дом" stands beside "Работа".
const QList<ChatFolder> kFolders{
    {QStringLiteral("work"), QStringLiteral("Работа"), std::nullopt},
    {QStringLiteral("reports"), QStringLiteral("Отчёты"), QStringLiteral("work")},
    {QStringLiteral("deep"), QStringLiteral("Квазары 2024"), QStringLiteral("reports")},
    {QStringLiteral("home"), QStringLiteral("Дом"), std::nullopt},
};

// Results are expected in this order, so moving a chat changes the expected lists. Two chats carry
// special weight: "in-reports" mentions a quasar only in a message and not in its title, and
// "archived-fav" has both flags, which shows which one wins.
const QList<Chat> kChats{
    chat("top", QStringLiteral("Квазары и пульсары")),
    chat("fav-in-work", QStringLiteral("Рецепт борща"), QStringLiteral("work"), true),
    chat("in-reports", QStringLiteral("Итоги"), QStringLiteral("reports"), false, false,
         {said(QStringLiteral("Что такое квазар?")),
          said(QStringLiteral("Ответ"), MessageRole::assistant)}),
    chat("archived-fav", QStringLiteral("Старый квазар"), std::nullopt, true, true),
    chat("archived-in-work", QStringLiteral("Черновик"), QStringLiteral("work"), false, true),
    chat("fav-top", QStringLiteral("Планы"), std::nullopt, true),
    chat("in-deep", QStringLiteral("Заметки"), QStringLiteral("deep")),
};

// The positions only make sense for kFolders and kChats, so the entries must come from a call that
// was given those two lists. Folders go first and carry the "folder:" mark, so a folder cannot be
// mistaken for a chat with the same id.
QStringList ids(const ChatListEntries &entries)
{
    QStringList out;
    for (qsizetype i : entries.folders)
        out << QStringLiteral("folder:") + kFolders[i].id;
    for (qsizetype i : entries.chats)
        out << kChats[i].id;
    return out;
}

// Without a search, an open folder limits the rows to what lies directly in it: "work" shows
// "reports" but not the chat inside "reports". At the top level the favourite and archive filters
// reach into folders as well. Archived chats appear under the archive filter only, so
// "archived-fav" is missing from the favourites. Folders are listed under the "all" filter alone.
TEST(VisibleEntries, FollowFolderSearchAndFilter)
{
    // A search that is not blank ignores the open folder: the row that starts in "home" finds the
    // same three results as the one at the top level. A search of spaces only is trimmed to
    // nothing, and then the open folder counts again.
    struct Case
    {
        const char *name;
        std::optional<QString> folder;
        QString search;
        ChatFilter filter;
        QStringList expected;
    } const cases[] = {
        {"top level, all: its folders, then chats in no folder",
         std::nullopt,
         {},
         ChatFilter::all,
         {"folder:work", "folder:home", "top", "fav-top"}},
        {"top level, favourites: those inside folders too, no folders",
         std::nullopt,
         {},
         ChatFilter::favorite,
         {"fav-in-work", "fav-top"}},
        {"top level, archive: every archived chat, favourite or not",
         std::nullopt,
         {},
         ChatFilter::archive,
         {"archived-fav", "archived-in-work"}},
        {"inside a folder, all: its subfolders and its chats",
         QStringLiteral("work"),
         {},
         ChatFilter::all,
         {"folder:reports", "fav-in-work"}},
        {"inside a folder, archive",
         QStringLiteral("work"),
         {},
         ChatFilter::archive,
         {"archived-in-work"}},
        {"inside a folder, favourites: none there, and no folders either",
         QStringLiteral("reports"),
         {},
         ChatFilter::favorite,
         {}},
        {"a lower-case search finds titles, messages and folders at any depth",
         std::nullopt,
         QStringLiteral("квазар"),
         ChatFilter::all,
         {"folder:deep", "top", "in-reports"}},
        {"the search is trimmed and lower-cased",
         QStringLiteral("home"),
         QStringLiteral("  КВАЗАР "),
         ChatFilter::all,
         {"folder:deep", "top", "in-reports"}},
        {"a search under archive lists archived chats only",
         std::nullopt,
         QStringLiteral("квазар"),
         ChatFilter::archive,
         {"archived-fav"}},
        {"a search under favourites lists no folders",
         std::nullopt,
         QStringLiteral("п"),
         ChatFilter::favorite,
         {"fav-in-work", "fav-top"}},
        {"a folder name matches, its chats do not by that alone",
         std::nullopt,
         QStringLiteral("работа"),
         ChatFilter::all,
         {"folder:work"}},
        {"a blank search lists the folder as without one",
         QStringLiteral("work"),
         QStringLiteral("   "),
         ChatFilter::all,
         {"folder:reports", "fav-in-work"}},
    };
    // To trace one row: "п" under favourites matches "Рецепт борща" inside a word and "Планы" once
    // its capital is lowered, giving fav-in-work and fav-top. Searching "работа" finds the folder
    // of that name but not the chats in it, as their own titles and messages lack the word.
    for (const Case &c : cases)
        EXPECT_EQ(ids(visibleEntries(kChats, kFolders, c.folder, c.search, c.filter)), c.expected)
            << c.name;
}

TEST(VisibleEntries, AnEmptyListSaysWhetherASearchFoundNothing)
{
    const ChatListEntries none = visibleEntries(kChats, kFolders, std::nullopt,
                                                QStringLiteral("нет такого"), ChatFilter::all);
    EXPECT_TRUE(none.isEmpty());
    // The notice depends on the search text it is given: with one it says that no chats were
    // found, without one that the list has no chats yet.
    EXPECT_EQ(emptyListNotice(QStringLiteral("нет такого")), QStringLiteral("Чаты не найдены"));
    EXPECT_EQ(emptyListNotice(QString()), QStringLiteral("В этом списке пока нет чатов"));
}

TEST(MessageEntries, ThePendingAnswerSitsBelowEveryMessageAsOndrel)
{
    // The role is assistant, yet the entry is expected to carry the model information title, so
    // the flag must be checked before the role.
    Message info = said(QStringLiteral("Ondrel 1.0"), MessageRole::assistant);
    info.isModelInfo = true;
    const QList<Message> messages{said(QStringLiteral("Сколько будет 2+2?")),
                                  said(QStringLiteral("4"), MessageRole::calculation),
                                  said(QStringLiteral("Кто такой Гаусс?")),
                                  said(QStringLiteral("Математик [1]."), MessageRole::research),
                                  info,
                                  said(QStringLiteral("Привет"), MessageRole::assistant),
                                  said(QStringLiteral("Расскажи о квазарах"))};
    // An empty string here means that an answer is running but has no text yet, which differs from
    // nullopt, where nothing is running. The seven messages therefore give eight entries.
    const QList<MessageEntry> entries = messageEntries(messages, QString());
    ASSERT_EQ(entries.size(), messages.size() + 1);
    // Each row holds the side, the position in messages and the title. Calculation and research
    // answers sit on the assistant side and differ only by title, and user entries have none. The
    // last row has position -1 because no message exists for it yet, so code that uses the
    // position must check pending first.
    const QList<MessageEntry> expected{
        {MessageEntry::Kind::user, 0, {}},
        {MessageEntry::Kind::assistant, 1, QStringLiteral("Калькулятор")},
        {MessageEntry::Kind::user, 2, {}},
        {MessageEntry::Kind::assistant, 3, QStringLiteral("Ответ по источникам")},
        {MessageEntry::Kind::assistant, 4, QStringLiteral("Сведения о модели")},
        {MessageEntry::Kind::assistant, 5, QStringLiteral("Ondrel")},
        {MessageEntry::Kind::user, 6, {}},
        {MessageEntry::Kind::assistant, -1, QStringLiteral("Ondrel")},
    };
    EXPECT_EQ(entries, expected);
    EXPECT_TRUE(entries.back().pending());
    // The placeholder stands in only while the answer is empty; once text arrives, even a
    // fragment, it is shown unchanged.
    EXPECT_EQ(pendingAnswerText(QString()), QStringLiteral("Подготовка ответа…"));
    EXPECT_EQ(pendingAnswerText(QStringLiteral("Квазар —")), QStringLiteral("Квазар —"));

    // Without an answer running there is no entry for it.
    EXPECT_EQ(messageEntries(messages, std::nullopt).size(), messages.size());
}

} // namespace
} // namespace corvel
