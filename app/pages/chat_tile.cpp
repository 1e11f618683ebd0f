/*
 * Turns a chat into the few values a list row shows and passes them to a ListCard. fromChat
 * reduces the chat, and setProps updates the card only when those values differ, while the tap
 * callback is replaced on each call.
 */
#include "app/pages/chat_tile.h"

#include "app/pages/list_card.h"

#include <QVBoxLayout>

namespace corvel {

ChatTileProps::Data ChatTileProps::Data::fromChat(const Chat &chat)
{
    Data data;
    data.title = chat.title;
    // Without messages lastMessage stays unset, which setProps tells apart from an empty text: the
    // first clears the detail line, the second shows "Вложение".
    if (!chat.messages.isEmpty())
        data.lastMessage = chat.messages.back().text;
    data.favorite = chat.favorite;
    return data;
}

ChatTile::ChatTile(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new ListCard(this);
    m_card->setIcon(QStringLiteral("chat"));
    layout->addWidget(m_card);
    setSizePolicy(m_card->sizePolicy());
    connect(m_card, &ListCard::clicked, this, [this] {
        if (m_props.actions.onTap)
            m_props.actions.onTap();
    });
}

void ChatTile::setProps(ChatTileProps props)
{
    m_props.actions = std::move(props.actions);
    // m_initialised lets the first call through even if its data equals the defaults.
    if (m_initialised && props.data == m_props.data)
        return;
    m_initialised = true;
    m_props.data = std::move(props.data);
    const ChatTileProps::Data &d = m_props.data;
    m_card->setTitle(d.title);
    if (!d.lastMessage)
        m_card->setDetail({});
    else if (d.lastMessage->isEmpty())
        m_card->setDetailSource(QStringLiteral("Вложение"));
    else
        // One line: the message's own line breaks would otherwise end it early.
        m_card->setDetail(QString(*d.lastMessage).replace(u'\n', u' '));
    m_card->setTrailing(d.favorite ? ListCard::Trailing::star : ListCard::Trailing::chevron);
}

} // namespace corvel
