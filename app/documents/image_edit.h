#pragma once

// What the image editor edits and how it becomes pixels: the tools, the marks drawn with
// them, the crop frame and the output size, and the one painting routine that serves both
// the screen and the saved image. Marks and the crop frame are kept in unit coordinates
// (0..1 across the image), so they do not depend on the size the image is shown or
// rendered at.
//
// Nothing here touches widgets; decoding and rendering run on worker threads.

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QSet>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;

namespace corvel {

enum class EditMode
{
    draw,
    circle,
    square,
    triangle,
    arrow,
    crop
};

inline constexpr EditMode kEditModes[] = {EditMode::draw,     EditMode::circle, EditMode::square,
                                          EditMode::triangle, EditMode::arrow,  EditMode::crop};

// The tool's name, a Russian source text shown translated.
QString editModeLabel(EditMode mode);
// The tool's icon in the widget kit.
QString editModeIcon(EditMode mode);

// One mark: a freehand line holds every point of its stroke, a shape its start point and,
// once the pointer has moved, its end point.
struct EditMark
{
    QRgb color = 0;
    EditMode mode = EditMode::draw; // never crop
    QList<QPointF> points;          // unit points

    bool operator==(const EditMark &) const = default;
};

inline constexpr QRgb kInitialLineColor = 0xFFF05454;
inline const QRectF kFullCrop{0, 0, 1, 1};

// The longer side of the copy that is edited, and the largest image that is opened at all.
inline constexpr int kEditorMaxSide = 2400;
inline constexpr qint64 kEditorMaxPixels = 100'000'000;
// No side of a saved image is longer than this.
inline constexpr int kOutputMaxSide = 4096;

// Nearest integer, halves away from zero.
int roundHalfAway(double value);

// Draws `image` scaled to (0, 0)-(size), then the marks over it, with strokes as wide as
// 0.013 of the shorter side (at least 1).
void paintImage(QPainter &painter, const QSizeF &size, const QImage &image,
                const QList<EditMark> &marks);

// A unit rectangle in the pixels of `size`.
QRectF pixels(const QRectF &unitRect, const QSizeF &size);
// The widest output that keeps the derived height of `crop` (in pixels) within the limit.
int widthLimit(const QRectF &crop);
// The height that keeps the crop's proportions at `width`.
int heightForWidth(int width, const QRectF &crop);
// The size of the saved image for a crop in pixels of the decoded image.
QSize outputSize(const QRectF &crop, std::optional<int> targetWidth);

// The size the editor decodes an image of `source` pixels at: the longer side at most 2400.
QSize editorDecodeSize(const QSize &source);
// Lets Qt decode images up to the editor's pixel limit. Called on the UI thread before the
// first decode is started; decodeEditorImage calls it too.
void prepareEditorDecoding();
// Reads the file and decodes its first frame at the editor's size. The header's size is
// checked before any pixel is decoded. Throws FormatError for an image it cannot or will not
// decode, IoError or FileTooLarge for the file.
QImage decodeEditorImage(const QString &path);
// The cropped, marked-up image as PNG bytes, rendered at the decoded image's resolution and
// scaled to `targetWidth` when one is given. Throws FormatError when encoding fails.
QByteArray renderEditedPng(const QImage &image, const QList<EditMark> &marks, const QRectF &crop,
                           std::optional<int> targetWidth);

// A unit point of a position over the image rectangle, clamped to the image.
QPointF unitPoint(const QPointF &position, const QRectF &imageRect);

// The editing state of the page and how pointers change it. Pointer ids are the caller's;
// the mouse and each finger have their own.
struct ImageEditState
{
    QList<EditMark> marks;
    EditMode mode = EditMode::draw;
    QRgb lineColor = kInitialLineColor;
    QRectF crop = kFullCrop;
    QSet<int> pointers;               // the pointers down on the canvas
    std::optional<int> pointer;       // the one that drives the current gesture
    std::optional<QPointF> start;     // where the current gesture began
    std::optional<QRectF> cropBefore; // the crop frame before the current crop gesture
    bool panning = false;
    std::optional<int> targetWidth;
    bool saving = false;

    // `primary` is whether the main button (or a finger) is down.
    void down(int id, const QPointF &position, const QRectF &imageRect, bool primary);
    void move(int id, const QPointF &position, const QRectF &imageRect);
    void up(int id);
    void cancel(int id);

    void startGesture(const QPointF &unit);
    void updateGesture(const QPointF &unit);
    void end(std::optional<int> id, bool cancelled);
    // Removes the last mark of any tool.
    void undo();
    bool canUndo() const { return !saving && !marks.isEmpty(); }
};

} // namespace corvel
