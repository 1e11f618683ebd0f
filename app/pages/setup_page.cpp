/*
 * Builds a welcome page with an avatar, a name field, appearance controls and a start button, and
 * hands the typed name to onFinish. The button and the Return key both go through finish(). The
 * column and the backdrop are positioned by hand in place(), which runs when the surface is
 * resized, when applyMetrics follows a new zoom, and when a backdrop is set. The mark and the
 * backdrop come from outside, and this page deletes them when they are replaced.
 */
#include "app/pages/setup_page.h"

#include "app/core/translation.h"
#include "app/pages/profile_avatar.h"
#include "app/pages/setting_rows.h"
#include "app/ui/back_region.h"
#include "app/ui/bounded_text.h"
#include "app/ui/elided_text.h"
#include "app/ui/ltext.h"
#include "app/ui/popup.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr double kWideColumn = 620;
constexpr double kNarrowColumn = 520;
constexpr double kAvatarRadius = 34;

} // namespace

// Uses the same limit as the field's validator. It is needed because QLineEdit does not reject
// text set by code, so a long name from the props would otherwise get in whole.
QString limitProfileName(const QString &text)
{
    return clipToRoom(text, kProfileNameMaxLength);
}

SetupPage::SetupPage(QWidget *parent) : QWidget(parent)
{
    // Escape and the back keys only take the keyboard focus away here.
    m_back = new BackRegion(this);
    m_back->setProps({{},
                      {[this] {
                           if (QWidget *focused = window()->focusWidget())
                               focused->clearFocus();
                       },
                       {}}});
    m_surface = new QWidget;
    m_surface->installEventFilter(this);
    m_back->setChild(m_surface);

    m_column = new QWidget(m_surface);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);

    auto *list = new QWidget;
    m_listLayout = new QVBoxLayout(list);
    m_title = styledText(QStringLiteral("Добро пожаловать в Corvel"), TextStyle::headlineSmall,
                         list, QFont::Bold);
    m_title->setAlignment(Qt::AlignHCenter);
    m_listLayout->addWidget(m_title);
    m_line = styledText(
        QStringLiteral("Настройте оформление и язык. Имя и аватар можно добавить позже."),
        TextStyle::bodyMedium, list);
    m_line->setInk(&color::ColorScheme::onSurfaceVariant);
    m_line->setAlignment(Qt::AlignHCenter);
    m_listLayout->addWidget(m_line);

    auto *panel = new QFrame(list);
    setStyleRole(panel, StyleRole::card);
    m_panel = panel;
    m_panelLayout = new QVBoxLayout(panel);
    auto *profileRow = new QHBoxLayout;
    m_avatar = new ProfileAvatar(kAvatarRadius, panel);
    m_avatar->setToolTipSource(QStringLiteral("Выбрать аватар"));
    m_avatar->setClickable(true);
    connect(m_avatar, &QAbstractButton::clicked, this, [this] {
        if (!m_props.data.busy && m_props.actions.onAvatar)
            m_props.actions.onAvatar();
    });
    profileRow->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(UiScale::px(4));
    m_nameLabel = styledText(QStringLiteral("Имя профиля"), TextStyle::bodySmall, panel);
    m_nameLabel->setInk(&color::ColorScheme::onSurfaceVariant);
    nameColumn->addWidget(m_nameLabel);
    m_name = new QLineEdit(panel);
    m_name->setObjectName(QStringLiteral("profile-name"));
    m_name->setValidator(new LengthLimit(kProfileNameMaxLength, m_name));
    connect(m_name, &QLineEdit::returnPressed, this, [this] { finish(); });
    nameColumn->addWidget(m_name);
    profileRow->addLayout(nameColumn, 1);
    m_panelLayout->addLayout(profileRow);
    m_controls = new PreferenceControls(panel);
    m_panelLayout->addWidget(m_controls);
    m_listLayout->addWidget(panel);

    m_error = new ElidedText(list);
    m_error->setMaxLines(0);
    m_error->setInk(&color::ColorScheme::error);
    m_error->setAlignment(Qt::AlignHCenter);
    m_error->hide();
    m_listLayout->addWidget(m_error);
    m_listLayout->addStretch(1);

    // The cast is unchecked and relies on scrollingColumn returning a QScrollArea; if that
    // function ever returns another kind of widget, this line must change with it.
    m_scroll = static_cast<QScrollArea *>(scrollingColumn(list, m_column));
    m_columnLayout->addWidget(m_scroll, 1);

    // Placed in the outer column, not in the scrolled list, so the button stays in view however
    // long the list is.
    m_start = new QPushButton(m_column);
    m_start->setObjectName(QStringLiteral("setup-start"));
    setStyleRole(m_start, StyleRole::filled);
    m_start->setCursor(Qt::PointingHandCursor);
    connect(m_start, &QPushButton::clicked, this, [this] { finish(); });
    m_columnLayout->addWidget(m_start);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_back);

    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &SetupPage::applyMetrics);
    // Must follow the creation of the layouts, the button and the column, since it uses them all.
    applyMetrics();
    retranslate();
}

// Takes ownership: the previous mark is deleted at once, so the caller must not use it afterwards,
// and null just removes it. The equality check keeps the call from deleting the very widget it was
// given.
void SetupPage::setMark(QWidget *mark)
{
    if (m_mark == mark)
        return;
    delete m_mark;
    m_mark = mark;
    if (mark) {
        QWidget *list = m_title->parentWidget();
        mark->setParent(list);
        m_listLayout->insertWidget(0, mark, 0, Qt::AlignHCenter);
        // Changing the parent hides a widget, so it has to be shown again.
        mark->show();
    }
}

// Owns and replaces the widget as setMark does, but keeps it out of any layout. It lies under the
// column and lets mouse events through; place() gives it the full surface now instead of at the
// next resize.
void SetupPage::setBackdrop(QWidget *backdrop)
{
    if (m_backdrop == backdrop)
        return;
    delete m_backdrop;
    m_backdrop = backdrop;
    if (backdrop) {
        backdrop->setParent(m_surface);
        backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
        backdrop->lower();
        backdrop->setVisible(m_props.data.showBackdrop);
        place();
    }
}

void SetupPage::setProps(SetupPageProps props)
{
    // Read before m_initialised is set below; afterwards the first call could no longer be told
    // from later ones.
    const bool first = !m_initialised;
    m_props.actions = std::move(props.actions);
    const bool same = m_initialised && props.data == m_props.data;
    m_props.data = std::move(props.data);
    m_initialised = true;
    PreferenceControlsProps controls{m_props.data.preferences, m_props.actions.preferences};
    m_controls->setProps(std::move(controls));
    if (same)
        return;
    const SetupPageProps::Data &d = m_props.data;
    // The field belongs to the user once the page is shown; only its first value comes from
    // the props, so previews that rebuild the page keep what was typed.
    if (first)
        m_name->setText(limitProfileName(d.name));
    m_avatar->setAvatar(d.avatar);
    m_avatar->setClickable(!d.busy && bool(m_props.actions.onAvatar));
    m_start->setEnabled(!d.busy && bool(m_props.actions.onFinish));
    if (d.error)
        m_error->setSourceText(*d.error);
    m_error->setVisible(bool(d.error));
    if (m_backdrop)
        m_backdrop->setVisible(d.showBackdrop);
}

void SetupPage::finish()
{
    // Disabling the button does not stop the Return key in the name field, so the busy state and
    // the callback are checked here as well. An empty name is passed on as it is.
    if (m_props.data.busy || !m_props.actions.onFinish)
        return;
    if (QWidget *focused = window()->focusWidget())
        focused->clearFocus();
    m_props.actions.onFinish(m_name->text());
}

void SetupPage::applyMetrics()
{
    m_columnLayout->setSpacing(UiScale::px(12));
    m_listLayout->setContentsMargins(0, UiScale::px(8), 0, UiScale::px(8));
    m_listLayout->setSpacing(UiScale::px(12));
    m_panelLayout->setContentsMargins(UiScale::px(12), UiScale::px(16), UiScale::px(12),
                                      UiScale::px(12));
    m_panelLayout->setSpacing(UiScale::px(12));
    // Expects the profile row to be the first item of the panel. If a widget were put above it,
    // layout() would give null and the row would silently lose its margins and spacing.
    if (auto *row = static_cast<QHBoxLayout *>(m_panelLayout->itemAt(0)->layout())) {
        row->setContentsMargins(UiScale::px(8), 0, UiScale::px(8), 0);
        row->setSpacing(UiScale::px(16));
    }
    m_start->setMinimumHeight(UiScale::px(48));
    place();
}

void SetupPage::place()
{
    const QRect area = m_surface->rect();
    if (m_backdrop)
        m_backdrop->setGeometry(area);
    // At most 620 wide on desktop windows, 520 on narrow ones, centred.
    const bool wide = UiScale::logical(width()) >= kDialogMinWidth;
    const int side = UiScale::px(wide ? 24 : 16);
    const int max = UiScale::px(wide ? kWideColumn : kNarrowColumn);
    // In the wide case with unscaled pixels, an area of 1000 gives min(952, 620) = 620, placed at
    // x = 190. An area narrower than its two margins makes this negative, hence the clamp to 0
    // below.
    const int w = std::min(area.width() - 2 * side, max);
    const int top = UiScale::px(wide ? 24 : 12);
    m_column->setGeometry((area.width() - w) / 2, top, std::max(0, w),
                          std::max(0, area.height() - top - UiScale::px(16)));
}

// The surface has no layout for its children, so its resize is the signal to place them again. The
// event is only watched and still reaches the surface.
bool SetupPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_surface && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void SetupPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// Only these two texts are set as finished translations and need renewing; the styledText labels
// follow the language themselves.
void SetupPage::retranslate()
{
    m_start->setText(TranslationContext::tr("Начать"));
    m_name->setAccessibleName(TranslationContext::tr("Имя профиля"));
}

} // namespace corvel
