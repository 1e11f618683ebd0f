#pragma once

// The first-run setup: the brand mark, a welcome, a panel with the avatar, the profile name
// and the preference controls, an error line, and the start button that always stays visible
// under the scrolling list. The page only shows what its props say; the shell keeps the
// workspace being edited and saves it when the start button is pressed.

#include "app/pages/preference_controls.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvel {

class BackRegion;
class ElidedText;
class ProfileAvatar;

inline constexpr int kProfileNameMaxLength = 48;

// `text` cut to the profile name's length without splitting a surrogate pair.
QString limitProfileName(const QString &text);

struct SetupPageProps
{
    struct Data
    {
        std::optional<QString> avatar;
        QString name; // the name the field starts with
        bool busy = false;
        std::optional<QString> error; // a Russian source text
        bool showBackdrop = true;
        PreferenceControlsProps::Data preferences;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void()> onAvatar;
        // "Начать" with the name field's text as typed.
        std::function<void(const QString &name)> onFinish;
        PreferenceControlsProps::Actions preferences;
    };
    Data data;
    Actions actions;
};

class SetupPage : public QWidget
{
    Q_OBJECT
public:
    explicit SetupPage(QWidget *parent = nullptr);

    void setProps(SetupPageProps props);
    const SetupPageProps &props() const { return m_props; }
    // The brand views, made by the shell: the mark at the top of the list, the backdrop behind
    // the page while the workspace shows one.
    void setMark(QWidget *mark);
    void setBackdrop(QWidget *backdrop);

    QLineEdit *nameField() const { return m_name; }
    ProfileAvatar *avatarButton() const { return m_avatar; }
    PreferenceControls *controls() const { return m_controls; }
    QPushButton *startButton() const { return m_start; }
    ElidedText *errorLine() const { return m_error; }
    QWidget *column() const { return m_column; }
    QScrollArea *list() const { return m_scroll; }

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyMetrics();
    void place();
    void finish();
    void retranslate();

    SetupPageProps m_props;
    bool m_initialised = false;
    BackRegion *m_back = nullptr;
    QWidget *m_surface = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QWidget *m_mark = nullptr;
    QWidget *m_backdrop = nullptr;
    ElidedText *m_title = nullptr;
    ElidedText *m_line = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    ProfileAvatar *m_avatar = nullptr;
    ElidedText *m_nameLabel = nullptr;
    QLineEdit *m_name = nullptr;
    PreferenceControls *m_controls = nullptr;
    ElidedText *m_error = nullptr;
    QPushButton *m_start = nullptr;
};

} // namespace corvel
