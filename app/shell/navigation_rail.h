#pragma once

// The desktop side rail: the brand mark, then one entry per section with its icon and its
// translated name. Fed plain data; an empty callback shows the entries disabled.

#include "app/ui/destination.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QSpacerItem;
class QVBoxLayout;
#include <vector>

namespace corvel {

struct NavigationRailProps
{
    Destination current = Destination::home;
    std::function<void(Destination)> onSelect;
};

class RailButton : public QAbstractButton
{
    Q_OBJECT
public:
    RailButton(Destination destination, QWidget *parent);

    Destination destination() const { return m_destination; }
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Destination m_destination;
    bool m_current = false;
    bool m_hovered = false;
};

class NavigationRail : public QWidget
{
    Q_OBJECT
public:
    explicit NavigationRail(QWidget *parent = nullptr);

    void setProps(NavigationRailProps props);
    RailButton *button(Destination destination) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyMetrics();

    NavigationRailProps m_props;
    QVBoxLayout *m_layout = nullptr;
    QSpacerItem *m_gap = nullptr;
    std::vector<RailButton *> m_buttons;
};

} // namespace corvel
