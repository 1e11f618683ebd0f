/*
 * Checks that the builders turn a Workspace into page data and callbacks without a window being
 * shown. Each test fills a Workspace by hand, calls a builder, compares the data it returns, then
 * invokes the returned actions to see which of the caller's callbacks they reach. An action that
 * is not offered is an empty callback, so the tests check its truth value before calling it. The
 * caller's callbacks append to local lists, which keeps both the values passed and their order.
 */
#include "app/shell/library_props.h"

#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

// Repeats id to fill 32 characters: "a" becomes 32 times "a". The length of id must divide 32, or
// the result comes out shorter, and an empty id would divide by zero.
LibraryFile libraryFile(const QString &id, const QString &name)
{
    LibraryFile f;
    f.id = id.repeated(32 / id.size());
    f.name = name;
    // 1536 / 1024 = 1.5, so the size shows that the detail line keeps a fraction.
    f.size = 1536;
    return f;
}

// Leaving project as nullopt makes a chat that belongs to no project. The id also ends the title,
// so a tile can be traced back to its chat.
Chat chatIn(const QString &id, std::optional<QString> project, bool archived = false)
{
    Chat c;
    c.id = id;
    c.title = QStringLiteral("Чат ") + id;
    c.projectId = std::move(project);
    c.archived = archived;
    return c;
}

TEST(LibraryProps, EveryFileWithItsDetailLinesAndPictureFile)
{
    Workspace workspace;
    workspace.files = {libraryFile("a", "notes.txt"), libraryFile("b", "photo.png"),
                       libraryFile("c", "bad.png")};
    // Keeps the .png name and spoils only the id, so an empty image path for this file can come
    // only from the id.
    workspace.files[2].id = QStringLiteral("../escape");
    const WorkspaceStore store(QStringLiteral("/data"), QStringLiteral("/home"));

    // The images flag must change nothing but data.images: the file list and its details are the
    // same in both rounds.
    for (const bool images : {false, true}) {
        const LibraryPageProps props =
            makeLibraryProps(workspace, store, images, false, {}, QLocale(QLocale::Russian));
        EXPECT_EQ(props.data.images, images);
        // The page filters; the props hold the whole library in workspace order.
        ASSERT_EQ(props.data.files.size(), 3);
        EXPECT_EQ(props.data.files[0].file, workspace.files[0]);
        // The locale is passed in rather than taken from the machine, so this text is the same
        // everywhere. It is expected with a decimal point.
        EXPECT_EQ(props.data.files[0].detail, QStringLiteral("TXT · 1.5 КБ"));
        EXPECT_EQ(props.data.files[0].galleryDetail, QStringLiteral("TXT"));
        EXPECT_TRUE(props.data.files[0].image.isEmpty());
        // The path must be the store's own answer for the file, so the test does not repeat how
        // the store lays out its folders.
        EXPECT_EQ(props.data.files[1].image, store.localFile(workspace.files[1]));
        // An id that names no file of the store gives no path (a broken picture).
        EXPECT_TRUE(props.data.files[2].image.isEmpty());
    }
}

TEST(LibraryProps, ImportFollowsThePageAndTheBusyShell)
{
    Workspace workspace;
    // Turned on for all the cases below, which is why data.animate is expected to be false whether
    // or not the shell is busy.
    workspace.reduceMotion = true;
    const WorkspaceStore store(QStringLiteral("/data"), QStringLiteral("/home"));
    QList<bool> imports;
    int backs = 0;
    QStringList previews, deletes;
    LibraryCallbacks callbacks;
    callbacks.import = [&](bool images) { imports << images; };
    callbacks.preview = [&](const LibraryFile &f) { previews << f.name; };
    callbacks.deleteFile = [&](const LibraryFile &f) { deletes << f.name; };
    callbacks.back = [&] { ++backs; };

    // Only busy decides whether import is offered. The images flag must not withdraw it, but has
    // to reach the callback as its argument.
    const struct
    {
        bool images;
        bool busy;
        bool offered;
    } cases[] = {
        {false, false, true}, {true, false, true}, {false, true, false}, {true, true, false}};
    for (const auto &c : cases) {
        // The list is shared by the cases, so without this the second case would compare two
        // entries with its one.
        imports.clear();
        const LibraryPageProps props =
            makeLibraryProps(workspace, store, c.images, c.busy, callbacks);
        EXPECT_EQ(bool(props.actions.onImport), c.offered) << c.images << c.busy;
        EXPECT_FALSE(props.data.animate);
        if (props.actions.onImport) {
            props.actions.onImport();
            // onImport takes no argument: the builder has bound the page's images flag, so {true,
            // false, true} must record exactly one true.
            EXPECT_EQ(imports, QList<bool>{c.images});
        }
        // Preview, delete and back stay offered while busy; the shell refuses them itself.
        ASSERT_TRUE(props.actions.onPreview && props.actions.onDelete && props.actions.onBack);
    }
    // The props are a temporary here, which lives until the end of the statement and so outlasts
    // the call of its action.
    makeLibraryProps(workspace, store, false, false, callbacks)
        .actions.onPreview(libraryFile("d", "x.pdf"));
    EXPECT_EQ(previews, QStringList{QStringLiteral("x.pdf")});
}

TEST(ProjectProps, CountAndListEveryChatOfAProjectArchivedOnesIncluded)
{
    Workspace workspace;
    workspace.projects = {
        Project{QStringLiteral("p1"), QStringLiteral("Дом"), {}},
        Project{QStringLiteral("p2"), QStringLiteral("Работа"), QStringLiteral("Отчёты")}};
    // Both chats of p1 are archived and chat 2 has no project. A count that skipped archived chats
    // would give 0 for p1, and one that ignored the project would give 4.
    workspace.chats = {chatIn("1", QStringLiteral("p1"), true), chatIn("2", {}),
                       chatIn("3", QStringLiteral("p2")), chatIn("4", QStringLiteral("p1"), true)};
    QStringList opened;
    const ProjectListPageProps list =
        makeProjectListProps(workspace, {[&](const Project &p) { opened << p.id; }, {}});
    ASSERT_EQ(list.data.projects.size(), 2);
    EXPECT_EQ(list.data.projects[0].chatCount, 2);
    EXPECT_EQ(list.data.projects[1].chatCount, 1);
    EXPECT_EQ(list.data.projects[1].project, workspace.projects[1]);
    // The list's action is told which project was opened, unlike the actions of a single project's
    // page, which take no argument.
    list.actions.onOpenProject(workspace.projects[1]);
    EXPECT_EQ(opened, QStringList{QStringLiteral("p2")});

    QStringList edited, removed;
    ProjectCallbacks callbacks;
    callbacks.edit = [&](const Project &p) { edited << p.id; };
    callbacks.remove = [&](const Project &p) { removed << p.id; };
    const ProjectPageProps page = makeProjectProps(workspace, workspace.projects[0], callbacks);
    EXPECT_EQ(page.data.name, QStringLiteral("Дом"));
    ASSERT_EQ(page.data.chats.size(), 2);
    // Chats 1 and 4 keep their workspace order, with the chats between them left out.
    EXPECT_EQ(page.data.chats[0].chat.id, QStringLiteral("1"));
    EXPECT_EQ(page.data.chats[1].chat.id, QStringLiteral("4"));
    EXPECT_EQ(page.data.chats[1].tile.title, QStringLiteral("Чат 4"));
    // The page's actions carry the project they were built for, so the callbacks receive p1
    // without the page naming it.
    page.actions.onEdit();
    page.actions.onDelete();
    EXPECT_EQ(edited, QStringList{QStringLiteral("p1")});
    EXPECT_EQ(removed, QStringList{QStringLiteral("p1")});
    // A callback the caller did not set stays empty in the props, so the page can tell that it has
    // nothing to offer.
    EXPECT_FALSE(page.actions.onNewChat);
}

} // namespace
} // namespace corvel
