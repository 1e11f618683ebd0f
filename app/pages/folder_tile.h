#pragma once

// One folder in the chat list: a card with a folder icon and the folder's name, and a menu at
// its end to rename or delete it. A tap on the card opens the folder.

#include <QString>
#include <QWidget>

#include <functional>

class QMenu;

namespace corvel {

class IconButton;
class ListCard;

struct FolderTileProps
{
    struct Data
    {
        QString name;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void()> onOpen;
        std::function<void()> onRename;
        std::function<void()> onDelete;
    };
    Data data;
    Actions actions;
};

class FolderTile : public QWidget
{
    Q_OBJECT
public:
    explicit FolderTile(QWidget *parent = nullptr);

    void setProps(FolderTileProps props);
    const FolderTileProps &props() const { return m_props; }
    ListCard *card() const { return m_card; }
    IconButton *menuButton() const { return m_menuButton; }
    // The menu with "Переименовать" and "Удалить папку", as it would open now.
    QMenu *makeMenu();

private:
    FolderTileProps m_props;
    bool m_initialised = false;
    ListCard *m_card;
    IconButton *m_menuButton;
};

} // namespace corvel
