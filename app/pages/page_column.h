#pragma once

// Holds one view centred in a column of the chat pages' reading width, so that the composer
// and the conversation keep one line length on wide windows.

#include <QWidget>

namespace corvel {

// The widest the conversation and the composer grow, in logical pixels.
inline constexpr double kChatColumnWidth = 860;

// The left edge and width of a centred column of at most `maxWidth` in `width`.
QPair<int, int> centredColumn(int width, int maxWidth);

class PageColumn : public QWidget
{
    Q_OBJECT
public:
    // Takes the child (owned from now on).
    PageColumn(QWidget *child, QWidget *parent = nullptr, double maxWidth = kChatColumnWidth);

    QWidget *child() const { return m_child; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    int childWidth(int width) const;

    QWidget *m_child;
    double m_maxWidth;
};

} // namespace corvel
