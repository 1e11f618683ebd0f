#pragma once

// A row of controls that wraps onto further lines when the width runs out, each line centred.
// Hidden widgets take no room. Items are laid out in the reading direction.

#include <QLayout>
#include <QList>

namespace corvel {

class WrapRow : public QLayout
{
public:
    explicit WrapRow(QWidget *parent = nullptr);
    ~WrapRow() override;

    void setSpacings(int horizontal, int vertical);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_horizontal = 8;
    int m_vertical = 8;
};

} // namespace corvel
