#pragma once

// The profile page: the avatar, buttons to pick or remove it, the name (or "Пользователь
// Corvel" when there is none), and rows to the settings and the projects. The pencil in the
// header asks for a new name.

#include "app/ui/destination.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace corvel {

class ElidedText;
class IconButton;
class PageFrame;
class ProfileAvatar;
class SettingRow;

struct ProfilePageProps
{
    struct Data
    {
        QString name;
        std::optional<QString> avatar;
        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void()> onPickAvatar;
        std::function<void()> onRemoveAvatar; // given only while an avatar is set
        std::function<void()> onEditName;
        std::function<void()> onSettings;
        std::function<void()> onProjects;
    };
    Data data;
    Actions actions;
};

class ProfilePage : public QWidget
{
    Q_OBJECT
public:
    explicit ProfilePage(QWidget *parent = nullptr);

    void setProps(ProfilePageProps props);
    const ProfilePageProps &props() const { return m_props; }

    PageFrame *frame() const { return m_frame; }
    IconButton *editNameButton() const { return m_editName; }
    ProfileAvatar *avatar() const { return m_avatar; }
    QPushButton *pickButton() const { return m_pick; }
    QPushButton *removeButton() const { return m_remove; }
    ElidedText *nameText() const { return m_name; }
    SettingRow *settingsRow() const { return m_settings; }
    SettingRow *projectsRow() const { return m_projects; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void apply();
    void retranslate();

    ProfilePageProps m_props;
    bool m_initialised = false;
    PageFrame *m_frame = nullptr;
    IconButton *m_editName = nullptr;
    ProfileAvatar *m_avatar = nullptr;
    QPushButton *m_pick = nullptr;
    QPushButton *m_remove = nullptr;
    ElidedText *m_name = nullptr;
    ElidedText *m_note = nullptr;
    SettingRow *m_settings = nullptr;
    SettingRow *m_projects = nullptr;
};

} // namespace corvel
