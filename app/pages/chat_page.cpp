/*
 * Builds the conversation page and spreads each new set of props over the header, message list and
 * composer. setProps stores the callbacks first, since they decide which header buttons exist,
 * then compares the data and redraws the conversation only when it differs. The header has two
 * inputs, the callbacks in m_props and the step in m_headerStep; showHeader combines them,
 * whichever changed. Buttons that a step folds away come back as menu entries through
 * foldedButtons and makeMenu, so the two must agree on the thresholds.
 */
#include "app/pages/chat_page.h"

#include "app/core/translation.h"
#include "app/pages/page_column.h"
#include "app/ui/browser_buttons.h"
#include "app/ui/elided_text.h"
#include "app/ui/empty_state.h"
#include "app/ui/icon_button.h"
#include "app/ui/page_frame.h"
#include "app/ui/ui_scale.h"

#include <QMenu>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace corvel {

namespace {

// How a narrow column narrows the header, mildest first: the model picker shows only its
// icon; then, with the title on its own line, the rename and star buttons move into the menu,
// then the swap button and the browser switch; last, what has no other place goes (the model
// picker, which the settings page also offers, then the back button, which Escape stands in
// for), so the menu always stays.
enum HeaderStep
{
    // The steps are cumulative and compared with < and >=, so their order is their meaning. Step
    // 0, the initial value, narrows nothing; step 3 (foldSwap) also includes compactModel and
    // foldChatButtons, while the model picker, hidden from step 5, is still there.
    compactModel = 1,
    foldChatButtons,
    foldSwap,
    foldToggle,
    hideModel,
    hideBack,
};

} // namespace

// Returns source texts, which makeMenu translates when it builds the menu. Both archive wordings
// carry the same action, so the receiver has to tell the direction from the chat's own state.
QList<QPair<QString, ChatAction>> chatMenuEntries(bool archived)
{
    return {{QStringLiteral("Переместить в проект"), ChatAction::project},
            {QStringLiteral("Переместить в папку"), ChatAction::folder},
            {archived ? QStringLiteral("Вернуть из архива") : QStringLiteral("В архив"),
             ChatAction::archive},
            {QStringLiteral("Удалить чат"), ChatAction::remove}};
}

ChatPage::ChatPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageFrame(this);
    outer->addWidget(m_frame);

    m_back = new IconButton(QStringLiteral("back"), IconButton::Kind::standard);
    m_back->setToolTipSource(QStringLiteral("Назад"));
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onBack)
            m_props.actions.onBack();
    });
    m_frame->setLeading(m_back);

    m_model = new ModelStatus;
    m_browser = new IconButton(QStringLiteral("globe"), IconButton::Kind::standard);
    m_browser->setToolTipSource(QStringLiteral("Браузер"));
    connect(m_browser, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onBrowser)
            m_props.actions.onBrowser();
    });
    m_rename = new IconButton(QStringLiteral("pencil"), IconButton::Kind::standard);
    m_rename->setToolTipSource(QStringLiteral("Переименовать"));
    connect(m_rename, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onRename)
            m_props.actions.onRename();
    });
    m_star = new IconButton(QStringLiteral("star"), IconButton::Kind::standard);
    connect(m_star, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onToggleFavorite)
            m_props.actions.onToggleFavorite();
    });
    m_menuButton = new IconButton(QStringLiteral("dots-vertical"), IconButton::Kind::standard);
    m_menuButton->setToolTipSource(QStringLiteral("Действия с чатом"));
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = makeMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // In a left-to-right layout the menu's right edge meets the button's right edge: with a
        // button 40 wide and a menu 200 wide, the menu starts 160 to the left of the button.
        const QPoint corner = layoutDirection() == Qt::RightToLeft
                                  ? QPoint(0, m_menuButton->height())
                                  : QPoint(m_menuButton->width(), m_menuButton->height());
        menu->popup(m_menuButton->mapToGlobal(corner) -
                    QPoint(layoutDirection() == Qt::RightToLeft ? 0 : menu->sizeHint().width(), 0));
    });
    applyHeader();
    // The callback only stores the step and reapplies visibility. Calling applyActions here
    // instead would ask the frame to fit the header again in answer to its own step.
    m_frame->setHeaderSteps({hideBack, compactModel, [this](int step) {
                                 m_headerStep = step;
                                 showHeader();
                             }});

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *stackHolder = new QWidget(body);
    m_stack = new QStackedLayout(stackHolder);
    m_list = new MessageList(stackHolder);
    m_empty = new EmptyState(stackHolder);
    m_empty->setProps({{QStringLiteral("chat"), QStringLiteral("Начните чат"),
                        QStringLiteral("Сообщения сохраняются на этом устройстве."), QString()},
                       {}});
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    column->addWidget(stackHolder, 1);
    m_composer = new ComposerBlock(body);
    column->addWidget(new PageColumn(m_composer, body));
    m_frame->setBody(body);
    // Empty props still run the full update once, because m_initialised is false, so the page
    // starts as an untitled draft showing the empty notice.
    setProps({});
}

void ChatPage::setHeaderActions(const QList<QWidget *> &actions)
{
    m_shellActions.clear();
    for (QWidget *action : actions)
        m_shellActions << action;
    applyHeader();
}

void ChatPage::applyHeader()
{
    QList<QWidget *> header;
    // The shell's widgets are held by QPointer, so one destroyed elsewhere reads as null here and
    // is left out of the header.
    for (const QPointer<QWidget> &action : m_shellActions) {
        if (action)
            header << action;
    }
    header << m_model << m_browser << m_rename << m_star << m_menuButton;
    m_frame->setActions(header);
    applyActions();
}

void ChatPage::applyActions()
{
    // Rename and back are disabled without a callback, not hidden like the star. makeMenu copies
    // the enabled state, so a folded rename entry is greyed out as well.
    m_rename->setEnabled(bool(m_props.actions.onRename));
    m_back->setEnabled(bool(m_props.actions.onBack));
    showHeader();
    m_frame->fitHeader();
}

BrowserButtons *ChatPage::browserButtons() const
{
    for (const QPointer<QWidget> &action : m_shellActions) {
        if (auto *buttons = qobject_cast<BrowserButtons *>(action.data()))
            return buttons;
    }
    return nullptr;
}

void ChatPage::showHeader()
{
    const ChatPageProps::Actions &a = m_props.actions;
    const int step = m_headerStep;
    // Controls without their callback are absent rather than disabled, as a draft chat and a
    // busy shell offer neither the star nor the menu.
    m_model->setCompact(step >= compactModel);
    m_model->setVisible(step < hideModel);
    m_browser->setVisible(bool(a.onBrowser));
    m_rename->setVisible(step < foldChatButtons);
    m_star->setVisible(bool(a.onToggleFavorite) && step < foldChatButtons);
    if (BrowserButtons *buttons = browserButtons())
        buttons->setFolded(step >= foldSwap, step >= foldToggle);
    m_back->setVisible(step < hideBack);
    // The menu button stays without onAction once something is folded: a draft at step 2 has no
    // chat actions, but rename can then be reached only here.
    m_menuButton->setVisible(bool(a.onAction) || !foldedButtons().isEmpty());
}

QList<IconButton *> ChatPage::foldedButtons() const
{
    QList<IconButton *> folded;
    const int step = m_headerStep;
    // Browser buttons count only while offered, and the swap button only if it has a use now. They
    // come before the page's own buttons to keep header order: step 3 can give swap, rename, star.
    if (BrowserButtons *buttons = browserButtons(); buttons && buttons->isOffered()) {
        if (step >= foldSwap && buttons->offersSwap())
            folded << buttons->swapButton();
        if (step >= foldToggle)
            folded << buttons->toggleButton();
    }
    if (step >= foldChatButtons) {
        folded << m_rename;
        if (m_props.actions.onToggleFavorite)
            folded << m_star;
    }
    return folded;
}

QMenu *ChatPage::makeMenu()
{
    // Built afresh on each call from the current props and step. The page is the parent, so a
    // caller that does not delete the menu keeps it until the page goes; the menu button's handler
    // sets WA_DeleteOnClose for that.
    auto *menu = new QMenu(this);
    for (IconButton *button : foldedButtons()) {
        QString text = TranslationContext::tr(button->toolTipSource());
        // QMenu reads a single & as the mark of a shortcut letter; doubling it shows the character
        // itself.
        QAction *entry = menu->addAction(text.replace(u'&', QStringLiteral("&&")));
        entry->setEnabled(button->isEnabled());
        // click() also works on a hidden button, so the entry runs the same handler as the header
        // button. With the button as receiver, the connection ends if the button is destroyed
        // while the menu is open.
        connect(entry, &QAction::triggered, button, &QAbstractButton::click);
    }
    if (!m_props.actions.onAction)
        return menu;
    if (!menu->isEmpty())
        menu->addSeparator();
    for (const auto &[text, action] : chatMenuEntries(m_props.data.chat.archived)) {
        QAction *entry = menu->addAction(TranslationContext::tr(text));
        // The action is copied because the list being walked is gone when an entry is triggered.
        // The callback is checked again there, as props may change while the menu is open.
        connect(entry, &QAction::triggered, this, [this, action = action] {
            if (m_props.actions.onAction)
                m_props.actions.onAction(action);
        });
    }
    return menu;
}

void ChatPage::showTitle()
{
    const Chat &chat = m_props.data.chat;
    // The chat's title is the user's, shown as it is; only a draft without one is named.
    if (chat.id.isEmpty() && chat.title.isEmpty())
        m_frame->title()->setSourceText(QStringLiteral("Новый чат"));
    else
        m_frame->title()->setText(chat.title);
}

void ChatPage::setProps(ChatPageProps props)
{
    // Callbacks cannot be compared, so they are replaced and passed on before the data check;
    // otherwise equal data would leave old callbacks in place.
    m_props.actions = std::move(props.actions);
    m_model->setProps({props.data.model, m_props.actions.model});
    applyActions();
    m_composer->setProps({props.data.composer, m_props.actions.composer});
    MessageListProps list;
    list.actions = {m_props.actions.onOpenSource, m_props.actions.onPreview,
                    m_props.actions.onMessage};
    if (m_initialised && props.data == m_props.data) {
        // With equal data the list gets its own current data back, so only its callbacks change.
        list.data = m_list->props().data;
        m_list->setProps(std::move(list));
        return;
    }
    // A change between draft and stored chat counts too: an untitled draft that gains an id keeps
    // the title "" but must stop showing "Новый чат".
    const bool titleChanged = !m_initialised || props.data.chat.title != m_props.data.chat.title ||
                              props.data.chat.id.isEmpty() != m_props.data.chat.id.isEmpty();
    m_initialised = true;
    m_props.data = std::move(props.data);
    const ChatPageProps::Data &d = m_props.data;
    if (titleChanged) {
        showTitle();
        // applyActions fitted the header around the previous title, so a new one needs another
        // fit.
        m_frame->fitHeader();
    }
    const bool favorite = d.chat.favorite;
    m_star->setIconName(favorite ? QStringLiteral("star-filled") : QStringLiteral("star"));
    m_star->setToolTipSource(favorite ? QStringLiteral("Убрать из избранного")
                                      : QStringLiteral("В избранное"));
    list.data = {d.chat.id, d.chat.messages, d.pendingAnswer, d.files};
    m_list->setProps(std::move(list));
    // A pending answer counts even while its text is empty, so the list replaces the notice as
    // soon as an answer starts.
    const bool empty = d.chat.messages.isEmpty() && !d.pendingAnswer;
    m_stack->setCurrentWidget(empty ? static_cast<QWidget *>(m_empty) : m_list);
}

void ChatPage::setPendingAnswer(const QString &text)
{
    if (!m_props.data.pendingAnswer)
        return;
    // Stored here as well, so that a later setProps carrying the same text compares equal and
    // skips the full update.
    m_props.data.pendingAnswer = text;
    m_list->setPendingAnswer(text);
}

} // namespace corvel
