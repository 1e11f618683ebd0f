/*
 * Checks the image editor's logic without any widget: size arithmetic, decoding a file, rendering
 * edits to PNG, and turning pointer events into marks and crops. Marks and crops are kept as
 * fractions of the image from 0 to 1, so what a gesture records on a small view can be drawn on
 * the larger decoded picture. Rendering tests decode the resulting PNG and probe single pixels.
 * Gesture tests feed presses, moves and releases to an ImageEditState and inspect its fields.
 */
#include "app/documents/image_edit.h"
#include "base/errors.h"
#include "tests/support/image_fixture.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace corvel {
namespace {

// Returns the path even when writing fails. ADD_FAILURE marks the test as failed without leaving
// it, which ASSERT could not do in a function that returns a value.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// `format` is a Qt format name. A format that Qt cannot write leaves the result empty, and
// decoding it then fails.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Accepts PNG only, so it also checks the format the renderer writes, and converts to one pixel
// format for the comparisons.
QImage decodedPng(const QByteArray &png)
{
    QImage image;
    EXPECT_TRUE(image.loadFromData(png, "PNG"));
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Filled through QColor because fill() with a plain number would store it as raw premultiplied
// data.
QImage solid(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(color));
    return image;
}

// Colours compared channel by channel with room for anti-aliasing.
bool near(QRgb a, QRgb b, int tolerance = 8)
{
    // The tolerance is inclusive and applies to each channel alone. Callers widen it for lossy
    // formats and for pixels at the edge of a stroke.
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance &&
           std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

TEST(ImageEditGeometry, DecodeSizeKeepsTheLongerSideWithin2400)
{
    struct Case
    {
        QSize source;
        QSize expected;
    };
    // The longer side comes down to 2400 and the other follows: 6000 x 4000 is scaled by 0.4 to
    // 2400 x 1600. Smaller images are left alone. Thin ones keep at least one pixel: 10000 x 3
    // gives 0.72, which becomes 1.
    const Case cases[] = {
        {{6000, 4000}, {2400, 1600}}, {{4000, 6000}, {1600, 2400}}, {{100, 50}, {100, 50}},
        {{2400, 2400}, {2400, 2400}}, {{2401, 1}, {2400, 1}},       {{10000, 3}, {2400, 1}},
        {{4801, 4801}, {2400, 2400}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(editorDecodeSize(c.source), c.expected)
            << c.source.width() << "x" << c.source.height();
}

TEST(ImageEditGeometry, WidthLimitKeepsTheDerivedHeightWithinBounds)
{
    struct Case
    {
        QRectF crop;
        int limit;
    };
    // The widest output whose width and height both stay within 4096. For 100 x 2400 that is 4096
    // x 100 / 2400 = 170.67, cut to 170, since rounding up would make the height 4104. The limit
    // never falls below 1, even where the sum gives 0.5.
    const Case cases[] = {
        {{0, 0, 2400, 100}, 4096}, {{0, 0, 100, 2400}, 170},   {{0, 0, 1200, 900}, 4096},
        {{0, 0, 1, 4096 * 2}, 1},  {{0, 0, 1600, 2400}, 2730},
    };
    for (const Case &c : cases)
        EXPECT_EQ(widthLimit(c.crop), c.limit) << c.crop.width() << "x" << c.crop.height();
}

TEST(ImageEditGeometry, OutputSizeFollowsTheCropAndTheTargetWidth)
{
    struct Case
    {
        QRectF crop;
        std::optional<int> target;
        QSize out;
    };
    // Without a target the crop's own size is rounded, halves upwards: 100.5 x 49.5 becomes 101 x
    // 50. With one, the height follows the width: 170 x 2400 / 100 = 4080. Neither side may be 0,
    // so a target of 0 counts as 1.
    const Case cases[] = {
        {{0, 0, 1200, 900}, 800, {800, 600}},
        {{0, 0, 2400, 1600}, std::nullopt, {2400, 1600}},
        {{10.4, 3, 100.5, 49.5}, std::nullopt, {101, 50}},
        // A width beyond the limit is brought back to it.
        {{0, 0, 100, 2400}, 1000, {170, 4080}},
        {{0, 0, 2400, 100}, 5000, {4096, 171}},
        {{0, 0, 100, 50}, 0, {1, 1}},
        {{0, 0, 0.3, 0.2}, std::nullopt, {1, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(outputSize(c.crop, c.target), c.out)
            << c.crop.width() << "x" << c.crop.height() << " at " << c.target.value_or(-1);
}

TEST(ImageEditGeometry, UnitRectanglesScaleToPixels)
{
    // Each corner is multiplied by the size: 0.25 x 2400 = 600 and 0.5 x 1600 = 800.
    EXPECT_EQ(pixels(QRectF(QPointF(0.25, 0.5), QPointF(0.75, 1)), QSizeF(2400, 1600)),
              QRectF(QPointF(600, 800), QPointF(1800, 1600)));
    const QRectF image(QPointF(100, 50), QSizeF(200, 100));
    EXPECT_EQ(unitPoint(QPointF(200, 100), image), QPointF(0.5, 0.5));
    // Points outside the image are clamped to its edge: x gives (0 - 100) / 200 = -0.5 and becomes
    // 0, y gives 4.5 and becomes 1.
    EXPECT_EQ(unitPoint(QPointF(0, 500), image), QPointF(0, 1));
    EXPECT_EQ(roundHalfAway(337.5), 338);
    // Halves go away from zero on both sides; adding 0.5 and rounding down would give -2 here.
    EXPECT_EQ(roundHalfAway(-2.5), -3);
}

class ImageEditDecoding : public testing::Test
{
protected:
    QTemporaryDir m_dir;
};

TEST_F(ImageEditDecoding, PhotographIsDecodedAtTheEditorSize)
{
    const QString path = writeFile(m_dir, QStringLiteral("photo.jpg"),
                                   encoded(solid(6000, 4000, 0xFF3060A0), "JPEG"));
    const QImage image = decodeEditorImage(path);
    EXPECT_EQ(image.size(), QSize(2400, 1600));
    // JPEG is lossy, so even a plain colour may come back slightly changed.
    EXPECT_TRUE(near(image.pixel(1200, 800), 0xFF3060A0, 12));
}

TEST_F(ImageEditDecoding, EveryWritableLibraryImageKindOpens)
{
    // Each word serves both as the file's suffix and as the name of Qt's encoder.
    for (const char *format : {"png", "jpg", "webp", "bmp"}) {
        const QString path = writeFile(m_dir, QStringLiteral("picture.") + format,
                                       encoded(solid(300, 200, 0xFF21B978), format));
        const QImage image = decodeEditorImage(path);
        EXPECT_EQ(image.size(), QSize(300, 200)) << format;
        EXPECT_TRUE(near(image.pixel(150, 100), 0xFF21B978, 12)) << format;
    }
}

TEST_F(ImageEditDecoding, SmallImageIsNotEnlarged)
{
    const QString path =
        writeFile(m_dir, QStringLiteral("small.png"), encoded(solid(100, 50, 0xFF21B978), "PNG"));
    EXPECT_EQ(decodeEditorImage(path).size(), QSize(100, 50));
}

TEST_F(ImageEditDecoding, SizeIsCheckedBeforeAnyPixelIsDecoded)
{
    // 10001 x 10000 is 100,010,000 pixels. The file has no usable pixel data, so this particular
    // message can only come from a check made on the header.
    const QString tooMany =
        writeFile(m_dir, QStringLiteral("huge.png"), testsupport::pngHeaderOnly(10001, 10000));
    try {
        decodeEditorImage(tooMany);
        FAIL() << "an image over 100,000,000 pixels was accepted";
    } catch (const FormatError &e) {
        EXPECT_STREQ(e.what(), "Image dimensions exceed the editor limit");
    }
    // Exactly at the limit the size is accepted; these broken pixels then fail to decode.
    const QString atLimit =
        writeFile(m_dir, QStringLiteral("limit.png"), testsupport::pngHeaderOnly(10000, 10000));
    try {
        decodeEditorImage(atLimit);
        FAIL() << "broken image data decoded";
    } catch (const FormatError &e) {
        // Another message shows that 100,000,000 pixels passed the size check and that the failure
        // came from decoding.
        EXPECT_STRNE(e.what(), "Image dimensions exceed the editor limit");
    }
}

TEST_F(ImageEditDecoding, LargePngDecodesBeyondQtsDefaultAllocationLimit)
{
    // An interlaced PNG is decoded whole before it is scaled: 9000 x 6000 pixels take at
    // least 162 MB, above the 128 MiB Qt allows by default.
    const QString path = writeFile(m_dir, QStringLiteral("wide.png"),
                                   testsupport::solidPng(9000, 6000, 0xFF4B8AFF, true));
    // 54 million pixels are within the editor's own limit, so only Qt's allocation limit could
    // stand in the way. The factor 2400 / 9000 brings the height to 1600.
    const QImage image = decodeEditorImage(path);
    EXPECT_EQ(image.size(), QSize(2400, 1600));
    EXPECT_TRUE(near(image.pixel(1000, 700), 0xFF4B8AFF));
}

TEST_F(ImageEditDecoding, UnreadableFilesFail)
{
    const QString text = writeFile(m_dir, QStringLiteral("notes.png"), "not a picture at all");
    // The suffix promises a PNG, but the content decides, so this is a format error and not a read
    // error.
    EXPECT_THROW(decodeEditorImage(text), FormatError);
    EXPECT_THROW(decodeEditorImage(m_dir.filePath(QStringLiteral("missing.png"))), IoError);
    // A directory must fail as well, but which kind of error it gives is left open.
    EXPECT_THROW(decodeEditorImage(m_dir.path()), std::exception);
}

TEST(ImageEditRendering, UneditedImageIsSavedAtItsDecodedSize)
{
    const QImage image = solid(2400, 1600, 0xFF102030);
    const QImage out = decodedPng(renderEditedPng(image, {}, kFullCrop, std::nullopt));
    EXPECT_EQ(out.size(), QSize(2400, 1600));
    // Compared exactly: PNG is lossless, and without marks or scaling no pixel may change.
    EXPECT_EQ(out.pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(out.pixel(2399, 1599), 0xFF102030u);
}

TEST(ImageEditRendering, MarksAreDrawnAtTheDecodedResolution)
{
    // A dot at the centre of a 1000 x 500 image is 0.013 x 500 = 6.5 px wide.
    const QImage image = solid(1000, 500, 0xFFFFFFFF);
    // One point only, so it is drawn as a dot. The stroke is measured against the shorter side of
    // the image.
    const EditMark dot{0xFFF05454, EditMode::draw, {QPointF(0.5, 0.5)}};
    const QImage out = decodedPng(renderEditedPng(image, {dot}, kFullCrop, std::nullopt));
    EXPECT_TRUE(near(out.pixel(500, 250), 0xFFF05454));
    EXPECT_TRUE(near(out.pixel(501, 251), 0xFFF05454));
    // The dot reaches 3.25 px from its centre, so points 6 px to the right and 5 px above must be
    // untouched.
    EXPECT_EQ(out.pixel(506, 250), 0xFFFFFFFFu);
    EXPECT_EQ(out.pixel(500, 245), 0xFFFFFFFFu);
}

TEST(ImageEditRendering, CropKeepsOnlyTheFramedPartAndTheTargetWidthScalesIt)
{
    // Left half green, right half blue; a line across the whole image.
    QImage image(1200, 900, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0, 200, 0));
    {
        QPainter p(&image);
        p.fillRect(600, 0, 600, 900, QColor(0, 0, 200));
    }
    // Runs from edge to edge at half the height, which is row 450 in the full image.
    const EditMark line{0xFF000000, EditMode::draw, {QPointF(0, 0.5), QPointF(1, 0.5)}};
    const QRectF rightHalf(QPointF(0.5, 0), QPointF(1, 1));
    const QImage cropped = decodedPng(renderEditedPng(image, {line}, rightHalf, std::nullopt));
    ASSERT_EQ(cropped.size(), QSize(600, 900));
    // Column 10 of the result is column 610 of the source, so even the left edge of the crop must
    // be blue.
    EXPECT_EQ(cropped.pixel(10, 10), qRgb(0, 0, 200));
    EXPECT_EQ(cropped.pixel(590, 890), qRgb(0, 0, 200));
    // Marks are placed by the whole image, not by the crop, so the line is still at row 450.
    EXPECT_TRUE(near(cropped.pixel(300, 450), 0xFF000000));

    // 800 / 1200 scales everything by two thirds, which moves the line from row 450 to row 300.
    const QImage scaled = decodedPng(renderEditedPng(image, {line}, kFullCrop, 800));
    ASSERT_EQ(scaled.size(), QSize(800, 600));
    EXPECT_EQ(scaled.pixel(100, 100), qRgb(0, 200, 0));
    EXPECT_EQ(scaled.pixel(700, 100), qRgb(0, 0, 200));
    EXPECT_TRUE(near(scaled.pixel(200, 300), 0xFF000000));
    // The stroke scales with the picture: 0.013 x 900 = 11.7 px before, 7.8 px after.
    EXPECT_EQ(scaled.pixel(200, 306), qRgb(0, 200, 0));
    // Half of 7.8 px is 3.9, so row 302 lies inside the stroke, close to its edge, hence the wide
    // tolerance.
    EXPECT_TRUE(near(scaled.pixel(200, 302), 0xFF000000, 40));
}

TEST(ImageEditRendering, ShapesTakeTheirFirstAndLastPoints)
{
    const QImage image = solid(400, 400, 0xFFFFFFFF);
    const QRgb ink = 0xFF4B8AFF;
    // Draws one two-point mark on white at full size. Fractions times 400 give the pixel positions
    // used below.
    const auto render = [&](EditMode mode, QPointF from, QPointF to) {
        return decodedPng(
            renderEditedPng(image, {EditMark{ink, mode, {from, to}}}, kFullCrop, std::nullopt));
    };
    // From (100, 100) to (300, 200): a circle of radius min(W, H) / 2 = 50 around (200, 150),
    // its outline drawn, not its middle.
    const QImage circle = render(EditMode::circle, {0.25, 0.25}, {0.75, 0.5});
    EXPECT_TRUE(near(circle.pixel(200, 100), ink, 40));
    EXPECT_TRUE(near(circle.pixel(249, 150), ink, 40));
    EXPECT_EQ(circle.pixel(200, 150), 0xFFFFFFFFu);
    // Inside the dragged rectangle but outside the circle, which spans only columns 150 to 250:
    // the shape is centred, not stretched.
    EXPECT_EQ(circle.pixel(120, 150), 0xFFFFFFFFu);
    // A square of side 100 around the same centre.
    const QImage square = render(EditMode::square, {0.25, 0.25}, {0.75, 0.5});
    // The left side is at column 150 and the right one at 250; both are probed away from the
    // corners.
    EXPECT_TRUE(near(square.pixel(150, 170), ink, 40));
    EXPECT_TRUE(near(square.pixel(249, 130), ink, 40));
    EXPECT_EQ(square.pixel(200, 150), 0xFFFFFFFFu);
    EXPECT_EQ(square.pixel(120, 150), 0xFFFFFFFFu);
    // A triangle with its apex at the top centre and its base along the bottom.
    const QImage triangle = render(EditMode::triangle, {0.75, 0.75}, {0.25, 0.25});
    EXPECT_TRUE(near(triangle.pixel(200, 101), ink, 60));
    EXPECT_TRUE(near(triangle.pixel(200, 300), ink, 40));
    EXPECT_EQ(triangle.pixel(200, 250), 0xFFFFFFFFu);
    // An arrow from the lower left to the upper right, with its head at the end.
    const QImage arrow = render(EditMode::arrow, {0.25, 0.75}, {0.75, 0.25});
    EXPECT_TRUE(near(arrow.pixel(200, 200), ink, 40));
    const double stroke = 0.013 * 400;
    // The head's length is the smaller of 0.4 x 282.8 = 113.1 and 6 x 5.2 = 31.2, so 31.2 px here.
    const double head = std::min(0.4 * std::hypot(200, 200), 6 * stroke);
    // y grows downwards, so an arrow pointing up and to the right has a negative angle, -45
    // degrees.
    const double theta = std::atan2(-200, 200);
    // Goes back from the tip at 0.48 radians to the shaft and ends near (290.6, 129.8). That is
    // about 14 px from the shaft, so ink there can only belong to the head.
    const QPointF wing =
        QPointF(300, 100) - head * QPointF(std::cos(theta - 0.48), std::sin(theta - 0.48));
    EXPECT_TRUE(near(arrow.pixel(wing.toPoint()), ink, 60));
}

TEST(ImageEditRendering, SinglePointShapeShowsAsADot)
{
    const QImage image = solid(200, 200, 0xFFFFFFFF);
    // A tap gives a circle no extent, and its outline would be invisible; it is drawn as a dot
    // instead.
    const EditMark tap{0xFF000000, EditMode::circle, {QPointF(0.5, 0.5)}};
    const QImage out = decodedPng(renderEditedPng(image, {tap}, kFullCrop, std::nullopt));
    EXPECT_TRUE(near(out.pixel(100, 100), 0xFF000000));
}

// Gestures, with an image drawn at (0, 0)-(200, 100).
class ImageEditGestures : public testing::Test
{
protected:
    // Wider than high, so x is divided by 200 and y by 100, and swapping the two would show in the
    // results.
    const QRectF m_image{0, 0, 200, 100};
    ImageEditState m_state;

    // A whole gesture by one pointer: press at the first point, a move for each further one, then
    // release. It needs at least one point.
    void stroke(int id, std::initializer_list<QPointF> points)
    {
        auto it = points.begin();
        m_state.down(id, *it, m_image, true);
        for (++it; it != points.end(); ++it)
            m_state.move(id, *it, m_image);
        m_state.up(id);
    }
};

TEST_F(ImageEditGestures, TapLeavesASinglePointMarkInEveryDrawingTool)
{
    for (const EditMode mode : {EditMode::draw, EditMode::circle, EditMode::arrow}) {
        // A fresh state for each tool, so the count of marks starts at zero again.
        m_state = {};
        m_state.mode = mode;
        stroke(1, {{100, 50}});
        ASSERT_EQ(m_state.marks.size(), 1);
        EXPECT_EQ(m_state.marks[0].mode, mode);
        EXPECT_EQ(m_state.marks[0].points, QList<QPointF>{QPointF(0.5, 0.5)});
        EXPECT_EQ(m_state.marks[0].color, kInitialLineColor);
        // Released with the gesture; otherwise the next press could be taken for a second finger.
        EXPECT_FALSE(m_state.pointer);
    }
}

TEST_F(ImageEditGestures, FreehandGrowsByEveryMoveAndShapesKeepTwoPoints)
{
    stroke(1, {{0, 0}, {20, 10}, {40, 20}, {300, 200}});
    ASSERT_EQ(m_state.marks.size(), 1);
    // The last move ends outside the image, at (300, 200), and is clamped to (1, 1).
    EXPECT_EQ(m_state.marks[0].points, (QList<QPointF>{{0, 0}, {0.1, 0.1}, {0.2, 0.2}, {1, 1}}));
    m_state.mode = EditMode::square;
    stroke(2, {{0, 0}, {20, 10}, {40, 20}});
    ASSERT_EQ(m_state.marks.size(), 2);
    // The middle position is gone: for a shape, each move replaces the end point instead of adding
    // one.
    EXPECT_EQ(m_state.marks[1].points, (QList<QPointF>{{0, 0}, {0.2, 0.2}}));
}

TEST_F(ImageEditGestures, PressesThatDoNotStartAGesture)
{
    m_state.down(1, QPointF(250, 50), m_image, true); // outside the image
    m_state.up(1);
    m_state.down(2, QPointF(50, 50), m_image, false); // not the main button
    m_state.move(2, QPointF(60, 50), m_image);
    m_state.up(2);
    // While the view is being panned, the same pointer events must not draw.
    m_state.panning = true;
    stroke(3, {{50, 50}, {60, 60}});
    m_state.panning = false;
    m_state.saving = true;
    stroke(4, {{50, 50}, {60, 60}});
    EXPECT_TRUE(m_state.marks.isEmpty());
    // Ignored presses must leave no pointer behind, or a later single press would look like a
    // second finger.
    EXPECT_TRUE(m_state.pointers.isEmpty());
}

TEST_F(ImageEditGestures, CropSmallerThanAFiftiethIsIgnored)
{
    // In this mode a drag sets the frame and adds no mark.
    m_state.mode = EditMode::crop;
    stroke(1, {{20, 10}, {120, 60}});
    EXPECT_EQ(m_state.crop, QRectF(QPointF(0.1, 0.1), QPointF(0.6, 0.6)));
    // 0.04 wide: the frame stays as it was.
    stroke(2, {{20, 10}, {28, 90}});
    // The drag was 8 / 200 = 0.04 wide but 0.8 high, so one side that is too small is enough to
    // reject it.
    EXPECT_EQ(m_state.crop, QRectF(QPointF(0.1, 0.1), QPointF(0.6, 0.6)));
    // Dragged up and to the left, a little over 0.05 each way.
    stroke(3, {{32, 16}, {20, 10}});
    // The corners are put in order, so a backwards drag gives a rectangle with positive width and
    // height.
    EXPECT_EQ(m_state.crop, QRectF(QPointF(0.1, 0.1), QPointF(0.16, 0.16)));
    EXPECT_TRUE(m_state.marks.isEmpty());
}

TEST_F(ImageEditGestures, SecondFingerCancelsTheStrokeOrTheCropDrag)
{
    // A finished mark, which has to survive the cancelled stroke below.
    stroke(1, {{10, 10}, {20, 20}});
    m_state.down(2, QPointF(30, 30), m_image, true);
    m_state.move(2, QPointF(40, 40), m_image);
    ASSERT_EQ(m_state.marks.size(), 2);
    // A second pointer means a gesture of the view, so the stroke begun by pointer 2 is taken
    // back.
    m_state.down(3, QPointF(90, 90), m_image, true);
    EXPECT_EQ(m_state.marks.size(), 1);
    // Neither finger draws on afterwards.
    m_state.move(2, QPointF(50, 50), m_image);
    m_state.up(3);
    m_state.up(2);
    EXPECT_EQ(m_state.marks.size(), 1);

    m_state.mode = EditMode::crop;
    stroke(4, {{20, 10}, {120, 60}});
    // The frame from before the drag, which the second finger must bring back in place of the full
    // image.
    const QRectF before = m_state.crop;
    m_state.down(5, QPointF(0, 0), m_image, true);
    m_state.move(5, QPointF(200, 100), m_image);
    // The frame follows the drag while it is going on, so there is really something to restore.
    EXPECT_EQ(m_state.crop, kFullCrop);
    m_state.down(6, QPointF(100, 50), m_image, true);
    EXPECT_EQ(m_state.crop, before);
    EXPECT_EQ(m_state.marks.size(), 1);
}

TEST_F(ImageEditGestures, CancelledPointerUndoesItsGestureOnly)
{
    stroke(1, {{10, 10}, {20, 20}});
    m_state.down(2, QPointF(30, 30), m_image, true);
    // Only the pointer that started the gesture may undo it.
    m_state.cancel(7); // not the pointer of the gesture
    EXPECT_EQ(m_state.marks.size(), 2);
    m_state.cancel(2);
    EXPECT_EQ(m_state.marks.size(), 1);
    EXPECT_TRUE(m_state.pointers.isEmpty());
}

TEST_F(ImageEditGestures, SavingStopsAStrokeFromGrowing)
{
    m_state.down(1, QPointF(10, 10), m_image, true);
    // Saving begins in the middle of a stroke, with the gesture's start cleared. The mark must
    // then stay as it is: the move adds no point, and the cancel does not remove it.
    m_state.saving = true;
    m_state.start.reset();
    m_state.move(1, QPointF(50, 50), m_image);
    m_state.cancel(1);
    ASSERT_EQ(m_state.marks.size(), 1);
    EXPECT_EQ(m_state.marks[0].points.size(), 1);
    // There is a mark to undo, but not while it is being saved.
    EXPECT_FALSE(m_state.canUndo());
}

TEST_F(ImageEditGestures, UndoRemovesTheLastMarkOfAnyTool)
{
    EXPECT_FALSE(m_state.canUndo());
    stroke(1, {{10, 10}, {20, 20}});
    m_state.mode = EditMode::arrow;
    // Each mark keeps the colour of its own stroke, so this change must not reach the first one.
    m_state.lineColor = 0xFF000000;
    stroke(2, {{10, 10}, {90, 90}});
    ASSERT_TRUE(m_state.canUndo());
    m_state.undo();
    // Marks form one list for all tools, so undo takes the arrow, the newest, and leaves the
    // freehand line.
    ASSERT_EQ(m_state.marks.size(), 1);
    EXPECT_EQ(m_state.marks[0].mode, EditMode::draw);
    EXPECT_EQ(m_state.marks[0].color, kInitialLineColor);
}

} // namespace
} // namespace corvel
