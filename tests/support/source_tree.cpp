/*
 * Joins a relative path to the source folder that CORVEL_SOURCE_DIR fixes at compile time.
 */
#include "tests/support/source_tree.h"

#include <QDir>

namespace corvel::testsupport {

QString sourcePath(const QString &relative)
{
    return QDir(QStringLiteral(CORVEL_SOURCE_DIR)).filePath(relative);
}

} // namespace corvel::testsupport
