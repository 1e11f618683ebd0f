#pragma once

// Magnifies its child a little (to 1.012) while the mouse is over it. Widgets cannot scale
// their children, so the enlarged child is painted by an overlay above it, from the child's
// own rendering; the child itself stays in place and keeps every click.

#include <QWidget>

class QVariantAnimation;

namespace corvel {

struct HoverPreviewProps
{
    struct Data
    {
        bool animate = true; // false with reduced motion: the scale jumps

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {};
    Data data;
    Actions actions;
};

inline constexpr double kHoverScale = 1.012;
inline constexpr int kHoverMs = 125;

class HoverPreview : public QWidget
{
    Q_OBJECT
public:
    explicit HoverPreview(QWidget *parent = nullptr);

    void setProps(HoverPreviewProps props);
    // Takes the child (owned from now on); it fills the preview.
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    bool hovered() const { return m_hovered; }
    double scale() const { return m_scale; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHovered(bool hovered);
    void setScale(double scale);

    HoverPreviewProps m_props;
    QWidget *m_child = nullptr;
    QWidget *m_lens = nullptr;
    QVariantAnimation *m_animation;
    bool m_hovered = false;
    double m_scale = 1.0;
};

} // namespace corvel
