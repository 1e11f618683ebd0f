#pragma once

// The view shown once the workspace has loaded: the first-run setup until the profile is
// configured, then the desktop or phone layout of the window, with the message bar above
// them. It owns the shell controller for the application's life, with the families of actions
// and the browsers' sessions bound to it, and rebuilds only what changed when the controller
// reports a change.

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

namespace corvel {

class BackRegion;
class ChatActions;
class ChatPipeline;
class FileActions;
class MessageBar;
class ModelManager;
class SetupFlow;
class SetupPage;
class ShellBrowser;
class ShellLayout;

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
        // The platform asks for no animations.
        bool platformReducedMotion = false;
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
    // Starting, opening and organising chats, projects and folders.
    ChatActions *chatActions() const { return m_chatActions.get(); }
    // The browsers' sessions and the path of their data into the workspace.
    ShellBrowser *browser() const { return m_browser.get(); }
    // The working window; it exists from the start, also while the setup is shown.
    ShellLayout *layout() const { return m_layout; }
    // The page of the place shown.
    QWidget *currentPage() const;
    // The library's file actions and the data, profile and preference actions.
    FileActions *files() const { return m_files.get(); }
    const QStringList &arguments() const { return m_arguments; }
    const Services &services() const { return m_services; }
    MessageBar *messageBar() const { return m_messageBar; }
    // The first-run setup while the profile is not configured, else null.
    SetupPage *setupPage() const;
    SetupFlow *setupFlow() const;

private:
    void refresh();
    void showSetup();
    void endSetup();

    QStringList m_arguments;
    Services m_services;
    ShellController *m_controller = nullptr;
    ShellLayout *m_layout = nullptr;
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
    std::unique_ptr<ShellBrowser> m_browser;
};

} // namespace corvel
