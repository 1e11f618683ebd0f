#pragma once

// Where views find the colours of the theme in force. A scheme is attached to an object (the
// root view, or a subtree previewing another theme) and every object below it reads that one;
// with none attached on the way up, the application's scheme holds, and before any is set, the
// default theme's. Call on the UI thread.

#include "platform/color/color_scheme.h"

#include <QMetaType>
#include <QObject>

namespace corvel {

class AppearanceContext
{
public:
    // The scheme in force at `where` (which may be null).
    static color::ColorScheme palette(const QObject *where);

    // Attaches a scheme to a subtree; objects below `root` see it from now on.
    static void provide(QObject *root, const color::ColorScheme &scheme);
    static void clear(QObject *root);
    // The scheme for every object without one of its own.
    static void setApplicationScheme(const color::ColorScheme &scheme);
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::color::ColorScheme)
