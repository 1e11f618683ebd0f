#pragma once

// The kit's push button: a stock QPushButton that takes its look from the style sheet's role
// (setStyleRole), but stands its icon a proper gap before its text. Qt's own push button
// leaves only two unscaled pixels between them; this one leaves kIconTextGap at the current
// zoom, on the reading side of the text (the icon sits at the right in right-to-left).
// Narrower than its text (a policy that lets it shrink, in a tight column), it cuts the text
// with an ellipsis instead of clipping it; its minimum keeps the icon and the ellipsis.

#include <QPushButton>

namespace corvel {

// The room between a button's icon and its text, in logical pixels, for every button of the
// interface that shows both.
inline constexpr double kIconTextGap = 8;

class PushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PushButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where the icon and the text are drawn, in this widget's coordinates (the icon's box is
    // empty without an icon and a text, the text's without a text), for layout checks.
    QRect iconRect() const;
    QRect textRect() const;
    // The text as drawn: whole, or cut with an ellipsis where the button is too narrow for it.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The extra width over Qt's own measure, which counts four pixels for the gap.
    int extraWidth() const;
    struct Parts
    {
        QRect icon;
        QRect text;
        QString shown;
    };
    Parts parts() const;
};

} // namespace corvel
