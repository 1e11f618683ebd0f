#pragma once

// One chat in a list: a card with a chat-bubble icon, the title, the last message beneath it
// (or "Вложение" when that message has no text), and a small star for a favourite, else a
// chevron. A tap calls onTap.

#include "app/core/workspace.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvel {

class ListCard;

struct ChatTileProps
{
    struct Data
    {
        QString title;
        // The text of the last message; none when the chat has no messages. An empty text
        // is shown as "Вложение".
        std::optional<QString> lastMessage;
        bool favorite = false;

        bool operator==(const Data &) const = default;

        static Data fromChat(const Chat &chat);
    };
    struct Actions
    {
        std::function<void()> onTap;
    };
    Data data;
    Actions actions;
};

class ChatTile : public QWidget
{
    Q_OBJECT
public:
    explicit ChatTile(QWidget *parent = nullptr);

    void setProps(ChatTileProps props);
    const ChatTileProps &props() const { return m_props; }
    ListCard *card() const { return m_card; }

private:
    ChatTileProps m_props;
    bool m_initialised = false;
    ListCard *m_card;
};

} // namespace corvel
