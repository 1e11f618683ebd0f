/*
 * Loads an image file as a reduced picture on a worker thread and paints it as a clickable card
 * with its name. New props with a different file start a decoding, whose result returns to the UI
 * thread, sets the picture and state, and asks for a repaint. Painting reads just that stored
 * state, so it does not wait for the disk. A serial number ties a result to the request it came
 * from.
 */
#include "app/ui/attachment_thumbnail.h"

#include "app/core/posix_file.h"
#include "app/ui/appearance_context.h"
#include "app/ui/background_task.h"
#include "app/ui/elided_text.h"
#include "app/ui/icons.h"
#include "app/ui/ui_scale.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace corvel {

namespace {

// Library files are at most 25 MB; a picture file above this is not read at all.
constexpr qint64 kMaxImageFileBytes = 32 * 1024 * 1024;
// Decoding allocates width x height x 4 bytes before scaling; refuse absurd headers.
constexpr qint64 kMaxSourcePixels = 100'000'000;

} // namespace

// Runs on the worker thread and touches no widget. Failures come back as a null image, which the
// card turns into its broken state.
QImage decodeThumbnail(const QString &path, int width)
{
    QByteArray bytes;
    try {
        // An exception must not leave this function: runInBackground delivers nothing for work
        // that throws, and the card would stay in the decoding state.
        bytes = posix::readRegularFile(path, kMaxImageFileBytes);
    } catch (...) {
        return {};
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size comes from the image header, so a huge picture is refused before its pixels are
    // allocated. The product is taken in 64 bits because 100,000 x 100,000 would overflow an int.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() ||
        qint64(size.width()) * size.height() > kMaxSourcePixels)
        return {};
    // Keeps the proportions: 4000 x 3000 becomes 480 x 360. A 20000 x 10 strip would get height 0
    // by integer division, hence the minimum of 1.
    if (size.width() > width)
        reader.setScaledSize(
            QSize(width, qMax(1, int(qint64(size.height()) * width / size.width()))));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image;
}

AttachmentThumbnail::AttachmentThumbnail(QWidget *parent) : QWidget(parent)
{
    // Makes Qt repaint on enter and leave, which the hover tint in paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

AttachmentThumbnail::~AttachmentThumbnail() = default;

void AttachmentThumbnail::setProps(AttachmentThumbnailProps props)
{
    m_props.actions = std::move(props.actions);
    setCursor(m_props.actions.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (m_initialised && props.data == m_props.data)
        return;
    // Compared before the new data is moved in, since afterwards both sides would be the same. A
    // changed name alone repaints without decoding again.
    const bool newFile = !m_initialised || props.data.file != m_props.data.file;
    m_initialised = true;
    m_props.data = std::move(props.data);
    setAccessibleName(m_props.data.name);
    if (newFile)
        decode();
    update();
}

void AttachmentThumbnail::decode()
{
    // If file A gets serial 1 and file B serial 2, a late result for A finds 2 in m_serial and is
    // dropped. Clearing the image keeps A's picture from showing under B's name.
    const int serial = ++m_serial;
    m_state = State::decoding;
    m_image = QImage();
    runInBackground(
        this, [path = m_props.data.file] { return decodeThumbnail(path); },
        [this, serial](const QImage &image) {
            // A newer file was set meanwhile: its own decoding brings the picture.
            if (serial != m_serial)
                return;
            m_image = image;
            m_state = image.isNull() ? State::broken : State::shown;
            update();
            emit decoded();
        });
}

void AttachmentThumbnail::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = rect();
    QPainterPath shape;
    const double radius = UiScale::px(12);
    shape.addRoundedRect(card, radius, radius);
    p.setClipPath(shape);
    p.fillRect(card, QColor::fromRgba(s.surfaceContainerHighest));

    if (m_state == State::shown) {
        // Cropped to fill the card, centred.
        const QSizeF picture = m_image.size();
        // The larger ratio fills both directions. A 480 x 480 picture on a 200 x 100 card scales
        // to 200 x 200, and the clip cuts 50 from the top and bottom.
        const double scale =
            std::max(card.width() / picture.width(), card.height() / picture.height());
        const QSizeF drawn = picture * scale;
        p.drawImage(QRectF(card.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn),
                    m_image);
    } else if (m_state == State::broken) {
        // Limited to half the card's height for small cards, and raised a little to stay clear of
        // the name strip.
        const double icon = std::min<double>(UiScale::px(28), card.height() / 2);
        const QRectF box(card.center().x() - icon / 2,
                         card.center().y() - icon / 2 - UiScale::px(6), icon, icon);
        paintIcon(p, QStringLiteral("broken-image"), box, QColor::fromRgba(s.onSurfaceVariant));
    }

    // The name on a dark strip along the bottom, from the start edge.
    const QFont font = UiScale::font(TextStyle::labelSmall);
    const QFontMetrics metrics(font);
    const int strip = metrics.height() + UiScale::px(6);
    const QRectF band(card.left(), card.bottom() - strip, card.width(), strip);
    p.fillRect(band, QColor(0, 0, 0, 140));
    p.setFont(font);
    p.setPen(Qt::white);
    const int inset = UiScale::px(6);
    const QRect text = band.toRect().adjusted(inset, 0, -inset, 0);
    drawTextLine(p, text, Qt::AlignLeading, layoutDirection(), m_props.data.name);
    if (underMouse() && m_props.actions.onTap && isEnabled())
        p.fillRect(card, QColor(255, 255, 255, 18));
}

void AttachmentThumbnail::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_props.actions.onTap) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AttachmentThumbnail::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // letting go outside the card cancels the tap. The action is checked again because props may
    // have changed since the press.
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        if (rect().contains(event->position().toPoint()) && m_props.actions.onTap)
            m_props.actions.onTap();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace corvel
