#pragma once

// The conversation of a chat page: user bubbles at the end side, assistant entries at the
// start side, laid out from the bottom up so the newest entry sits right above the composer.
//
// Long chats stay smooth: only the rows in and near the viewport exist as widgets; the
// others are known by a height (measured once shown, estimated before), rows leaving the
// screen go back to a pool and are reused for the next ones, and an update touches only the
// rows whose message changed. The answer being produced updates its own row alone. The list
// stays at the bottom while it is there; scrolled up, the rows being read stay in place
// whatever grows below them.

#include "app/core/workspace.h"
#include "app/pages/message_entries.h"
#include "app/ui/assistant_text.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QTextBrowser;

namespace corvel {

class AttachmentThumbnail;
class BrandMark;
class ElidedText;

// A library file with the place of its bytes, to show attachments.
struct ChatFile
{
    LibraryFile file;
    QString localPath;

    bool operator==(const ChatFile &) const = default;
};

struct MessageListProps
{
    struct Data
    {
        QString chatId; // another chat starts again at the bottom
        QList<Message> messages;
        std::optional<QString> pendingAnswer;
        QList<ChatFile> files; // the whole library

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void(const QString &address)> onOpenSource;
        std::function<void(const LibraryFile &)> onPreview;
        std::function<void(const QString &message)> onMessage;
    };
    Data data;
    Actions actions;
};

// One attachment of a user message as its bubble shows it.
struct ShownAttachment
{
    enum class Kind
    {
        removed, // "Вложение удалено"
        image,   // a thumbnail
        file,    // a chip with the name
    };
    Kind kind = Kind::removed;
    ChatFile file;

    bool operator==(const ShownAttachment &) const = default;
};

QList<ShownAttachment> shownAttachments(const QStringList &fileIds, const QList<ChatFile> &files);

// A message's time of day in local time, in the locale's short form.
QString messageTime(const UtcTime &sentAt);

class MessageRow : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual MessageEntry::Kind kind() const = 0;
    bool hasHeightForWidth() const override { return true; }
};

// A user message: the text, its attachments and the time in a bubble at the end side, at most
// 600 px wide and at least 34 px from the start side.
class UserBubble : public MessageRow
{
    Q_OBJECT
public:
    explicit UserBubble(QWidget *parent = nullptr);

    struct Content
    {
        QString text;
        QList<ShownAttachment> attachments;
        QString time;

        bool operator==(const Content &) const = default;
    };
    void setContent(const Content &content);
    const Content &content() const { return m_content; }
    void setActions(std::function<void(const LibraryFile &)> onPreview);

    MessageEntry::Kind kind() const override { return MessageEntry::Kind::user; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    QTextBrowser *textView() const { return m_text; }
    // The views of the attachments, in order.
    const QList<QWidget *> &attachmentViews() const { return m_attachments; }
    // The bubble's box in this row.
    QRect bubbleRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Geometry
    {
        QRect bubble;
        QRect text;
        QList<QRect> attachments;
        QRect time;
        int height = 0;
    };
    const Geometry &geometryFor(int width) const;
    Geometry computeGeometry(int width) const;
    void applyMetrics();
    void place();

    Content m_content;
    // The last geometry computed, for its width; laying text out is what costs.
    mutable std::optional<QPair<int, Geometry>> m_geometry;
    mutable Qt::LayoutDirection m_geometryDirection = Qt::LeftToRight;
    std::function<void(const LibraryFile &)> m_onPreview;
    QTextBrowser *m_text = nullptr;
    QList<QWidget *> m_attachments;
    ElidedText *m_time = nullptr;
};

// An assistant message, or the answer being produced: the mark and a label above the reply
// rendered by AssistantText, at the start side and at most 780 px wide.
class AssistantEntry : public MessageRow
{
    Q_OBJECT
public:
    explicit AssistantEntry(QWidget *parent = nullptr);

    struct Content
    {
        QString label; // a Russian source text
        QString text;
        QList<ChatSource> sources;

        bool operator==(const Content &) const = default;
    };
    void setContent(const Content &content);
    const Content &content() const { return m_content; }
    void setActions(std::function<void(const QString &)> onOpenSource,
                    std::function<void(const QString &)> onMessage);

    MessageEntry::Kind kind() const override { return MessageEntry::Kind::assistant; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    AssistantText *reply() const { return m_reply; }
    ElidedText *label() const { return m_label; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int contentWidth(int width) const;

    Content m_content;
    QWidget *m_body = nullptr;
    ElidedText *m_label = nullptr;
    AssistantText *m_reply = nullptr;
    std::function<void(const QString &)> m_onOpenSource;
    std::function<void(const QString &)> m_onMessage;
};

class MessageList : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit MessageList(QWidget *parent = nullptr);
    ~MessageList() override;

    void setProps(MessageListProps props);
    const MessageListProps &props() const { return m_props; }
    // The answer being produced grew: only its row changes.
    void setPendingAnswer(const QString &text);

    // Lays the rows out now rather than at the next turn of the event loop.
    void layoutNow();

    const QList<MessageEntry> &entries() const { return m_entries; }
    // The row showing an entry, while it is built.
    MessageRow *rowAt(qsizetype entry) const;
    qsizetype builtRows() const;
    // Row widgets made since the list was made (rows are reused, so this stays small).
    int rowsCreated() const { return m_rowsCreated; }
    bool atBottom() const { return m_offset <= 0; }
    void scrollToBottom();
    // The entry at the top of the view and where its top is, in viewport pixels.
    std::optional<QPair<qsizetype, int>> topVisibleEntry() const;
    int contentHeight() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Slot
    {
        MessageEntry entry;
        int height = -1; // measured at m_measuredWidth; -1: estimate
        // The estimate, for the width it was made at.
        mutable int estimated = -1;
        mutable int estimatedWidth = -1;
        QPointer<MessageRow> row;
        bool stale = true; // the row shows other content than the entry's
    };

    static Slot makeSlot(const MessageEntry &entry);
    void scheduleLayout();
    void relayout();
    void fill(const QRect &column, int viewHeight);
    int slotHeight(const Slot &slot) const;
    int estimate(const MessageEntry &entry) const;
    QList<int> tops() const;
    MessageRow *acquire(MessageEntry::Kind kind);
    void release(Slot &slot);
    void show(Slot &slot, int width);
    QString pendingText() const;
    QRect column() const;
    void syncScrollBar(int total);
    std::optional<QPair<qsizetype, int>> topVisibleEntry(const QList<int> &tops) const;

    MessageListProps m_props;
    bool m_initialised = false;
    QList<MessageEntry> m_entries;
    QList<Slot> m_slots;
    QList<QPointer<MessageRow>> m_pool;
    int m_offset = 0;
    int m_measuredWidth = -1;
    int m_rowsCreated = 0;
    bool m_layoutPending = false;
    bool m_syncingBar = false;
    // While scrolled up: the entry read at the top of the view and its place.
    std::optional<QPair<qsizetype, int>> m_anchor;
};

} // namespace corvel
