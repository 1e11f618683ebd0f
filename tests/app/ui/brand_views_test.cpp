// The brand mark and backdrop: pictures decoded once for the program, repaints drawn from what
// was prepared, and the same pixels as drawing straight from the decoded file.

#include "app/core/corvel_theme.h"
#include "app/ui/appearance_context.h"
#include "app/ui/assets.h"
#include "app/ui/brand_views.h"
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvel {
namespace {

// The largest difference of any premultiplied channel between two images of one size (a
// nearly transparent pixel's colour says little, so it is not compared unpremultiplied).
int largestDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (x.size() != y.size())
        return 256;
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *left = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *right = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = left[col];
            const QRgb q = right[col];
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

bool waitForPicture(const QString &name)
{
    return QTest::qWaitFor([&name] { return BrandPictures::settled(name); }, 20000);
}

class BrandViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UiScale::setZoom(100);
        AppearanceContext::setApplicationScheme(buildTheme(CorvelTheme::paper).scheme);
    }
    void TearDown() override
    {
        UiScale::setZoom(100);
        AppearanceContext::setApplicationScheme(buildTheme(CorvelTheme::paper).scheme);
    }
};

TEST_F(BrandViews, TheMarkIsDecodedOnceAndRepaintsFromItsTintedPicture)
{
    BrandMark mark(40);
    ASSERT_TRUE(waitForPicture(QStringLiteral("star.png")));
    const QImage first = mark.grab().toImage();
    const int renders = BrandMark::renders();

    // What the mark showed when it decoded the file itself at the width it covers.
    QImage expected(mark.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QImage star = brandImage(QStringLiteral("star.png"), BrandMark::decodeWidth(40, 1.0))
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&star);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(star.rect(), QColor::fromRgba(AppearanceContext::palette(&mark).onSurface));
        tint.end();
        QPainter p(&expected);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(expected.rect(), star);
    }
    EXPECT_LE(largestDifference(first, expected), 2);

    // Repaints, and a second mark of the same size and colour, neither decode nor tint again.
    BrandMark other(40);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mark.grab().toImage(), first);
    EXPECT_EQ(other.grab().toImage(), first);
    EXPECT_EQ(BrandMark::renders(), renders);
    EXPECT_EQ(BrandPictures::decodes(QStringLiteral("star.png")), 1);

    // A new colour or a new size tints anew from the decoded picture.
    AppearanceContext::setApplicationScheme(buildTheme(CorvelTheme::midnight).scheme);
    EXPECT_NE(mark.grab().toImage(), first);
    EXPECT_EQ(BrandMark::renders(), renders + 1);
    UiScale::setZoom(150);
    EXPECT_EQ(mark.grab().size(), QSize(60, 60));
    EXPECT_EQ(BrandMark::renders(), renders + 2);
    EXPECT_EQ(BrandPictures::decodes(QStringLiteral("star.png")), 1);
}

TEST_F(BrandViews, TheBackdropScalesOncePerSizeAndKeepsItsVeil)
{
    BrandBackground backdrop;
    backdrop.resize(300, 200);
    ASSERT_TRUE(waitForPicture(QStringLiteral("background.png")));
    const QImage first = backdrop.grab().toImage();
    EXPECT_EQ(backdrop.renders(), 1);

    // The picture covers the box, centred, under 84 % of the page colour (light theme).
    const color::ColorScheme scheme = AppearanceContext::palette(&backdrop);
    ASSERT_FALSE(scheme.dark);
    QImage expected(backdrop.size(), QImage::Format_ARGB32_Premultiplied);
    {
        const QImage picture = brandImage(QStringLiteral("background.png"));
        ASSERT_FALSE(picture.isNull());
        const QColor surface = QColor::fromRgba(scheme.surface);
        QPainter p(&expected);
        p.fillRect(expected.rect(), surface);
        const double scale = std::max(300.0 / picture.width(), 200.0 / picture.height());
        const QSizeF drawn = QSizeF(picture.size()) * scale;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF((300 - drawn.width()) / 2, (200 - drawn.height()) / 2), drawn),
                    picture);
        QColor veil = surface;
        veil.setAlphaF(0.84);
        p.fillRect(expected.rect(), veil);
    }
    EXPECT_LE(largestDifference(first, expected), 2);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(backdrop.grab().toImage(), first);
    EXPECT_EQ(backdrop.renders(), 1);

    // A theme change only repaints the page colour and veil over the scaled picture.
    AppearanceContext::setApplicationScheme(buildTheme(CorvelTheme::midnight).scheme);
    EXPECT_NE(backdrop.grab().toImage(), first);
    EXPECT_EQ(backdrop.renders(), 1);

    backdrop.resize(500, 200);
    EXPECT_EQ(backdrop.grab().size(), QSize(500, 200));
    EXPECT_EQ(backdrop.renders(), 2);

    // Every backdrop shares the one decoded picture.
    BrandBackground second;
    second.resize(100, 100);
    second.grab();
    EXPECT_EQ(second.renders(), 1);
    EXPECT_EQ(BrandPictures::decodes(QStringLiteral("background.png")), 1);
}

} // namespace
} // namespace corvel
