/*
 * Checks which colour scheme an object gets: the one attached to itself or its nearest ancestor,
 * then the application's, then the midnight theme's. One test walks a single object chain through
 * attaching, replacing and clearing, so each step relies on the state left by the one before.
 */
#include "app/core/corvel_theme.h"
#include "app/ui/appearance_context.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>

#include <gtest/gtest.h>

using namespace corvel;

TEST(AppearanceContext, NearestAttachedSchemeWins)
{
    const color::ColorScheme paper = buildTheme(CorvelTheme::paper).scheme;
    const color::ColorScheme forest = buildTheme(CorvelTheme::forest).scheme;
    const color::ColorScheme sand = buildTheme(CorvelTheme::sand).scheme;

    // The chain is root, page, preview, leaf; deleting root deletes the rest.
    QObject root;
    QObject *page = new QObject(&root);
    QObject *preview = new QObject(page);
    QObject *leaf = new QObject(preview);

    // Nothing attached anywhere: the default theme's scheme.
    EXPECT_EQ(AppearanceContext::palette(leaf), buildTheme(CorvelTheme::midnight).scheme);
    // A null object has no ancestors, so it goes straight to the fallback.
    EXPECT_EQ(AppearanceContext::palette(nullptr), buildTheme(CorvelTheme::midnight).scheme);

    AppearanceContext::setApplicationScheme(sand);
    EXPECT_EQ(AppearanceContext::palette(leaf), sand);

    AppearanceContext::provide(&root, paper);
    EXPECT_EQ(AppearanceContext::palette(leaf), paper);
    EXPECT_EQ(AppearanceContext::palette(page), paper);

    AppearanceContext::provide(preview, forest);
    EXPECT_EQ(AppearanceContext::palette(leaf), forest);
    EXPECT_EQ(AppearanceContext::palette(preview), forest);
    EXPECT_EQ(AppearanceContext::palette(page), paper);

    // A theme change on the root reaches everything not under the preview.
    AppearanceContext::provide(&root, sand);
    EXPECT_EQ(AppearanceContext::palette(page), sand);
    EXPECT_EQ(AppearanceContext::palette(leaf), forest);

    AppearanceContext::clear(preview);
    EXPECT_EQ(AppearanceContext::palette(leaf), sand);
    AppearanceContext::clear(&root);
    AppearanceContext::setApplicationScheme(paper);
    EXPECT_EQ(AppearanceContext::palette(leaf), paper);
    // An invalid QVariant removes the dynamic property. The application object outlives this test,
    // so a scheme left on it would reach later ones.
    QCoreApplication::instance()->setProperty("corvelColorScheme", QVariant());
}
