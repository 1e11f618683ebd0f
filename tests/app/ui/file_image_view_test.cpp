/*
 * Writes small pictures into a temporary folder, shows them in a FileImageView and checks the
 * decoded size, the placement in the box, the broken state, the cache and overlapping decodes. The
 * show() helper sets the props and waits for the decoded signal only if the view is still
 * decoding, because a result can also be there at once. ImageCache is shared by the whole process,
 * so the fixture clears it before and after each test.
 */
#include "app/ui/file_image_view.h"

#include "app/ui/image_cache.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtEndian>
#include <gtest/gtest.h>

#include <memory>

namespace corvel {
namespace {

class FileImageViewTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    // Entries outlive the views that made them, and the test that expects count() to be 1 would
    // also count those left by earlier tests.
    void SetUp() override { ImageCache::clear(); }
    void TearDown() override { ImageCache::clear(); }

    // Two colours, split at half the width, let a test see which part of the picture landed where.
    // PNG is lossless, so the colours can be compared exactly, and writing to a used name replaces
    // the file.
    QString writePicture(const QString &name, QSize size, QColor left, QColor right)
    {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x)
                image.setPixelColor(x, y, x < size.width() / 2 ? left : right);
        }
        const QString path = dir.filePath(name);
        // EXPECT and not ASSERT, because gtest's fatal checks can only stand in functions
        // returning void.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Shows `file` and waits for its decoding to end.
    std::unique_ptr<FileImageView> show(const QString &file, bool thumbnail, QSize box)
    {
        auto view = std::make_unique<FileImageView>();
        view->resize(box);
        // The spy must exist before setProps starts the work, or an early signal would be missed.
        QSignalSpy decoded(view.get(), &FileImageView::decoded);
        view->setProps({{file, thumbnail}, {}});
        // If the view has already settled there may be no signal left to come, and waiting for one
        // would run into the timeout.
        if (view->state() == FileImageView::State::decoding) {
            EXPECT_TRUE(decoded.wait(20000));
        }
        return view;
    }
};

TEST_F(FileImageViewTest, DecodesAtABoundedWidthKeepingTheAspect)
{
    const QString path = writePicture("wide.png", {2000, 1000}, Qt::red, Qt::blue);
    const auto thumbnail = show(path, true, {200, 200});
    ASSERT_EQ(thumbnail->state(), FileImageView::State::shown);
    // The decoded size is not that of the box: 2000 x 1000 at a width of 400 gives a height of 400
    // * 1000 / 2000 = 200.
    EXPECT_EQ(thumbnail->image().size(), QSize(400, 200));

    const auto whole = show(path, false, {800, 800});
    ASSERT_EQ(whole->state(), FileImageView::State::shown);
    EXPECT_EQ(whole->image().size(), QSize(1600, 800));

    // A picture narrower than the decode width is not enlarged.
    const auto small =
        show(writePicture("small.png", {120, 60}, Qt::red, Qt::blue), false, {300, 300});
    EXPECT_EQ(small->image().size(), QSize(120, 60));
}

TEST_F(FileImageViewTest, ThumbnailsCoverTheirBoxAndWholePicturesFitInside)
{
    const QString path = writePicture("wide.png", {800, 400}, Qt::red, Qt::blue);
    const auto thumbnail = show(path, true, {100, 100});
    // Cropped: the 2:1 picture is as tall as the box and twice as wide, centred.
    EXPECT_EQ(thumbnail->imageRect(), QRectF(-50, 0, 200, 100));

    const auto whole = show(path, false, {100, 100});
    // Here the width decides: 800 to 100 is an eighth, so the height is 50 and y is (100 - 50) / 2
    // = 25.
    EXPECT_EQ(whole->imageRect(), QRectF(0, 25, 100, 50));
    const QImage shown = whole->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(10, 50)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(90, 50)), QColor(Qt::blue));
}

TEST_F(FileImageViewTest, UnreadableOrAbsurdFilesShowTheBrokenPicture)
{
    QFile text(dir.filePath("not-a-picture.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain words");
    text.close();

    // A PNG whose header claims 60000 x 60000 pixels: refused before any pixel is decoded.
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    const QString hugePath = dir.filePath("huge.png");
    ASSERT_TRUE(tiny.save(hugePath, "PNG"));
    QFile huge(hugePath);
    ASSERT_TRUE(huge.open(QIODevice::ReadWrite));
    QByteArray bytes = huge.readAll();
    // In a PNG the width is stored at byte 16 and the height at byte 20, both as big-endian 32-bit
    // numbers.
    qToBigEndian<quint32>(60000, bytes.data() + 16);
    qToBigEndian<quint32>(60000, bytes.data() + 20);
    // readAll leaves the position at the end, where a write would append. The length is unchanged,
    // so nothing of the old contents remains.
    huge.seek(0);
    huge.write(bytes);
    huge.close();

    for (const QString &path :
         {text.fileName(), hugePath, dir.filePath("missing.png"), dir.path(), QString()}) {
        const auto view = show(path, true, {120, 120});
        EXPECT_EQ(view->state(), FileImageView::State::broken) << path.toStdString();
        EXPECT_TRUE(view->imageRect().isEmpty());
    }
}

TEST_F(FileImageViewTest, DecodedPicturesComeFromTheCacheUntilItIsCleared)
{
    const QString path = writePicture("cached.png", {600, 300}, Qt::green, Qt::green);
    show(path, true, {100, 100});
    // The view returned by show() is already destroyed here, so the entry does not depend on it.
    EXPECT_EQ(ImageCache::count(), 1);

    // The file changes under the same path: the cache still answers, without a worker.
    writePicture("cached.png", {600, 300}, Qt::black, Qt::black);
    FileImageView again;
    again.setProps({{path, true}, {}});
    // Read right after setProps with no event loop in between, so a result from a worker could not
    // have been delivered yet.
    ASSERT_EQ(again.state(), FileImageView::State::shown);
    EXPECT_EQ(QColor(again.image().pixel(10, 10)), QColor(Qt::green));

    ImageCache::clear();
    EXPECT_EQ(ImageCache::count(), 0);
    const auto fresh = show(path, true, {100, 100});
    EXPECT_EQ(QColor(fresh->image().pixel(10, 10)), QColor(Qt::black));
}

TEST_F(FileImageViewTest, ALaterFileWinsOverAnEarlierDecodeStillRunning)
{
    // The sizes tell the results apart: as a thumbnail the first would be 400 x 200, while the
    // second stays 300 x 300 because it is not enlarged.
    const QString first = writePicture("first.png", {1200, 600}, Qt::red, Qt::red);
    const QString second = writePicture("second.png", {300, 300}, Qt::blue, Qt::blue);
    FileImageView view;
    QSignalSpy decoded(&view, &FileImageView::decoded);
    view.setProps({{first, true}, {}});
    view.setProps({{second, true}, {}});
    // Looks at the state and not at the number of signals, so a signal that leaves the view still
    // decoding does not end the wait.
    while (view.state() == FileImageView::State::decoding)
        ASSERT_TRUE(decoded.wait(20000));
    // Let the first decode end too; it must not replace the second picture.
    QThreadPool::globalInstance()->waitForDone();
    // A result posted by a worker reaches this thread only when its events are processed; without
    // this a late first picture could go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.image().size(), QSize(300, 300));
}

} // namespace
} // namespace corvel
