#pragma once

// The rows of the chat list: a chat (its title and last message, a star for a favourite) and
// a folder (its name and a menu to rename or delete it). Both are cards that open on a tap.

#include "app/core/workspace.h"

#include <QAbstractButton>

#include <functional>

class QMenu;

namespace corvel {

class IconButton;

struct ChatTileProps
{
    struct Data
    {
        QString title;
        QString subtitle; // the last message on one line, "Вложение" for one without text
        bool hasSubtitle = false;
        bool favorite = false;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void()> onTap;
    };
    Data data;
    Actions actions;
};

// What a chat's row shows: the subtitle is translated when the last message has no text.
ChatTileProps::Data chatTileData(const Chat &chat);

// A card row that paints its icon, a title and an optional subtitle, with room kept at its
// end for a mark or a button.
class ListCard : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ListCard(QString icon, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void setLines(const QString &title, const QString &subtitle, bool hasSubtitle);
    void setEndIcon(const QString &icon, bool accent);
    // Logical pixels kept free at the end for a child.
    void setEndRoom(double logical);

    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

    QString m_title;
    QString m_subtitle;
    bool m_hasSubtitle = false;

private:
    QString m_icon;
    QString m_endIcon;
    bool m_endAccent = false;
    double m_endRoom = 0;
    bool m_hovered = false;
};

class ChatTile : public ListCard
{
    Q_OBJECT
public:
    explicit ChatTile(QWidget *parent = nullptr);

    void setProps(ChatTileProps props);
    const ChatTileProps &props() const { return m_props; }
    QString titleText() const { return m_title; }
    QString subtitleText() const { return m_hasSubtitle ? m_subtitle : QString(); }

private:
    ChatTileProps m_props;
    bool m_initialised = false;
};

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

class FolderTile : public ListCard
{
    Q_OBJECT
public:
    explicit FolderTile(QWidget *parent = nullptr);

    void setProps(FolderTileProps props);
    const FolderTileProps &props() const { return m_props; }
    QString nameText() const { return m_title; }
    IconButton *menuButton() const { return m_menuButton; }
    // The menu with "Переименовать" and "Удалить папку", made when it is shown.
    QMenu *makeMenu();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    FolderTileProps m_props;
    bool m_initialised = false;
    IconButton *m_menuButton = nullptr;
};

} // namespace corvel
