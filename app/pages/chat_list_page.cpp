/*
 * Builds the chat list page: a header, a search field, filter chips and a scrolling column of
 * folder and chat rows. New props, typed text and chosen chips all end in updateList(), which asks
 * visibleEntries() for positions and matches the rows to them, reusing tiles by id. The page does
 * not navigate by itself: it calls the shell's callbacks and shows another folder once setProps()
 * brings it. Header visibility goes through showHeader(), which combines the folder shown with the
 * narrowing step reported by the frame.
 */
#include "app/pages/chat_list_page.h"

#include "app/core/translation.h"
#include "app/pages/chat_tile.h"
#include "app/pages/folder_tile.h"
#include "app/pages/page_column.h"
#include "app/ui/appearance_context.h"
#include "app/ui/back_region.h"
#include "app/ui/browser_buttons.h"
#include "app/ui/choice_chip.h"
#include "app/ui/elided_text.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/page_frame.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvel {

namespace {

// How a narrow column narrows the header once the title has a line of its own: the swap
// button goes, then the new-folder button, the back button of a folder (Escape stands in for
// it) and the browser switch, so "Новый чат" stays.
enum HeaderStep
{
    // The order matters, because showHeader() compares steps with < and >=, so each step includes
    // those before it. Step 0 hides nothing; at step 2 the swap and new-folder buttons are gone
    // while the back button of a folder remains.
    hideSwap = 1,
    hideNewFolder,
    hideBack,
    hideToggle,
};

// The search field: a magnifier before the text and room after it for the close button.
class SearchField : public QLineEdit
{
public:
    explicit SearchField(QWidget *parent) : QLineEdit(parent)
    {
        m_close = new IconButton(QStringLiteral("close"), IconButton::Kind::standard, 32, this);
        m_close->setToolTipSource(QStringLiteral("Закрыть поиск"));
        m_close->setIconSize(18);
        // Clicking the button leaves the keyboard in the field, and back() then decides where the
        // focus goes.
        m_close->setFocusPolicy(Qt::NoFocus);
        m_close->hide();
        connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] { applyMetrics(); });
        applyMetrics();
    }

    IconButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLineEdit::paintEvent(event);
        QPainter p(this);
        const int icon = UiScale::px(20);
        QRectF box(UiScale::px(14), (height() - icon) / 2.0, icon, icon);
        // Mirrors the icon for right-to-left text. With no scaling and a field 300 wide, the left
        // edge moves from 14 to 300 - 14 - 20 = 266.
        if (layoutDirection() == Qt::RightToLeft)
            box.moveLeft(width() - box.left() - icon);
        paintIcon(p, QStringLiteral("search"), box,
                  QColor::fromRgba(AppearanceContext::palette(this).onSurfaceVariant));
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QLineEdit::resizeEvent(event);
        place();
    }

private:
    void applyMetrics()
    {
        // The style sheet's padding holds the text; these margins keep it clear of the icons.
        setTextMargins(UiScale::px(14 + 20 - 6), 0, UiScale::px(32), 0);
        setFont(UiScale::font(TextStyle::bodyLarge));
        setMinimumHeight(UiScale::px(48));
        place();
    }
    // Runs on resizing and on zoom changes, since the button's position depends on both the
    // field's width and the scaled sizes. It sits at the end of the text, which is the left edge
    // in a right-to-left layout.
    void place()
    {
        const QSize size = m_close->sizeHint();
        const int end = UiScale::px(8);
        const int x = layoutDirection() == Qt::RightToLeft ? end : width() - end - size.width();
        m_close->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
    }

    IconButton *m_close;
};

} // namespace

ChatListPage::ChatListPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_region = new BackRegion(this);
    m_region->setProps({{}, {[this] { back(); }, {}}});
    outer->addWidget(m_region);
    m_frame = new PageFrame;
    m_region->setChild(m_frame);

    m_backButton = new IconButton(QStringLiteral("back"), IconButton::Kind::standard);
    m_backButton->setToolTipSource(QStringLiteral("Назад"));
    connect(m_backButton, &QAbstractButton::clicked, this, [this] { back(); });
    m_frame->setLeading(m_backButton);
    m_newFolder = new IconButton(QStringLiteral("folder-new"), IconButton::Kind::standard);
    m_newFolder->setToolTipSource(QStringLiteral("Новая папка"));
    connect(m_newFolder, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onNewFolder)
            m_props.actions.onNewFolder();
    });
    m_newChat = new IconButton(QStringLiteral("new-chat"), IconButton::Kind::tonal);
    m_newChat->setToolTipSource(QStringLiteral("Новый чат"));
    connect(m_newChat, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onNewChat)
            m_props.actions.onNewChat();
    });
    // Both header buttons must exist by now, since applyHeader() hands them to the frame and sets
    // their visibility.
    applyHeader();
    m_frame->setHeaderSteps({hideToggle, 0, [this](int step) {
                                 m_headerStep = step;
                                 showHeader();
                             }});

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *search = new SearchField(body);
    m_search = search;
    m_closeSearch = search->closeButton();
    connect(m_closeSearch, &QAbstractButton::clicked, this, [this] { back(); });
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        // Blanks alone leave the button hidden, just as visibleEntries() trims them away and
        // treats them as no search.
        m_closeSearch->setVisible(!m_search->text().trimmed().isEmpty());
        updateList();
    });
    auto *searchColumn = new PageColumn(m_search, body);
    column->addWidget(searchColumn);

    auto *chipsRow = new QWidget(body);
    auto *chips = new QHBoxLayout(chipsRow);
    chips->setContentsMargins(0, 0, 0, 0);
    // Chips are stored in the order of kChatFilters; chip() and setFilter() rely on that to pair a
    // position with a filter.
    for (ChatFilter filter : kChatFilters) {
        auto *chip = new ChoiceChip(chatFilterLabel(filter), chipsRow);
        chip->setSelected(filter == m_filter);
        connect(chip, &QAbstractButton::clicked, this, [this, filter] { setFilter(filter); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    column->addWidget(new PageColumn(chipsRow, body));

    m_scroll = new QScrollArea(body);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_notice = new ElidedText(m_rows);
    m_notice->setTextStyle(TextStyle::bodyLarge);
    m_notice->setMaxLines(0);
    m_notice->setAlignment(Qt::AlignHCenter);
    m_notice->setInk(&color::ColorScheme::onSurfaceVariant);
    m_rowsLayout->addStretch(1);
    auto *rowsColumn = new PageColumn(m_rows);
    m_scroll->setWidget(rowsColumn);
    rowsColumn->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    m_frame->setBody(body);

    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &ChatListPage::applyMetrics);
    // These calls come last because they reach into the finished page: applyMetrics() needs the
    // frame's body and at least one chip, and setProps() fills the rows for the first time.
    applyMetrics();
    retranslate();
    setProps({});
}

ChatListPage::~ChatListPage() = default;

// The casts hold only while the body has a vertical layout and the chips' row a horizontal one, as
// the constructor sets them up. A change of layout type there has to be repeated here.
void ChatListPage::applyMetrics()
{
    auto *column = static_cast<QVBoxLayout *>(m_frame->body()->layout());
    column->setSpacing(UiScale::px(12));
    static_cast<QHBoxLayout *>(m_chips.front()->parentWidget()->layout())
        ->setSpacing(UiScale::px(8));
    m_rowsLayout->setSpacing(UiScale::px(8));
    m_notice->setMinimumHeight(UiScale::px(96));
}

// The placeholder is handed over already translated, so it has to be set again after each language
// change.
void ChatListPage::retranslate()
{
    m_search->setPlaceholderText(TranslationContext::tr("Найти чат"));
}

void ChatListPage::setHeaderActions(const QList<QWidget *> &actions)
{
    m_shellActions.clear();
    for (QWidget *action : actions)
        m_shellActions << action;
    applyHeader();
}

// The shell's actions come before the page's own buttons. They are held through QPointer, so one
// destroyed elsewhere is skipped instead of being passed on as a dangling pointer. Visibility is
// settled before the frame fits the header.
void ChatListPage::applyHeader()
{
    QList<QWidget *> header;
    for (const QPointer<QWidget> &action : m_shellActions) {
        if (action)
            header << action;
    }
    header << m_newFolder << m_newChat;
    m_frame->setActions(header);
    showHeader();
    m_frame->fitHeader();
}

// Also runs from the step callback given to the frame, so fitting the header is left to the
// callers that change its content. The back button needs both an open folder and a step below
// hideBack; among the shell's actions only BrowserButtons fold.
void ChatListPage::showHeader()
{
    const int step = m_headerStep;
    m_backButton->setVisible(m_props.data.folder.has_value() && step < hideBack);
    m_newFolder->setVisible(step < hideNewFolder);
    for (const QPointer<QWidget> &action : m_shellActions) {
        if (auto *buttons = qobject_cast<BrowserButtons *>(action.data()))
            buttons->setFolded(step >= hideSwap, step >= hideToggle);
    }
}

ChoiceChip *ChatListPage::chip(ChatFilter filter) const
{
    return m_chips.value(qsizetype(filter));
}

// Gives null for an id without a row, and also when the tile has been destroyed since the map was
// filled.
ChatTile *ChatListPage::chatTile(const QString &chatId) const
{
    const auto it = m_chatTiles.find(chatId);
    return it == m_chatTiles.end() ? nullptr : it->second.data();
}

FolderTile *ChatListPage::folderTile(const QString &folderId) const
{
    const auto it = m_folderTiles.find(folderId);
    return it == m_folderTiles.end() ? nullptr : it->second.data();
}

void ChatListPage::setFilter(ChatFilter filter)
{
    m_filter = filter;
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(kChatFilters[i] == filter);
    updateList();
}

void ChatListPage::setProps(ChatListPageProps props)
{
    // Actions are taken over before the comparison below, which looks at the data alone. A button
    // whose callback is missing is disabled rather than hidden.
    m_props.actions = std::move(props.actions);
    m_newFolder->setEnabled(bool(m_props.actions.onNewFolder));
    m_newChat->setEnabled(bool(m_props.actions.onNewChat));
    if (m_initialised && props.data == m_props.data) {
        // The rows take the new callbacks (a busy shell hands out fewer).
        updateList();
        return;
    }
    // Without this flag the constructor's setProps({}) would find its empty data equal to the
    // initial data and return before giving the page a title.
    m_initialised = true;
    m_props.data = std::move(props.data);
    const std::optional<ChatFolder> &folder = m_props.data.folder;
    if (folder) {
        m_frame->setProps({{QString()}, {}});
        // A folder's name is the user's, shown as it is.
        m_frame->title()->setText(folder->name);
    } else {
        m_frame->setProps({{QStringLiteral("Чаты")}, {}});
        m_frame->title()->setSourceText(QStringLiteral("Чаты"));
    }
    showHeader();
    m_frame->fitHeader();
    updateList();
}

// Undoes one level per call: first the search, then the folder, then the page. With text typed
// inside a nested folder, the first call clears the search, the second asks for the parent folder,
// and later ones climb until no folder is left and onBack runs. A focused but empty search field
// also counts as a level.
void ChatListPage::back()
{
    if (!m_search->text().isEmpty() || m_search->hasFocus()) {
        m_search->clear();
        // The region keeps the keyboard, so the next Escape comes back here.
        m_region->setFocus(Qt::OtherFocusReason);
        updateList();
        return;
    }
    if (const std::optional<ChatFolder> &folder = m_props.data.folder) {
        if (m_props.actions.onOpenFolder)
            m_props.actions.onOpenFolder(folder->parentId);
        return;
    }
    if (m_props.actions.onBack)
        m_props.actions.onBack();
}

// Builds new id maps while folderTile() and chatTile() still look in the old ones, then swaps them
// in at the end. Tiles found in the old maps are reused, so typing does not recreate rows that
// stay listed. Ids must be unique within each list, because they are the keys.
void ChatListPage::updateList()
{
    const ChatListPageProps::Data &d = m_props.data;
    const std::optional<QString> shown =
        d.folder ? std::optional<QString>(d.folder->id) : std::nullopt;
    m_entries = visibleEntries(d.chats, d.folders, shown, m_search->text(), m_filter);

    // Rows are kept by id; the layout takes them in the order of the entries.
    std::map<QString, QPointer<FolderTile>> folders;
    std::map<QString, QPointer<ChatTile>> chats;
    // Deletes only the layout items, including the stretch; the tiles and the notice remain
    // children of m_rows and are added again below if still needed.
    while (m_rowsLayout->count() > 0)
        delete m_rowsLayout->takeAt(0);
    for (qsizetype i : m_entries.folders) {
        const ChatFolder folder = d.folders[i];
        FolderTile *tile = folderTile(folder.id);
        if (!tile) {
            tile = new FolderTile(m_rows);
            ++m_rowsCreated;
        }
        FolderTileProps props;
        props.data.name = folder.name;
        props.actions.onOpen = [this, id = folder.id] {
            if (!m_props.actions.onOpenFolder)
                return;
            // Without this, the query would still apply after the folder opens, and the list would
            // show matches from everywhere instead of the folder's content.
            m_search->clear();
            m_props.actions.onOpenFolder(id);
        };
        // Rename and delete are set only when the shell offers them, and the lambdas do not check
        // again when called. That is why setProps() refreshes the rows even when the data is
        // unchanged.
        if (m_props.actions.onEditFolder)
            props.actions.onRename = [this, folder] { m_props.actions.onEditFolder(folder); };
        if (m_props.actions.onDeleteFolder)
            props.actions.onDelete = [this, folder] { m_props.actions.onDeleteFolder(folder); };
        tile->setProps(std::move(props));
        m_rowsLayout->addWidget(tile);
        tile->show();
        folders[folder.id] = tile;
    }
    for (qsizetype i : m_entries.chats) {
        const Chat &chat = d.chats[i];
        ChatTile *tile = chatTile(chat.id);
        if (!tile) {
            tile = new ChatTile(m_rows);
            ++m_rowsCreated;
        }
        ChatTileProps props;
        props.data = ChatTileProps::Data::fromChat(chat);
        // Holds only the id and looks the chat up when tapped, so the shell receives the chat from
        // the current props; if it is no longer there, nothing happens.
        props.actions.onTap = [this, id = chat.id] {
            if (!m_props.actions.onOpenChat)
                return;
            for (const Chat &c : m_props.data.chats) {
                if (c.id == id) {
                    m_props.actions.onOpenChat(c);
                    return;
                }
            }
        };
        tile->setProps(std::move(props));
        m_rowsLayout->addWidget(tile);
        tile->show();
        chats[chat.id] = tile;
    }
    // Rows missing from the new maps go away through deleteLater(), because this function can run
    // inside a tile's own callback: opening a folder clears the search, which updates the list at
    // once.
    for (auto &[id, tile] : m_folderTiles) {
        if (tile && !folders.contains(id))
            tile->deleteLater();
    }
    for (auto &[id, tile] : m_chatTiles) {
        if (tile && !chats.contains(id))
            tile->deleteLater();
    }
    m_folderTiles = std::move(folders);
    m_chatTiles = std::move(chats);
    m_notice->setVisible(m_entries.isEmpty());
    if (m_entries.isEmpty()) {
        m_notice->setSourceText(emptyListNotice(m_search->text()));
        m_rowsLayout->addWidget(m_notice);
    }
    // Takes up the spare height below the last row, so a short list stays at the top.
    m_rowsLayout->addStretch(1);
}

void ChatListPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace corvel
