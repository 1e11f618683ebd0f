/*
 * Turns picked image bytes into stored avatar text, decodes that text again, and draws the result
 * in a round button. Both directions go through decodeBounded, so a stored avatar meets the same
 * byte and pixel limits as a freshly picked file. In the widget, setAvatar clears the old picture
 * and startDecode finds the new one in a cache shared by all avatars or decodes it in the
 * background. A serial number ties each background result to the avatar that asked for it.
 */
#include "app/pages/profile_avatar.h"

#include "app/core/posix_file.h"
#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/background_task.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icons.h"
#include "app/ui/ui_scale.h"
#include "base/errors.h"

#include <QBuffer>
#include <QEvent>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

// The image within the bounds, decoded at its avatar size; throws as avatarFromBytes does.
QImage decodeBounded(const QByteArray &bytes)
{
    // The checks run from cheapest to dearest: byte count, then the size from the image header,
    // then the pixels.
    if (qint64(bytes.size()) > kAvatarMaxBytes)
        throw FileTooLarge();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // A format that can't report its size before decoding is refused too, because the pixel limit
    // could not be checked for it.
    if (!size.isValid() || size.isEmpty())
        throw FormatError("Unreadable image");
    // The product is taken in 64 bits so that large sides can't overflow int. 4000 x 3000 gives
    // 12,000,000 and passes; 5000 x 4000 gives 20,000,000 and throws.
    if (qint64(size.width()) * qint64(size.height()) > kAvatarMaxPixels)
        throw FormatError("Image dimensions");
    // Must be set before read(), so that the frame comes out already reduced.
    reader.setScaledSize(avatarDecodeSize(size.width(), size.height()));
    const QImage frame = reader.read();
    if (frame.isNull())
        throw FormatError("Unreadable image");
    return frame;
}

// Decoded avatars by their text, so that a page made anew shows its picture at once. Only
// touched on the UI thread.
QHash<QString, QImage> &avatarCache()
{
    // Created on first use and shared by every ProfileAvatar in the process.
    static QHash<QString, QImage> cache;
    return cache;
}

constexpr qsizetype kAvatarCacheEntries = 8;

} // namespace

// For 1000 x 500 the width becomes 352 and the height 500 * 352 / 1000 = 176. For 2000 x 1 the
// height rounds to 0 and is raised to 1, since an empty size would be no usable target.
// Non-positive input gives an invalid QSize.
QSize avatarDecodeSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    if (width >= height) {
        const int w = std::max(1, std::min(width, kAvatarMaxSide));
        const int h = std::max(1, int(std::lround(double(height) * w / width)));
        return {w, h};
    }
    const int h = std::max(1, std::min(height, kAvatarMaxSide));
    const int w = std::max(1, int(std::lround(double(width) * h / height)));
    return {w, h};
}

QString avatarFromBytes(const QByteArray &bytes)
{
    // Whatever the input format was, what gets stored is the reduced frame encoded anew as PNG.
    const QImage frame = decodeBounded(bytes);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    if (!writer.write(frame))
        throw FormatError("PNG encoding");
    return QString::fromLatin1(png.toBase64());
}

QString avatarFromFile(const QString &path)
{
    return avatarFromBytes(posix::readRegularFile(path, kAvatarMaxBytes));
}

QImage decodeAvatar(const QString &base64)
{
    // Base64 of at most 1 MiB, padding and line breaks aside; anything longer is refused
    // before it is decoded.
    if (base64.size() > (kAvatarMaxBytes / 3 + 1) * 4 + 1024)
        return {};
    // With the abort option a stray character fails the whole text; the default would skip it and
    // decode the rest.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return {};
    // Exceptions end here, so the background task gets a null image for a bad avatar and the icon
    // stays.
    try {
        return decodeBounded(decoded.decoded);
    } catch (...) {
        return {};
    }
}

void clearAvatarCache()
{
    avatarCache().clear();
}

ProfileAvatar::ProfileAvatar(double radius, QWidget *parent)
    : QAbstractButton(parent), m_radius(radius)
{
    followFocusReasons();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        updateGeometry();
        update();
    });
}

// Setting the same avatar again does nothing and emits no decoded(). Otherwise the serial rises
// before decoding starts, which makes results still on their way outdated. With no avatar or a
// cached one, decoded() is emitted before this returns, so connect to it first.
void ProfileAvatar::setAvatar(const std::optional<QString> &avatar)
{
    if (avatar == m_avatar)
        return;
    m_avatar = avatar;
    ++m_serial;
    m_image = QImage();
    update();
    startDecode();
}

void ProfileAvatar::startDecode()
{
    if (!m_avatar || m_avatar->isEmpty()) {
        emit decoded();
        return;
    }
    const auto cached = avatarCache().constFind(*m_avatar);
    if (cached != avatarCache().cend()) {
        m_image = *cached;
        update();
        emit decoded();
        return;
    }
    // The task works on copies of the serial and text, because m_avatar may change while it runs.
    const int serial = m_serial;
    const QString text = *m_avatar;
    runInBackground(
        this, [text] { return decodeAvatar(text); },
        [this, serial, text](const QImage &image) {
            // There is no eviction by age: when a result arrives with eight entries held, all are
            // dropped and the new one starts afresh. Null images are stored as well, so a broken
            // avatar isn't decoded again while its entry lasts. Storing comes before the serial
            // check, so an outdated result can still serve a later request.
            if (avatarCache().size() >= kAvatarCacheEntries)
                avatarCache().clear();
            avatarCache().insert(text, image);
            // A later avatar replaced this one while it was decoded.
            if (serial != m_serial)
                return;
            m_image = image;
            update();
            emit decoded();
        });
}

void ProfileAvatar::setClickable(bool clickable)
{
    m_clickable = clickable;
    setEnabled(clickable);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    update();
}

void ProfileAvatar::setToolTipSource(const QString &source)
{
    m_toolTip = source;
    setToolTip(source.isEmpty() ? QString() : TranslationContext::tr(source));
    setAccessibleName(toolTip());
}

QSize ProfileAvatar::sizeHint() const
{
    const int d = UiScale::px(m_radius * 2);
    return {d, d};
}

bool ProfileAvatar::hitButton(const QPoint &pos) const
{
    // A circular tap area.
    const QPointF c = QRectF(rect()).center();
    const double r = std::min(width(), height()) / 2.0;
    const double dx = pos.x() + 0.5 - c.x(), dy = pos.y() + 0.5 - c.y();
    return dx * dx + dy * dy <= r * r;
}

void ProfileAvatar::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double d = std::min(width(), height());
    const QRectF circle((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    QPainterPath clip;
    clip.addEllipse(circle);
    if (!m_image.isNull()) {
        // Cover the circle: scale the shorter side to the diameter and crop the rest.
        const QSizeF img = m_image.size();
        // For a 352 x 264 picture and d = 84 the larger ratio is 84 / 264, so shown is 264 x 264
        // and the source starts at x = 44, y = 0.
        const double scale = std::max(d / img.width(), d / img.height());
        const QSizeF shown(d / scale, d / scale);
        const QRectF source((img.width() - shown.width()) / 2, (img.height() - shown.height()) / 2,
                            shown.width(), shown.height());
        p.setClipPath(clip);
        p.drawImage(circle, m_image, source);
        p.setClipping(false);
    } else {
        p.fillPath(clip, QColor::fromRgba(s.primaryContainer));
        const double icon = UiScale::px(m_radius);
        paintIcon(
            p, QStringLiteral("person"),
            QRectF(circle.center().x() - icon / 2, circle.center().y() - icon / 2, icon, icon),
            QColor::fromRgba(s.onPrimaryContainer));
    }
    if (m_clickable && (m_hovered || isDown())) {
        QColor layer = QColor::fromRgba(s.onSurface);
        layer.setAlphaF(isDown() ? 0.12 : 0.08);
        p.fillPath(clip, layer);
    }
    if (m_clickable && showsFocusRing(this)) {
        p.setPen(QPen(QColor::fromRgba(s.primary), UiScale::px(2)));
        // Inset by 1 so that the pen, centred on the outline, isn't cut off at the widget's edge.
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
}

void ProfileAvatar::changeEvent(QEvent *event)
{
    // m_toolTip keeps the untranslated source, so the tip can be translated again from it.
    if (event->type() == QEvent::LanguageChange && !m_toolTip.isEmpty())
        setToolTipSource(m_toolTip);
    QAbstractButton::changeEvent(event);
}

void ProfileAvatar::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ProfileAvatar::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace corvel
