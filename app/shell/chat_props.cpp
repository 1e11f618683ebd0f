/*
 * Turns the shell's present state into the plain values and callbacks that the chat-side pages are
 * drawn from. The page makers share their parts: pickerOf feeds makeModelStatusProps, and
 * makeComposerBlockProps supplies the composer of both the home page and the chat page. Values
 * such as busy are read once, while building, so the props go stale when the shell changes and
 * must be made again. A callback left empty means the action is not offered. The callbacks hold
 * the shell by reference and the helpers as raw pointers, so those must outlive the views.
 */
#include "app/shell/chat_props.h"

#include "app/assistant/tamso/tamso_weights.h"
#include "app/shell/chat_actions.h"
#include "app/shell/chat_pipeline.h"
#include "app/shell/shell_controller.h"

namespace corvel {

namespace {

// Turns a failed lookup into an empty path, so one bad record cannot stop a whole page from being
// built.
QString localPath(const WorkspaceStore &store, const LibraryFile &file)
{
    try {
        return store.localFile(file);
    } catch (const std::exception &) {
        // A record whose id is not one of ours names no file.
        return {};
    }
}

// Without a manager the picker is put together from the shell alone; its activity and install
// fields then keep their defaults.
ModelPicker pickerOf(const ShellController &shell, ModelManager *models)
{
    if (models)
        return models->picker();
    ModelPicker picker;
    if (const auto &model = shell.model())
        picker.info = model->info();
    // The preference alone is not enough: with useTamso set but no model loaded the picker is
    // inactive.
    picker.active = shell.workspace().useTamso && shell.model();
    return picker;
}

} // namespace

// Keeps library order and gives one entry per record, even where the path came out empty.
QList<ChatFile> chatFiles(const Workspace &workspace, const WorkspaceStore &store)
{
    QList<ChatFile> files;
    files.reserve(workspace.files.size());
    for (const LibraryFile &file : workspace.files)
        files.append({file, localPath(store, file)});
    return files;
}

// The data comes from the picker alone; the manager is needed only to bind actions, so a null one
// gives a status that can be shown but not operated.
ModelStatusProps makeModelStatusProps(const ModelPicker &picker, ModelManager *models)
{
    ModelStatusProps props;
    props.data.info = picker.info;
    props.data.active = picker.active;
    props.data.loading = picker.activity != ModelActivity::idle;
    if (models) {
        props.actions.onSelect = [models](bool useModel) { models->selectModel(useModel); };
        // Installing is offered only while the picker allows it; selecting is offered whenever
        // there is a manager.
        if (picker.installEnabled)
            props.actions.onInstall = [models] { models->installModel(); };
    }
    return props;
}

ComposerBlockProps makeComposerBlockProps(ShellController &shell, const ChatSideBindings &bind)
{
    ComposerBlockProps props;
    const Workspace &workspace = shell.workspace();
    ComposerProps::Data &composer = props.data.composer;
    composer.text = shell.input();
    // The pending attachments in library order, a picture with its file.
    for (const LibraryFile &file : workspace.files) {
        // Walking the library rather than the attachment list sets the order: attachments b, a
        // with a library of a, b show as a, b. An attached id without a library record is left
        // out.
        if (!shell.attachments().contains(file.id))
            continue;
        // Only images get a path; for other files localPath is not even called.
        composer.attachments.append(
            {file.id, file.isImage() ? localPath(shell.store(), file) : QString(), file.name});
    }
    composer.busy = shell.busy() || shell.answering();
    // The limits are those of the model that would answer, so they stay unset when it is switched
    // off or not loaded.
    if (shell.model() && workspace.useTamso)
        props.data.limits = shell.model()->info();
    // Differs from ChatPipeline::webSearchEnabled in one point: whether there is any text is not
    // tested here.
    props.data.webSearchAllowed =
        !shell.busy() && !shell.answering() && shell.attachments().isEmpty();

    ComposerProps::Actions &a = props.actions.composer;
    a.onTextChanged = [&shell](const QString &text) { shell.setInput(text); };
    a.onRemoveAttachment = [&shell](const QString &id) {
        // The list is read at the click, not when the props were built, so attachments added since
        // then are kept.
        QStringList kept = shell.attachments();
        kept.removeAll(id);
        shell.setAttachments(kept);
    };
    if (bind.preview) {
        // Captures a copy of the callback, since bind need not live beyond this call. The id is
        // looked up at the click, and a file that has left the library by then opens nothing.
        a.onOpenAttachment = [&shell, preview = bind.preview](const QString &id) {
            for (const LibraryFile &file : shell.workspace().files) {
                if (file.id == id) {
                    preview(file);
                    return;
                }
            }
        };
    }
    a.onAttach = bind.attach;
    if (ChatPipeline *pipeline = bind.pipeline) {
        // The task that send returns is dropped; a QCoro task starts at once and runs on without
        // being awaited.
        a.onSend = [pipeline] { pipeline->send(); };
        a.onSendHistoryOnly = [pipeline] { pipeline->send(false, true); };
        // The stop action exists only while an answer runs, which is why the props must be rebuilt
        // when answering starts or ends.
        if (shell.answering())
            a.onStop = [pipeline] { pipeline->stopAnswer(); };
        props.actions.onWebSearch = [pipeline] { pipeline->send(true); };
    }
    return props;
}

HomePageProps makeHomePageProps(ShellController &shell, const ChatSideBindings &bind)
{
    HomePageProps props;
    const Workspace &workspace = shell.workspace();
    props.data.showBackdrop = workspace.showBackdrop;
    props.data.name = workspace.name;
    ModelStatusProps model = makeModelStatusProps(pickerOf(shell, bind.models), bind.models);
    props.data.model = model.data;
    props.actions.model = std::move(model.actions);
    ComposerBlockProps composer = makeComposerBlockProps(shell, bind);
    props.data.composer = std::move(composer.data);
    props.actions.composer = std::move(composer.actions);
    props.actions.onSelect = [&shell](Destination d) { shell.select(d); };
    props.actions.onBrowser = bind.phoneBrowser;
    return props;
}

ChatPageProps makeChatPageProps(ShellController &shell, const ChatSideBindings &bind)
{
    ChatPageProps props;
    Chat chat;
    if (const Chat *open = shell.chat()) {
        chat = *open;
    } else {
        // With no open chat the page shows a draft: the id stays empty, and the title is the one
        // kept under the current draft key, or empty if none was given.
        chat.title = shell.titleDrafts().value(shell.draftKey());
    }
    const bool stored = !chat.id.isEmpty();
    // The partial answer belongs to one chat. An answer running in another chat must not appear in
    // this one, and a draft's empty id must not match an empty answering id.
    if (stored && shell.answeringChatId() == chat.id)
        props.data.pendingAnswer = shell.partialAnswer();
    props.data.chat = chat;
    props.data.files = chatFiles(shell.workspace(), shell.store());
    ModelStatusProps model = makeModelStatusProps(pickerOf(shell, bind.models), bind.models);
    props.data.model = model.data;
    props.actions.model = std::move(model.actions);
    ComposerBlockProps composer = makeComposerBlockProps(shell, bind);
    props.data.composer = std::move(composer.data);
    props.actions.composer = std::move(composer.actions);

    ChatPageProps::Actions &a = props.actions;
    a.onBack = [&shell] { shell.back(); };
    a.onOpenSource = bind.openSource;
    a.onPreview = bind.preview;
    a.onBrowser = bind.phoneBrowser;
    a.onMessage = bind.message;
    if (ChatActions *actions = bind.actions) {
        if (stored) {
            // The callbacks keep the chat as it was when the props were built. Renaming stays
            // bound while the shell is busy, unlike the favorite and the other actions below.
            a.onRename = [actions, chat] { actions->chatAction(chat, ChatAction::rename); };
            if (!shell.busy()) {
                a.onToggleFavorite = [actions, chat] { actions->toggleFavorite(chat); };
                a.onAction = [actions, chat](ChatAction action) {
                    actions->chatAction(chat, action);
                };
            }
        } else {
            a.onRename = [actions] { actions->renameDraft(); };
        }
    }
    return props;
}

ChatListPageProps makeChatListPageProps(ShellController &shell, const ChatSideBindings &bind)
{
    ChatListPageProps props;
    const Workspace &workspace = shell.workspace();
    props.data.chats = workspace.chats;
    props.data.folders = workspace.folders;
    // The folder stays unset when none is open. The chats above are passed whole in either case,
    // not narrowed to the folder.
    if (const ChatFolder *folder = shell.folder())
        props.data.folder = *folder;
    ChatListPageProps::Actions &a = props.actions;
    a.onBack = [&shell] { shell.back(); };
    a.onOpenFolder = [&shell](std::optional<QString> id) { shell.openFolder(std::move(id)); };
    // Opening and starting chats stay available during an action, unlike the folder edits below.
    if (ChatActions *actions = bind.actions) {
        a.onOpenChat = [actions](const Chat &chat) { actions->openChat(chat); };
        a.onNewChat = [actions] { actions->startChat(true); };
        // While an action runs, nothing that would change the folders is offered.
        if (!shell.busy()) {
            a.onNewFolder = [actions] { actions->editFolder(); };
            a.onEditFolder = [actions](const ChatFolder &f) { actions->editFolder(f); };
            a.onDeleteFolder = [actions](const ChatFolder &f) { actions->deleteFolder(f); };
        }
    }
    return props;
}

} // namespace corvel
