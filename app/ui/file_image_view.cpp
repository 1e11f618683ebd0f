/*
 * Loads one picture file and paints it cropped or fitted. setProps starts decode(), which answers
 * from the ImageCache at once or goes through a background task; either way finish() sets the
 * state and emits decoded(). A serial number ties each result to its request, so a late one cannot
 * replace the picture of a newer file.
 */
#include "app/ui/file_image_view.h"

#include "app/ui/appearance_context.h"
#include "app/ui/attachment_thumbnail.h"
#include "app/ui/background_task.h"
#include "app/ui/icons.h"
#include "app/ui/image_cache.h"
#include "app/ui/ui_scale.h"

#include <QPainter>
#include <QPainterPath>

namespace corvel {

FileImageView::FileImageView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void FileImageView::setProps(FileImageViewProps props)
{
    m_props.actions = std::move(props.actions);
    if (m_initialised && props.data == m_props.data)
        return;
    m_initialised = true;
    m_props.data = std::move(props.data);
    decode();
}

void FileImageView::decode()
{
    // Raised before the cache lookup, so that a cache hit also outdates a decode still running.
    const int serial = ++m_serial;
    const QString path = m_props.data.file;
    const int width = m_props.data.thumbnail ? kThumbnailWidth : kWholeImageWidth;
    const QImage cached = ImageCache::find(path, width);
    if (!cached.isNull()) {
        finish(cached);
        return;
    }
    m_state = State::decoding;
    m_image = QImage();
    update();
    if (path.isEmpty()) {
        finish({});
        return;
    }
    runInBackground(
        this, [path, width] { return decodeThumbnail(path, width); },
        [this, serial, path, width](const QImage &image) {
            // An outdated result is still cached under its own path and width: if B is set while A
            // decodes, A's serial 1 no longer matches 2, so A is stored but not shown.
            if (!image.isNull())
                ImageCache::insert(path, width, image);
            // A newer file set meanwhile brings its own picture.
            if (serial == m_serial)
                finish(image);
        });
}

void FileImageView::finish(const QImage &image)
{
    m_image = image;
    m_state = image.isNull() ? State::broken : State::shown;
    // The height for a width depends on the state and the image, so layouts must ask again.
    updateGeometry();
    update();
    emit decoded();
}

void FileImageView::setCornerRadius(double logical)
{
    m_radius = logical;
    update();
}

QRectF FileImageView::imageRect() const
{
    if (m_state != State::shown)
        return {};
    const QRectF box = rect();
    const QSizeF picture = m_image.size();
    // For a 400 by 300 picture in a 200 by 200 box the factors are 0.5 and 0.667. A thumbnail
    // takes 0.667 and spills about 33 pixels over each side; a whole picture takes 0.5 and is
    // drawn 200 by 150.
    const double sx = box.width() / picture.width();
    const double sy = box.height() / picture.height();
    // A thumbnail covers its box (cropped); a whole picture is fitted inside it.
    const double scale = m_props.data.thumbnail ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF drawn = picture * scale;
    return QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
}

int FileImageView::heightForWidth(int width) const
{
    if (m_state != State::shown || m_image.width() == 0)
        return QWidget::heightForWidth(width);
    return int(qint64(width) * m_image.height() / m_image.width());
}

void FileImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_state == State::shown) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        const double radius = UiScale::px(m_radius);
        // A thumbnail's rectangle can reach past the widget, so the rounding applies to its
        // visible part; a fitted picture is rounded at its own edges.
        clip.addRoundedRect(QRectF(rect()).intersected(imageRect()), radius, radius);
        p.setClipPath(clip);
        p.drawImage(imageRect(), m_image);
    } else if (m_state == State::broken) {
        const color::ColorScheme s = AppearanceContext::palette(this);
        const double icon = std::min<double>(UiScale::px(36), std::min(width(), height()) / 2.0);
        const QRectF box(width() / 2.0 - icon / 2, height() / 2.0 - icon / 2, icon, icon);
        paintIcon(p, QStringLiteral("broken-image"), box, QColor::fromRgba(s.onSurfaceVariant),
                  layoutDirection());
    }
}

} // namespace corvel
