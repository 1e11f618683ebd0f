#pragma once

// Progress without a known end, painted from the palette: a thin bar with a sliding segment
// (under a page's bar while it saves or loads) or a spinning arc (in the middle of an area
// that is still loading). Each runs only while it is visible.

#include <QVariantAnimation>
#include <QWidget>

namespace corvel {

class ProgressIndicator : public QWidget
{
    Q_OBJECT
public:
    enum class Shape
    {
        bar,
        spinner,
    };

    explicit ProgressIndicator(Shape shape, QWidget *parent = nullptr);

    Shape shape() const { return m_shape; }
    bool running() const { return m_animation->state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Shape m_shape;
    QVariantAnimation *m_animation;
};

} // namespace corvel
