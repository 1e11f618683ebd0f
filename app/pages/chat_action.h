#pragma once

// What the chat page's action menu asks the shell to do with the open chat.

namespace corvel {

enum class ChatAction
{
    rename,
    project, // move to a project
    folder,  // move to a folder
    archive, // archive or restore
    remove,  // delete
};

} // namespace corvel
