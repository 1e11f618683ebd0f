#pragma once

// The desktop pane's row above its pages: a chip per tab (label and close button), the button
// for a new tab, the tabs-and-history menu and, when the pane can be closed, its close button.

#include "app/browser/browser_session.h"

#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QSpacerItem;
class QScrollArea;

namespace corvel {

class ElidedText;
class IconButton;

// The label a tab shows: its page's label, or nothing for a blank tab ("Новая вкладка").
QString tabLabelSource(const BrowserTabEntry &tab);

class BrowserTabChip : public QWidget
{
    Q_OBJECT
public:
    explicit BrowserTabChip(QWidget *parent = nullptr);

    void setTab(const BrowserTabEntry &tab, bool active);
    int tabId() const { return m_id; }
    bool isActive() const { return m_active; }
    ElidedText *label() const { return m_label; }
    IconButton *closeButton() const { return m_close; }

    std::function<void(int id)> onSelect;
    std::function<void(int id)> onClose;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void applyMetrics();

    int m_id = -1;
    bool m_active = false;
    bool m_hovered = false;
    ElidedText *m_label = nullptr;
    IconButton *m_close = nullptr;
    QSpacerItem *m_lead = nullptr;
    QSpacerItem *m_trail = nullptr;
};

struct BrowserTabStripProps
{
    struct Data
    {
        QList<BrowserTabEntry> tabs;
        int active = 0;
        bool canAdd = true;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(int id)> onSelect;
        std::function<void(int id)> onClose;
        std::function<void()> onAdd;
        std::function<void()> onMenu;
        std::function<void()> onClosePane; // empty: no close button
    };
    Data data;
    Actions actions;
};

class BrowserTabStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kHeight = 46;

    explicit BrowserTabStrip(QWidget *parent = nullptr);

    void setProps(BrowserTabStripProps props);

    BrowserTabChip *chip(int id) const;
    const QList<BrowserTabChip *> &chips() const { return m_chips; }
    IconButton *addButton() const { return m_add; }
    IconButton *menuButton() const { return m_menu; }
    IconButton *closeButton() const { return m_closePane; }

private:
    void applyMetrics();
    void sync();

    BrowserTabStripProps m_props;
    bool m_initialised = false;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    QHBoxLayout *m_rowLayout = nullptr;
    QList<BrowserTabChip *> m_chips;
    IconButton *m_add = nullptr;
    IconButton *m_menu = nullptr;
    IconButton *m_closePane = nullptr;
};

} // namespace corvel
