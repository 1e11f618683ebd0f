#pragma once

#include <QImage>
#include <QString>

namespace corvel {

// The folder holding the application's assets: the one beside the program when it exists,
// else the source tree's (for runs from the build folder).
QString assetsFolder();

// One image of assets/brand/, decoded at most `maxWidth` pixels wide (0: full size).
QImage brandImage(const QString &name, int maxWidth = 0);

} // namespace corvel
