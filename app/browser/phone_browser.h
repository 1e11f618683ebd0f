#pragma once

// The full-screen browser page of narrow windows: a compact pane over the phone session, which
// a swipe from the left edge (or its back-to-chat button) closes. The shell pushes and pops
// the page; onClose asks it to pop.

#include "app/core/browser_data.h"
#include "app/core/search_provider.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvel {

class BrowserPane;
class BrowserSession;

// A released swipe closes the page when it went further than 65 logical pixels or was faster
// than 400 logical pixels per second to the right (no velocity counts as 0).
bool phoneSwipeCloses(double offset, std::optional<double> velocity);

struct PhoneBrowserProps
{
    struct Data
    {
        SearchProvider provider = SearchProvider::yandex;
        BrowserData data;
        // The page follows a swipe; without it the page stays in place and only closes.
        bool animate = true;
        // The platform asks for no animations: the page jumps instead of sliding.
        bool reduceMotion = false;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(SearchProvider)> onProvider;
        std::function<void(const BrowserData &)> onData;
        // Pops the page (the shell's route animation slides it out).
        std::function<void()> onClose;
    };
    Data data;
    Actions actions;
};

class PhoneBrowser : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kEdgeWidth = 23;
    static constexpr int kSlideMs = 170;

    // The session belongs to the shell and outlives the page. `initial` opens in a new tab
    // after the first frame.
    explicit PhoneBrowser(BrowserSession *session, std::optional<QString> initial = std::nullopt,
                          QWidget *parent = nullptr);

    void setProps(PhoneBrowserProps props);
    const PhoneBrowserProps &props() const { return m_props; }

    BrowserPane *pane() const { return m_pane; }
    QWidget *edgeStrip() const { return m_edge; }
    QWidget *content() const { return m_content; }
    // The provider the pages use: the given one at first, then the latest chosen in a page.
    SearchProvider provider() const { return *m_provider; }

    double dragOffset() const { return m_dragOffset; }
    bool isDragging() const { return m_dragging; }
    bool isClosing() const { return m_closing; }
    // How far the page is drawn to the right now, in pixels.
    int shownShift() const;

    // The swipe, in logical pixels (the edge strip drives these).
    void startDrag();
    void updateDrag(double dx);
    void cancelDrag();
    void releaseDrag(std::optional<double> velocity);
    void endDrag(bool close);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyShift();
    void place();
    void syncPane();

    PhoneBrowserProps m_props;
    bool m_initialised = false;
    std::optional<SearchProvider> m_provider;
    double m_dragOffset = 0;
    bool m_dragging = false;
    bool m_closing = false;
    double m_shift = 0; // pixels, as drawn
    QVariantAnimation m_slide;
    QWidget *m_content = nullptr;
    BrowserPane *m_pane = nullptr;
    QWidget *m_edge = nullptr;
};

} // namespace corvel
