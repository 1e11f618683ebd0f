#pragma once

// The chat composer: pending attachments above a row of the attach button, the message field
// and the send (or stop) button, in a rounded outlined box on the panel colour.
//
// The shell owns the text: it passes it in Data and hears every edit through onTextChanged,
// so a draft survives page changes; setProps sets the field only when the shell's text
// differs from what the field holds, which keeps the caret and the scroll position while the
// user types.

#include "app/ui/bounded_text.h"
#include "app/ui/icon_button.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <map>

class QHBoxLayout;

namespace corvel {

class AttachmentThumbnail;
class ElidedText;

struct ComposerAttachment
{
    QString id;
    QString image; // the attachment's local file when it is an image, else empty
    QString name;

    bool operator==(const ComposerAttachment &) const = default;
};

struct ComposerProps
{
    struct Data
    {
        QString text;
        QList<ComposerAttachment> attachments; // in the order shown
        bool busy = false;                     // a guarded action runs or a reply is being produced

        bool operator==(const Data &) const = default;
    };
    struct Actions
    {
        std::function<void()> onSend;            // Enter and the send button
        std::function<void()> onSendHistoryOnly; // Ctrl+Enter
        std::function<void()> onAttach;
        std::function<void(const QString &id)> onRemoveAttachment;
        std::function<void(const QString &id)> onOpenAttachment;
        // Given only while a reply is being produced: the stop button replaces send.
        std::function<void()> onStop;
        // Every edit of the message text.
        std::function<void(const QString &text)> onTextChanged;
    };
    Data data;
    Actions actions;
};

// Whether the send button is enabled: not busy, and some text or an attachment to send.
bool composerCanSend(bool busy, const QString &text, bool hasAttachments);

// The message field: 1 to 4 lines, then it scrolls; at most kMaxLength units, typed or
// pasted; Enter and Ctrl+Enter (also on key repeat) send, Shift+Enter breaks the line.
class MessageField : public BoundedText<QTextEdit>
{
    Q_OBJECT
public:
    static constexpr int kMaxLength = 16000;

    explicit MessageField(QWidget *parent = nullptr);

    QString text() const;
    int visibleLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void sendRequested();
    void sendHistoryOnlyRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyMetrics();
    void fitHeight();
    void retranslate();

    int m_lines = 1;
};

class Composer : public QWidget
{
    Q_OBJECT
public:
    explicit Composer(QWidget *parent = nullptr);
    ~Composer() override;

    void setProps(ComposerProps props);
    const ComposerProps &props() const { return m_props; }

    MessageField *field() const { return m_field; }
    IconButton *attachButton() const { return m_attach; }
    IconButton *sendButton() const { return m_send; }
    IconButton *stopButton() const { return m_stop; }
    // The attachment row, hidden when there are no attachments.
    QWidget *attachmentRow() const { return m_row; }
    // The row's height in logical pixels: 86 with an image among the attachments, else 50.
    static double attachmentRowHeight(const QList<ComposerAttachment> &attachments);
    // The widget showing one attachment, or null.
    QWidget *attachmentView(const QString &id) const;

    void focusMessage();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyMetrics();
    void applyActions();
    void updateAttachments();
    void updateSend();
    void textEdited();

    ComposerProps m_props;
    bool m_initialised = false;
    bool m_settingText = false;
    MessageField *m_field = nullptr;
    IconButton *m_attach = nullptr;
    IconButton *m_send = nullptr;
    IconButton *m_stop = nullptr;
    QScrollArea *m_row = nullptr;
    QWidget *m_rowBody = nullptr;
    QHBoxLayout *m_rowLayout = nullptr;
    QHBoxLayout *m_inputRow = nullptr;
    // The attachment views by id, reused while their attachment stays.
    std::map<QString, QPointer<QWidget>> m_items;
};

} // namespace corvel
