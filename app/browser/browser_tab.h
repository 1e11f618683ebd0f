#pragma once

// The page of one browser tab: a toolbar (the desktop one, or the compact one of the phone
// browser), the message line, the loading line, then the start page or the web view, and the
// marker bar. The pane keeps one per tab, keyed by the tab's id, so a tab keeps its page while
// it exists, shown or not.

#include "app/browser/browser_tab_state.h"
#include "app/core/browser_data.h"
#include "app/core/search_provider.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace corvel {

class BackRegion;
class BrowserStartPage;
class ColorSwatch;
class CornerMask;
class IconButton;
class ProgressLine;
class TabCountButton;

namespace veltane {
class WebViewWidget;
}

struct BrowserTabProps
{
    struct Data
    {
        BrowserData data;
        bool active = false;
        std::optional<BrowserVisit> initial;
        // The phone browser's form: the compact toolbar with the way back to the chat.
        bool compact = false;
        int tabCount = 1;
        SearchProvider provider = SearchProvider::yandex;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(const BrowserVisit &)> onVisit;
        std::function<void(const BrowserVisit &)> onLoaded;
        std::function<void(const BrowserVisit &)> onPin;
        std::function<void()> onHistory;
        std::function<void()> onBack; // compact: back to the chat
        std::function<void()> onTabs; // compact: the tabs sheet
        std::function<void(SearchProvider)> onProvider;
    };
    Data data;
    Actions actions;
};

class BrowserTab : public QWidget
{
    Q_OBJECT
public:
    explicit BrowserTab(QWidget *parent = nullptr);
    ~BrowserTab() override;

    void setProps(BrowserTabProps props);
    const BrowserTabProps &props() const { return m_props; }

    BrowserTabState *state() const { return m_state; }

    // Opens typed text as the address field does.
    void open(const QString &text, std::optional<SearchProvider> provider = std::nullopt);

    // For tests and the layouts around it.
    QLineEdit *addressField() const { return m_address; }
    QLabel *messageLine() const { return m_message; }
    ProgressLine *progressLine() const { return m_progress; }
    BrowserStartPage *startPage() const { return m_start; }
    veltane::WebViewWidget *webView() const { return m_webView; }
    QWidget *toolbar() const { return m_toolbar; }
    IconButton *backButton() const { return m_back; }
    IconButton *forwardButton() const { return m_forward; }
    IconButton *reloadButton() const { return m_reload; }
    IconButton *goButton() const { return m_go; }
    QWidget *markerBar() const { return m_markerBar; }
    QPushButton *markerButton() const { return m_marker; }
    QPushButton *clearMarksButton() const { return m_clearMarks; }
    QPushButton *searchAgainButton() const { return m_searchAgain; }
    IconButton *pinButton() const { return m_pin; }
    const QList<ColorSwatch *> &colorSwatches() const { return m_swatches; }
    TabCountButton *tabsButton() const { return m_tabs; }
    IconButton *pageMenuButton() const { return m_pageMenuButton; }
    // The compact page menu as it stands now (built when it opens).
    QMenu *buildPageMenu();
    QMenu *buildProviderMenu(bool searchAgain);

    // Back inside the tab: the marker off, else the address field's focus away, else the
    // previous page.
    void goBack();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildDesktopToolbar();
    void buildCompactToolbar();
    void buildMarkerBar();
    void applyMetrics();
    void refresh();
    void refreshStartPage();
    void showController();
    void retranslate();
    void searchAgainWithSheet();
    bool isPinned() const;
    bool isWideWindow() const;

    BrowserTabProps m_props;
    bool m_initialised = false;
    BrowserTabState *m_state;

    BackRegion *m_region = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_toolbar = nullptr;
    QHBoxLayout *m_toolbarLayout = nullptr;
    bool m_compact = false;
    IconButton *m_back = nullptr;
    IconButton *m_forward = nullptr;
    IconButton *m_reload = nullptr;
    IconButton *m_go = nullptr;
    IconButton *m_toChat = nullptr;
    TabCountButton *m_tabs = nullptr;
    IconButton *m_pageMenuButton = nullptr;
    QLineEdit *m_address = nullptr;
    QAction *m_providerAction = nullptr;
    QLabel *m_message = nullptr;
    ProgressLine *m_progress = nullptr;
    QWidget *m_gap = nullptr;
    QStackedWidget *m_content = nullptr;
    BrowserStartPage *m_start = nullptr;
    QWidget *m_webFrame = nullptr;
    veltane::WebViewWidget *m_webView = nullptr;
    CornerMask *m_corners = nullptr;
    QWidget *m_markerBar = nullptr;
    QPushButton *m_marker = nullptr;
    QList<ColorSwatch *> m_swatches;
    QWidget *m_markerGap = nullptr;
    QPushButton *m_searchAgain = nullptr;
    IconButton *m_pin = nullptr;
    QPushButton *m_clearMarks = nullptr;
    QPointer<QMenu> m_openMenu;
};

} // namespace corvel
