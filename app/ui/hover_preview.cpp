/*
 * Enlarges a child widget slightly while the mouse is over it, by painting a magnified copy of it
 * on an overlay. Enter and leave events change the hovered state, which starts the animation or
 * jumps. Both ways end in setScale, which stores the scale and shows, hides or repaints the lens.
 * The lens reads the child and the scale back from the preview when it paints. Child and lens both
 * fill the preview's rectangle, so the copy lines up with the child.
 */
#include "app/ui/hover_preview.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace corvel {

namespace {

// Paints the preview's child enlarged about its centre. It takes no input: clicks go through
// to the child beneath.
class Lens : public QWidget
{
public:
    explicit Lens(HoverPreview *preview) : QWidget(preview), m_preview(preview)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QWidget *child = m_preview->child();
        if (!child)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double s = m_preview->scale();
        const QPointF centre = QRectF(child->geometry()).center();
        // Scaling about the centre pushes the edges out evenly: at 1.012 the left edge of a child
        // 500 wide lands at 250 - 250 * 1.012 = -3, so 3 pixels at either side fall outside the
        // lens and are cut off.
        p.translate(centre);
        p.scale(s, s);
        p.translate(-centre + QPointF(child->pos()));
        child->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }

private:
    HoverPreview *m_preview;
};

} // namespace

HoverPreview::HoverPreview(QWidget *parent)
    : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    m_lens = new Lens(this);
    m_animation->setDuration(kHoverMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setScale(value.toDouble()); });
}

void HoverPreview::setProps(HoverPreviewProps props)
{
    m_props = std::move(props);
}

void HoverPreview::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    if (m_child) {
        m_child->removeEventFilter(this);
        m_child->deleteLater();
    }
    m_child = child;
    if (child) {
        // setParent hides the widget and stacks it above its siblings, hence the show() and the
        // raising of the lens below.
        child->setParent(this);
        child->installEventFilter(this);
        child->setGeometry(rect());
        child->show();
        m_lens->raise();
    }
    updateGeometry();
}

QSize HoverPreview::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QWidget::sizeHint();
}

QSize HoverPreview::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QWidget::minimumSizeHint();
}

bool HoverPreview::hasHeightForWidth() const
{
    return m_child && m_child->hasHeightForWidth();
}

int HoverPreview::heightForWidth(int width) const
{
    return m_child ? m_child->heightForWidth(width) : -1;
}

void HoverPreview::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void HoverPreview::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void HoverPreview::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    const double target = hovered ? kHoverScale : 1.0;
    // Stopped first, so that a running animation cannot overwrite the jump. An animated change
    // starts from the current scale: a leave at 1.006 runs back from 1.006.
    m_animation->stop();
    if (!m_props.data.animate) {
        setScale(target);
        return;
    }
    m_animation->setStartValue(m_scale);
    m_animation->setEndValue(target);
    m_animation->start();
}

void HoverPreview::setScale(double scale)
{
    m_scale = scale;
    // At exactly 1.0 the lens is hidden and the child itself shows.
    m_lens->setVisible(scale != 1.0);
    m_lens->update();
}

void HoverPreview::resizeEvent(QResizeEvent *)
{
    if (m_child)
        m_child->setGeometry(rect());
    m_lens->setGeometry(rect());
}

bool HoverPreview::eventFilter(QObject *watched, QEvent *event)
{
    // The lens lies over the child, so whatever the child repaints is painted again through
    // it without being asked.
    if (watched == m_child && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

} // namespace corvel
