/*
 * Builds the settings page once, then only passes values between the props and its rows. The
 * constructor creates the cards and connects the rows; setProps stores new props, hands the
 * embedded pickers their share, and refreshes the rest through applyEnabled and apply. Handlers
 * look in m_props when the user acts, so replaced callbacks work without reconnecting. Nothing is
 * saved here: a choice leaves through a callback, and the owner answers with new props.
 */
#include "app/pages/settings_page.h"

#include "app/pages/search_provider_picker.h"
#include "app/pages/setting_rows.h"
#include "app/ui/icon_button.h"
#include "app/ui/page_frame.h"
#include "app/ui/ui_scale.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace corvel {

namespace {

// The list reads best at a limited width on wide windows.
constexpr double kListMaxWidth = 860;

// Turns a mode into its drop-down position, the reverse of the array lookup made when a choice
// comes back. The second entry of kDesktopPaneModes gives 1. A mode that is not in the array gives
// the array's size, one past the last option, so a new mode has to be added there too.
int indexOf(DesktopPaneMode mode)
{
    const auto it = std::find(kDesktopPaneModes.begin(), kDesktopPaneModes.end(), mode);
    return int(it - kDesktopPaneModes.begin());
}

int indexOf(ReplyStyle style)
{
    const auto it = std::find(kReplyStyles.begin(), kReplyStyles.end(), style);
    return int(it - kReplyStyles.begin());
}

// A column of cards centred at a limited width.
class CentredColumn : public QWidget
{
public:
    CentredColumn()
    {
        auto *outer = new QHBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        m_inner = new QWidget(this);
        m_inner->setMaximumWidth(UiScale::px(kListMaxWidth));
        m_inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_column = new QVBoxLayout(m_inner);
        m_column->setContentsMargins(0, 0, 0, UiScale::px(16));
        m_column->setSpacing(UiScale::px(4));
        // Only the inner widget has a stretch factor, so it takes the whole width up to its
        // maximum, and the spacers share what is left. Where the limit comes to 860 pixels, a
        // width of 1200 leaves 170 on each side.
        outer->addStretch(0);
        outer->addWidget(m_inner, 1);
        outer->addStretch(0);
        // The maximum is a pixel number worked out for one zoom, so it has to be computed again
        // when the zoom changes.
        connect(UiScale::notifier(), &ZoomNotifier::changed, this,
                [this] { m_inner->setMaximumWidth(UiScale::px(kListMaxWidth)); });
    }
    QVBoxLayout *column() const { return m_column; }

private:
    QWidget *m_inner;
    QVBoxLayout *m_column;
};

} // namespace

// The order is a contract: the drop-down reports a position, and the page reads kReplyStyles at
// that position. Sorting or filtering here would make a tap choose another style than the one
// shown.
QStringList replyStyleOptions()
{
    QStringList options;
    for (ReplyStyle style : kReplyStyles)
        options << label(style);
    return options;
}

QStringList paneModeOptions()
{
    QStringList options;
    for (DesktopPaneMode mode : kDesktopPaneModes)
        options << label(mode);
    return options;
}

SettingsPage::SettingsPage(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageFrame(this);
    m_frame->setProps({{QStringLiteral("Настройки")}, {}});
    m_backButton = new IconButton(QStringLiteral("back"), IconButton::Kind::standard, 40);
    m_backButton->setToolTipSource(QStringLiteral("Назад"));
    connect(m_backButton, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onBack)
            m_props.actions.onBack();
    });
    m_frame->setLeading(m_backButton);
    layout->addWidget(m_frame);

    auto *content = new CentredColumn;
    QVBoxLayout *column = content->column();
    const auto section = [&](const QString &icon, const QString &title) {
        auto *card = new SettingsCard(icon, title);
        column->addWidget(card);
        m_sections << card;
        return card;
    };
    // The action is a pointer to a member of Actions, resolved against the current m_props at each
    // tap. Capturing the function itself would freeze the empty one that exists while the
    // constructor runs.
    const auto switchRow = [this](SettingsCard *card, const QString &title,
                                  std::function<void(bool)> SettingsPageProps::Actions::*action) {
        auto *row = new SwitchRow;
        row->setTitleSource(title);
        connect(row, &SwitchRow::switched, this, [this, action](bool on) {
            if (m_props.actions.*action)
                (m_props.actions.*action)(on);
        });
        card->addRow(row);
        return row;
    };
    // Position 2 is reported as the third entry of kDesktopPaneModes; the index fits because the
    // options are made from that same array.
    const auto paneChoice =
        [this](SettingsCard *card, const QString &title,
               std::function<void(DesktopPaneMode)> SettingsPageProps::Actions::*action) {
            auto *row = new DropDownRow;
            row->setTitleSource(title);
            row->setOptions(paneModeOptions());
            connect(row, &DropDownRow::chosen, this, [this, action](int index) {
                if (m_props.actions.*action)
                    (m_props.actions.*action)(kDesktopPaneModes[size_t(index)]);
            });
            card->addRow(row);
            return row;
        };
    const auto actionRow = [this](SettingsCard *card, const QString &title,
                                  std::function<void()> SettingsPageProps::Actions::*action) {
        auto *row = new SettingRow;
        row->setTitleSource(title);
        connect(row, &QAbstractButton::clicked, this, [this, action] {
            if (m_props.actions.*action)
                (m_props.actions.*action)();
        });
        card->addRow(row);
        return row;
    };

    // The model and the replies.
    SettingsCard *model = section(QStringLiteral("sparkle"), QStringLiteral("Ondrel и общение"));
    auto *modelRow = new SettingRow;
    modelRow->setTitleSource(QStringLiteral("Локальная модель"));
    modelRow->setInert(true);
    m_model = new ModelStatus;
    modelRow->addTrailing(m_model);
    model->addRow(modelRow);
    m_autoSearch = switchRow(model, QStringLiteral("Автоматический поиск"),
                             &SettingsPageProps::Actions::onAutoSearch);
    m_autoSearch->setSubtitle(QStringLiteral(
        "Справочные темы проверяются в Википедии. Если модель не выдала блок кода, можно найти "
        "справку по указанной библиотеке."));
    m_replyStyle = new DropDownRow;
    m_replyStyle->setTitleSource(QStringLiteral("Стиль ответа"));
    m_replyStyle->setOptions(replyStyleOptions());
    connect(m_replyStyle, &DropDownRow::chosen, this, [this](int index) {
        if (m_props.actions.onReplyStyle)
            m_props.actions.onReplyStyle(kReplyStyles[size_t(index)]);
    });
    model->addRow(m_replyStyle);

    // Appearance.
    SettingsCard *look = section(QStringLiteral("palette"), QStringLiteral("Внешний вид"));
    m_preferences = new PreferenceControls;
    look->addRow(m_preferences);
    m_largeText = switchRow(look, QStringLiteral("Увеличенный текст"),
                            &SettingsPageProps::Actions::onLargeText);
    m_zoomRow = new SettingRow;
    m_zoomRow->setTitleSource(QStringLiteral("Масштаб интерфейса"));
    m_zoomRow->setInert(true);
    m_zoomOut = new IconButton(QStringLiteral("minus"), IconButton::Kind::standard, 40);
    m_zoomOut->setToolTipSource(QStringLiteral("Уменьшить"));
    m_zoomIn = new IconButton(QStringLiteral("plus"), IconButton::Kind::standard, 40);
    m_zoomIn->setToolTipSource(QStringLiteral("Увеличить"));
    // The step is counted from the zoom in the last props: at 100 the two buttons ask for 90 and
    // 110. Two quick clicks before new props arrive ask for the same value twice.
    connect(m_zoomOut, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onZoom)
            m_props.actions.onZoom(m_props.data.zoom - 10);
    });
    connect(m_zoomIn, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onZoom)
            m_props.actions.onZoom(m_props.data.zoom + 10);
    });
    m_zoomRow->addTrailing(m_zoomOut);
    m_zoomRow->addTrailing(m_zoomIn);
    look->addRow(m_zoomRow);

    // The desktop rails.
    m_desktopCard = section(QStringLiteral("sidebar"), QStringLiteral("Панели ПК"));
    m_chatPane = paneChoice(m_desktopCard, QStringLiteral("История чатов слева"),
                            &SettingsPageProps::Actions::onChatPane);
    m_tabsPane = paneChoice(m_desktopCard, QStringLiteral("Вкладки браузера справа"),
                            &SettingsPageProps::Actions::onTabsPane);
    m_atBottom = switchRow(m_desktopCard, QStringLiteral("Навигация внизу окна"),
                           &SettingsPageProps::Actions::onNavigationAtBottom);
    m_tips = switchRow(m_desktopCard, QStringLiteral("Подсказки у значков"),
                       &SettingsPageProps::Actions::onSidebarTips);

    // The browser.
    SettingsCard *browser = section(QStringLiteral("globe"), QStringLiteral("Браузер"));
    m_provider = new SearchProviderPicker;
    browser->addRow(m_provider);
    // This choice sits in the browser card, so hiding the desktop card does not cover it; apply
    // hides it separately.
    m_chatWithBrowser = paneChoice(browser, QStringLiteral("Левая панель при браузере справа"),
                                   &SettingsPageProps::Actions::onChatWithBrowser);

    // The data folder.
    SettingsCard *data = section(QStringLiteral("storage"), QStringLiteral("Данные и хранилище"));
    m_storage = new SettingRow;
    m_storage->setTitleSource(QStringLiteral("Локальное хранилище"));
    m_storage->setSubtitleLines(2);
    // A path reads left to right in every language.
    m_storage->subtitle()->setTextDirection(Qt::LeftToRight);
    m_storage->setInert(true);
    m_copyPath = new IconButton(QStringLiteral("copy"), IconButton::Kind::standard, 40);
    m_copyPath->setToolTipSource(QStringLiteral("Скопировать путь"));
    // Takes the path from the props, since the text on the row is limited to two lines and may be
    // shortened.
    connect(m_copyPath, &QAbstractButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_props.data.storagePath); });
    m_storage->addTrailing(m_copyPath);
    data->addRow(m_storage);
    m_showLocation = actionRow(data, QStringLiteral("Открыть папку"),
                               &SettingsPageProps::Actions::onShowLocation);
    m_showLocation->setIconName(QStringLiteral("folder-open"));
    m_changeLocation = actionRow(data, QStringLiteral("Изменить папку хранения"),
                                 &SettingsPageProps::Actions::onChangeLocation);
    m_changeLocation->addTrailing(new PaintedIcon(QStringLiteral("chevron-right"), 22));
    m_clearCache =
        actionRow(data, QStringLiteral("Очистить кэш"), &SettingsPageProps::Actions::onClearCache);
    m_clearHistory = actionRow(data, QStringLiteral("Очистить историю чатов"),
                               &SettingsPageProps::Actions::onClearHistory);
    m_reset = actionRow(data, QStringLiteral("Удалить локальные данные"),
                        &SettingsPageProps::Actions::onReset);
    m_reset->setDanger(true);
    // Spare height collects below the last card, so the cards are not stretched in a tall window.
    column->addStretch(1);

    m_frame->setBody(scrollingColumn(content, nullptr));
    // Both run on the default props, so the page is consistent before the first setProps: the zoom
    // reads 100%, and rows that need a callback are off. They use the row pointers, so they must
    // stay after the last row is created.
    apply();
    applyEnabled();
}

void SettingsPage::setProps(SettingsPageProps props)
{
    m_props.actions = std::move(props.actions);
    // Has to come before the data is moved into m_props, or the old value would be gone. The first
    // call counts as a change even when its data equals the defaults. Callbacks cannot be
    // compared, so they are replaced on every call.
    const bool same = m_initialised && props.data == m_props.data;
    m_props.data = std::move(props.data);
    m_initialised = true;
    // These three receive props even when the data is unchanged, because their callbacks may be
    // new.
    m_preferences->setProps({m_props.data.preferences, m_props.actions.preferences});
    m_model->setProps({m_props.data.model, m_props.actions.model});
    m_provider->setProps({{m_props.data.provider}, {m_props.actions.onProvider}});
    // Stands before the early return: a callback may appear or vanish while the data stays equal,
    // and the rows have to follow.
    applyEnabled();
    if (same)
        return;
    apply();
}

void SettingsPage::apply()
{
    const SettingsPageProps::Data &d = m_props.data;
    m_autoSearch->setValue(d.autoSearch);
    m_replyStyle->setCurrent(indexOf(d.replyStyle));
    m_largeText->setValue(d.largeText);
    m_zoomRow->setVisible(d.desktop);
    // A zoom of 110 is shown as 110%; the second argument marks it as plain text that is not
    // translated. The storage path below is passed the same way.
    m_zoomRow->setSubtitle(QString::number(d.zoom) + u'%', true);
    m_desktopCard->setVisible(d.desktop);
    // Each drop-down shows the stored mode, however it was changed.
    m_chatPane->setCurrent(indexOf(d.chatPane));
    m_tabsPane->setCurrent(indexOf(d.tabsPane));
    m_atBottom->setValue(d.navigationAtBottom);
    m_tips->setValue(d.sidebarTips);
    m_chatWithBrowser->setVisible(d.desktop);
    m_chatWithBrowser->setCurrent(indexOf(d.chatWithBrowser));
    m_storage->setSubtitle(d.storagePath, true);
}

// An empty std::function converts to false, so an absent callback turns its row off. The model
// status, the preferences and the provider picker are left out because they get their callbacks
// through their own props.
void SettingsPage::applyEnabled()
{
    const SettingsPageProps::Actions &a = m_props.actions;
    m_autoSearch->setEnabled(bool(a.onAutoSearch));
    m_replyStyle->setEnabled(bool(a.onReplyStyle));
    m_largeText->setEnabled(bool(a.onLargeText));
    m_chatPane->setEnabled(bool(a.onChatPane));
    m_tabsPane->setEnabled(bool(a.onTabsPane));
    m_atBottom->setEnabled(bool(a.onNavigationAtBottom));
    m_tips->setEnabled(bool(a.onSidebarTips));
    m_chatWithBrowser->setEnabled(bool(a.onChatWithBrowser));
    // The one row here that is hidden instead of disabled when its callback is absent.
    m_showLocation->setVisible(bool(a.onShowLocation));
    m_changeLocation->setEnabled(bool(a.onChangeLocation));
    m_clearCache->setEnabled(bool(a.onClearCache));
    m_clearHistory->setEnabled(bool(a.onClearHistory));
    m_reset->setEnabled(bool(a.onReset));
}

} // namespace corvel
