/*
 * Keeps colour schemes as a dynamic property on ordinary objects, so that a lookup is a walk up
 * the parent chain. Nothing is cached: a property set, replaced or removed counts from the next
 * lookup on.
 */
#include "app/ui/appearance_context.h"

#include "app/core/corvel_theme.h"

#include <QCoreApplication>
#include <QVariant>

namespace corvel {

namespace {

constexpr char kSchemeProperty[] = "corvelColorScheme";

} // namespace

color::ColorScheme AppearanceContext::palette(const QObject *where)
{
    for (const QObject *object = where; object; object = object->parent()) {
        const QVariant value = object->property(kSchemeProperty);
        // An object without the property returns an invalid variant, whose type does not match, so
        // the walk goes on to its parent.
        if (value.metaType() == QMetaType::fromType<color::ColorScheme>())
            return value.value<color::ColorScheme>();
    }
    if (const QCoreApplication *app = QCoreApplication::instance()) {
        const QVariant value = app->property(kSchemeProperty);
        if (value.metaType() == QMetaType::fromType<color::ColorScheme>())
            return value.value<color::ColorScheme>();
    }
    return buildTheme(CorvelTheme::midnight).scheme;
}

void AppearanceContext::provide(QObject *root, const color::ColorScheme &scheme)
{
    if (root)
        root->setProperty(kSchemeProperty, QVariant::fromValue(scheme));
}

void AppearanceContext::clear(QObject *root)
{
    // Setting an invalid variant removes a dynamic property, so lookups fall through to the
    // parents again.
    if (root)
        root->setProperty(kSchemeProperty, QVariant());
}

void AppearanceContext::setApplicationScheme(const color::ColorScheme &scheme)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty(kSchemeProperty, QVariant::fromValue(scheme));
}

} // namespace corvel
