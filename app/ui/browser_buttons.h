#pragma once

// The shell's buttons in a page's header for the desktop browser pane: while the pane is
// shown, one that swaps the pane and the page; always, the switch that shows or hides the
// pane, drawn selected while it is shown. A page with a crowded header may fold either of them
// away (into a menu of its own, which clicks the folded button).

#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace corvel {

class IconButton;

struct BrowserButtonsProps
{
    struct Data
    {
        bool shown = false;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void()> onSwap;
        std::function<void()> onToggle;
    };
    Data data;
    Actions actions;
};

class BrowserButtons : public QWidget
{
    Q_OBJECT
public:
    explicit BrowserButtons(QWidget *parent = nullptr);

    void setProps(BrowserButtonsProps props);
    const BrowserButtonsProps &props() const { return m_props; }

    IconButton *swapButton() const { return m_swap; }
    // Named "toggle-browser".
    IconButton *toggleButton() const { return m_toggle; }

    // Whether the shell offers the buttons at all (desktop, a page with the browser).
    void setOffered(bool offered);
    bool isOffered() const { return m_offered; }
    // The buttons a page has folded away; with both folded the row takes no room.
    void setFolded(bool swap, bool toggle);
    // Whether the swap button would show were it not folded.
    bool offersSwap() const { return m_props.data.shown; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void applyMetrics();
    void applyVisibility();

    BrowserButtonsProps m_props;
    bool m_initialised = false;
    QHBoxLayout *m_layout;
    IconButton *m_swap;
    IconButton *m_toggle;
    bool m_offered = true;
    bool m_swapFolded = false;
    bool m_toggleFolded = false;
};

} // namespace corvel
