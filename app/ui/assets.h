#pragma once

#include <QImage>
#include <QString>

namespace corvel {

// The folder holding the application's assets: "assets" beside the program, else the installed
// "share/corvel/assets" beside the program's "bin" folder, else the source tree's (for runs
// from the build folder).
QString assetsFolder();
// The same choice for a given program folder and source tree.
QString assetsFolderFor(const QString &programFolder, const QString &sourceAssets);

// One image of assets/brand/, decoded at most `maxWidth` pixels wide (0: full size).
QImage brandImage(const QString &name, int maxWidth = 0);

} // namespace corvel
