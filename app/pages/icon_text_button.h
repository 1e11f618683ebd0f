#pragma once

// A quiet text button in the accent colour with an icon before its label, painted from the
// palette. Its label is a Russian source text shown translated. In a column narrower than
// the label it narrows down to its icon and an ellipsis, cutting the label rather than
// clipping it.

#include "app/ui/kit_button.h"

namespace corvel {

class IconTextButton : public KitButton
{
    Q_OBJECT
public:
    IconTextButton(QString icon, QString label, QWidget *parent = nullptr);

    const QString &labelSource() const { return m_label; }
    QString labelText() const;
    // The label as drawn at the current width: whole, or cut with an ellipsis.
    QString shownLabel() const;
    // Where the label is drawn, in this widget's coordinates.
    QRect labelRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The room the icon and the paddings leave for the label, at `width`.
    int labelRoom(int width) const;

    QString m_icon;
    QString m_label;
};

} // namespace corvel
