#include "app/ui/brand_views.h"

#include "app/ui/assets.h"
#include "app/ui/appearance_context.h"
#include "app/ui/ui_scale.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvel {

BrandMark::BrandMark(double logicalSize, QWidget *parent) : QWidget(parent), m_size(logicalSize)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        setFixedSize(sizeHint());
        update();
    });
}

int BrandMark::decodeWidth(double logicalSize, double devicePixelRatio)
{
    return std::clamp(int(std::lround(devicePixelRatio * logicalSize)), 1, 320);
}

QSize BrandMark::sizeHint() const
{
    return UiScale::size(m_size, m_size);
}

void BrandMark::paintEvent(QPaintEvent *)
{
    const double ratio = devicePixelRatioF();
    const QRgb tint = AppearanceContext::palette(this).onSurface;
    if (m_image.isNull() || m_decodedRatio != ratio * UiScale::factor()) {
        m_decodedRatio = ratio * UiScale::factor();
        m_image =
            brandImage(QStringLiteral("star.png"), decodeWidth(m_size * UiScale::factor(), ratio));
        m_tinted = QImage();
    }
    if (m_image.isNull())
        return;
    if (m_tinted.isNull() || m_tint != tint) {
        // Keep the picture's alpha, take the colour from the scheme.
        m_tint = tint;
        m_tinted = m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&m_tinted);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(m_tinted.rect(), QColor::fromRgba(tint));
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), m_tinted);
}

BrandBackground::BrandBackground(QWidget *parent)
    : QWidget(parent), m_picture(brandImage(QStringLiteral("background.png")))
{}

void BrandBackground::paintEvent(QPaintEvent *)
{
    const color::ColorScheme scheme = AppearanceContext::palette(this);
    const QColor surface = QColor::fromRgba(scheme.surface);
    QPainter p(this);
    p.fillRect(rect(), surface);
    if (!m_picture.isNull()) {
        // Scaled to cover the box, centred.
        const QSizeF pic = m_picture.size();
        const double scale = std::max(width() / pic.width(), height() / pic.height());
        const QSizeF drawn = pic * scale;
        const QRectF target(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2),
                            drawn);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_picture);
    }
    QColor veil = surface;
    veil.setAlphaF(veilOpacity(scheme.dark));
    p.fillRect(rect(), veil);
}

} // namespace corvel
