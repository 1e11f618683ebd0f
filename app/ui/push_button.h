#pragma once

// The kit's push button: a stock QPushButton that takes its look from the style sheet's role
// (setStyleRole), but stands its icon a proper gap before its text. Qt's own push button
// leaves only two unscaled pixels between them; this one leaves kIconTextGap at the current
// zoom, on the reading side of the text (the icon sits at the right in right-to-left).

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

    // Where the icon and the text are drawn, in this widget's coordinates (empty without an
    // icon or a text), for layout checks.
    QRect iconRect() const;
    QRect textRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The extra width over Qt's own measure, which counts four pixels for the gap.
    int extraWidth() const;
    void parts(QRect *icon, QRect *text) const;
};

} // namespace corvel
