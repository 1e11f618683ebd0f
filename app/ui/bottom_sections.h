#pragma once

// The phone section bar: home, chats and more as three equal items on a rounded, outlined,
// slightly raised card at most 430 px wide. With `swipe` on, a horizontal drag of 36 px or
// more across the bar moves to the neighbouring section.

#include "app/ui/destination.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace corvel {

struct BottomSectionsProps
{
    struct Data
    {
        Destination current = Destination::home; // the caller passes home, chats or more
        bool animate = true; // the navigation-animation switch, off with reduced motion
        int size = 0;        // 0 to 2: taller items
        bool swipe = false;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(Destination)> onSelect;
    };
    Data data;
    Actions actions;
};

inline constexpr std::array kBottomSections = {Destination::home, Destination::chats,
                                               Destination::more};
// The shortest drag, in logical pixels, that switches sections.
inline constexpr double kSwipeThreshold = 36;

// The section a finished drag moves to: one back for a drag to the right (movement >= 0),
// one forward to the left; none for a short drag or a move past either end. A current
// section outside the bar counts as position -1.
std::optional<Destination> swipeTarget(Destination current, double movement);

// An item's height and vertical padding in logical pixels for a navigation size.
double bottomItemHeight(int size);
double bottomItemPadding(int size);

class BottomSectionItem : public QAbstractButton
{
    Q_OBJECT
public:
    BottomSectionItem(Destination destination, QWidget *parent);

    Destination destination() const { return m_destination; }
    void setCurrent(bool current, bool animate);
    void setNavigationSize(int size);
    // The fill's progress, 0 (none) to 1 (the current item's).
    double fill() const { return m_fill; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Destination m_destination;
    int m_size = 0;
    double m_fill = 0;
    QVariantAnimation *m_animation;
};

class BottomSections : public QWidget
{
    Q_OBJECT
public:
    explicit BottomSections(QWidget *parent = nullptr);

    void setProps(BottomSectionsProps props);
    const BottomSectionsProps &props() const { return m_props; }
    BottomSectionItem *item(Destination destination) const;
    // The card the items stand on, in this widget's coordinates.
    QRect cardGeometry() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyMetrics();
    void place();

    BottomSectionsProps m_props;
    bool m_initialised = false;
    std::array<BottomSectionItem *, 3> m_items{};
    // The drag in progress: where the press was, whether it became a drag, how far it went.
    std::optional<double> m_pressX;
    bool m_dragging = false;
    double m_dragStartX = 0;
    double m_movement = 0;
};

} // namespace corvel
