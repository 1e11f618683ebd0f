#pragma once

// A row of items that wraps onto further lines when the width runs out. Lines start at the
// leading edge or are centred; every item is centred vertically in its line, an item wider
// than the row is narrowed to it, and hidden widgets take no room. Right to left, the lines
// run from the right.

#include <QLayout>
#include <QList>

namespace corvel {

class FlowLayout : public QLayout
{
public:
    enum class Lines
    {
        leading,
        centred
    };

    explicit FlowLayout(QWidget *parent = nullptr, Lines lines = Lines::leading);
    ~FlowLayout() override;

    void setSpacings(int horizontal, int vertical);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in `rect` (placing them when `apply`) and returns the height used.
    int place(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    Lines m_lines;
    int m_horizontal = 8;
    int m_vertical = 4;
};

} // namespace corvel
