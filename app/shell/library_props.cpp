/*
 * Builds the props of the library, project list and project pages by copying what they show out of
 * the workspace and attaching the caller's callbacks. Nothing is stored or changed here, so the
 * props have to be made again after the workspace changes. An action whose callback is missing
 * stays unset.
 */
#include "app/shell/library_props.h"

namespace corvel {

namespace {

int chatsOf(const Workspace &workspace, const QString &projectId)
{
    int count = 0;
    for (const Chat &chat : workspace.chats) {
        // Archived chats are not filtered out, here or in `makeProjectProps`, so the count in the
        // list agrees with the chats on the project's page.
        if (chat.projectId == projectId)
            ++count;
    }
    return count;
}

} // namespace

LibraryPageProps makeLibraryProps(const Workspace &workspace, const WorkspaceStore &store,
                                  bool images, bool busy, const LibraryCallbacks &callbacks,
                                  const QLocale &locale)
{
    LibraryPageProps props;
    props.data.images = images;
    props.data.animate = !workspace.reduceMotion;
    for (const LibraryFile &file : workspace.files) {
        LibraryEntry entry;
        entry.file = file;
        if (file.isImage()) {
            try {
                entry.image = store.localFile(file);
            } catch (const FormatError &) {
                // A record whose id cannot name a file shows as a broken picture.
            }
        }
        entry.detail = libraryFileDetail(file, true, locale);
        entry.galleryDetail = libraryFileDetail(file, false, locale);
        props.data.files << std::move(entry);
    }
    // The page's action takes no argument, so the kind of import is fixed here. The callback is
    // captured by copy because `callbacks` is just a reference to the caller's object.
    if (!busy && callbacks.import)
        props.actions.onImport = [import = callbacks.import, images] { import(images); };
    props.actions.onPreview = callbacks.preview;
    props.actions.onDelete = callbacks.deleteFile;
    props.actions.onBack = callbacks.back;
    return props;
}

ProjectListPageProps makeProjectListProps(const Workspace &workspace,
                                          const ProjectListCallbacks &callbacks)
{
    ProjectListPageProps props;
    for (const Project &project : workspace.projects)
        props.data.projects << ProjectEntry{project, chatsOf(workspace, project.id)};
    props.actions.onOpenProject = callbacks.open;
    props.actions.onCreate = callbacks.create;
    return props;
}

ProjectPageProps makeProjectProps(const Workspace &workspace, const Project &project,
                                  const ProjectCallbacks &callbacks)
{
    ProjectPageProps props;
    props.data.name = project.name;
    props.data.description = project.description;
    for (const Chat &chat : workspace.chats) {
        if (chat.projectId == project.id)
            props.data.chats << ProjectChatEntry{chat, ChatTileProps::Data::fromChat(chat)};
    }
    props.actions.onBack = callbacks.back;
    props.actions.onNewChat = callbacks.newChat;
    props.actions.onOpenChat = callbacks.openChat;
    // The test is needed because a lambda around an empty function would look set and throw when
    // called. The project is captured by value, so the action gets it as it was when the props
    // were made.
    if (callbacks.edit)
        props.actions.onEdit = [edit = callbacks.edit, project] { edit(project); };
    if (callbacks.remove)
        props.actions.onDelete = [remove = callbacks.remove, project] { remove(project); };
    return props;
}

} // namespace corvel
