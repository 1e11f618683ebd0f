#include "app/shell/app_shell.h"

#include "app/pages/profile_avatar.h"
#include "app/pages/setup_page.h"
#include "app/shell/attachment_sheet.h"
#include "app/shell/avatar_picker.h"
#include "app/shell/chat_actions.h"
#include "app/shell/chat_pipeline.h"
#include "app/shell/file_actions.h"
#include "app/shell/layout_rules.h"
#include "app/shell/model_manager.h"
#include "app/shell/project_dialog.h"
#include "app/shell/setup_flow.h"
#include "app/shell/shell_browser.h"
#include "app/shell/shell_dialogs.h"
#include "app/shell/shell_layout.h"
#include "app/ui/back_region.h"
#include "app/ui/brand_views.h"
#include "app/ui/image_cache.h"
#include "app/ui/message_bar.h"
#include "app/ui/ui_scale.h"

#include <QCoreApplication>
#include <QStackedLayout>

namespace corvel {

AppShell::AppShell(WorkspaceStore store, Workspace workspace, QList<LanguagePack> languages,
                   ShellController::ChangedHook onChanged, QStringList arguments, Services services,
                   QWidget *parent)
    : QWidget(parent), m_arguments(std::move(arguments)), m_services(std::move(services)),
      m_onChanged(std::move(onChanged))
{
    m_messageBar = new MessageBar(this);
    ShellUi ui;
    ui.showMessage = [bar = QPointer<MessageBar>(m_messageBar)](const QString &m) {
        if (bar)
            bar->showMessage(m);
    };
    ui.askText = [this](const QString &title, const QString &initial) {
        return corvel::askText(this, title, initial);
    };
    ui.confirm = [this](const QString &title, const QString &message) {
        return corvel::confirm(this, title, message);
    };
    // While the setup shows, the root view goes on showing its previews over what is stored.
    ShellController::ChangedHook reported = [this](const Workspace &stored) {
        if (!m_onChanged)
            return;
        if (!m_setup) {
            m_onChanged(stored);
            return;
        }
        m_setup->rebase(stored);
        m_onChanged(m_setup->value());
    };
    m_controller = new ShellController(std::move(store), std::move(workspace), std::move(languages),
                                       std::move(reported), std::move(ui), this);

    FileActions::Options files;
    files.dialogs = m_services.fileDialogs;
    files.launcher = m_services.launcher;
    files.dialogParent = this;
    if (m_services.fileDialogs) {
        files.pickAvatar = [this, dialogs = m_services.fileDialogs] {
            return pickAvatar(*dialogs, this);
        };
    }
    // The document page stands over the whole window until it is closed.
    files.showDocument = [this](DocumentPageProps props) -> QCoro::Task<> {
        QPointer<ShellLayout> layout = m_layout;
        if (layout)
            co_await layout->showDocument(std::move(props));
    };
    files.clearDecodedImages = [] {
        ImageCache::clear();
        clearAvatarCache();
    };
    m_files = std::make_unique<FileActions>(*m_controller, std::move(files));

    ChatPipeline::Options chat;
    chat.research = m_services.research;
    // The composer's attachment sheet imports into the library and attaches what it imported.
    chat.chooseAttachmentSource = [this] { return chooseAttachmentSource(this); };
    chat.importAttachment = [actions = m_files.get()](bool imagesOnly) {
        return actions->import(imagesOnly, true);
    };
    m_pipeline = std::make_unique<ChatPipeline>(*m_controller, std::move(chat));

    ModelManager::Options model;
    model.assetsFolder = m_services.assetsFolder;
    model.programFolder = QCoreApplication::applicationDirPath();
    model.messenger = m_services.messenger;
    model.pickModelFile = [this]() -> QCoro::Task<std::optional<QString>> {
        if (!m_services.fileDialogs)
            co_return std::nullopt;
        const QList<desktop::FileTypeGroup> types{
            {QStringLiteral("Ondrel"), {QStringLiteral("application/octet-stream")}, {"corvel"}}};
        const QStringList chosen =
            co_await m_services.fileDialogs->pickFiles(this, QString(), false, types);
        if (chosen.isEmpty())
            co_return std::nullopt;
        co_return chosen.first();
    };
    m_models = std::make_unique<ModelManager>(*m_controller, m_arguments, std::move(model));

    ChatActions::Options organise;
    organise.chooseEntry = [this](const QString &title, QStringList entries) {
        return corvel::chooseEntry(this, title, std::move(entries));
    };
    organise.editProject = [this](std::optional<Project> project) {
        return editProjectDialog(this, std::move(project));
    };
    m_chatActions = std::make_unique<ChatActions>(*m_controller, std::move(organise));

    m_browser = std::make_unique<ShellBrowser>(*m_controller);
    ShellLayout::Services layout;
    layout.controller = m_controller;
    layout.browser = m_browser.get();
    layout.models = m_models.get();
    layout.pipeline = m_pipeline.get();
    layout.chatActions = m_chatActions.get();
    layout.files = m_files.get();
    layout.message = [bar = QPointer<MessageBar>(m_messageBar)](const QString &m) {
        if (bar)
            bar->showMessage(m);
    };
    layout.reducedMotion = [this] {
        return m_services.platformReducedMotion || m_controller->workspace().reduceMotion;
    };
    m_layout = new ShellLayout(std::move(layout));

    // Escape, the browser-back key and the mouse's back button go back from anywhere in the
    // window; regions of the pages inside take them first.
    m_backRegion = new BackRegion(this);
    m_backRegion->setProps({{}, {[this] { m_controller->back(); }, {}}});
    m_backRegion->setChild(m_layout);
    // The first-run setup, while it is shown, stands in the body's place.
    m_screens = new QStackedLayout(this);
    m_screens->addWidget(m_backRegion);
    setFocusProxy(m_backRegion);

    connect(m_controller, &ShellController::changed, this, &AppShell::refresh);
    refresh();
    // The model search runs at once; model files of the start and those handed over are
    // installed once the window is up and idle.
    m_models->start();
}

AppShell::~AppShell()
{
    // A pending browser-data save goes with the shell.
    if (m_browser)
        m_browser->cancelFlush();
    // The window goes first: its pages and browsers hold the sessions, the actions and the
    // controller, which go after it.
    delete m_backRegion;
    m_backRegion = nullptr;
    m_layout = nullptr;
}

QWidget *AppShell::currentPage() const
{
    return m_layout ? m_layout->page() : nullptr;
}

SetupPage *AppShell::setupPage() const
{
    return m_setupPage;
}

SetupFlow *AppShell::setupFlow() const
{
    return m_setup;
}

void AppShell::showSetup()
{
    if (m_setup)
        return;
    SetupFlow::Services services;
    services.onSave =
        [controller = QPointer<ShellController>(m_controller)](Workspace next) -> QCoro::Task<> {
        if (!controller)
            throw IoError("", "the shell is gone");
        co_await controller->save(std::move(next));
    };
    services.onChanged = m_onChanged;
    if (m_services.fileDialogs) {
        services.pickAvatar = [this, dialogs = m_services.fileDialogs] {
            return pickAvatar(*dialogs, this);
        };
    }
    services.download = [](const QString &code) { return LanguagePack::download(code); };
    m_setup = new SetupFlow(m_controller->workspace(), m_controller->languages(),
                            std::move(services), this);
    auto *page = new SetupPage(this);
    m_setupPage = page;
    page->setMark(new BrandMark(72));
    page->setBackdrop(new BrandBackground);
    connect(m_setup, &SetupFlow::changed, page, [page, flow = m_setup] {
        if (flow)
            page->setProps(flow->props());
    });
    page->setProps(m_setup->props());
    m_screens->addWidget(page);
    m_screens->setCurrentWidget(page);
}

void AppShell::endSetup()
{
    if (!m_setup)
        return;
    m_screens->setCurrentWidget(m_backRegion);
    // Both may be on the stack of the click that saved; they go after it.
    if (m_setupPage) {
        m_screens->removeWidget(m_setupPage);
        m_setupPage->hide();
        m_setupPage->deleteLater();
    }
    m_setup->deleteLater();
    m_setup = nullptr;
    m_setupPage = nullptr;
    m_backRegion->setFocus();
}

void AppShell::refresh()
{
    // Until the profile is configured only the setup shows.
    if (!m_controller->workspace().profileConfigured) {
        showSetup();
        // What was stored meanwhile joins the setup's edits, and "Начать" keeps it.
        m_setup->rebase(m_controller->workspace());
    } else
        endSetup();
    const Workspace &workspace = m_controller->workspace();
    // Larger text scales every text of the working window on top of the platform's scale.
    UiScale::setTextScale(workspace.profileConfigured && workspace.largeText ? kLargerTextFactor
                                                                             : 1.0);
    m_layout->refresh();
}

} // namespace corvel
