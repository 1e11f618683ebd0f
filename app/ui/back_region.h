#pragma once

// Catches "back" and "forward" for the view it wraps: Escape and the browser-back key while
// the keyboard focus is inside it, the browser-forward key when it has a forward action, and
// the mouse's back and forward buttons anywhere over it. Regions nest: the innermost one with
// an action for the key or button runs it; a forward press in a region without one goes on
// to the nearest enclosing region that has one.

#include <QWidget>

#include <functional>

namespace corvel {

struct BackRegionProps
{
    struct Data
    {
        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void()> onBack;
        std::function<void()> onForward; // empty: forward is left to an enclosing region
    };
    Data data;
    Actions actions;
};

class BackRegion : public QWidget
{
    Q_OBJECT
public:
    explicit BackRegion(QWidget *parent = nullptr);
    ~BackRegion() override;

    void setProps(BackRegionProps props);
    const BackRegionProps &props() const { return m_props; }
    // Takes the wrapped view (owned from now on); it fills the region.
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    BackRegionProps m_props;
    QWidget *m_child = nullptr;
    bool m_shownOnce = false;
};

} // namespace corvel
