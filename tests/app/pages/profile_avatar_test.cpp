/*
 * Checks how a picture becomes a stored avatar and how a stored avatar is shown. The helpers build
 * images in memory, encode them, and decode the result again, so the tests compare real sizes and
 * colours. Storing reports bad input with exceptions, while decoding stored text answers with a
 * null image. The widget test at the end waits for the decoded signal before it looks at what is
 * drawn.
 */
#include "app/pages/profile_avatar.h"

#include "base/errors.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// The buffer writes straight into bytes and has to be open before the image is saved to it.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage solid(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    return image;
}

// Text that does not decode to an image gives a null QImage of size 0 x 0, so the size checks in
// the callers fail without a separate test.
QImage decodedPng(const QString &base64)
{
    return QImage::fromData(QByteArray::fromBase64(base64.toLatin1()), "PNG");
}

// The longer side becomes 352 and the other follows in proportion, but never drops below 1: 5000 x
// 1 would give 0.07 and stays at 1. For 352 x 353 the shorter side is 352 * 352 / 353, about
// 351.003, so 351.
TEST(AvatarDecodeSize, LongerSideAtMost352AndSmallerImagesKeepTheirSize)
{
    struct Case
    {
        int w, h;
        QSize expected;
    } const cases[] = {
        {4000, 4000, {352, 352}}, {200, 100, {200, 100}}, {704, 100, {352, 50}},
        {100, 704, {50, 352}},    {5000, 1, {352, 1}},    {1, 5000, {1, 352}},
        {352, 353, {351, 352}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(avatarDecodeSize(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(AvatarFromBytes, StoresAPngWithinTheBounds)
{
    // A large JPEG is stored as a 352-pixel PNG; a small one keeps its size.
    const QImage big = decodedPng(avatarFromBytes(encoded(solid(1200, 800), "JPG")));
    // 800 * 352 / 1200 is 234.67, so the height is rounded to the nearest pixel, not cut to 234.
    EXPECT_EQ(big.size(), QSize(352, 235));
    const QImage small = decodedPng(avatarFromBytes(encoded(solid(200, 100), "PNG")));
    EXPECT_EQ(small.size(), QSize(200, 100));
    EXPECT_EQ(QColor(small.pixel(10, 10)), QColor(200, 40, 90));
}

// A bitmap whose header claims `w` x `h`; only the header matters for the pixel bound.
QByteArray bitmapClaiming(int w, int h)
{
    QByteArray bytes = encoded(solid(1, 1), "BMP");
    // Bitmap headers store numbers with the lowest byte first, the width at offset 18 and the
    // height at 22. 4001 is 0xFA1 and is written as A1 0F 00 00.
    const auto put = [&bytes](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (8 * i)) & 0xff);
    };
    put(18, quint32(w));
    put(22, quint32(h));
    return bytes;
}

TEST(AvatarFromBytes, TheByteAndPixelBoundsAndTheirFailures)
{
    // Exactly 1 MiB (a PNG followed by padding the decoder ignores) is accepted; a byte more
    // is too large.
    QByteArray exact = encoded(solid(40, 30), "PNG");
    exact.append(QByteArray(kAvatarMaxBytes - exact.size(), '\0'));
    ASSERT_EQ(exact.size(), kAvatarMaxBytes);
    EXPECT_EQ(decodedPng(avatarFromBytes(exact)).size(), QSize(40, 30));
    EXPECT_THROW(avatarFromBytes(exact + QByteArray(1, '\0')), FileTooLarge);

    // Returns the message so that each refusal can be told from the others. Only FormatError is
    // caught; another exception type escapes and fails the test.
    const auto failure = [](const QByteArray &bytes) -> std::string {
        try {
            avatarFromBytes(bytes);
        } catch (const FormatError &e) {
            return e.what();
        }
        return "accepted";
    };
    // One column more than the 4000 x 4000 picture that the next test accepts. The file holds data
    // for a single pixel, so the refusal has to come from the claimed size.
    EXPECT_EQ(failure(bitmapClaiming(4001, 4000)), "Image dimensions");
    EXPECT_EQ(failure(QByteArray("not an image at all")), "Unreadable image");
    EXPECT_EQ(failure(QByteArray()), "Unreadable image");
}

TEST(AvatarFromBytes, FourThousandSquareIsAcceptedAndStoredAt352)
{
    const QImage stored = decodedPng(avatarFromBytes(encoded(solid(4000, 4000), "PNG")));
    EXPECT_EQ(stored.size(), QSize(352, 352));
}

TEST(AvatarFromFile, ReadsAtMostOneMebibyte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encoded(solid(10, 10), "PNG"));
    // The picture at the start is small and valid; the zeros alone push the file past the limit.
    file.write(QByteArray(2 * kAvatarMaxBytes, '\0'));
    // Closing flushes the buffered writes, so the reader below sees the full length.
    file.close();
    EXPECT_THROW(avatarFromFile(path), FileTooLarge);
    EXPECT_THROW(avatarFromFile(dir.filePath(QStringLiteral("missing.png"))), IoError);
}

TEST(DecodeAvatar, UsesTheSameBoundsAndRefusesWhatIsNotAnImage)
{
    const QString good = QString::fromLatin1(encoded(solid(800, 400), "PNG").toBase64());
    EXPECT_EQ(decodeAvatar(good).size(), QSize(352, 176));
    EXPECT_TRUE(decodeAvatar(QStringLiteral("%%% not base64")).isNull());
    EXPECT_TRUE(decodeAvatar(QStringLiteral("aGVsbG8=")).isNull()); // "hello"
    // The pixel bound applies to stored text as well, and here it gives a null image where
    // avatarFromBytes throws.
    EXPECT_TRUE(decodeAvatar(QString::fromLatin1(bitmapClaiming(5000, 5000).toBase64())).isNull());
    // Text longer than any 1 MiB picture is refused before it is decoded.
    EXPECT_TRUE(decodeAvatar(QString(2 * kAvatarMaxBytes, u'A')).isNull());
}

TEST(ProfileAvatarView, ShowsThePictureOrThePersonIconForAnythingElse)
{
    ProfileAvatar avatar(42);
    avatar.show();
    QSignalSpy decoded(&avatar, &ProfileAvatar::decoded);
    avatar.setAvatar(QString::fromLatin1(encoded(solid(64, 64), "PNG").toBase64()));
    // The signal may come during setAvatar or later. wait() sees only emissions after it starts,
    // so the count is checked first.
    ASSERT_TRUE(decoded.count() > 0 || decoded.wait(30000));
    EXPECT_TRUE(avatar.showsPicture());
    // The picture covers the circle.
    const QImage shown = avatar.grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(200, 40, 90));

    // Without clearing, the emission for the first picture would satisfy the next wait at once.
    decoded.clear();
    avatar.setAvatar(QStringLiteral("bm90IGFuIGltYWdl"));
    ASSERT_TRUE(decoded.count() > 0 || decoded.wait(30000));
    EXPECT_FALSE(avatar.showsPicture());
    // Removing the avatar is checked without waiting for a signal.
    avatar.setAvatar(std::nullopt);
    EXPECT_FALSE(avatar.showsPicture());
}

} // namespace
} // namespace corvel
