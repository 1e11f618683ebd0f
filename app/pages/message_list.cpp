/*
 * Shows a chat as a scrolling column of question bubbles and rendered replies, building row
 * widgets just for entries near the view. setProps matches new entries to old slots by message
 * position and marks changed ones stale; relayout then fills, measures and places the nearby rows
 * and hands distant ones to a pool for reuse. m_offset is the distance from the end of the
 * content, so 0 follows a growing answer, while m_anchor keeps the top entry still for a reader
 * who has scrolled up. Size changes inside a row schedule another relayout.
 */
#include "app/pages/message_list.h"

#include "app/core/translation.h"
#include "app/pages/page_column.h"
#include "app/ui/appearance_context.h"
#include "app/ui/attachment_thumbnail.h"
#include "app/ui/brand_views.h"
#include "app/ui/elided_text.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icons.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace corvel {

namespace {

constexpr double kBubbleMaxWidth = 600;
constexpr double kBubbleStartIndent = 34;
constexpr double kAssistantMaxWidth = 780;
constexpr double kBubblePadX = 16;
constexpr double kBubblePadY = 11;
constexpr double kThumbnailWidth = 190;
constexpr double kThumbnailHeight = 136;
constexpr double kChipHeight = 36;
constexpr double kLineHeightPercent = 140;
constexpr double kEntryGap = 22;
constexpr double kListPad = 16;
constexpr double kMarkSize = 17;
// Rows this far beyond the view (in view heights) are built ahead of the scroll, and rows
// further than twice that go back to the pool.
constexpr int kOverscan = 1;
// Upper limit on hidden rows kept for reuse; release() drops the oldest beyond it.
constexpr int kPoolSize = 24;

// User text: plain, selectable, as tall as its lines, with a line height of 1.4.
class BubbleText : public QTextBrowser
{
public:
    // UserBubble sizes this widget from its own measurement of the text, which leaves no room for
    // scroll bars, a frame or a document margin.
    explicit BubbleText(QWidget *parent) : QTextBrowser(parent)
    {
        setOpenLinks(false);
        setUndoRedoEnabled(false);
        setFrameShape(QFrame::NoFrame);
        setStyleRole(this, StyleRole::bare);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Keyboard selection would otherwise show a caret in text that cannot be edited.
        setCursorWidth(0);
        viewport()->setAutoFillBackground(false);
        document()->setDocumentMargin(0);
    }

protected:
    // Never a resource: the text is the user's own, shown as written.
    QVariant loadResource(int, const QUrl &) override { return {}; }
    // An ignored wheel event goes on to the parent, so turning the wheel over a bubble scrolls the
    // list.
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back ||
            event->key() == Qt::Key_Forward) {
            event->ignore();
            return;
        }
        QTextBrowser::keyPressEvent(event);
    }
};

// Fills both the document on screen and the one computeGeometry measures with. Sharing the font,
// margin and line height keeps the two layouts alike; a format set on one alone would make the
// measured height wrong. The line height is a block format, so it is merged into all blocks after
// the text is set.
void fillDocument(QTextDocument *doc, const QString &text, const QFont &font)
{
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);
    doc->setPlainText(text);
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(block);
}

// An attached document: a paper clip and its name on one line. A tap opens it.
class AttachmentChip : public QAbstractButton
{
public:
    explicit AttachmentChip(QWidget *parent) : QAbstractButton(parent)
    {
        followFocusReasons();
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    void setName(const QString &name)
    {
        m_name = name;
        setAccessibleName(name);
        update();
    }
    // The width at which the name fits unshortened: 12 before the icon, 18 for it, 8 between and
    // 14 after the name, plus one spare pixel. paintEvent uses the same distances, so change both
    // together.
    int naturalWidth() const
    {
        const QFontMetrics metrics(UiScale::font(TextStyle::bodyMedium));
        return UiScale::px(12 + 18 + 8 + 14) + metrics.horizontalAdvance(m_name) + 1;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const color::ColorScheme s = AppearanceContext::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), UiScale::px(10),
                             UiScale::px(10));
        p.fillPath(shape, QColor::fromRgba(s.surfaceContainer));
        // Pressed wins over hovered: the layer is 0.12 opaque while down and 0.06 under the
        // pointer.
        if (underMouse() || isDown()) {
            QColor layer = QColor::fromRgba(s.onSurface);
            layer.setAlphaF(isDown() ? 0.12 : 0.06);
            p.fillPath(shape, layer);
        }
        if (showsFocusRing(this))
            p.strokePath(shape, QPen(QColor::fromRgba(s.primary), UiScale::px(2)));
        // Painter coordinates do not follow the layout direction, so the icon and name boxes are
        // mirrored by hand below.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int icon = UiScale::px(18);
        QRectF iconBox(UiScale::px(12), (height() - icon) / 2.0, icon, icon);
        if (rtl)
            iconBox.moveRight(width() - UiScale::px(12));
        paintIcon(p, QStringLiteral("paperclip"), iconBox, QColor::fromRgba(s.onSurfaceVariant));
        p.setFont(UiScale::font(TextStyle::bodyMedium));
        p.setPen(QColor::fromRgba(s.onSurface));
        const int start = UiScale::px(12 + 18 + 8);
        QRect nameBox(start, 0, width() - start - UiScale::px(14), height());
        if (rtl)
            nameBox.moveLeft(UiScale::px(14));
        drawTextLine(p, nameBox, Qt::AlignLeading, layoutDirection(), m_name);
    }
    void enterEvent(QEnterEvent *event) override
    {
        // The hover layer depends on underMouse(), so entering and leaving each need a repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    QString m_name;
};

} // namespace

// Gives one result per id, in the order of the ids and with repeats kept. An id with no match in
// `files` becomes a `removed` entry with an empty file, so the message still shows that something
// was attached.
QList<ShownAttachment> shownAttachments(const QStringList &fileIds, const QList<ChatFile> &files)
{
    QList<ShownAttachment> shown;
    for (const QString &id : fileIds) {
        const auto it = std::find_if(files.cbegin(), files.cend(),
                                     [&](const ChatFile &f) { return f.file.id == id; });
        if (it == files.cend()) {
            shown.append({ShownAttachment::Kind::removed, {}});
            continue;
        }
        shown.append(
            {it->file.isImage() ? ShownAttachment::Kind::image : ShownAttachment::Kind::file, *it});
    }
    return shown;
}

// Gives the time of day without the date. The stored microseconds are divided down to milliseconds
// and read as UTC before the change to local time; reading them as local would shift the hour by
// the zone's offset.
QString messageTime(const UtcTime &sentAt)
{
    const QDateTime utc =
        QDateTime::fromMSecsSinceEpoch(sentAt.microsecondsSinceEpoch() / 1000, Qt::UTC);
    return QLocale().toString(utc.toLocalTime().time(), QLocale::ShortFormat);
}

UserBubble::UserBubble(QWidget *parent) : MessageRow(parent)
{
    m_text = new BubbleText(this);
    m_time = new ElidedText(this);
    m_time->setTextStyle(TextStyle::labelSmall, QFont::Normal);
    m_time->setInk(&color::ColorScheme::onSurfaceVariant);
    m_time->setAlignment(Qt::AlignTrailing);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &UserBubble::applyMetrics);
    // Comes after both children exist, because it fills m_text and place() moves m_time.
    applyMetrics();
}

void UserBubble::applyMetrics()
{
    // The text's line height lives in its blocks: lay it out again at the new size.
    fillDocument(m_text->document(), m_content.text, UiScale::font(TextStyle::bodyLarge));
    // The cached geometry is keyed by width and direction, not by zoom, so it has to be dropped by
    // hand.
    m_geometry.reset();
    updateGeometry();
    place();
}

void UserBubble::setActions(std::function<void(const LibraryFile &)> onPreview)
{
    m_onPreview = std::move(onPreview);
}

void UserBubble::setContent(const Content &content)
{
    // An empty document means the text was not filled yet or is itself empty. Such a bubble goes
    // through the steps below again, which leaves its attachments alone unless they changed.
    if (content == m_content && !m_text->document()->isEmpty())
        return;
    // Both comparisons need the old content, so they come before m_content is overwritten.
    const bool attachmentsChanged = content.attachments != m_content.attachments;
    const bool textChanged = content.text != m_content.text || m_text->document()->isEmpty();
    m_content = content;
    if (textChanged)
        fillDocument(m_text->document(), m_content.text, UiScale::font(TextStyle::bodyLarge));
    m_text->setVisible(!m_content.text.isEmpty());
    if (m_time->text() != m_content.time)
        m_time->setText(m_content.time);
    // The views are rebuilt just when the attachments differ, so a change of text or time keeps
    // the existing thumbnails.
    if (attachmentsChanged) {
        qDeleteAll(m_attachments);
        m_attachments.clear();
        for (const ShownAttachment &a : m_content.attachments) {
            QWidget *view = nullptr;
            // Copied, because the handler outlives this loop and m_content may be replaced before
            // the tap. m_onPreview is looked up at the tap, so a callback set later is the one
            // that runs.
            const LibraryFile file = a.file.file;
            const auto open = [this, file] {
                if (m_onPreview)
                    m_onPreview(file);
            };
            switch (a.kind) {
            case ShownAttachment::Kind::removed: {
                auto *label = new ElidedText(this);
                label->setTextStyle(TextStyle::bodySmall);
                label->setInk(&color::ColorScheme::onSurfaceVariant);
                label->setAlignment(Qt::AlignTrailing);
                label->setSourceText(QStringLiteral("Вложение удалено"));
                view = label;
                break;
            }
            case ShownAttachment::Kind::image: {
                auto *thumbnail = new AttachmentThumbnail(this);
                thumbnail->setProps({{a.file.localPath, file.name}, {open}});
                view = thumbnail;
                break;
            }
            case ShownAttachment::Kind::file: {
                auto *chip = new AttachmentChip(this);
                chip->setName(file.name);
                connect(chip, &QAbstractButton::clicked, this, open);
                view = chip;
                break;
            }
            }
            // A child made after its parent was shown stays hidden until it is shown explicitly.
            view->show();
            // m_attachments runs parallel to m_content.attachments. computeGeometry relies on that
            // when it casts the view at a `file` position to AttachmentChip.
            m_attachments << view;
        }
    }
    // The order matters: the geometry is dropped once the text and views are in place, and place()
    // then computes it anew from them.
    m_geometry.reset();
    updateGeometry();
    place();
    update();
}

// Keeps the result for one width, since a layout pass asks for the height, the placement and the
// painting at the same width. The reference holds until the cache is reset or another width or
// direction is asked for. Direction is part of the key because the rectangles are stored already
// mirrored.
const UserBubble::Geometry &UserBubble::geometryFor(int width) const
{
    if (!m_geometry || m_geometry->first != width || m_geometryDirection != layoutDirection()) {
        m_geometry = QPair<int, Geometry>{width, computeGeometry(width)};
        m_geometryDirection = layoutDirection();
    }
    return m_geometry->second;
}

// Works out all rectangles in left-to-right terms and mirrors them at the end. For instance, where
// px() returns its argument, a row 700 wide gives maxBubble = min(600, 666) = 600 and innerMax =
// 568. A text 201 wide, wider than the time and without attachments, gives a bubble of 201 + 32 =
// 233, starting at 467, with the text at 684 - 201 = 483, which is 16 inside it.
UserBubble::Geometry UserBubble::computeGeometry(int width) const
{
    Geometry g;
    const int padX = UiScale::px(kBubblePadX);
    const int padY = UiScale::px(kBubblePadY);
    const int gap = UiScale::px(8);
    // The floor of 80 keeps innerMax positive in a very narrow row, or before the row has a width.
    const int maxBubble = qMax(UiScale::px(80), qMin(UiScale::px(kBubbleMaxWidth),
                                                     width - UiScale::px(kBubbleStartIndent)));
    const int innerMax = maxBubble - 2 * padX;

    int textWidth = 0;
    int textHeight = 0;
    if (!m_content.text.isEmpty()) {
        QTextDocument measure;
        fillDocument(&measure, m_content.text, UiScale::font(TextStyle::bodyLarge));
        measure.setTextWidth(innerMax);
        // idealWidth() is the width the wrapped lines really use, so a short question gets a
        // narrow bubble. The height is measured at innerMax but the text is shown at textWidth;
        // rounding up and adding a pixel keeps the last word of a line from wrapping there.
        textWidth = qMin(innerMax, int(std::ceil(measure.idealWidth())) + 1);
        textHeight = int(std::ceil(measure.size().height()));
    }
    QList<QSize> sizes;
    for (qsizetype i = 0; i < m_content.attachments.size(); ++i) {
        const ShownAttachment &a = m_content.attachments[i];
        QWidget *view = m_attachments.value(i);
        switch (a.kind) {
        case ShownAttachment::Kind::removed: {
            const QFontMetrics metrics(UiScale::font(TextStyle::bodySmall));
            sizes << QSize(
                qMin(innerMax,
                     metrics.horizontalAdvance(TranslationContext::tr("Вложение удалено")) + 1),
                metrics.height());
            break;
        }
        case ShownAttachment::Kind::image:
            sizes << QSize(qMin(innerMax, UiScale::px(kThumbnailWidth)),
                           UiScale::px(kThumbnailHeight));
            break;
        case ShownAttachment::Kind::file: {
            // value(i) gives null where no view exists at that position; the chip then counts as
            // 160 wide.
            const int natural =
                view ? static_cast<AttachmentChip *>(view)->naturalWidth() : UiScale::px(160);
            sizes << QSize(qMin(innerMax, natural), UiScale::px(kChipHeight));
            break;
        }
        }
    }
    const QFontMetrics timeMetrics(UiScale::font(TextStyle::labelSmall, QFont::Normal));
    const QSize timeSize(timeMetrics.horizontalAdvance(m_content.time) + 1, timeMetrics.height());

    int inner = qMax(textWidth, timeSize.width());
    for (const QSize &s : sizes)
        inner = qMax(inner, s.width());
    inner = qMin(inner, innerMax);
    const int bubbleWidth = inner + 2 * padX;

    // Stacked top to bottom, each part against the bubble's end edge.
    int y = padY;
    const int end = width - padX; // in left-to-right terms
    // Captures y by reference, so each call uses the height reached so far; y must be advanced
    // after the call, not before.
    const auto atEnd = [&](int w, int h) { return QRect(end - w, y, w, h); };
    if (!m_content.text.isEmpty()) {
        g.text = atEnd(textWidth, textHeight);
        y += textHeight + gap;
    }
    for (const QSize &s : sizes) {
        g.attachments << atEnd(s.width(), s.height());
        y += s.height() + gap;
    }
    // Takes back the gap left after the last part, as the time sits closer, 4 below it. With a
    // text 40 high: 11 + 40 + 8 - 8 + 4 puts the time at 55.
    y -= gap;
    y += UiScale::px(4);
    g.time = atEnd(timeSize.width(), timeSize.height());
    y += timeSize.height() + padY;
    g.bubble = QRect(width - bubbleWidth, 0, bubbleWidth, y);
    g.height = y;
    // Each rectangle is mirrored within the whole row, so the bubble moves to the left edge while
    // its parts keep their distance from it.
    if (layoutDirection() == Qt::RightToLeft) {
        const QRect row(0, 0, width, y);
        const auto flip = [&](QRect &r) { r = QStyle::visualRect(Qt::RightToLeft, row, r); };
        flip(g.bubble);
        flip(g.text);
        flip(g.time);
        for (QRect &r : g.attachments)
            flip(r);
    }
    return g;
}

int UserBubble::heightForWidth(int width) const
{
    return geometryFor(width).height;
}

QSize UserBubble::sizeHint() const
{
    // Before the first layout the width is 0, and a height for that would be far too tall.
    const int w = width() > 0 ? width() : UiScale::px(kBubbleMaxWidth);
    return {w, heightForWidth(w)};
}

QRect UserBubble::bubbleRect() const
{
    return geometryFor(width()).bubble;
}

void UserBubble::place()
{
    const Geometry &g = geometryFor(width());
    // With no text the rectangle was left unset and the view is hidden, so it is not moved.
    if (!m_content.text.isEmpty())
        m_text->setGeometry(g.text);
    for (qsizetype i = 0; i < m_attachments.size() && i < g.attachments.size(); ++i)
        m_attachments[i]->setGeometry(g.attachments[i]);
    m_time->setGeometry(g.time);
}

void UserBubble::resizeEvent(QResizeEvent *)
{
    place();
}

void UserBubble::changeEvent(QEvent *event)
{
    // "Вложение удалено" takes the room of its translation.
    if (event->type() == QEvent::LanguageChange) {
        // The cache does not know about the language either, so it is dropped here as it is for
        // zoom.
        m_geometry.reset();
        updateGeometry();
        place();
    }
    MessageRow::changeEvent(event);
}

void UserBubble::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect bubble = geometryFor(width()).bubble;
    const double radius = UiScale::px(20);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(bubble), radius, radius);
    p.fillPath(shape, QColor::fromRgba(s.surfaceContainerHigh));
}

AssistantEntry::AssistantEntry(QWidget *parent) : MessageRow(parent)
{
    // The body holds the layout while the entry itself has none. That lets resizeEvent keep the
    // body narrower than the row.
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(new BrandMark(kMarkSize, m_body), 0, Qt::AlignVCenter);
    m_label = new ElidedText(m_body);
    m_label->setTextStyle(TextStyle::labelLarge, QFont::DemiBold);
    m_label->setInk(&color::ColorScheme::onSurfaceVariant);
    // Ignoring the label's own width keeps a long label from forcing the body wider than the room
    // it is given; it takes what the mark leaves.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_label, 1, Qt::AlignVCenter);
    column->addLayout(header);
    m_reply = new AssistantText(m_body);
    column->addWidget(m_reply);
    // Captures the two layouts by pointer. They belong to m_body and so go with this entry, which
    // is also the connection's context.
    const auto metrics = [column, header] {
        column->setSpacing(UiScale::px(8));
        header->setSpacing(UiScale::px(8));
    };
    metrics();
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, metrics);
}

// The reply takes text, sources and callbacks as one set, so new callbacks are sent along with the
// current content, just as setContent sends new content with the current callbacks.
void AssistantEntry::setActions(std::function<void(const QString &)> onOpenSource,
                                std::function<void(const QString &)> onMessage)
{
    m_onOpenSource = std::move(onOpenSource);
    m_onMessage = std::move(onMessage);
    AssistantTextProps props{{m_content.text, m_content.sources}, {m_onOpenSource, m_onMessage}};
    m_reply->setProps(std::move(props));
}

void AssistantEntry::setContent(const Content &content)
{
    // Compared with the old content, so before m_content changes. The second test covers the first
    // call, when both labels may be equal but nothing is shown yet.
    if (content.label != m_content.label || m_label->text().isEmpty())
        m_label->setSourceText(content.label);
    m_content = content;
    AssistantTextProps props{{m_content.text, m_content.sources}, {m_onOpenSource, m_onMessage}};
    m_reply->setProps(std::move(props));
    // A block the reply just made would be shown only at the next turn of the event loop,
    // and a hidden view takes no room: show it now, so this entry's height is right at once.
    for (QWidget *child : m_reply->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // A child that was shown or hidden explicitly carries this attribute, so parts the reply
        // hid on purpose stay hidden.
        if (child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
    }
}

// Passes a size change upwards: the body's layout request arrives here, updateGeometry() posts one
// to the list's viewport, and MessageList::viewportEvent schedules a relayout. Without this link a
// reply that grew later would keep its old row height.
bool AssistantEntry::event(QEvent *event)
{
    // The reply's size changed; the list lays its rows out itself, so pass the news on.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return MessageRow::event(event);
}

int AssistantEntry::contentWidth(int width) const
{
    return qMin(width, UiScale::px(kAssistantMaxWidth));
}

int AssistantEntry::heightForWidth(int width) const
{
    const int w = contentWidth(width);
    // Asks the layout for the height at the width the body will get, not the one it has now, so
    // the list can measure before it places the row.
    return m_body->layout()->totalHeightForWidth(w);
}

QSize AssistantEntry::sizeHint() const
{
    const int w = width() > 0 ? width() : UiScale::px(kAssistantMaxWidth);
    return {w, heightForWidth(w)};
}

void AssistantEntry::resizeEvent(QResizeEvent *)
{
    const int w = contentWidth(width());
    const QRect box(0, 0, w, height());
    // On a row wider than the limit the body stays at the start side: left, or right in a
    // right-to-left layout.
    m_body->setGeometry(QStyle::visualRect(layoutDirection(), rect(), box));
}

MessageList::MessageList(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        m_measuredWidth = -1;
        scheduleLayout();
    });
    setProps({});
}

MessageList::~MessageList() = default;

QString MessageList::pendingText() const
{
    return pendingAnswerText(m_props.data.pendingAnswer.value_or(QString()));
}

MessageList::Slot MessageList::makeSlot(const MessageEntry &entry)
{
    Slot slot;
    slot.entry = entry;
    return slot;
}

void MessageList::setProps(MessageListProps props)
{
    // Taken over before the comparison, so new callbacks count even when the data is unchanged and
    // nothing is laid out.
    m_props.actions = std::move(props.actions);
    if (m_initialised && props.data == m_props.data)
        return;
    // Message positions identify entries within one chat only. In another chat position 3 is a
    // different message, so all slots start anew.
    const bool fresh = !m_initialised || props.data.chatId != m_props.data.chatId;
    const bool filesChanged = props.data.files != m_props.data.files;
    const MessageListProps::Data old = std::move(m_props.data);
    m_initialised = true;
    m_props.data = std::move(props.data);
    const MessageListProps::Data &d = m_props.data;
    const QList<MessageEntry> entries = messageEntries(d.messages, d.pendingAnswer);

    QList<Slot> next;
    next.reserve(entries.size());
    if (fresh) {
        // Released rather than deleted, so the next chat can fill these rows with its own
        // messages.
        for (Slot &slot : m_slots)
            release(slot);
        for (const MessageEntry &entry : entries)
            next.append(makeSlot(entry));
        m_offset = 0;
        m_anchor.reset();
    } else {
        // Entries keep their rows by key: the message's position, or the pending answer.
        QHash<qsizetype, qsizetype> oldByKey;
        // Each message has its own position and at most one entry is pending, under -1, so no two
        // slots share a key.
        for (qsizetype i = 0; i < m_slots.size(); ++i)
            oldByKey.insert(m_slots[i].entry.message, i);
        QList<bool> taken(m_slots.size(), false);
        for (const MessageEntry &entry : entries) {
            Slot slot = makeSlot(entry);
            const auto found = oldByKey.constFind(entry.message);
            if (found != oldByKey.cend()) {
                Slot &previous = m_slots[*found];
                if (previous.entry.kind == entry.kind) {
                    taken[*found] = true;
                    slot.row = previous.row;
                    // An old height is closer to the truth than an estimate, so it serves until
                    // show() measures the row again.
                    slot.height = previous.height;
                    bool same = previous.entry == entry;
                    // The entry holds just kind, position and label, so the content has to be
                    // compared through the old and new data. A question also depends on the file
                    // list, from which its attachments are looked up.
                    if (same && entry.pending())
                        same = old.pendingAnswer == d.pendingAnswer;
                    else if (same)
                        same = entry.message < old.messages.size() &&
                               old.messages[entry.message] == d.messages[entry.message] &&
                               !(filesChanged && entry.kind == MessageEntry::Kind::user);
                    // A row that was already waiting to be filled stays so, even if this change
                    // did not touch its entry.
                    slot.stale = !same || previous.stale;
                }
            }
            next.append(slot);
        }
        // Slots whose entry went or changed its kind give their rows back, so relayout can fill
        // them for other entries.
        for (qsizetype i = 0; i < m_slots.size(); ++i) {
            if (!taken[i])
                release(m_slots[i]);
        }
        // A question just sent brings the view down to it.
        if (!entries.isEmpty() && entries.back().kind == MessageEntry::Kind::user &&
            !oldByKey.contains(entries.back().message))
            m_offset = 0;
        // The entry read at the top keeps its key; an entry that went falls back to the end.
        if (m_anchor) {
            // Reads the key from the old slots, so this must run before m_slots is replaced below.
            const qsizetype key = m_slots.value(m_anchor->first).entry.message;
            qsizetype mapped = -1;
            for (qsizetype i = 0; i < entries.size(); ++i) {
                if (entries[i].message == key)
                    mapped = i;
            }
            if (mapped < 0)
                m_anchor.reset();
            else
                m_anchor->first = mapped;
        }
    }
    m_entries = entries;
    m_slots = std::move(next);
    scheduleLayout();
}

// The short way for streamed text: it changes the last slot and skips the comparison of all
// messages in setProps. It has no effect unless setProps has given a pending answer before, even
// an empty one.
void MessageList::setPendingAnswer(const QString &text)
{
    if (!m_props.data.pendingAnswer || *m_props.data.pendingAnswer == text)
        return;
    m_props.data.pendingAnswer = text;
    if (m_slots.isEmpty() || !m_slots.back().entry.pending())
        return;
    m_slots.back().stale = true;
    // Only the pending row changes; the rest are placed again where they were.
    relayout();
}

void MessageList::scheduleLayout()
{
    // Several requests in one turn of the event loop share one pass. A direct relayout() clears
    // the flag, and the timer then finds nothing left to do.
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_layoutPending)
            relayout();
    });
}

void MessageList::layoutNow()
{
    relayout();
}

// Just x and width carry meaning here; the height is 0 and relayout supplies each row's own.
QRect MessageList::column() const
{
    const int pad = UiScale::px(kListPad);
    const int width = qMax(0, viewport()->width() - 2 * pad);
    const auto [x, w] = centredColumn(width, UiScale::px(kChatColumnWidth - 2 * kListPad));
    return QRect(pad + x, 0, w, 0);
}

// Guesses a height from the number of characters, without laying out text. With a room of 780 and
// an average character 8 wide, a line holds 97.5 characters, so 200 characters count as 3 lines. A
// blank line still counts as one. The guess only has to be near: the row is measured when it comes
// close to the view.
int MessageList::estimate(const MessageEntry &entry) const
{
    // m_measuredWidth may be -1 or 0, so a floor keeps the room for text positive.
    const int width = qMax(UiScale::px(200), m_measuredWidth);
    const QFontMetrics metrics(UiScale::font(TextStyle::bodyLarge));
    const double line = metrics.height() * kLineHeightPercent / 100.0;
    const auto linesOf = [&](const QString &text, int room) {
        if (text.isEmpty())
            return 0.0;
        const double perLine = qMax(1.0, double(room) / qMax(1, metrics.averageCharWidth()));
        double lines = 0;
        for (const QStringView part : QStringView(text).split(u'\n'))
            lines += std::max(1.0, std::ceil(part.size() / perLine));
        return lines;
    };
    if (entry.kind == MessageEntry::Kind::user) {
        const Message &m = m_props.data.messages[entry.message];
        const int room = qMin(UiScale::px(kBubbleMaxWidth), width) - UiScale::px(2 * kBubblePadX);
        double h = linesOf(m.text, room) * line + UiScale::px(2 * kBubblePadY + 20);
        // The kind of attachment is not looked up here: 0.6 of a thumbnail, about 82, lies between
        // a chip's 36 and an image's 136.
        h += m.fileIds.size() * UiScale::px(kThumbnailHeight * 0.6);
        return int(h);
    }
    const QString text =
        entry.pending() ? pendingText() : m_props.data.messages[entry.message].text;
    const int room = qMin(UiScale::px(kAssistantMaxWidth), width);
    double h = UiScale::px(28) + linesOf(text, room) * metrics.height() * 1.5;
    if (!entry.pending())
        h += m_props.data.messages[entry.message].sources.size() * UiScale::px(96);
    return int(h);
}

int MessageList::slotHeight(const Slot &slot) const
{
    // A measured height stays with the slot after its row is released, so scrolling back does not
    // shift the content.
    if (slot.height >= 0)
        return slot.height;
    // Estimated once per width: the list sums every height on each layout.
    if (slot.estimatedWidth != m_measuredWidth || slot.estimated < 0) {
        slot.estimated = estimate(slot.entry);
        slot.estimatedWidth = m_measuredWidth;
    }
    return slot.estimated;
}

// Holds one value more than there are slots: the last is the total height, so the list is not
// empty even without entries. With paddings of 16, a gap of 22 and heights 100 and 50, the result
// is 16, 138 and 210 - 22 + 16 = 204.
QList<int> MessageList::tops() const
{
    QList<int> tops;
    tops.reserve(m_slots.size() + 1);
    const int gap = UiScale::px(kEntryGap);
    int y = UiScale::px(kListPad);
    for (const Slot &slot : m_slots) {
        tops << y;
        y += slotHeight(slot) + gap;
    }
    // The end of the content: the last gap becomes the bottom padding.
    tops << (m_slots.isEmpty() ? y : y - gap) + UiScale::px(kListPad);
    return tops;
}

int MessageList::contentHeight() const
{
    return tops().back();
}

MessageRow *MessageList::acquire(MessageEntry::Kind kind)
{
    // Searched from the end, so the row released last is reused first. When an answer is finished,
    // its pending row is thus likely to become the message's row. Pointers whose row is gone are
    // dropped on the way.
    for (qsizetype i = m_pool.size() - 1; i >= 0; --i) {
        MessageRow *row = m_pool[i];
        if (!row) {
            m_pool.removeAt(i);
            continue;
        }
        if (row->kind() == kind) {
            m_pool.removeAt(i);
            return row;
        }
    }
    ++m_rowsCreated;
    // Rows call through the list, so they always reach the callbacks the list holds now.
    if (kind == MessageEntry::Kind::user) {
        auto *bubble = new UserBubble(viewport());
        bubble->setActions([this](const LibraryFile &file) {
            if (m_props.actions.onPreview)
                m_props.actions.onPreview(file);
        });
        return bubble;
    }
    auto *assistant = new AssistantEntry(viewport());
    assistant->setActions(
        [this](const QString &address) {
            if (m_props.actions.onOpenSource)
                m_props.actions.onOpenSource(address);
        },
        [this](const QString &message) {
            if (m_props.actions.onMessage)
                m_props.actions.onMessage(message);
        });
    return assistant;
}

// Takes the row from the slot and hides it. The slot keeps its height for the layout and turns
// stale, because the next row it gets will hold another entry's content.
void MessageList::release(Slot &slot)
{
    if (!slot.row)
        return;
    slot.row->hide();
    m_pool.append(slot.row);
    slot.row = nullptr;
    slot.stale = true;
    // The oldest rows go first. deleteLater() waits for the event loop, so a row whose own handler
    // led here can still return.
    while (m_pool.size() > kPoolSize) {
        if (QPointer<MessageRow> extra = m_pool.takeFirst())
            extra->deleteLater();
    }
}

// Makes sure the slot has a filled row and measures it; placing it is left to relayout. The entry
// must belong to the current m_props, as its position indexes the messages there.
void MessageList::show(Slot &slot, int width)
{
    if (!slot.row) {
        slot.row = acquire(slot.entry.kind);
        slot.stale = true;
    }
    if (slot.stale) {
        const MessageEntry &entry = slot.entry;
        if (entry.kind == MessageEntry::Kind::user) {
            const Message &m = m_props.data.messages[entry.message];
            auto *bubble = static_cast<UserBubble *>(slot.row.data());
            bubble->setContent(
                {m.text, shownAttachments(m.fileIds, m_props.data.files), messageTime(m.sentAt)});
        } else {
            auto *assistant = static_cast<AssistantEntry *>(slot.row.data());
            if (entry.pending())
                assistant->setContent({entry.label, pendingText(), {}});
            else {
                const Message &m = m_props.data.messages[entry.message];
                assistant->setContent({entry.label, m.text, m.sources});
            }
        }
        // Filling a row posts a layout request, which brings another pass. With the flag cleared,
        // that pass measures the row but does not fill it again.
        slot.stale = false;
    }
    // Measured on each call, not just after filling, because a reply can change its height by
    // itself and the width may be new.
    slot.height = slot.row->heightForWidth(width);
}

void MessageList::relayout()
{
    m_layoutPending = false;
    const QRect col = column();
    const int width = col.width();
    const int view = viewport()->height();
    if (width != m_measuredWidth)
        m_measuredWidth = width;
    // At the end the view stays at the end, whatever grows; the anchor counts just when the reader
    // has scrolled up.
    const bool stick = m_offset <= 0;
    const bool anchored = !stick && m_anchor && m_anchor->first < m_slots.size();
    const qsizetype anchorEntry = anchored ? m_anchor->first : 0;
    const int anchorY = anchored ? m_anchor->second : 0;

    QList<int> top;
    int contentTop = 0;
    // Where the content starts in the view, for the heights known now.
    const auto place = [&] {
        top = tops();
        const int total = top.back();
        const int range = qMax(0, total - view);
        // The anchored case solves contentTop + top[anchorEntry] = anchorY for m_offset. Say the
        // view is 600, the total 1000 and the offset 100, so contentTop is -300 and an entry at
        // 250 shows at -50. If the end grows by 80, the offset becomes -50 - 600 + 1080 - 250 =
        // 180, contentTop is again -300 and the entry has not moved.
        if (stick)
            m_offset = 0;
        else if (anchored)
            m_offset = anchorY - view + total - top[anchorEntry];
        m_offset = std::clamp(m_offset, 0, range);
        // Content shorter than the view rests at its bottom: 400 in a view of 600 starts at 200.
        contentTop = total <= view ? view - total : view + m_offset - total;
    };
    // Measuring the rows that come into view changes the heights; a few rounds settle it.
    bool changed = true;
    // Each round places with the heights of the round before. The cap of four ends the loop even
    // if the heights keep changing.
    for (int round = 0; round < 4 && changed; ++round) {
        place();
        changed = false;
        for (qsizetype i = 0; i < m_slots.size(); ++i) {
            Slot &slot = m_slots[i];
            const int y = contentTop + top[i];
            const int h = slotHeight(slot);
            // With a view 600 high, a row is skipped if it ends above -600 or starts below 1200.
            if (y + h < -kOverscan * view || y > view + kOverscan * view)
                continue;
            // An unmeasured height is negative, so a first measurement counts as a change and
            // brings another round.
            const int before = slot.height;
            show(slot, width);
            if (slot.height != before)
                changed = true;
        }
    }
    // After a round without changes `top` already fits the heights; it is computed again just when
    // the cap ended the loop.
    if (changed)
        place();
    // Rows far from the view go back to the pool; the rest are placed.
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        if (!slot.row)
            continue;
        const int y = contentTop + top[i];
        const int h = slotHeight(slot);
        // Twice the distance used for building. Rows between the two limits stay as they are, so
        // small scrolls back and forth do not release and refill them.
        if (y + h < -2 * kOverscan * view || y > view + 2 * kOverscan * view) {
            release(slot);
            continue;
        }
        const QRect box(col.x(), y, width, h);
        if (slot.row->geometry() != box)
            slot.row->setGeometry(box);
        if (!slot.row->isVisible())
            slot.row->show();
    }
    syncScrollBar(top.back());
    // Remembered for the next pass, which uses it to hold this entry still when heights above or
    // below change.
    m_anchor = topVisibleEntry(top);
}

std::optional<QPair<qsizetype, int>> MessageList::topVisibleEntry() const
{
    return topVisibleEntry(tops());
}

std::optional<QPair<qsizetype, int>> MessageList::topVisibleEntry(const QList<int> &top) const
{
    const int total = top.back();
    const int view = viewport()->height();
    // The same formula as in relayout; the two must agree, or the stored anchor would move the
    // content on the next pass.
    const int contentTop = total <= view ? view - total : view + m_offset - total;
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        const int y = contentTop + top[i];
        if (y + slotHeight(m_slots[i]) > 0)
            return QPair<qsizetype, int>{i, y};
    }
    return std::nullopt;
}

void MessageList::syncScrollBar(int total)
{
    const int view = viewport()->height();
    const int range = qMax(0, total - view);
    QScrollBar *bar = verticalScrollBar();
    // Changing the range or value makes the scroll bar call scrollContentsBy, which would read a
    // half-updated bar and start a nested relayout.
    m_syncingBar = true;
    bar->setRange(0, range);
    bar->setPageStep(view);
    bar->setSingleStep(UiScale::px(48));
    // The bar counts from the top and m_offset from the end: a range of 400 and an offset of 100
    // give 300.
    bar->setValue(range - m_offset);
    m_syncingBar = false;
}

void MessageList::scrollContentsBy(int, int)
{
    if (m_syncingBar)
        return;
    const QScrollBar *bar = verticalScrollBar();
    m_offset = bar->maximum() - bar->value();
    // Within a hair of the end counts as the end: the list follows an answer again.
    if (m_offset <= UiScale::px(2))
        m_offset = 0;
    // Must follow the new offset and precede relayout, which would otherwise use the old anchor
    // and undo the scroll.
    m_anchor = topVisibleEntry();
    relayout();
}

void MessageList::scrollToBottom()
{
    m_offset = 0;
    relayout();
}

MessageRow *MessageList::rowAt(qsizetype entry) const
{
    // Null also for a valid entry that is too far from the view to have a row.
    return entry >= 0 && entry < m_slots.size() ? m_slots[entry].row.data() : nullptr;
}

qsizetype MessageList::builtRows() const
{
    qsizetype built = 0;
    for (const Slot &slot : m_slots)
        built += slot.row ? 1 : 0;
    return built;
}

void MessageList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void MessageList::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    relayout();
}

bool MessageList::viewportEvent(QEvent *event)
{
    // A row's content changed its height (an image decoded, a code block got a scroll bar).
    if (event->type() == QEvent::LayoutRequest) {
        // Queued, since filling several rows posts several requests, and one pass answers them
        // all.
        scheduleLayout();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void MessageList::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
        // Labels and the pending notice read anew, so the rows are measured again.
        for (Slot &slot : m_slots)
            slot.stale = true;
        scheduleLayout();
    }
    QAbstractScrollArea::changeEvent(event);
}

} // namespace corvel
