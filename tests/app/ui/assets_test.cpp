#include "app/ui/assets.h"

#include "tests/support/source_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// The shipped model is found from the build tree, beside the program, and in an installed
// layout (bin/corvel with share/corvel/assets).
TEST(AssetsFolder, IsFoundBesideTheProgramInstalledOrInTheSourceTree)
{
    QTemporaryDir dir;
    const QString source = testsupport::sourcePath(QStringLiteral("assets"));
    const QString bin = dir.path() + QStringLiteral("/prefix/bin");
    QDir().mkpath(bin);

    // A program in a build folder uses the source tree's assets.
    EXPECT_EQ(assetsFolderFor(bin, source), source);
    EXPECT_TRUE(
        QFileInfo(assetsFolderFor(bin, source) + QStringLiteral("/models/Tamso.corvel")).isFile());

    const QString installed = dir.path() + QStringLiteral("/prefix/share/corvel/assets");
    QDir().mkpath(installed);
    EXPECT_EQ(assetsFolderFor(bin, source), installed);

    const QString beside = bin + QStringLiteral("/assets");
    QDir().mkpath(beside);
    EXPECT_EQ(assetsFolderFor(bin, source), beside);
}

} // namespace
} // namespace corvel
