#pragma once

// The view shown once the workspace has loaded: the side rail and the current section, with
// the message bar above them. It owns the shell controller for the application's life and
// rebuilds only what changed when the controller reports a change. Home, the chat list and
// an open chat show their pages; the other sections show their heading.

#include "app/assistant/research.h"
#include "app/shell/shell_controller.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/desktop/launcher.h"
#include "platform/engine/binary_messenger.h"

#include <memory>

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QStackedLayout;
class QVBoxLayout;

namespace corvel {

class BackRegion;
class BrandBackground;
class ChatActions;
class ChatPage;
class ChatPipeline;
class FileActions;
struct ChatSideBindings;
class LText;
class MessageBar;
class ModelManager;
class NavigationRail;
class SetupFlow;
class SetupPage;

class AppShell : public QWidget
{
    Q_OBJECT
public:
    struct Services
    {
        ResearchFunction research;
        std::shared_ptr<desktop::FileDialogs> fileDialogs;
        std::shared_ptr<desktop::Launcher> launcher;
        // Holds "models/Tamso.corvel", the model shipped with the application.
        QString assetsFolder;
        // The application's end of the channels to the program (model files handed over).
        engine::BinaryMessenger *messenger = nullptr;
    };

    AppShell(WorkspaceStore store, Workspace workspace, QList<LanguagePack> languages,
             ShellController::ChangedHook onChanged, QStringList arguments, Services services,
             QWidget *parent = nullptr);
    ~AppShell() override;

    ShellController *controller() const { return m_controller; }
    BackRegion *backRegion() const { return m_backRegion; }
    // The road of a chat message and the local model, both driven from the controller.
    ChatPipeline *pipeline() const { return m_pipeline.get(); }
    ModelManager *models() const { return m_models.get(); }
    // The library's file actions and the data, profile and preference actions.
    FileActions *files() const { return m_files.get(); }
    ChatActions *chatActions() const { return m_chatActions.get(); }
    // The page of the section shown (home, the chat list, a chat), or the heading of another.
    QWidget *currentPage() const { return m_current; }
    const QStringList &arguments() const { return m_arguments; }
    const Services &services() const { return m_services; }
    MessageBar *messageBar() const { return m_messageBar; }
    // The first-run setup while the profile is not configured, else null.
    SetupPage *setupPage() const;
    SetupFlow *setupFlow() const;

private:
    enum class PageKind
    {
        none,
        home,
        chatList,
        chat,
        section,
    };

    void refresh();
    void applyMetrics();
    PageKind pageKind() const;
    void showPage(PageKind kind);
    ChatSideBindings bindings();
    void focusComposer();
    void showSetup();
    void endSetup();

    QStringList m_arguments;
    Services m_services;
    ShellController *m_controller = nullptr;
    NavigationRail *m_rail = nullptr;
    BrandBackground *m_page = nullptr;
    LText *m_title = nullptr;
    QVBoxLayout *m_pageLayout = nullptr;
    QWidget *m_pageHost = nullptr;
    PageKind m_kind = PageKind::none;
    QPointer<QWidget> m_current;
    MessageBar *m_messageBar = nullptr;
    BackRegion *m_backRegion = nullptr;
    ShellController::ChangedHook m_onChanged;
    QStackedLayout *m_screens = nullptr;
    QPointer<SetupFlow> m_setup;
    QPointer<SetupPage> m_setupPage;
    // Declared last, so they go before the controller they hold; the pipeline imports
    // attachments through the file actions, so it goes first.
    std::unique_ptr<FileActions> m_files;
    std::unique_ptr<ChatPipeline> m_pipeline;
    std::unique_ptr<ModelManager> m_models;
    std::unique_ptr<ChatActions> m_chatActions;
};

} // namespace corvel
