#include "app/shell/app_shell.h"

#include "app/pages/profile_avatar.h"
#include "app/pages/setup_page.h"
#include "app/shell/avatar_picker.h"
#include "app/shell/chat_actions.h"
#include "app/shell/chat_pipeline.h"
#include "app/shell/chat_props.h"
#include "app/shell/file_actions.h"
#include "app/shell/model_manager.h"
#include "app/shell/navigation_rail.h"
#include "app/shell/project_dialog.h"
#include "app/shell/setup_flow.h"
#include "app/shell/shell_dialogs.h"
#include "app/ui/back_region.h"
#include "app/ui/brand_views.h"
#include "app/ui/image_cache.h"
#include "app/ui/ltext.h"
#include "app/ui/message_bar.h"
#include "app/ui/ui_scale.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace corvel {

AppShell::AppShell(WorkspaceStore store, Workspace workspace, QList<LanguagePack> languages,
                   ShellController::ChangedHook onChanged, QStringList arguments, Services services,
                   QWidget *parent)
    : QWidget(parent), m_arguments(std::move(arguments)), m_services(std::move(services)),
      m_onChanged(onChanged)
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
    m_controller = new ShellController(std::move(store), std::move(workspace), std::move(languages),
                                       std::move(onChanged), std::move(ui), this);

    FileActions::Options files;
    files.dialogs = m_services.fileDialogs;
    files.launcher = m_services.launcher;
    files.dialogParent = this;
    if (m_services.fileDialogs) {
        files.pickAvatar = [this, dialogs = m_services.fileDialogs] {
            return pickAvatar(*dialogs, this);
        };
    }
    files.clearDecodedImages = [] {
        ImageCache::clear();
        clearAvatarCache();
    };
    m_files = std::make_unique<FileActions>(*m_controller, std::move(files));

    ChatPipeline::Options chat;
    chat.research = m_services.research;
    // The composer's attachment sheet imports into the library and attaches what it imported.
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

    m_rail = new NavigationRail(this);
    m_pageHost = new QWidget(this);
    auto *host = new QVBoxLayout(m_pageHost);
    host->setContentsMargins(0, 0, 0, 0);
    host->setSpacing(0);
    // The sections without a page of their own show their heading on the brand backdrop.
    m_page = new BrandBackground(m_pageHost);
    auto *pageLayout = m_pageLayout = new QVBoxLayout(m_page);
    m_title = new LText(QString(), m_page);
    pageLayout->addWidget(m_title);
    pageLayout->addStretch(1);
    m_page->hide();

    // Escape, the browser-back key and the mouse's back button go back from anywhere in the
    // window; regions of the pages inside take them first.
    m_backRegion = new BackRegion(this);
    m_backRegion->setProps({{}, {[this] { m_controller->back(); }, {}}});
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_rail);
    row->addWidget(m_pageHost, 1);
    m_backRegion->setChild(body);
    // The first-run setup, while it is shown, stands in the body's place.
    m_screens = new QStackedLayout(this);
    m_screens->addWidget(m_backRegion);
    setFocusProxy(m_backRegion);

    connect(m_controller, &ShellController::changed, this, &AppShell::refresh);
    connect(m_models.get(), &ModelManager::activityChanged, this, &AppShell::refresh);
    // The answer being produced grows in its own entry only.
    connect(m_controller, &ShellController::partialAnswerChanged, this,
            [this](const QString &text) {
                auto *page = qobject_cast<ChatPage *>(m_current.data());
                const std::optional<QString> &answering = m_controller->answeringChatId();
                if (page && answering && page->props().data.chat.id == *answering)
                    page->setPendingAnswer(text);
            });
    connect(m_controller, &ShellController::composerFocusRequested, this, &AppShell::focusComposer);
    connect(m_controller, &ShellController::composerFocusReleased, this, [this] {
        QWidget *focus = QApplication::focusWidget();
        if (focus && m_current && m_current->isAncestorOf(focus))
            m_backRegion->setFocus(Qt::OtherFocusReason);
    });
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &AppShell::applyMetrics);
    applyMetrics();
    refresh();
    // The model search runs at once; model files of the start and those handed over are
    // installed once the window is up and idle.
    m_models->start();
}

void AppShell::applyMetrics()
{
    m_pageLayout->setContentsMargins(UiScale::px(40), UiScale::px(28), UiScale::px(40),
                                     UiScale::px(28));
    m_title->setFont(UiScale::font(26, QFont::DemiBold));
    m_pageLayout->invalidate();
}

AppShell::~AppShell() = default;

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

AppShell::PageKind AppShell::pageKind() const
{
    if (m_controller->inChat())
        return PageKind::chat;
    switch (m_controller->destination()) {
    case Destination::home:
        return PageKind::home;
    case Destination::chats:
        return PageKind::chatList;
    default:
        return PageKind::section;
    }
}

void AppShell::showPage(PageKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    // A page is made anew when the kind of page changes, so the chat list starts again with
    // an empty search and the filter "Все".
    if (m_current && m_current != m_page)
        m_current->deleteLater();
    QWidget *page = nullptr;
    switch (kind) {
    case PageKind::home:
        page = new HomePage(m_pageHost);
        break;
    case PageKind::chatList:
        page = new ChatListPage(m_pageHost);
        break;
    case PageKind::chat:
        page = new ChatPage(m_pageHost);
        break;
    case PageKind::section:
    case PageKind::none:
        page = m_page;
        break;
    }
    m_page->setVisible(page == m_page);
    if (page != m_page) {
        m_pageHost->layout()->addWidget(page);
        page->show();
    }
    m_current = page;
}

ChatSideBindings AppShell::bindings()
{
    ChatSideBindings bind;
    bind.actions = m_chatActions.get();
    bind.pipeline = m_pipeline.get();
    bind.models = m_models.get();
    bind.preview = [files = m_files.get()](const LibraryFile &file) { files->preview(file); };
    bind.message = [bar = QPointer<MessageBar>(m_messageBar)](const QString &m) {
        if (bar)
            bar->showMessage(m);
    };
    return bind;
}

void AppShell::focusComposer()
{
    if (auto *home = qobject_cast<HomePage *>(m_current.data()))
        home->focusComposer();
    else if (auto *chat = qobject_cast<ChatPage *>(m_current.data()))
        chat->focusComposer();
}

void AppShell::refresh()
{
    // Until the profile is configured only the setup shows.
    if (!m_controller->workspace().profileConfigured)
        showSetup();
    else
        endSetup();
    const Destination current = m_controller->destination();
    m_rail->setProps({current, [this](Destination d) { m_controller->select(d); }});
    showPage(pageKind());
    const ChatSideBindings bind = bindings();
    switch (m_kind) {
    case PageKind::home:
        static_cast<HomePage *>(m_current.data())->setProps(makeHomePageProps(*m_controller, bind));
        break;
    case PageKind::chatList:
        static_cast<ChatListPage *>(m_current.data())
            ->setProps(makeChatListPageProps(*m_controller, bind));
        break;
    case PageKind::chat:
        static_cast<ChatPage *>(m_current.data())->setProps(makeChatPageProps(*m_controller, bind));
        break;
    case PageKind::section:
    case PageKind::none:
        m_title->setSourceText(destinationLabel(current));
        break;
    }
}

} // namespace corvel
