/*
 * Finds the assets folder afresh on each call, with the last choice taken unchecked, and reads
 * brand images from it.
 */
#include "app/ui/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>

namespace corvel {

QString assetsFolderFor(const QString &programFolder, const QString &sourceAssets)
{
    const QString beside = programFolder + QStringLiteral("/assets");
    if (QDir(beside).exists())
        return beside;
    const QString installed =
        QDir::cleanPath(programFolder + QStringLiteral("/../share/corvel/assets"));
    if (QDir(installed).exists())
        return installed;
    return sourceAssets;
}

QString assetsFolder()
{
    return assetsFolderFor(QCoreApplication::applicationDirPath(),
                           QStringLiteral(CORVEL_SOURCE_ASSETS));
}

QImage brandImage(const QString &name, int maxWidth)
{
    QImageReader reader(assetsFolder() + QStringLiteral("/brand/") + name);
    const QSize size = reader.size();
    // Images are only shrunk, in proportion: 1000 × 500 with a limit of 200 becomes 200 × 100. If
    // the format cannot tell its size before decoding, the image is read at full size.
    if (maxWidth > 0 && size.isValid() && size.width() > maxWidth)
        reader.setScaledSize(QSize(maxWidth, qMax(1, size.height() * maxWidth / size.width())));
    return reader.read();
}

} // namespace corvel
