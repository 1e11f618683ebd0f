#pragma once

// The working window below the message bar: on windows at least 740 logical pixels wide the
// desktop layout (the navigation bar across the top or the bottom, the chat rail at the start
// edge with its grip, the work area, the tabs rail at the end edge), narrower the phone layout
// (the work area above the section bar, the browser as a full-screen page). Both layouts hold
// the same work area, so the desktop browser pane and its tabs live on through a switch.
//
// It rebuilds from the shell on every change, and only what is shown: the page of the current
// place is made when the place's kind changes and updated in place otherwise. Drags of the
// rail grip and the divider move only the rail and the panes until they end; then the width
// or share is stored once.

#include "app/documents/document_page.h"
#include "app/shell/layout_rules.h"
#include "app/ui/browser_buttons.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace corvel {

class BottomSections;
class ChatActions;
class ChatPipeline;
struct ChatSideBindings;
class DesktopNavigation;
class DesktopRail;
class FileActions;
class ModelManager;
class PaneGrip;
class PhoneBrowser;
class ShellBrowser;
class ShellController;
class WorkspaceArea;

// The full-screen route of the phone browser: it slides in from the right edge and out again.
class PhoneBrowserRoute : public QWidget
{
    Q_OBJECT
public:
    PhoneBrowserRoute(PhoneBrowser *browser, bool animate, QWidget *parent);

    PhoneBrowser *browser() const { return m_browser; }
    // Slides out and goes; a second call does nothing.
    void pop();
    bool popping() const { return m_popping; }
    // 0 covers the window, 1 stands beside it at the right.
    double offset() const { return m_offset; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    PhoneBrowser *m_browser;
    QVariantAnimation *m_slide;
    bool m_animate;
    bool m_popping = false;
    double m_offset = 0;
};

class ShellLayout : public QWidget
{
    Q_OBJECT
public:
    struct Services
    {
        ShellController *controller = nullptr;
        ShellBrowser *browser = nullptr;
        ModelManager *models = nullptr;
        ChatPipeline *pipeline = nullptr;
        ChatActions *chatActions = nullptr;
        FileActions *files = nullptr;
        // The message bar, for a page's own short notes.
        std::function<void(const QString &message)> message;
        // The platform or the workspace asks for no animations.
        std::function<bool()> reducedMotion;
    };

    explicit ShellLayout(Services services, QWidget *parent = nullptr);
    ~ShellLayout() override;

    void refresh();

    bool isDesktop() const { return m_desktop; }
    DesktopNavigation *navigation() const { return m_navigation; }
    DesktopRail *chatRail() const { return m_chatRail; }
    DesktopRail *tabsRail() const { return m_tabsRail; }
    PaneGrip *railGrip() const { return m_railGrip; }
    WorkspaceArea *area() const { return m_area; }
    BottomSections *bottomSections() const { return m_bottom; }
    PhoneBrowserRoute *phoneRoute() const { return m_route; }
    QWidget *page() const;
    PageKind pageKind() const { return m_kind; }
    // The header buttons of the current page, when it has them.
    BrowserButtons *browserButtons() const { return m_buttons; }
    const DesktopBodyPlan &bodyPlan() const { return m_bodyPlan; }

    // Shows the desktop pane and selects the tab, or opens a new blank one without an id.
    void openTab(std::optional<int> id);
    // A cited source: in the desktop pane on a wide window, else in the phone browser.
    void openSource(const QString &address);
    // Pushes the full-screen browser, opening `initial` in a new tab.
    void openPhoneBrowser(std::optional<QString> initial = std::nullopt);
    // Stores the rail and navigation preferences taken from `candidate`.
    void desktopPreferences(const Workspace &candidate);
    // Shows the document page over the whole window; completes when it is closed.
    QCoro::Task<> showDocument(DocumentPageProps props);
    DocumentPage *documentPage() const { return m_document; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshRails(const LayoutState &state);
    void refreshArea(const LayoutState &state);
    void refreshPage(const LayoutState &state);
    void refreshBrowsers();
    ChatSideBindings chatBindings();
    void focusComposer();
    void place();
    void toggleBrowser();
    void dragRail(double dx);
    void endRailDrag();
    void dragDivider(double dx);
    void endDividerDrag();
    bool reducedMotion() const;

    Services m_services;
    ShellController &m_controller;
    bool m_desktop = true;
    bool m_refreshing = false;
    DesktopNavigation *m_navigation;
    DesktopRail *m_chatRail;
    DesktopRail *m_tabsRail;
    PaneGrip *m_railGrip;
    WorkspaceArea *m_area;
    BottomSections *m_bottom;
    QPointer<PhoneBrowserRoute> m_route;
    QPointer<DocumentPage> m_document;
    QPointer<BrowserButtons> m_buttons;
    DesktopBodyPlan m_bodyPlan;
    WorkAreaPlan m_areaPlan;
    // The drags in progress, kept here until they end.
    std::optional<double> m_railDrag;
    std::optional<double> m_shareDrag;
    PageKind m_kind = PageKind::home;
    struct Place
    {
        Destination destination;
        bool inChat;
        std::optional<QString> chatId, projectId;
        bool operator==(const Place &) const = default;
    };
    std::optional<Place> m_place;
};

} // namespace corvel
