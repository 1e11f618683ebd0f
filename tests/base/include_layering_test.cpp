// The folders are layers: each may include only the layers below it, so that the lower ones
// build, link and test alone. The compiler would not notice a wrong include as long as the
// header happens to be reachable, so the sources are read here.

#include "tests/support/source_tree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace corvel {
namespace {

using testsupport::sourcePath;

struct Include
{
    QString file;   // relative to the top of the tree
    QString header; // as written between the quotes or angle brackets
};

// Every #include of every source file below `folder`.
QList<Include> includesUnder(const QString &folder)
{
    static const QRegularExpression directive(
        QStringLiteral(R"(^\s*#\s*include\s*[<"]([^">]+)[">])"),
        QRegularExpression::MultilineOption);
    QList<Include> found;
    const QString top = QDir(sourcePath(QString())).absolutePath() + u'/';
    QDirIterator it(sourcePath(folder), {"*.h", "*.cpp"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString code = QString::fromUtf8(file.readAll());
        auto match = directive.globalMatch(code);
        while (match.hasNext())
            found.append({path.mid(top.size()), match.next().captured(1)});
    }
    return found;
}

struct Rule
{
    const char *folder;
    // An include is refused when it starts with one of these...
    QStringList refused;
    // ...unless it starts with one of these.
    QStringList allowed;
};

TEST(IncludeLayering, NoFolderReachesAboveItsLayer)
{
    const Rule rules[] = {
        // The shared header-only types stand below everything, Qt included.
        {"base", {"app/", "platform/", "veltane/", "plugin/", "runner/", "Q"}, {}},
        {"platform", {"app/", "veltane/", "plugin/", "runner/"}, {}},
        // The model engine sees only itself and the base types.
        {"app/assistant/tamso",
         {"app/", "platform/", "veltane/", "plugin/", "runner/"},
         {"app/assistant/tamso/"}},
        {"app/core", {"app/", "veltane/", "plugin/", "runner/"}, {"app/core/"}},
        // The widget kit never sees the shell, nor the views built on it.
        {"app/ui", {"app/shell/", "app/pages/", "app/documents/", "app/browser/", "runner/"}, {}},
        {"app/pages", {"app/shell/", "runner/"}, {}},
        {"app/documents", {"app/shell/", "app/pages/", "runner/"}, {}},
        {"app/browser", {"app/shell/", "app/pages/", "runner/"}, {}},
    };
    for (const Rule &rule : rules) {
        for (const Include &include : includesUnder(QLatin1String(rule.folder))) {
            const auto startsWithAny = [&](const QStringList &prefixes) {
                for (const QString &prefix : prefixes) {
                    if (include.header.startsWith(prefix))
                        return true;
                }
                return false;
            };
            EXPECT_FALSE(startsWithAny(rule.refused) && !startsWithAny(rule.allowed))
                << include.file.toStdString() << " includes " << include.header.toStdString();
        }
    }
}

TEST(IncludeLayering, TheScanSeesTheTree)
{
    // A scan that found nothing would pass every rule above.
    const QList<Include> engine = includesUnder(QStringLiteral("app/assistant/tamso"));
    const QList<Include> kit = includesUnder(QStringLiteral("app/ui"));
    ASSERT_FALSE(engine.isEmpty());
    ASSERT_FALSE(kit.isEmpty());
    const auto has = [](const QList<Include> &list, const QString &header) {
        return std::any_of(list.begin(), list.end(),
                           [&](const Include &i) { return i.header == header; });
    };
    EXPECT_TRUE(has(engine, QStringLiteral("base/reply_style.h")));
    EXPECT_TRUE(has(kit, QStringLiteral("app/core/visual_theme.h")));
}

} // namespace
} // namespace corvel
