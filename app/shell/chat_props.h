#pragma once

// What the chat side of the window shows, decided from the shell's state: the composer, the
// model picker, the home page, the chat page and the chat list. Pure but for the callbacks,
// which are bound to the shell, its chat actions and its pipeline; built anew on every change
// and handed to views that update in place.

#include "app/pages/chat_list_page.h"
#include "app/pages/chat_page.h"
#include "app/pages/composer_block.h"
#include "app/pages/home_page.h"
#include "app/shell/model_manager.h"
#include "app/ui/model_status.h"

#include <functional>

namespace corvel {

class ChatActions;
class ChatPipeline;
class ShellController;

// What the pages are bound to beyond the shell itself.
struct ChatSideBindings
{
    ChatActions *actions = nullptr;
    ChatPipeline *pipeline = nullptr;
    ModelManager *models = nullptr;
    // Opens a cited source.
    std::function<void(const QString &address)> openSource;
    // The composer's attach button: the attachment sheet and the import of the file chosen
    // (ChatPipeline::chooseAttachment); none leaves the button disabled.
    std::function<void()> attach;
    // Opens a library file in the document page.
    std::function<void(const LibraryFile &)> preview;
    // The full-screen browser; given only in the phone layout.
    std::function<void()> phoneBrowser;
    // The message bar, for a view's own short notes ("Код скопирован").
    std::function<void(const QString &message)> message;
};

// The library's files with the place of their bytes.
QList<ChatFile> chatFiles(const Workspace &workspace, const WorkspaceStore &store);

ModelStatusProps makeModelStatusProps(const ModelPicker &picker, ModelManager *models);
ComposerBlockProps makeComposerBlockProps(ShellController &shell, const ChatSideBindings &bind);
HomePageProps makeHomePageProps(ShellController &shell, const ChatSideBindings &bind);
// For the open chat, or for a draft (id "", the draft's title) while one is being begun.
ChatPageProps makeChatPageProps(ShellController &shell, const ChatSideBindings &bind);
ChatListPageProps makeChatListPageProps(ShellController &shell, const ChatSideBindings &bind);

} // namespace corvel
