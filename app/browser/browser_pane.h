#pragma once

// One browser surface: the tabs of a session, each shown by its own tab page, with the tab
// strip (desktop) or the tabs sheet (compact), the tabs-and-history menu and the history
// dialog. The shell embeds it beside the chat (kept alive while hidden) and inside the phone
// browser. It never writes the workspace: every new BrowserData goes out through onData and
// every chosen search provider through onProvider.
//
// The shell drives the desktop pane through state(): openAddress, selectTab, addTab and
// closeTab.

#include "app/browser/browser_history.h"
#include "app/browser/browser_pane_state.h"
#include "app/browser/browser_tab.h"
#include "app/browser/browser_tabs_sheet.h"
#include "app/core/browser_data.h"
#include "app/core/search_provider.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QMenu;
class QStackedWidget;

namespace corvel {

class BrowserTabStrip;

struct BrowserPaneProps
{
    struct Data
    {
        SearchProvider provider = SearchProvider::yandex;
        BrowserData data;
        // The phone browser's form: no strip, the compact toolbar in every tab.
        bool compact = false;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(SearchProvider)> onProvider;
        std::function<void(const BrowserData &)> onData;
        std::function<void()> onBack;  // compact: back to the chat
        std::function<void()> onClose; // desktop: the strip's close button; empty hides it
    };
    Data data;
    Actions actions;
};

class BrowserPane : public QWidget
{
    Q_OBJECT
public:
    // The session belongs to the shell and outlives the pane. `initial` opens in a new tab
    // after the first frame.
    explicit BrowserPane(BrowserSession *session, std::optional<QString> initial = std::nullopt,
                         QWidget *parent = nullptr);
    ~BrowserPane() override;

    void setProps(BrowserPaneProps props);
    const BrowserPaneProps &props() const { return m_props; }

    BrowserPaneState *state() const { return m_state; }
    BrowserSession *session() const { return m_state->session(); }

    // The page of a tab, or null.
    BrowserTab *page(int id) const;
    BrowserTab *activePage() const;
    BrowserTabStrip *tabStrip() const { return m_strip; }
    QStackedWidget *pages() const { return m_pages; }
    BrowserHistory *historyDialog() const { return m_history; }
    BrowserTabsSheet *tabsSheet() const { return m_sheet; }

    // The tabs-and-history menu as it stands now.
    QMenu *buildTabsMenu();
    void runTabAction(BrowserTabAction action);
    // The history dialog; a chosen page opens in a new tab.
    void showHistory();
    // The compact tabs sheet.
    void showTabs();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    void report(const BrowserData &next);
    BrowserTabProps tabProps(int id, const BrowserTabSet &set);

    BrowserPaneProps m_props;
    bool m_initialised = false;
    BrowserPaneState *m_state;
    int m_generation;
    BrowserTabStrip *m_strip = nullptr;
    QStackedWidget *m_pages = nullptr;
    std::map<int, BrowserTab *> m_tabs;
    QPointer<BrowserHistory> m_history;
    QPointer<BrowserTabsSheet> m_sheet;
    QPointer<QMenu> m_menu;
};

} // namespace corvel
