/*
 * Shows library files as a list of cards or as a grid of picture tiles, with an empty page in
 * their place when nothing matches. New data, a filter chip and the search field all end in
 * rebuild(), which refreshes the header, picks the matching entries and passes them to
 * refreshRows(). That step keeps one widget per file id in m_rows and reuses it across rebuilds,
 * while m_order remembers the display order and m_galleryMode tells which form the widgets have.
 * Clicks carry only an id: the entry is looked up again and handed to the actions last given to
 * setProps().
 */
#include "app/pages/library_page.h"

#include "app/core/translation.h"
#include "app/pages/list_card.h"
#include "app/ui/appearance_context.h"
#include "app/ui/back_region.h"
#include "app/ui/choice_chip.h"
#include "app/ui/elided_text.h"
#include "app/ui/empty_state.h"
#include "app/ui/file_image_view.h"
#include "app/ui/file_size_label.h"
#include "app/ui/focus_ring.h"
#include "app/ui/hover_preview.h"
#include "app/ui/icon_button.h"
#include "app/ui/page_frame.h"
#include "app/ui/ui_scale.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace corvel {

namespace {

// Both are logical pixels: galleryColumns() expects a logical width, and the gallery scales the
// gap itself when it computes device positions.
constexpr double kTileMaxWidth = 260;
constexpr double kTileGap = 12;

// A short numeric date with the year in full, as the locale writes dates.
QString shortDate(const QDate &date, const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // The longer pattern is tested first because "yyyy" also contains "yy" twice and would grow to
    // eight letters. A format such as dd.MM.yy becomes dd.MM.yyyy.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return locale.toString(date, format);
}

} // namespace

QString fileFilterLabel(FileFilter filter)
{
    switch (filter) {
    case FileFilter::all:
        return QStringLiteral("Все");
    case FileFilter::documents:
        return QStringLiteral("Документы");
    case FileFilter::images:
        return QStringLiteral("Изображения");
    }
    // Reached only by a value outside the enumerators. With no default branch above, a compiler
    // can warn when a new filter has no label.
    return {};
}

bool isLibraryFileVisible(const LibraryFile &file, bool images, FileFilter filter,
                          const QString &query)
{
    // Only the name is folded here, so the caller must pass the query in lower case: "Cat" would
    // not match "cat.png", while "cat" matches "Cat.PNG".
    if (!query.isEmpty() && !file.name.toLower().contains(query))
        return false;
    // Decided before the filter is looked at, so a documents filter left over from the files page
    // cannot empty the gallery.
    if (images)
        return file.isImage();
    switch (filter) {
    case FileFilter::all:
        return true;
    case FileFilter::documents:
        return !file.isImage();
    case FileFilter::images:
        return file.isImage();
    }
    return true;
}

QString libraryFileDetail(const LibraryFile &file, bool withSize, const QLocale &locale)
{
    QStringList parts;
    const QString kind = file.extension();
    if (!kind.isEmpty())
        parts << kind.toUpper();
    if (file.addedAt) {
        // The stored time is in microseconds and Qt takes milliseconds, so 1500000 becomes 1500.
        // The value is read as UTC and the day taken only after conversion: a file added at 23:30
        // UTC shows the next day in a zone three hours ahead.
        const QDateTime at =
            QDateTime::fromMSecsSinceEpoch(file.addedAt->microsecondsSinceEpoch() / 1000, Qt::UTC);
        const QDate local = at.toLocalTime().date();
        if (local.isValid())
            parts << shortDate(local, locale);
    }
    // Tested before the size is appended, so a file with neither kind nor date gets its size once,
    // even when withSize is false.
    if (parts.isEmpty())
        return fileSizeLabel(file.size);
    if (withSize)
        parts << fileSizeLabel(file.size);
    return parts.join(QStringLiteral(" · "));
}

int galleryColumns(double width)
{
    // A widget not laid out yet can have no width. At least one column is returned because callers
    // divide by the result.
    if (width <= 0)
        return 1;
    // Rounding up prefers one more, narrower column: 800 / 272 is 2.94 and gives 3 columns, 1100 /
    // 272 is 4.04 and gives 5.
    return qMax(1, int(std::ceil(width / (kTileMaxWidth + kTileGap))));
}

// One picture of the gallery: the thumbnail over the upper part of a square card, the name
// and the detail line below it. The picture takes no taps; the whole tile does.
class GalleryTile : public QAbstractButton
{
public:
    explicit GalleryTile(QWidget *parent) : QAbstractButton(parent)
    {
        followFocusReasons();
        setCursor(Qt::PointingHandCursor);
        // The tile is reachable with Tab, but a mouse click does not move the focus to it.
        setFocusPolicy(Qt::TabFocus);
        m_image = new FileImageView(this);
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_image->setCornerRadius(10);
        m_name = new ElidedText(this);
        m_name->setTextStyle(TextStyle::titleSmall, QFont::DemiBold);
        m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_detail = new ElidedText(this);
        m_detail->setTextStyle(TextStyle::bodySmall);
        m_detail->setInk(&color::ColorScheme::onSurfaceVariant);
        m_detail->setMaxLines(2);
        m_detail->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A zoom changes paddings and text heights even when the tile keeps its size, so no resize
        // event can be relied on to lay it out again.
        connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] { place(); });
    }

    void setEntry(const LibraryEntry &entry)
    {
        m_image->setProps({{entry.image, true}, {}});
        // Every rebuild passes through here for each tile shown, so texts that did not change are
        // left alone.
        if (m_name->text() != entry.file.name) {
            m_name->setText(entry.file.name);
            setAccessibleName(entry.file.name);
        }
        if (m_detail->text() != entry.galleryDetail)
            m_detail->setText(entry.galleryDetail);
        // A new name or detail may wrap to another number of lines, which moves the text and
        // changes the height left for the picture.
        place();
    }

    FileImageView *image() const { return m_image; }
    ElidedText *name() const { return m_name; }
    ElidedText *detail() const { return m_detail; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

    void paintEvent(QPaintEvent *) override
    {
        const color::ColorScheme s = AppearanceContext::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the centre of the one-pixel outline on pixel centres, so it
        // stays sharp and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        shape.addRoundedRect(box, UiScale::px(14), UiScale::px(14));
        p.fillPath(shape, QColor::fromRgba(s.surfaceContainer));
        p.setPen(QPen(QColor::fromRgba(s.outlineVariant), 1));
        p.drawPath(shape);
        // The picture's place, seen while it decodes and behind a broken picture.
        QPainterPath well;
        // Uses the image's current geometry and the same radius number as the image's corners, so
        // place() must have run for the two to coincide.
        well.addRoundedRect(QRectF(m_image->geometry()), UiScale::px(10), UiScale::px(10));
        p.fillPath(well, QColor::fromRgba(s.surfaceContainerHighest));
        if (isEnabled() && (underMouse() || isDown())) {
            QColor layer = QColor::fromRgba(s.onSurface);
            layer.setAlphaF(isDown() ? 0.10 : 0.05);
            p.fillPath(shape, layer);
        }
        if (showsFocusRing(this)) {
            p.setPen(QPen(QColor::fromRgba(s.primary), UiScale::px(2)));
            p.drawPath(shape);
        }
    }

    void enterEvent(QEnterEvent *event) override
    {
        // The hover layer is read from underMouse() while painting, so entering and leaving only
        // have to ask for a repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    // Stacks the parts from the bottom up: the texts take the height they need and the picture
    // gets the rest. At scale 1, a 258 px tile with a 20 px name and a 16 px detail has textTop =
    // 258 - 8 - 16 - 2 - 20 = 212, and the picture is 212 - 4 - 8 = 200 px high.
    void place()
    {
        const int pad = UiScale::px(8);
        const int inner = qMax(1, width() - 2 * pad);
        const int detail = m_detail->heightForWidth(inner);
        const int name = m_name->heightForWidth(inner);
        const int gap = UiScale::px(4);
        const int textTop = height() - pad - detail - gap / 2 - name;
        // The floor of one pixel keeps the height positive when the texts fill a very small tile.
        m_image->setGeometry(pad, pad, inner, qMax(1, textTop - gap - pad));
        m_name->setGeometry(pad, textTop, inner, name);
        m_detail->setGeometry(pad, textTop + name + gap / 2, inner, detail);
    }

    FileImageView *m_image;
    ElidedText *m_name;
    ElidedText *m_detail;
};

// The gallery's grid: square tiles laid out by galleryColumns, as tall as its rows need.
class LibraryGallery : public QWidget
{
public:
    explicit LibraryGallery(QWidget *parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag the parent layout would not ask heightForWidth(), and the height would
        // not follow the number of rows.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Takes the tiles in display order. They must already be children of this widget, since
    // positions are set in its coordinates and parents are not changed here.
    void setTiles(const QList<QWidget *> &tiles)
    {
        m_tiles = tiles;
        // A different count can change the needed height, so the parent layout is told. place()
        // still runs directly, because an unchanged size brings no resize event.
        updateGeometry();
        place();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // With no rows the formula below would subtract a gap and give a negative height.
        if (m_tiles.isEmpty())
            return 0;
        const int columns = galleryColumns(UiScale::logical(width));
        // Integer division rounded up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows.
        const int rows = int((m_tiles.size() + columns - 1) / columns);
        const double tile = tileSize(width, columns);
        // Gaps lie only between rows. At scale 1, 4 tiles in a width of 800 make 2 rows of 258.67
        // px, so 517.33 + 12 is rounded up to 530.
        return int(std::ceil(rows * tile + (rows - 1) * UiScale::px(kTileGap)));
    }
    QSize sizeHint() const override
    {
        const int width = UiScale::px(800);
        return {width, heightForWidth(width)};
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    static double tileSize(int width, int columns)
    {
        // The gaps between columns come off first and the rest is shared evenly: (800 - 2 * 12) /
        // 3 = 258.67 at scale 1. The fraction is kept for the callers to round.
        return (width - (columns - 1) * UiScale::px(kTileGap)) / double(columns);
    }

    void place()
    {
        // Must derive columns and tile size exactly as heightForWidth() does, or the last row
        // would not end where the reported height does.
        const int columns = galleryColumns(UiScale::logical(width()));
        const double tile = tileSize(width(), columns);
        const double step = tile + UiScale::px(kTileGap);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            const int column = int(i % columns);
            const int row = int(i / columns);
            // In a right-to-left layout the first tile goes to the right edge: of 3 columns,
            // column 0 is drawn at place 2.
            const int visualColumn = rtl ? columns - 1 - column : column;
            // Each position is rounded from the exact product, so errors do not add up along a
            // row. With a step of 270.67 the tiles start at 0, 271 and 541, and the last one, 259
            // px wide, ends exactly at 800.
            const QRect box(int(std::round(visualColumn * step)), int(std::round(row * step)),
                            int(std::round(tile)), int(std::round(tile)));
            m_tiles[i]->setGeometry(box);
            // Giving a widget a new parent hides it, so a tile just moved into the gallery has to
            // be shown explicitly.
            m_tiles[i]->show();
        }
    }

    QList<QWidget *> m_tiles;
};

LibraryPage::LibraryPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_backRegion = new BackRegion(this);
    outer->addWidget(m_backRegion);
    m_frame = new PageFrame;
    m_backRegion->setChild(m_frame);

    m_searchButton = new IconButton(QStringLiteral("search"), IconButton::Kind::standard);
    connect(m_searchButton, &IconButton::clicked, this, &LibraryPage::toggleSearch);
    m_importButton = new IconButton(QStringLiteral("upload"), IconButton::Kind::standard);
    m_importButton->setToolTipSource(QStringLiteral("Импортировать"));
    // The action is read at the click, so the button follows later setProps() calls. The test
    // matters because calling an empty std::function throws.
    connect(m_importButton, &IconButton::clicked, this, [this] {
        if (m_props.actions.onImport)
            m_props.actions.onImport();
    });
    m_frame->setActions({m_searchButton, m_importButton});

    auto *body = new QWidget;
    m_bodyLayout = new QVBoxLayout(body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_searchField = new QLineEdit(body);
    m_searchField->hide();
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Case and outer spaces do not count, so typing a trailing space leaves the query equal
        // and skips the rebuild.
        const QString query = text.trimmed().toLower();
        if (query == m_query)
            return;
        m_query = query;
        rebuild();
    });
    m_bodyLayout->addWidget(m_searchField);

    m_note = new ElidedText(body);
    m_note->setTextStyle(TextStyle::bodyMedium);
    m_note->setInk(&color::ColorScheme::onSurfaceVariant);
    m_note->setMaxLines(0);
    m_note->setSourceText(
        QStringLiteral("Локальная галерея. Генерация изображений пока недоступна."));
    m_bodyLayout->addWidget(m_note);

    m_chipRow = new QWidget(body);
    auto *chips = new QHBoxLayout(m_chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    // Chips are appended in the order of kFileFilters; refreshHeader() pairs the two by index.
    for (FileFilter filter : kFileFilters) {
        auto *chip = new ChoiceChip(fileFilterLabel(filter), m_chipRow);
        connect(chip, &ChoiceChip::clicked, this, [this, filter] { setFilter(filter); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch(1);
    m_bodyLayout->addWidget(m_chipRow);

    m_stack = new QStackedWidget(body);
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so cards and tiles reflow with the page, and only
    // its height can exceed the view.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *scrolled = new QWidget;
    auto *scrolledLayout = new QVBoxLayout(scrolled);
    scrolledLayout->setContentsMargins(0, 0, 0, 0);
    // The card list and the gallery sit in the same scrolled column, and refreshRows() shows one
    // of them at a time. The stretch below keeps a short list at the top.
    m_listBody = new QWidget(scrolled);
    m_listLayout = new QVBoxLayout(m_listBody);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    scrolledLayout->addWidget(m_listBody);
    m_gallery = new LibraryGallery(scrolled);
    scrolledLayout->addWidget(m_gallery);
    scrolledLayout->addStretch(1);
    m_scroll->setWidget(scrolled);
    // Has to come after setWidget(), which switches the background fill of its widget on.
    scrolled->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);
    m_empty = new EmptyState(m_stack);
    m_stack->addWidget(m_empty);
    m_bodyLayout->addWidget(m_stack, 1);
    m_frame->setBody(body);

    m_backRegion->setProps({{}, {[this] { back(); }, {}}});
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &LibraryPage::applyMetrics);
    applyMetrics();
    retranslate();
}

LibraryPage::~LibraryPage() = default;

void LibraryPage::applyMetrics()
{
    m_bodyLayout->setSpacing(UiScale::px(12));
    // The cast relies on the constructor having given the chip row a QHBoxLayout.
    static_cast<QHBoxLayout *>(m_chipRow->layout())->setSpacing(UiScale::px(8));
    m_listLayout->setSpacing(UiScale::px(8));
    m_searchField->setFont(UiScale::font(TextStyle::bodyLarge));
}

// Actions are taken on every call because std::function values cannot be compared. The data is
// compared, and equal data leaves the rows untouched.
void LibraryPage::setProps(LibraryPageProps props)
{
    m_props.actions = std::move(props.actions);
    m_importButton->setEnabled(bool(m_props.actions.onImport));
    if (m_initialised && props.data == m_props.data) {
        // The empty page's import button follows the busy state too.
        if (m_stack->currentWidget() == m_empty)
            rebuild();
        return;
    }
    // Makes the first call go through even when its data equals the default, since the title and
    // the first page are set only below.
    m_initialised = true;
    m_props.data = std::move(props.data);
    m_frame->setProps(
        {{m_props.data.images ? QStringLiteral("Изображения") : QStringLiteral("Файлы")}, {}});
    rebuild();
}

void LibraryPage::setFilter(FileFilter filter)
{
    // The chosen filter belongs to the page, not to the props, and so survives setProps().
    if (m_filter == filter)
        return;
    m_filter = filter;
    rebuild();
}

void LibraryPage::toggleSearch()
{
    m_searching = !m_searching;
    m_query.clear();
    {
        // m_query is already empty and one rebuild() follows, so the field is cleared without
        // sending textChanged.
        const QSignalBlocker quiet(m_searchField);
        m_searchField->clear();
    }
    // Focus is moved while the field is still visible. Hiding a focused widget would let Qt pass
    // the focus to whichever widget comes next.
    if (!m_searching && m_searchField->hasFocus())
        m_backRegion->setFocus();
    rebuild();
    // Comes after rebuild(), because refreshHeader() is what makes the field visible, and a hidden
    // widget cannot take the focus at once.
    if (m_searching)
        m_searchField->setFocus();
}

void LibraryPage::back()
{
    if (m_searching) {
        toggleSearch();
        return;
    }
    if (m_props.actions.onBack)
        m_props.actions.onBack();
}

// Applies the same test as rebuild() to the current props and returns copies, which stay usable
// after the next setProps().
QList<LibraryFile> LibraryPage::visibleFiles() const
{
    QList<LibraryFile> out;
    for (const LibraryEntry &entry : m_props.data.files) {
        if (isLibraryFileVisible(entry.file, m_props.data.images, m_filter, m_query))
            out << entry.file;
    }
    return out;
}

void LibraryPage::refreshHeader()
{
    m_searchButton->setIconName(m_searching ? QStringLiteral("close") : QStringLiteral("search"));
    m_searchButton->setToolTipSource(m_searching ? QStringLiteral("Закрыть поиск")
                                                 : QStringLiteral("Поиск по файлам"));
    m_searchField->setVisible(m_searching);
    // The note belongs to the images page and the chips to the files page, so exactly one of the
    // two is switched on.
    m_note->setVisible(m_props.data.images);
    m_chipRow->setVisible(!m_props.data.images);
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(kFileFilters[i] == m_filter);
}

void LibraryPage::rebuild()
{
    refreshHeader();
    // These pointers lead into m_props.data.files and are good only for this pass: the next
    // setProps() replaces the list.
    QList<const LibraryEntry *> shown;
    for (const LibraryEntry &entry : m_props.data.files) {
        if (isLibraryFileVisible(entry.file, m_props.data.images, m_filter, m_query))
            shown << &entry;
    }
    if (shown.isEmpty()) {
        // Run with an empty list too, so that the widgets of files no longer shown are deleted and
        // m_galleryMode follows the data.
        refreshRows({});
        EmptyStateProps empty;
        empty.data.icon =
            m_props.data.images ? QStringLiteral("picture") : QStringLiteral("document");
        // A search without hits gets only a title. The import offer is for a page that is empty
        // without a search.
        if (!m_query.isEmpty()) {
            empty.data.title = QStringLiteral("Файлы не найдены");
        } else {
            empty.data.title = QStringLiteral("Здесь пока пусто");
            empty.data.message = QStringLiteral("Выберите файл на устройстве. До 25 МБ на файл.");
            empty.data.actionLabel = QStringLiteral("Импортировать");
            // This is a copy of the action, so when it becomes empty or is set again the empty
            // page needs a new rebuild, which setProps() starts.
            empty.actions.onAction = m_props.actions.onImport;
        }
        m_empty->setProps(std::move(empty));
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    refreshRows(shown);
    m_stack->setCurrentWidget(m_scroll);
}

// Returns null when the file has left the data, which callers must test. The pointer should be
// used at once and not stored.
const LibraryEntry *LibraryPage::entryById(const QString &id) const
{
    for (const LibraryEntry &entry : m_props.data.files) {
        if (entry.file.id == id)
            return &entry;
    }
    return nullptr;
}

// Builds the widgets for one file, with the signals but without the texts; updateRow() fills those
// in. The wrapper has no parent until refreshRows() places it.
LibraryPage::Row LibraryPage::makeRow(const LibraryEntry &entry)
{
    Row row;
    auto *preview = new HoverPreview;
    row.preview = preview;
    // Handlers capture the id and not the entry, because the row outlives the data it was made
    // from.
    const QString id = entry.file.id;
    if (m_galleryMode) {
        auto *tile = new GalleryTile(preview);
        connect(tile, &GalleryTile::clicked, this, [this, id] {
            if (const LibraryEntry *entry = entryById(id); entry && m_props.actions.onPreview)
                m_props.actions.onPreview(entry->file);
        });
        preview->setChild(tile);
        row.view = tile;
    } else {
        auto *card = new ListCard(preview);
        auto *menu = new IconButton(QStringLiteral("dots"), IconButton::Kind::standard, 36);
        menu->setToolTipSource(QStringLiteral("Действия с файлом"));
        connect(menu, &IconButton::clicked, this, [this, id] { openFileMenu(id); });
        card->setTrailingView(menu);
        connect(card, &ListCard::clicked, this, [this, id] {
            if (const LibraryEntry *entry = entryById(id); entry && m_props.actions.onPreview)
                m_props.actions.onPreview(entry->file);
        });
        preview->setChild(card);
        row.view = card;
        // The list layout reads the size policy of the wrapper, not of the card inside it, so the
        // card's fixed height and height-for-width flag are copied outward.
        QSizePolicy policy = card->sizePolicy();
        preview->setSizePolicy(policy);
    }
    return row;
}

void LibraryPage::updateRow(Row &row, const LibraryEntry &entry)
{
    row.preview->setProps({{m_props.data.animate}, {}});
    if (m_galleryMode) {
        // The cast is sound because refreshRows() discards every row when the form changes, so no
        // card can remain in gallery mode.
        static_cast<GalleryTile *>(row.view.data())->setEntry(entry);
        return;
    }
    auto *card = static_cast<ListCard *>(row.view.data());
    card->setIcon(entry.file.isImage() ? QStringLiteral("picture") : QStringLiteral("document"));
    card->setTitle(entry.file.name);
    card->setDetail(entry.detail, 2);
}

void LibraryPage::refreshRows(const QList<const LibraryEntry *> &shown)
{
    // Rows of the other form (the page switched between list and gallery) are made anew.
    if (m_galleryMode != m_props.data.images) {
        for (Row &row : m_rows)
            delete row.preview.data();
        m_rows.clear();
        // Has to be set before the loop below, since makeRow() and updateRow() choose card or tile
        // by it.
        m_galleryMode = m_props.data.images;
    }
    QHash<QString, Row> kept;
    QList<QWidget *> order;
    m_order.clear();
    for (const LibraryEntry *entry : shown) {
        // take() removes the row from m_rows, so whatever remains after the loop belongs to files
        // no longer shown. An unknown id yields a row with a null preview, and a new one is made.
        Row row = m_rows.take(entry->file.id);
        if (!row.preview)
            row = makeRow(*entry);
        updateRow(row, *entry);
        // The map holds one row per id, so the ids in `shown` are expected to be distinct.
        kept.insert(entry->file.id, row);
        order << row.preview.data();
        m_order << entry->file.id;
    }
    // Deleting the wrapper also deletes the card or tile parented inside it.
    for (Row &row : m_rows)
        delete row.preview.data();
    m_rows = std::move(kept);

    m_listBody->setVisible(!m_galleryMode);
    m_gallery->setVisible(m_galleryMode);
    if (m_galleryMode) {
        for (QWidget *tile : order)
            tile->setParent(m_gallery);
        m_gallery->setTiles(order);
        return;
    }
    // Deletes only the layout items, not the cards. The loop below adds the cards again, which
    // puts reused and new ones in the current order.
    while (m_listLayout->count() > 0)
        delete m_listLayout->takeAt(0);
    for (QWidget *card : order) {
        card->setParent(m_listBody);
        m_listLayout->addWidget(card);
        card->show();
    }
}

QList<ListCard *> LibraryPage::fileCards() const
{
    QList<ListCard *> out;
    // The rows are no measure of what is visible while the empty page is on top, so the result is
    // empty then.
    if (m_galleryMode || m_stack->currentWidget() != m_scroll)
        return out;
    // Goes through m_order because a QHash has no dependable order of its own.
    for (const QString &id : m_order)
        out << static_cast<ListCard *>(m_rows.value(id).view.data());
    return out;
}

QList<QWidget *> LibraryPage::galleryTiles() const
{
    QList<QWidget *> out;
    if (!m_galleryMode || m_stack->currentWidget() != m_scroll)
        return out;
    // Returns the tiles themselves, not the hover wrappers that the gallery lays out.
    for (const QString &id : m_order)
        out << m_rows.value(id).view.data();
    return out;
}

QMenu *LibraryPage::openFileMenu(const QString &id)
{
    const Row row = m_rows.value(id);
    // Tiles have no menu, and an id without a row has nothing to anchor one to; both give null.
    if (!row.view || m_galleryMode)
        return nullptr;
    auto *menu = new QMenu(this);
    // The menu destroys itself when closed, so the returned pointer must not be kept beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // "&&" keeps an ampersand of a translation from becoming a shortcut mark.
    QAction *remove = menu->addAction(
        TranslationContext::tr(QStringLiteral("Удалить")).replace(u'&', QStringLiteral("&&")));
    connect(remove, &QAction::triggered, this, [this, id] {
        // The data may change while the menu is open, so the file is looked up when the item is
        // chosen.
        if (const LibraryEntry *entry = entryById(id); entry && m_props.actions.onDelete)
            m_props.actions.onDelete(entry->file);
    });
    auto *card = static_cast<ListCard *>(row.view.data());
    // Opens at half the card's height on its trailing edge: the right one, or the left one in a
    // right-to-left layout.
    const QPoint at = card->mapToGlobal(
        QPoint(layoutDirection() == Qt::RightToLeft ? 0 : card->width(), card->height() / 2));
    menu->popup(at);
    return menu;
}

void LibraryPage::retranslate()
{
    // The line edit stores the finished translation, so it has to be set again after each language
    // change.
    m_searchField->setPlaceholderText(TranslationContext::tr(QStringLiteral("Имя файла")));
}

void LibraryPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace corvel
