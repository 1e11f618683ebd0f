#pragma once

// The bar of sections across a desktop window: the brand button, then home, chats, files,
// images and projects in a row that scrolls sideways when it does not fit, and settings and
// profile at the end. Below 940 logical pixels of its own width the items are icons with a
// tool tip; from 940 on they carry their labels and the brand shows the product name. The
// current section is filled with the primary container colour. The phone's "more" section
// has no item here.

#include "app/ui/destination.h"
#include "app/ui/kit_button.h"

#include <QWidget>

#include <array>
#include <functional>

class QHBoxLayout;
class QScrollArea;

namespace corvel {

class BrandMark;

struct DesktopNavigationProps
{
    struct Data
    {
        Destination current = Destination::home;

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(Destination)> onSelect;
    };
    Data data;
    Actions actions;
};

// From this many logical pixels of the bar's width the items show their labels.
inline constexpr double kWideNavigationWidth = 940;
inline constexpr std::array kNavigationRow = {Destination::home, Destination::chats,
                                              Destination::files, Destination::images,
                                              Destination::projects};
inline constexpr std::array kNavigationEnd = {Destination::settings, Destination::profile};

// Whether a bar of this logical width shows labels.
bool navigationIsWide(double logicalWidth);

// One section of the bar. Checked is what accessibility reports as selected; only the props
// change it, a click asks for the section.
class NavigationItem : public KitButton
{
    Q_OBJECT
public:
    NavigationItem(Destination destination, QWidget *parent);

    Destination destination() const { return m_destination; }
    void setCurrent(bool current);
    void setWide(bool wide);
    bool isWide() const { return m_wide; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void nextCheckState() override {}

private:
    void retranslate();

    Destination m_destination;
    bool m_wide = false;
};

// The mark and, when wide, the product name; it selects home.
class NavigationBrand : public KitButton
{
    Q_OBJECT
public:
    explicit NavigationBrand(QWidget *parent);

    void setWide(bool wide);
    bool showsName() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void place();

    BrandMark *m_mark;
    bool m_wide = false;
};

class DesktopNavigation : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopNavigation(QWidget *parent = nullptr);

    void setProps(DesktopNavigationProps props);
    const DesktopNavigationProps &props() const { return m_props; }

    bool isWide() const { return m_wide; }
    NavigationBrand *brand() const { return m_brand; }
    // The item of a section; none for "more".
    NavigationItem *item(Destination destination) const;
    QScrollArea *row() const { return m_scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyMetrics();
    void setWide(bool wide);
    void select(Destination destination);

    DesktopNavigationProps m_props;
    bool m_wide = false;
    NavigationBrand *m_brand = nullptr;
    QScrollArea *m_scroll = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QHBoxLayout *m_rowLayout = nullptr;
    QHBoxLayout *m_endLayout = nullptr;
    std::array<NavigationItem *, kNavigationRow.size() + kNavigationEnd.size()> m_items{};
};

} // namespace corvel
