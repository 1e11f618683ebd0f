/*
 * Shows one project's description above its chat tiles, with an empty state in place of the tiles
 * when there are no chats. setProps stores the actions first, then rebuilds if the data changed.
 * rebuild lays the same description, empty state and known tiles out afresh, keyed by chat id.
 * Buttons, tiles and menu entries look their action up in m_props when triggered, so they follow
 * later calls of setProps.
 */
#include "app/pages/project_page.h"

#include "app/core/translation.h"
#include "app/ui/elided_text.h"
#include "app/ui/empty_state.h"
#include "app/ui/icon_button.h"
#include "app/ui/page_frame.h"
#include "app/ui/ui_scale.h"

#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvel {

namespace {

// A menu entry from a Russian source text; "&&" keeps a translation's ampersand literal.
QString menuText(const QString &source)
{
    // Doubled after the lookup, so the lookup text stays intact. "A & B" becomes "A && B", which
    // the menu draws as "A & B" instead of taking the ampersand for a shortcut mark.
    return TranslationContext::tr(source).replace(u'&', QStringLiteral("&&"));
}

} // namespace

ProjectPage::ProjectPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new PageFrame(this);
    outer->addWidget(m_frame);

    m_back = new IconButton(QStringLiteral("back"), IconButton::Kind::standard);
    m_back->setToolTipSource(QStringLiteral("Назад"));
    connect(m_back, &IconButton::clicked, this, [this] {
        if (m_props.actions.onBack)
            m_props.actions.onBack();
    });
    m_frame->setLeading(m_back);
    m_newChat = new IconButton(QStringLiteral("plus"), IconButton::Kind::standard);
    m_newChat->setToolTipSource(QStringLiteral("Новый чат в проекте"));
    connect(m_newChat, &IconButton::clicked, this, [this] {
        if (m_props.actions.onNewChat)
            m_props.actions.onNewChat();
    });
    m_menuButton = new IconButton(QStringLiteral("dots"), IconButton::Kind::standard);
    m_menuButton->setToolTipSource(QStringLiteral("Действия с проектом"));
    connect(m_menuButton, &IconButton::clicked, this, &ProjectPage::openMenu);
    m_frame->setActions({m_newChat, m_menuButton});

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    // The description and the empty state are children of the list from the start, but rebuild is
    // what puts them into the layout.
    m_description = new ElidedText(list);
    m_description->setTextStyle(TextStyle::bodyLarge);
    m_description->setInk(&color::ColorScheme::onSurfaceVariant);
    m_description->setMaxLines(0);
    // Ignoring the width hint keeps a long description from widening the column; it takes the
    // width it is given.
    m_description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_empty = new EmptyState(list);
    m_scroll->setWidget(list);
    // Has to come after setWidget, which switches the background fill on.
    list->setAutoFillBackground(false);
    m_frame->setBody(m_scroll);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &ProjectPage::applyMetrics);
    applyMetrics();
}

void ProjectPage::applyMetrics()
{
    m_list->setSpacing(UiScale::px(8));
}

void ProjectPage::setProps(ProjectPageProps props)
{
    m_props.actions = std::move(props.actions);
    m_back->setEnabled(bool(m_props.actions.onBack));
    m_newChat->setEnabled(bool(m_props.actions.onNewChat));
    // One available action is enough to open the menu; openMenu disables the entry that has none.
    m_menuButton->setEnabled(m_props.actions.onEdit || m_props.actions.onDelete);
    // Without the flag, a first call with default data would count as unchanged and the page would
    // never be filled.
    if (m_initialised && props.data == m_props.data) {
        // The empty state holds its own copy of onNewChat, so that copy is replaced while its
        // texts are kept. Tiles need nothing here, as they read m_props.
        if (m_props.data.chats.isEmpty())
            m_empty->setProps({m_empty->props().data, {m_props.actions.onNewChat}});
        return;
    }
    m_initialised = true;
    m_props.data = std::move(props.data);
    // The name is the user's own text: shown as it is, never looked up as a translation.
    m_frame->title()->setText(m_props.data.name);
    rebuild();
}

void ProjectPage::rebuild()
{
    // Removes the layout items but not their widgets, which are added again below in the new
    // order.
    while (m_list->count() > 0)
        delete m_list->takeAt(0);
    m_description->setText(m_props.data.description);
    m_description->setVisible(!m_props.data.description.isEmpty());
    m_list->addWidget(m_description);

    QHash<QString, QPointer<ChatTile>> kept;
    for (const ProjectChatEntry &entry : m_props.data.chats) {
        const QString id = entry.chat.id;
        // Whatever is still in m_tiles after the loop belongs to chats no longer listed. The
        // pointer is null for an unknown id, and then a new tile is made.
        QPointer<ChatTile> tile = m_tiles.take(id);
        if (!tile)
            tile = new ChatTile(m_scroll->widget());
        // Reused tiles get fresh props too. The handler keeps the id and finds the chat in the
        // current data; if the id is gone, the click does nothing.
        tile->setProps({entry.tile, {[this, id] {
                            if (!m_props.actions.onOpenChat)
                                return;
                            for (const ProjectChatEntry &e : m_props.data.chats) {
                                if (e.chat.id == id) {
                                    m_props.actions.onOpenChat(e.chat);
                                    return;
                                }
                            }
                        }}});
        m_list->addWidget(tile);
        tile->show();
        kept.insert(id, tile);
    }
    for (const QPointer<ChatTile> &gone : m_tiles)
        delete gone.data();
    m_tiles = std::move(kept);

    const bool empty = m_props.data.chats.isEmpty();
    // The empty state stays a child of the list even when it is not in the layout, so it must be
    // hidden explicitly.
    m_empty->setVisible(empty);
    if (empty) {
        m_empty->setProps({{QStringLiteral("chat"),
                            QStringLiteral("В проекте пока нет чатов"),
                            {},
                            QStringLiteral("Создать чат")},
                           {m_props.actions.onNewChat}});
        // The stretch factor gives it the height left under the description; with chats, a plain
        // stretch takes that height and holds the tiles at the top.
        m_list->addWidget(m_empty, 1);
    } else {
        m_list->addStretch(1);
    }
}

QList<ChatTile *> ProjectPage::tiles() const
{
    QList<ChatTile *> out;
    for (const ProjectChatEntry &entry : m_props.data.chats)
        out << m_tiles.value(entry.chat.id).data();
    return out;
}

// Builds a new menu for each press, so texts and enabled entries match the moment. The menu
// deletes itself on closing, so the returned pointer must not be kept beyond that.
QMenu *ProjectPage::openMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *edit = menu->addAction(menuText(QStringLiteral("Изменить проект")));
    edit->setEnabled(bool(m_props.actions.onEdit));
    // popup returns at once and the props can change while the menu is open, so the action is
    // checked again on triggering.
    connect(edit, &QAction::triggered, this, [this] {
        if (m_props.actions.onEdit)
            m_props.actions.onEdit();
    });
    QAction *remove = menu->addAction(menuText(QStringLiteral("Удалить проект")));
    remove->setEnabled(bool(m_props.actions.onDelete));
    connect(remove, &QAction::triggered, this, [this] {
        if (m_props.actions.onDelete)
            m_props.actions.onDelete();
    });
    // The button's lower left corner: with a height of 40 and its top left at (900, 20) on screen,
    // the menu is asked for at (900, 60).
    menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    return menu;
}

} // namespace corvel
