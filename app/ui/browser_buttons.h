#pragma once

// The shell's buttons in a page's header for the desktop browser pane: while the pane is
// shown, one that swaps the pane and the page; always, the switch that shows or hides the
// pane, drawn selected while it is shown.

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

private:
    void applyMetrics();

    BrowserButtonsProps m_props;
    bool m_initialised = false;
    QHBoxLayout *m_layout;
    IconButton *m_swap;
    IconButton *m_toggle;
};

} // namespace corvel
