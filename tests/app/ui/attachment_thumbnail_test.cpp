#include "app/ui/attachment_thumbnail.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace corvel {
namespace {

class Thumbnails : public testing::Test
{
protected:
    QTemporaryDir dir;

    QString picture(const QString &name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkMagenta);
        const QString path = dir.filePath(name);
        image.save(path);
        return path;
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};

TEST_F(Thumbnails, DecodeAtMost480WideAndNeverEnlarged)
{
    struct Case
    {
        QString path;
        QSize size; // invalid: not decoded
    } const cases[] = {
        {picture("wide.png", {1000, 500}), {480, 240}},
        {picture("tall.png", {600, 1200}), {480, 960}},
        {picture("small.png", {200, 100}), {200, 100}},
        {file("text.png", "not a picture at all"), {}},
        {file("empty.png", ""), {}},
        {dir.filePath("missing.png"), {}},
        {dir.path(), {}},
    };
    for (const Case &c : cases) {
        const QImage image = decodeThumbnail(c.path);
        EXPECT_EQ(image.isNull(), !c.size.isValid()) << c.path.toStdString();
        if (c.size.isValid()) {
            EXPECT_EQ(image.size(), c.size) << c.path.toStdString();
        }
    }
    // A FIFO is refused at once instead of blocking the worker.
    const QString fifo = dir.filePath("pipe.png");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_TRUE(decodeThumbnail(fifo).isNull());
}

TEST_F(Thumbnails, ABrokenPictureShowsTheBrokenStateAndATapCallsBack)
{
    int taps = 0;
    AttachmentThumbnail thumbnail;
    thumbnail.resize(118, 78);
    thumbnail.show();
    QSignalSpy decoded(&thumbnail, &AttachmentThumbnail::decoded);
    thumbnail.setProps({{file("bad.png", "garbage"), "bad.png"}, {[&taps] { ++taps; }}});
    EXPECT_EQ(thumbnail.state(), AttachmentThumbnail::State::decoding);
    ASSERT_TRUE(decoded.wait(10000));
    EXPECT_EQ(thumbnail.state(), AttachmentThumbnail::State::broken);
    QTest::mouseClick(&thumbnail, Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    // A new file is decoded anew; the same props again decode nothing.
    thumbnail.setProps({{picture("ok.png", {900, 600}), "ok.png"}, {[&taps] { ++taps; }}});
    ASSERT_TRUE(decoded.wait(10000));
    EXPECT_EQ(thumbnail.state(), AttachmentThumbnail::State::shown);
    EXPECT_EQ(thumbnail.image().width(), 480);
    thumbnail.setProps({{dir.filePath("ok.png"), "ok.png"}, {}});
    EXPECT_EQ(thumbnail.state(), AttachmentThumbnail::State::shown);
    // Without a callback a tap does nothing.
    QTest::mouseClick(&thumbnail, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

} // namespace
} // namespace corvel
