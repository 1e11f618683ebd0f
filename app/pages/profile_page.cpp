/*
 * Builds the profile page once, in the constructor, and afterwards only updates it from the props.
 * The click handlers look up their callback in m_props at the moment of the click, so setProps can
 * swap callbacks without reconnecting anything. Callbacks decide which controls are shown or
 * enabled; the data, applied only when it differs, decides the picture and the name. Texts and
 * colours that don't refresh themselves are renewed by retranslate.
 */
#include "app/pages/profile_page.h"

#include "app/core/translation.h"
#include "app/pages/profile_avatar.h"
#include "app/pages/setting_rows.h"
#include "app/ui/appearance_context.h"
#include "app/ui/elided_text.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/page_frame.h"
#include "app/ui/push_button.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvel {

namespace {

// Both values are unscaled; UiScale::px is applied where they are used, so at a scale of 1 the
// avatar is 84 pixels across.
constexpr double kAvatarRadius = 42;
constexpr double kColumnMaxWidth = 720;

// A card holding one row that leads to another section.
SettingRow *linkCard(QVBoxLayout *column, const QString &icon, const QString &title)
{
    auto *card = new QFrame;
    setStyleRole(card, StyleRole::card);
    auto *inside = new QVBoxLayout(card);
    inside->setContentsMargins(UiScale::px(4), UiScale::px(4), UiScale::px(4), UiScale::px(4));
    auto *row = new SettingRow(card);
    row->setIconName(icon);
    row->setTitleSource(title);
    row->addTrailing(new PaintedIcon(QStringLiteral("chevron-right"), 22));
    inside->addWidget(row);
    column->addWidget(card);
    return row;
}

} // namespace

ProfilePage::ProfilePage(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageFrame(this);
    m_frame->setProps({{QStringLiteral("Профиль")}, {}});
    m_editName = new IconButton(QStringLiteral("pencil"), IconButton::Kind::standard, 40);
    m_editName->setToolTipSource(QStringLiteral("Изменить имя"));
    // The check matters because calling an empty std::function throws, and until the first
    // setProps all callbacks are empty while the controls already exist. The other handlers below
    // follow the same pattern.
    connect(m_editName, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onEditName)
            m_props.actions.onEditName();
    });
    m_frame->setActions({m_editName});
    layout->addWidget(m_frame);

    auto *content = new QWidget;
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    // The column takes the width up to its maximum and stays centred beyond it.
    auto *inner = new QWidget(content);
    inner->setMaximumWidth(UiScale::px(kColumnMaxWidth));
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addStretch(0);
    outer->addWidget(inner, 1);
    outer->addStretch(0);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, UiScale::px(12), 0, UiScale::px(16));
    column->setSpacing(UiScale::px(10));

    m_avatar = new ProfileAvatar(kAvatarRadius, inner);
    m_avatar->setClickable(true);
    // The picture and the button below it run the same callback, so either one starts picking.
    connect(m_avatar, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onPickAvatar)
            m_props.actions.onPickAvatar();
    });
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(UiScale::px(8));
    buttons->addStretch(1);
    m_pick = new PushButton(inner);
    setStyleRole(m_pick, StyleRole::text);
    m_pick->setCursor(Qt::PointingHandCursor);
    connect(m_pick, &QPushButton::clicked, this, [this] {
        if (m_props.actions.onPickAvatar)
            m_props.actions.onPickAvatar();
    });
    buttons->addWidget(m_pick);
    m_remove = new QPushButton(inner);
    setStyleRole(m_remove, StyleRole::text);
    m_remove->setCursor(Qt::PointingHandCursor);
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (m_props.actions.onRemoveAvatar)
            m_props.actions.onRemoveAvatar();
    });
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    column->addLayout(buttons);

    m_name = new ElidedText(inner);
    m_name->setTextStyle(TextStyle::titleLarge, QFont::DemiBold);
    m_name->setMaxLines(2);
    m_name->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_name);
    m_note = new ElidedText(inner);
    m_note->setSourceText(QStringLiteral("Локальный профиль"));
    m_note->setInk(&color::ColorScheme::onSurfaceVariant);
    m_note->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_note);
    column->addSpacing(UiScale::px(8));

    m_settings = linkCard(column, QStringLiteral("gear"), QStringLiteral("Настройки"));
    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onSettings)
            m_props.actions.onSettings();
    });
    m_projects = linkCard(column, QStringLiteral("folder"), QStringLiteral("Проекты"));
    connect(m_projects, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onProjects)
            m_props.actions.onProjects();
    });
    column->addStretch(1);
    // The body is handed over once the column is complete.
    m_frame->setBody(scrollingColumn(content, nullptr));
    // The pick and remove buttons have no text until this runs. apply then shows the default data,
    // so the page has a name line even before the first setProps.
    retranslate();
    apply();
}

// Actions are taken over on every call, since std::function objects can't be compared for
// equality. Without its callback the remove button is hidden, while the other controls stay
// visible but disabled.
void ProfilePage::setProps(ProfilePageProps props)
{
    m_props.actions = std::move(props.actions);
    m_remove->setVisible(bool(m_props.actions.onRemoveAvatar));
    m_editName->setEnabled(bool(m_props.actions.onEditName));
    m_pick->setEnabled(bool(m_props.actions.onPickAvatar));
    m_avatar->setClickable(bool(m_props.actions.onPickAvatar));
    m_settings->setEnabled(bool(m_props.actions.onSettings));
    m_projects->setEnabled(bool(m_props.actions.onProjects));
    // m_initialised lets the first data through even when it equals the defaults. Moving the
    // actions out above leaves props.data intact for this comparison.
    if (m_initialised && props.data == m_props.data)
        return;
    m_props.data = std::move(props.data);
    m_initialised = true;
    apply();
}

void ProfilePage::apply()
{
    // setAvatar ignores an unchanged text, so a new name alone doesn't decode the picture again.
    m_avatar->setAvatar(m_props.data.avatar);
    // Only the placeholder is passed as source text; a name the user has set goes in as plain
    // text.
    if (m_props.data.name.isEmpty())
        m_name->setSourceText(QStringLiteral("Пользователь Corvel"));
    else
        m_name->setText(m_props.data.name);
}

// Must be safe to repeat: it runs at construction and again on each language or palette change,
// and replaces the texts and icon outright.
void ProfilePage::retranslate()
{
    m_pick->setText(TranslationContext::tr("Выбрать аватар"));
    m_remove->setText(TranslationContext::tr("Убрать аватар"));
    const int icon = UiScale::px(18);
    // The colour is handed over when the icon is made, so a new palette needs a new icon; setting
    // the size alone would keep the old colour.
    m_pick->setIcon(makeIcon(QStringLiteral("camera"),
                             QColor::fromRgba(AppearanceContext::palette(this).primary), icon));
    m_pick->setIconSize(QSize(icon, icon));
}

void ProfilePage::changeEvent(QEvent *event)
{
    // The camera's colour follows the theme; its label the language.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace corvel
