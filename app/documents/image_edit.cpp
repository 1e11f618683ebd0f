/*
 * Loads a picture as a bounded working copy, records what pointers do to it as marks and a crop
 * frame, and turns picture, marks and frame into PNG bytes. Pointer positions pass through
 * unitPoint() into ImageEditState, whose down, move, up and cancel calls drive one gesture at a
 * time. paintImage() multiplies the unit points by whatever size it is given, so a preview and a
 * saved file show the same drawing at different scales. The size helpers work on a crop already
 * converted by pixels().
 */
#include "app/documents/image_edit.h"

#include "app/core/posix_file.h"
#include "app/core/translation.h"
#include "app/core/workspace_store.h"
#include "base/errors.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace corvel {

namespace {

// Qt refuses to decode an image whose pixels would take more than its allocation limit
// (128 MiB by default). Interlaced PNGs and GIFs are decoded whole before they are scaled, so
// an image at the editor's pixel limit, 16 bits per channel, needs 8 bytes for each pixel.
constexpr qint64 kDecodeBytesPerPixel = 8;

QPointF scaled(const QPointF &unit, const QSizeF &size)
{
    return {unit.x() * size.width(), unit.y() * size.height()};
}

} // namespace

// Raises Qt's process-wide limit once, and never lowers it: a current value of 0 already means no
// limit, and a larger one is kept. The needed bytes are rounded up to whole MiB: 100,000,000
// pixels times 8 is 800,000,000 bytes, about 762.9 MiB, so 763 is set.
void prepareEditorDecoding()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const qint64 needed = kEditorMaxPixels * kDecodeBytesPerPixel;
        const int megabytes = int((needed + (1 << 20) - 1) >> 20);
        const int current = QImageReader::allocationLimit();
        if (current != 0 && current < megabytes)
            QImageReader::setAllocationLimit(megabytes);
    });
}

QString editModeLabel(EditMode mode)
{
    switch (mode) {
    case EditMode::draw:
        return QString::fromUtf8(trNoop("Линия"));
    case EditMode::circle:
        return QString::fromUtf8(trNoop("Круг"));
    case EditMode::square:
        return QString::fromUtf8(trNoop("Квадрат"));
    case EditMode::triangle:
        return QString::fromUtf8(trNoop("Треугольник"));
    case EditMode::arrow:
        return QString::fromUtf8(trNoop("Стрелка"));
    case EditMode::crop:
        return QString::fromUtf8(trNoop("Обрезка"));
    }
    return {};
}

QString editModeIcon(EditMode mode)
{
    switch (mode) {
    case EditMode::draw:
        return QStringLiteral("pen-line");
    case EditMode::circle:
        return QStringLiteral("circle");
    case EditMode::square:
        return QStringLiteral("square");
    case EditMode::triangle:
        return QStringLiteral("triangle");
    case EditMode::arrow:
        return QStringLiteral("arrow-up-right");
    case EditMode::crop:
        return QStringLiteral("crop");
    }
    return {};
}

int roundHalfAway(double value)
{
    return int(std::round(value));
}

// Marks are laid over the picture in list order, so later ones cover earlier ones. The painter's
// state is saved and restored around the work, leaving the caller's pen, brush and hints as they
// were.
void paintImage(QPainter &painter, const QSizeF &size, const QImage &image,
                const QList<EditMark> &marks)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);

    // The stroke follows the painted size: 5.2 on a 600x400 view and 20.8 on a 2400x1600 image,
    // the same share of both.
    const double stroke =
        std::max(1.0, 0.013 * std::min(std::abs(size.width()), std::abs(size.height())));
    painter.setBrush(Qt::NoBrush);
    for (const EditMark &mark : marks) {
        if (mark.points.isEmpty())
            continue;
        painter.setPen(
            QPen(QColor::fromRgba(mark.color), stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A shape that still has one point, from a press without a move, is drawn as a dot like a
        // freehand line.
        if (mark.mode == EditMode::draw || mark.points.size() < 2) {
            // The short step to the right makes a single point show as a round dot.
            const QPointF first = scaled(mark.points.first(), size);
            QPainterPath path(first);
            path.lineTo(first + QPointF(0.01, 0));
            for (qsizetype i = 1; i < mark.points.size(); ++i)
                path.lineTo(scaled(mark.points[i], size));
            painter.drawPath(path);
            continue;
        }
        const QPointF a = scaled(mark.points.first(), size);
        const QPointF b = scaled(mark.points.last(), size);
        // The two points may come in any order, so the box they span is sorted here. The arrow
        // alone uses a and b directly, because its direction matters.
        const double left = std::min(a.x(), b.x());
        const double right = std::max(a.x(), b.x());
        const double top = std::min(a.y(), b.y());
        const double bottom = std::max(a.y(), b.y());
        const double width = right - left;
        const double height = bottom - top;
        const QPointF centre(left + width / 2, top + height / 2);
        switch (mark.mode) {
        // The circle takes the shorter side of the box as its diameter and stays centred: a
        // 400x200 box gives a radius of 100 with 100 left free at each end.
        case EditMode::circle: {
            const double radius = std::min(width, height) / 2;
            painter.drawEllipse(centre, radius, radius);
            break;
        }
        case EditMode::square: {
            const double side = std::min(width, height);
            painter.drawRect(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side));
            break;
        }
        // The apex sits at the top of the box even when the drag went upwards.
        case EditMode::triangle: {
            QPainterPath path(QPointF(centre.x(), top));
            path.lineTo(right, bottom);
            path.lineTo(left, bottom);
            path.closeSubpath();
            painter.drawPath(path);
            break;
        }
        // Each barb runs back from the end point b, turned 0.48 radians to either side of the
        // shaft. Its length is 0.4 of the shaft but at most 6 strokes: with a stroke of 5.2, a
        // shaft of 50 gets barbs of 20 and a shaft of 200 gets 31.2.
        case EditMode::arrow: {
            painter.drawLine(a, b);
            const QPointF along = b - a;
            const double length = std::hypot(along.x(), along.y());
            const double theta = std::atan2(along.y(), along.x());
            const double head = std::min(0.4 * length, 6 * stroke);
            for (const double turn : {-0.48, 0.48})
                painter.drawLine(
                    b, b - head * QPointF(std::cos(theta + turn), std::sin(theta + turn)));
            break;
        }
        case EditMode::draw:
        case EditMode::crop:
            break;
        }
    }
    painter.restore();
}

QRectF pixels(const QRectF &unitRect, const QSizeF &size)
{
    return QRectF(QPointF(unitRect.left() * size.width(), unitRect.top() * size.height()),
                  QPointF(unitRect.right() * size.width(), unitRect.bottom() * size.height()));
}

// Solves height = width * crop.height / crop.width for a height of 4096. A 1000x2000 crop allows a
// width of 2048; a 2000x1000 crop would allow 8192 and is held to 4096. The crop needs a positive
// height.
int widthLimit(const QRectF &crop)
{
    const double limit = std::floor(crop.width() * kOutputMaxSide / crop.height());
    return int(std::clamp(limit, 1.0, double(kOutputMaxSide)));
}

int heightForWidth(int width, const QRectF &crop)
{
    return std::clamp(roundHalfAway(width * crop.height() / crop.width()), 1, kOutputMaxSide);
}

// A requested width is clamped first and the height derived from the clamped value, so the
// proportions survive an excessive request. Without one, each side of the crop is rounded on its
// own.
QSize outputSize(const QRectF &crop, std::optional<int> targetWidth)
{
    if (targetWidth) {
        const int width = std::clamp(*targetWidth, 1, widthLimit(crop));
        return {width, heightForWidth(width, crop)};
    }
    return {std::clamp(roundHalfAway(crop.width()), 1, kOutputMaxSide),
            std::clamp(roundHalfAway(crop.height()), 1, kOutputMaxSide)};
}

// Never enlarges, as the scale stops at 1. A 6000x4000 source becomes 2400x1600; a 10000x2 source
// would round to a height of 0, which is raised to 1.
QSize editorDecodeSize(const QSize &source)
{
    const double scale =
        std::min(1.0, double(kEditorMaxSide) / std::max(source.width(), source.height()));
    return {std::max(1, roundHalfAway(source.width() * scale)),
            std::max(1, roundHalfAway(source.height() * scale))};
}

QImage decodeEditorImage(const QString &path)
{
    prepareEditorDecoding();
    // No library file is larger than an import may be.
    QByteArray bytes = posix::readRegularFile(path, WorkspaceStore::maxImportBytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Photographs are shown upright, as every viewer shows them.
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (!source.isValid() || source.isEmpty())
        throw FormatError("Unreadable image header");
    // The sides are widened before multiplying, since the product of two ints could overflow.
    if (qint64(source.width()) * qint64(source.height()) > kEditorMaxPixels)
        throw FormatError("Image dimensions exceed the editor limit");
    // The size is given for the picture as stored. A quarter turn applied afterwards swaps the
    // sides but leaves the longer one the same.
    reader.setScaledSize(editorDecodeSize(source));
    QImage image = reader.read();
    if (image.isNull())
        throw FormatError("Image decoding failed");
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QByteArray renderEditedPng(const QImage &image, const QList<EditMark> &marks, const QRectF &crop,
                           std::optional<int> targetWidth)
{
    const QSizeF size = image.size();
    const QRectF cropPixels = pixels(crop, size);
    const QSize out = outputSize(cropPixels, targetWidth);
    QImage rendered(out, QImage::Format_ARGB32_Premultiplied);
    if (rendered.isNull())
        throw FormatError("PNG encoding failed");
    rendered.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // writer reads it.
        QPainter painter(&rendered);
        // Scale is set before translate, so points are shifted by the crop's corner first and
        // scaled second. With the crop starting at x = 240, 1200 wide and a target of 600, x = 240
        // lands on 0 and x = 1440 on 600.
        if (targetWidth)
            painter.scale(out.width() / cropPixels.width(), out.height() / cropPixels.height());
        painter.translate(-cropPixels.left(), -cropPixels.top());
        // The full image size is passed, not the crop's, because marks and stroke width are
        // relative to the whole picture. What falls outside the output is clipped.
        paintImage(painter, size, image, marks);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(rendered) || png.isEmpty())
        throw FormatError("PNG encoding failed");
    return png;
}

// Divides by the rectangle's sides, so neither may be zero. With the left edge at 100 and a width
// of 400, x = 200 gives 0.25 and x = 600 gives 1.
QPointF unitPoint(const QPointF &position, const QRectF &imageRect)
{
    return {std::clamp((position.x() - imageRect.left()) / imageRect.width(), 0.0, 1.0),
            std::clamp((position.y() - imageRect.top()) / imageRect.height(), 0.0, 1.0)};
}

// The pointer is recorded before any check, so a second finger is noticed even while panning or
// saving. After a pinch, the finger left down starts nothing, since gestures begin here and not in
// move().
void ImageEditState::down(int id, const QPointF &position, const QRectF &imageRect, bool primary)
{
    pointers.insert(id);
    if (pointers.size() >= 2) {
        // A second finger is a pinch: the stroke or crop being made is not meant.
        end(pointer, true);
        return;
    }
    if (saving || panning)
        return;
    if (!imageRect.contains(position) || !primary)
        return;
    pointer = id;
    // Also tells end() what kind of gesture to take back: a value means a crop, none means a mark.
    cropBefore = mode == EditMode::crop ? std::optional<QRectF>(crop) : std::nullopt;
    startGesture(unitPoint(position, imageRect));
}

void ImageEditState::move(int id, const QPointF &position, const QRectF &imageRect)
{
    if (pointer != id)
        return;
    updateGesture(unitPoint(position, imageRect));
}

void ImageEditState::up(int id)
{
    pointers.remove(id);
    end(id, false);
}

void ImageEditState::cancel(int id)
{
    pointers.remove(id);
    end(id, true);
}

void ImageEditState::startGesture(const QPointF &unit)
{
    if (saving)
        return;
    start = unit;
    if (mode != EditMode::crop)
        marks.append(EditMark{lineColor, mode, {unit}});
}

void ImageEditState::updateGesture(const QPointF &unit)
{
    if (!start || saving)
        return;
    // A frame under 0.05 on either side is ignored and the last accepted one stays. From (0.2,
    // 0.2), a move to (0.23, 0.5) changes nothing, while (0.5, 0.6) gives a frame of 0.3 by 0.4.
    // Normalizing lets the drag go in any direction.
    if (mode == EditMode::crop) {
        const QRectF spanned = QRectF(*start, unit).normalized();
        if (spanned.width() >= 0.05 && spanned.height() >= 0.05)
            crop = spanned;
        return;
    }
    if (marks.isEmpty())
        return;
    // The first move of a shape appends its end point and later moves replace it, so it stays at
    // two points; a freehand line grows with each move.
    EditMark &last = marks.last();
    if (last.mode != EditMode::draw && last.points.size() >= 2)
        last.points[1] = unit;
    else
        last.points.append(unit);
}

// Ids other than the driving pointer are ignored. Cancelling restores the old frame or drops the
// last mark, so the gesture's own mark must still be last. Once start has been reset, as saving
// does, a cancel leaves the marks and the frame alone.
void ImageEditState::end(std::optional<int> id, bool cancelled)
{
    if (!id || id != pointer)
        return;
    if (cancelled && start) {
        if (!cropBefore) {
            if (!marks.isEmpty())
                marks.removeLast();
        } else {
            crop = *cropBefore;
        }
    }
    pointer.reset();
    cropBefore.reset();
    start.reset();
}

void ImageEditState::undo()
{
    if (!marks.isEmpty())
        marks.removeLast();
}

} // namespace corvel
