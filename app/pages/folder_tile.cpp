/*
 * Builds the tile around a ListCard whose trailing view is the menu button. Clicks on the card and
 * choices in the menu end in callbacks kept in m_props and looked up at the moment of the event,
 * so setProps can swap them without reconnecting anything. The tile copies the card's size policy,
 * so a layout treats the two alike.
 */
#include "app/pages/folder_tile.h"

#include "app/core/translation.h"
#include "app/pages/list_card.h"
#include "app/ui/icon_button.h"

#include <QMenu>
#include <QVBoxLayout>

namespace corvel {

FolderTile::FolderTile(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new ListCard(this);
    m_card->setIcon(QStringLiteral("folder"));
    m_menuButton = new IconButton(QStringLiteral("dots-vertical"), IconButton::Kind::standard, 36);
    m_menuButton->setToolTipSource(trNoop("Действия с папкой"));
    m_card->setTrailingView(m_menuButton);
    layout->addWidget(m_card);
    setSizePolicy(m_card->sizePolicy());
    connect(m_card, &ListCard::clicked, this, [this] {
        if (m_props.actions.onOpen)
            m_props.actions.onOpen();
    });
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = makeMenu();
        // popup() returns at once, so the menu has to delete itself on closing; the next click
        // builds a new one.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
}

QMenu *FolderTile::makeMenu()
{
    auto *menu = new QMenu(this);
    QAction *rename = menu->addAction(TranslationContext::tr("Переименовать"));
    rename->setEnabled(bool(m_props.actions.onRename));
    connect(rename, &QAction::triggered, this, [this] {
        // Tested again because setProps may have cleared the callback while the menu was open.
        if (m_props.actions.onRename)
            m_props.actions.onRename();
    });
    QAction *remove = menu->addAction(TranslationContext::tr("Удалить папку"));
    remove->setEnabled(bool(m_props.actions.onDelete));
    connect(remove, &QAction::triggered, this, [this] {
        if (m_props.actions.onDelete)
            m_props.actions.onDelete();
    });
    return menu;
}

void FolderTile::setProps(FolderTileProps props)
{
    // Callbacks cannot be compared, so they are taken before the early return; otherwise a call
    // with an unchanged name would keep the old ones.
    m_props.actions = std::move(props.actions);
    m_menuButton->setEnabled(m_props.actions.onRename || m_props.actions.onDelete);
    if (m_initialised && props.data == m_props.data)
        return;
    m_initialised = true;
    m_props.data = std::move(props.data);
    // The folder's name is the user's, shown as it is.
    m_card->setTitle(m_props.data.name);
}

} // namespace corvel
