#include "app/ui/image_cache.h"

#include <QCache>

namespace corvel {

namespace {

QString keyOf(const QString &path, int width)
{
    return QString::number(width) + u'@' + path;
}

QCache<QString, QImage> &cache()
{
    // Costs are in KiB so that the bound fits QCache's int arithmetic.
    static QCache<QString, QImage> images(int(ImageCache::kMaxBytes / 1024));
    return images;
}

} // namespace

QImage ImageCache::find(const QString &path, int width)
{
    const QImage *image = cache().object(keyOf(path, width));
    return image ? *image : QImage();
}

void ImageCache::insert(const QString &path, int width, const QImage &image)
{
    if (image.isNull())
        return;
    const qint64 cost = qMax<qint64>(1, image.sizeInBytes() / 1024);
    // A picture larger than the whole cache is shown but not kept.
    if (cost > cache().maxCost())
        return;
    cache().insert(keyOf(path, width), new QImage(image), int(cost));
}

void ImageCache::clear()
{
    cache().clear();
}

int ImageCache::count()
{
    return int(cache().count());
}

} // namespace corvel
