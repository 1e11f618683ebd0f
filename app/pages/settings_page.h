#pragma once

// The settings page: section cards for the local model and replies, the appearance (the
// shared preference controls, larger text, the zoom), the desktop rails, the browser and the
// data folder. Values come from the props; every change goes to a callback, and a control
// without its callback is disabled (the data rows do nothing). The zoom buttons are never
// disabled: the shell drops a change it cannot make.

#include "app/core/app_enums.h"
#include "app/core/search_provider.h"
#include "app/pages/preference_controls.h"
#include "app/ui/model_status.h"

#include <QWidget>

#include <functional>

namespace corvel {

class DropDownRow;
class IconButton;
class PageFrame;
class SearchProviderPicker;
class SettingRow;
class SettingsCard;
class SwitchRow;

struct SettingsPageProps
{
    struct Data
    {
        bool autoSearch = true;
        ReplyStyle replyStyle = ReplyStyle::neutral;
        PreferenceControlsProps::Data preferences;
        bool largeText = false;
        int zoom = 100;
        bool desktop = true; // the desktop rows: zoom, the rails, the browser's rail choice
        DesktopPaneMode chatPane = DesktopPaneMode::expanded;
        DesktopPaneMode tabsPane = DesktopPaneMode::hidden;
        bool navigationAtBottom = false;
        bool sidebarTips = true;
        SearchProvider provider = SearchProvider::yandex;
        DesktopPaneMode chatWithBrowser = DesktopPaneMode::hover;
        QString storagePath;
        ModelStatusProps::Data model;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void()> onBack;
        std::function<void(bool)> onAutoSearch;
        std::function<void(ReplyStyle)> onReplyStyle;
        PreferenceControlsProps::Actions preferences;
        std::function<void(bool)> onLargeText;
        std::function<void(int percent)> onZoom;
        std::function<void(DesktopPaneMode)> onChatPane;
        std::function<void(DesktopPaneMode)> onTabsPane;
        std::function<void(bool)> onNavigationAtBottom;
        std::function<void(bool)> onSidebarTips;
        std::function<void(SearchProvider)> onProvider;
        std::function<void(DesktopPaneMode)> onChatWithBrowser;
        std::function<void()> onShowLocation; // empty: the row is absent
        std::function<void()> onChangeLocation;
        std::function<void()> onClearCache;
        std::function<void()> onClearHistory;
        std::function<void()> onReset;
        ModelStatusProps::Actions model;
    };
    Data data;
    Actions actions;
};

// The source texts of the reply styles and pane modes, in their drop-down order.
QStringList replyStyleOptions();
QStringList paneModeOptions();

class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);

    void setProps(SettingsPageProps props);
    const SettingsPageProps &props() const { return m_props; }

    PageFrame *frame() const { return m_frame; }
    IconButton *backButton() const { return m_backButton; }
    // The section cards in order.
    const QList<SettingsCard *> &sections() const { return m_sections; }
    ModelStatus *modelPicker() const { return m_model; }
    SwitchRow *autoSearchSwitch() const { return m_autoSearch; }
    DropDownRow *replyStyleChoice() const { return m_replyStyle; }
    PreferenceControls *preferences() const { return m_preferences; }
    SwitchRow *largeTextSwitch() const { return m_largeText; }
    SettingRow *zoomRow() const { return m_zoomRow; }
    IconButton *zoomOut() const { return m_zoomOut; }
    IconButton *zoomIn() const { return m_zoomIn; }
    SettingsCard *desktopSection() const { return m_desktopCard; }
    DropDownRow *chatPaneChoice() const { return m_chatPane; }
    DropDownRow *tabsPaneChoice() const { return m_tabsPane; }
    SwitchRow *navigationAtBottomSwitch() const { return m_atBottom; }
    SwitchRow *sidebarTipsSwitch() const { return m_tips; }
    SearchProviderPicker *providerPicker() const { return m_provider; }
    DropDownRow *chatWithBrowserChoice() const { return m_chatWithBrowser; }
    SettingRow *storageRow() const { return m_storage; }
    IconButton *copyPathButton() const { return m_copyPath; }
    SettingRow *showLocationRow() const { return m_showLocation; }
    SettingRow *changeLocationRow() const { return m_changeLocation; }
    SettingRow *clearCacheRow() const { return m_clearCache; }
    SettingRow *clearHistoryRow() const { return m_clearHistory; }
    SettingRow *resetRow() const { return m_reset; }

private:
    void apply();
    void applyEnabled();

    SettingsPageProps m_props;
    bool m_initialised = false;
    PageFrame *m_frame = nullptr;
    IconButton *m_backButton = nullptr;
    QList<SettingsCard *> m_sections;
    ModelStatus *m_model = nullptr;
    SwitchRow *m_autoSearch = nullptr;
    DropDownRow *m_replyStyle = nullptr;
    PreferenceControls *m_preferences = nullptr;
    SwitchRow *m_largeText = nullptr;
    SettingRow *m_zoomRow = nullptr;
    IconButton *m_zoomOut = nullptr;
    IconButton *m_zoomIn = nullptr;
    SettingsCard *m_desktopCard = nullptr;
    DropDownRow *m_chatPane = nullptr;
    DropDownRow *m_tabsPane = nullptr;
    SwitchRow *m_atBottom = nullptr;
    SwitchRow *m_tips = nullptr;
    SearchProviderPicker *m_provider = nullptr;
    DropDownRow *m_chatWithBrowser = nullptr;
    SettingRow *m_storage = nullptr;
    IconButton *m_copyPath = nullptr;
    SettingRow *m_showLocation = nullptr;
    SettingRow *m_changeLocation = nullptr;
    SettingRow *m_clearCache = nullptr;
    SettingRow *m_clearHistory = nullptr;
    SettingRow *m_reset = nullptr;
};

} // namespace corvel
