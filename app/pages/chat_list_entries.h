#pragma once

// What the chat list shows: which folders and which chats, for the folder being shown, the
// search text and the filter chip. Pure, so every rule of the list is tested without widgets.

#include "app/core/workspace.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

enum class ChatFilter
{
    all,
    favorite,
    archive,
};

inline constexpr ChatFilter kChatFilters[] = {ChatFilter::all, ChatFilter::favorite,
                                              ChatFilter::archive};

// The chip's label, a Russian source text.
QString chatFilterLabel(ChatFilter filter);

// Positions in the lists the entries were chosen from, in their order.
struct ChatListEntries
{
    QList<qsizetype> folders;
    QList<qsizetype> chats;

    bool isEmpty() const { return folders.isEmpty() && chats.isEmpty(); }
    bool operator==(const ChatListEntries &) const = default;
};

// With a search (trimmed, lower-cased), folders whose name holds it at any depth and chats of
// the filter whose title or any message holds it, wherever they lie; without one, the
// folders inside the folder shown and, inside a folder, its chats of the filter; at the top
// level, chats in no folder under "all", and every chat of the filter under the others.
// Folders are listed only under "all". Archived chats are listed only under "archive".
ChatListEntries visibleEntries(const QList<Chat> &chats, const QList<ChatFolder> &folders,
                               const std::optional<QString> &shownFolder, const QString &search,
                               ChatFilter filter);

// The notice of an empty list, a Russian source text.
QString emptyListNotice(const QString &search);

} // namespace corvel
