/*
 * Chooses which folders and chats the list shows and supplies its Russian texts, without touching
 * widgets or shared state. visibleEntries() normalises the search once, then passes over the
 * folders and the chats, storing positions rather than copies, so its result is valid only for the
 * lists it was given.
 */
#include "app/pages/chat_list_entries.h"

namespace corvel {

namespace {

bool passesFilter(const Chat &chat, ChatFilter filter)
{
    switch (filter) {
    case ChatFilter::all:
        return !chat.archived;
    case ChatFilter::favorite:
        return chat.favorite && !chat.archived;
    case ChatFilter::archive:
        return chat.archived;
    }
    return false;
}

// `query` must already be lower-cased and not empty: only the chat's side is lowered here, and an
// empty query would match every chat.
bool matchesQuery(const Chat &chat, const QString &query)
{
    if (chat.title.toLower().contains(query))
        return true;
    for (const Message &message : chat.messages) {
        if (message.text.toLower().contains(query))
            return true;
    }
    return false;
}

} // namespace

QString chatFilterLabel(ChatFilter filter)
{
    switch (filter) {
    case ChatFilter::all:
        return QStringLiteral("Все");
    case ChatFilter::favorite:
        return QStringLiteral("Избранные");
    case ChatFilter::archive:
        return QStringLiteral("Архив");
    }
    return {};
}

ChatListEntries visibleEntries(const QList<Chat> &chats, const QList<ChatFolder> &folders,
                               const std::optional<QString> &shownFolder, const QString &search,
                               ChatFilter filter)
{
    const QString query = search.trimmed().toLower();
    ChatListEntries entries;
    if (filter == ChatFilter::all) {
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const ChatFolder &folder = folders[i];
            const bool listed = query.isEmpty() ? folder.parentId == shownFolder
                                                : folder.name.toLower().contains(query);
            if (listed)
                entries.folders << i;
        }
    }
    // The filter applies first, then either the search or the folder. At the top level with no
    // search, a favorite chat that lies in a folder is left out under "all" but listed under
    // "favorite".
    for (qsizetype i = 0; i < chats.size(); ++i) {
        const Chat &chat = chats[i];
        if (!passesFilter(chat, filter))
            continue;
        bool listed = false;
        if (!query.isEmpty())
            listed = matchesQuery(chat, query);
        else if (shownFolder)
            listed = chat.folderId == shownFolder;
        else
            listed = filter != ChatFilter::all || !chat.folderId;
        if (listed)
            entries.chats << i;
    }
    return entries;
}

QString emptyListNotice(const QString &search)
{
    return search.isEmpty() ? QStringLiteral("В этом списке пока нет чатов")
                            : QStringLiteral("Чаты не найдены");
}

} // namespace corvel
