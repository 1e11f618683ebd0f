#pragma once

// Where the checked-out sources are, for tests that read shipped assets or scan the code.

#include <QString>

namespace corvel::testsupport {

// An absolute path below the top of the source tree ("assets/languages/en.json").
QString sourcePath(const QString &relative);

} // namespace corvel::testsupport
