#pragma once

// What the library pages, the project list and a project page show, decided from the
// workspace; the callbacks are the shell's, bound by the caller.

#include "app/core/workspace.h"
#include "app/core/workspace_store.h"
#include "app/pages/library_page.h"
#include "app/pages/project_list_page.h"
#include "app/pages/project_page.h"

#include <QLocale>

#include <functional>

namespace corvel {

struct LibraryCallbacks
{
    // Imports a file the user picks: a picture when `images`.
    std::function<void(bool images)> import;
    std::function<void(const LibraryFile &)> preview;
    std::function<void(const LibraryFile &)> deleteFile;
    std::function<void()> back;
};

// The files page, or the images page when `images`. While `busy` no import is offered.
LibraryPageProps makeLibraryProps(const Workspace &workspace, const WorkspaceStore &store,
                                  bool images, bool busy, const LibraryCallbacks &callbacks,
                                  const QLocale &locale = QLocale());

struct ProjectListCallbacks
{
    std::function<void(const Project &)> open;
    std::function<void()> create;
};

ProjectListPageProps makeProjectListProps(const Workspace &workspace,
                                          const ProjectListCallbacks &callbacks);

struct ProjectCallbacks
{
    std::function<void()> back;
    std::function<void()> newChat;
    std::function<void(const Chat &)> openChat;
    std::function<void(const Project &)> edit;
    std::function<void(const Project &)> remove;
};

ProjectPageProps makeProjectProps(const Workspace &workspace, const Project &project,
                                  const ProjectCallbacks &callbacks);

} // namespace corvel
