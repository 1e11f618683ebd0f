/*
 * Builds the message input: a row of pending attachments above a growing text field with its
 * buttons. The owner's state comes in through Composer::setProps(), which compares it with the
 * last props and touches only what changed; clicks, keys and edits go out through the actions. The
 * field reports Enter as signals and leaves the decision to the owner. Typed text is stored in the
 * props before it is reported, so that the owner handing it back changes nothing. Attachment views
 * are matched by id and reused from one update to the next.
 */
#include "app/ui/composer.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/attachment_thumbnail.h"
#include "app/ui/elided_text.h"
#include "app/ui/icons.h"
#include "app/ui/kit_button.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace corvel {

namespace {

constexpr int kMaxVisibleLines = 4;
constexpr double kChipMaxNameWidth = 140;
constexpr double kImageBoxWidth = 118;
constexpr double kChipHeight = 40;

// A pending document: its icon and name, with a delete mark at the end. A tap opens it.
class AttachmentChip : public KitButton
{
public:
    explicit AttachmentChip(QWidget *parent) : KitButton(parent)
    {
        // As a child widget the button takes its own presses, so removing a document does not also
        // open it.
        m_remove = new IconButton(QStringLiteral("close"), IconButton::Kind::standard, 24, this);
        m_remove->setIconSize(16);
        m_remove->setToolTipSource(trNoop("Убрать вложение"));
        // place() is called directly because a zoom need not change the chip's size, and then no
        // resize event would follow.
        connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
            updateGeometry();
            place();
        });
    }

    void setName(const QString &name)
    {
        if (m_name == name)
            return;
        m_name = name;
        setAccessibleName(name);
        updateGeometry();
        update();
    }
    IconButton *removeButton() const { return m_remove; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(UiScale::font(TextStyle::bodyMedium));
        // A long name is capped here and elided when painted; the spare pixel keeps a short one
        // whole.
        const int name =
            qMin(metrics.horizontalAdvance(m_name) + 1, UiScale::px(kChipMaxNameWidth));
        // From start to end: margin 12, icon 18, gap 8, the name, gap 4, button 24, margin 6. At a
        // scale of 1 a name measured as 100 px gives 72 + 101 = 173. paintEvent() and place() use
        // the same numbers, so change them together.
        return {UiScale::px(12 + 18 + 8 + 4 + 24 + 6) + name, UiScale::px(kChipHeight)};
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

    void paintEvent(QPaintEvent *) override
    {
        const color::ColorScheme s = AppearanceContext::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        shape.addRoundedRect(box, UiScale::px(12), UiScale::px(12));
        p.fillPath(shape, QColor::fromRgba(s.surfaceContainerHighest));
        if (isEnabled() && (underMouse() || isDown())) {
            QColor layer = QColor::fromRgba(s.onSurface);
            layer.setAlphaF(isDown() ? 0.12 : 0.06);
            p.fillPath(shape, layer);
        }
        paintFocusRing(p, shape, s);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int icon = UiScale::px(18);
        const int start = UiScale::px(12);
        QRectF iconBox(start, (height() - icon) / 2.0, icon, icon);
        if (rtl)
            iconBox.moveRight(width() - start);
        QColor ink = QColor::fromRgba(s.onSurfaceVariant);
        if (!isEnabled())
            ink.setAlphaF(0.6);
        paintIcon(p, QStringLiteral("document"), iconBox, ink);
        const QFont font = UiScale::font(TextStyle::bodyMedium);
        p.setFont(font);
        QColor text = QColor::fromRgba(s.onSurface);
        if (!isEnabled())
            text.setAlphaF(0.6);
        p.setPen(text);
        const int nameStart = start + icon + UiScale::px(8);
        const int nameEnd = UiScale::px(4 + 24 + 6);
        // 38 px before the name and 34 after it, the 72 px that sizeHint() adds. Right to left the
        // two sides swap, so the box then starts at `nameEnd`.
        QRect nameBox(nameStart, 0, width() - nameStart - nameEnd, height());
        if (rtl)
            nameBox.moveLeft(nameEnd);
        drawTextLine(p, nameBox, Qt::AlignLeading, layoutDirection(), m_name);
    }

private:
    void place()
    {
        const QSize size = m_remove->sizeHint();
        const int end = UiScale::px(6);
        // The button stands at the end of the reading direction: in a chip 173 px wide at x = 173
        // - 6 - 24 = 143, right to left at 6.
        const int x = layoutDirection() == Qt::RightToLeft ? end : width() - end - size.width();
        m_remove->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
    }

    QString m_name;
    IconButton *m_remove;
};

// A pending picture: a thumbnail 118 px wide with a close button in its top end corner.
class AttachmentImageBox : public QWidget
{
public:
    explicit AttachmentImageBox(QWidget *parent) : QWidget(parent)
    {
        m_thumbnail = new AttachmentThumbnail(this);
        m_remove = new IconButton(QStringLiteral("close"), IconButton::Kind::overlay, 22, this);
        m_remove->setIconSize(14);
        m_remove->setToolTipSource(trNoop("Убрать вложение"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
            updateGeometry();
            place();
        });
    }

    AttachmentThumbnail *thumbnail() const { return m_thumbnail; }
    IconButton *removeButton() const { return m_remove; }
    // The height is only a hint, as the composer fixes it to that of the row.
    QSize sizeHint() const override { return UiScale::size(kImageBoxWidth, 78); }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        m_thumbnail->setGeometry(rect());
        const QSize size = m_remove->sizeHint();
        const int inset = UiScale::px(4);
        const int x = layoutDirection() == Qt::RightToLeft ? inset : width() - inset - size.width();
        m_remove->setGeometry(x, inset, size.width(), size.height());
        // The thumbnail fills the whole box, so the button has to lie above it to be seen and
        // clicked.
        m_remove->raise();
    }

    AttachmentThumbnail *m_thumbnail;
    IconButton *m_remove;
};

// The attachment row scrolls sideways under a vertical wheel too.
class SidewaysScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const QPoint delta = event->angleDelta();
        // A sideways movement wins; the vertical one is used only when there is none.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        if (step == 0) {
            event->ignore();
            return;
        }
        QScrollBar *bar = horizontalScrollBar();
        // A usual wheel notch is 120, so with a single step of 20 the row moves by 120 * 20 / 40 =
        // 60 px. Turning the wheel up gives a positive step and moves towards the row's start; the
        // bar keeps the value within its range.
        bar->setValue(bar->value() - step * bar->singleStep() / 40);
        event->accept();
    }
};

} // namespace

// Busy overrules everything else. Otherwise an attachment is enough without text, while text of
// spaces and line breaks alone is not.
bool composerCanSend(bool busy, const QString &text, bool hasAttachments)
{
    if (busy)
        return false;
    return hasAttachments || !text.trimmed().isEmpty();
}

MessageField::MessageField(QWidget *parent) : BoundedText(kMaxLength, parent)
{
    setObjectName(QStringLiteral("message-input"));
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The height is not left to the layout: fitHeight() sets it from the number of lines.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleRole(this, StyleRole::bare);
    viewport()->setAutoFillBackground(false);
    // Without a margin the document's height is that of its lines alone, which fitHeight() relies
    // on when it divides.
    document()->setDocumentMargin(0);
    // The signal comes for wrapped lines as well as for typed breaks, so every change in height
    // reaches fitHeight().
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MessageField::fitHeight);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &MessageField::applyMetrics);
    applyMetrics();
    retranslate();
}

QString MessageField::text() const
{
    // toPlainText() would turn no-break spaces into plain ones. setProps() would then find the
    // field different from the owner's text and set it again, throwing the caret to the end. The
    // raw text separates paragraphs with U+2029, hence the replacement.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

void MessageField::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter on the number pad carries KeypadModifier; without the mask it would match none of
        // the cases below.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        // Both fire on key repeat too, and while the field is read-only: the owner decides.
        if (modifiers == Qt::NoModifier) {
            event->accept();
            emit sendRequested();
            return;
        }
        if (modifiers == Qt::ControlModifier) {
            event->accept();
            emit sendHistoryOnlyRequested();
            return;
        }
        if (modifiers == Qt::ShiftModifier) {
            event->accept();
            // QTextEdit itself would insert a line separator, U+2028, here, which text() does not
            // turn into a line break. insertClipped() also does nothing when the field is full or
            // read-only.
            insertClipped(QStringLiteral("\n"));
            return;
        }
        // Other combinations, such as Alt+Enter, insert nothing and are left to the parent
        // widgets.
        event->ignore();
        return;
    }
    if (!takeOverflowingKey(event))
        QTextEdit::keyPressEvent(event);
}

void MessageField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QTextEdit::changeEvent(event);
}

void MessageField::resizeEvent(QResizeEvent *event)
{
    // The base class lays the text out for the new width first; the lines may wrap differently, so
    // the height is then worked out again.
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void MessageField::retranslate()
{
    setPlaceholderText(TranslationContext::tr("Напишите сообщение…"));
}

void MessageField::applyMetrics()
{
    setFont(UiScale::font(TextStyle::bodyLarge));
    // Room above and below one line so that the field stands as tall as the buttons.
    const int line = fontMetrics().lineSpacing();
    // With 40 px for the buttons and a line of 24, the pad is 8 and one line stands 8 + 24 + 8 =
    // 40 high. A line taller than the buttons gets no pad.
    const int pad = qMax(0, (UiScale::px(40) - line) / 2);
    setViewportMargins(0, pad, 0, pad);
    fitHeight();
}

void MessageField::fitHeight()
{
    const int line = fontMetrics().lineSpacing();
    const double content = document()->documentLayout()->documentSize().height();
    // Rounds up to whole lines, with 0.01 of a line forgiven for fractions in the layout: at 24 px
    // a line, a height of 48.2 is 2.008 lines and still counts as 2. A height of 150 is 6.25
    // lines, hence 7, cut to 4, and the field scrolls. An empty document counts as one line.
    m_lines = std::clamp(int(std::ceil(content / qMax(1, line) - 0.01)), 1, kMaxVisibleLines);
    const QMargins margins = viewportMargins();
    const int height = m_lines * line + margins.top() + margins.bottom() + 2 * frameWidth();
    // setFixedHeight() leads back here through resizeEvent(); the check ends that round once the
    // height is right. The minimum is compared too, because the height may match by chance before
    // it was ever fixed.
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
        updateGeometry();
    }
}

int MessageField::visibleLines() const
{
    return m_lines;
}

QSize MessageField::sizeHint() const
{
    // height() is what fitHeight() fixed last, so the hint follows the number of lines.
    return {UiScale::px(240), height()};
}

QSize MessageField::minimumSizeHint() const
{
    return {UiScale::px(48), height()};
}

Composer::Composer(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *outer = new QVBoxLayout(this);
    m_row = new SidewaysScrollArea(this);
    m_row->setFrameShape(QFrame::NoFrame);
    m_row->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->setWidgetResizable(true);
    m_row->viewport()->setAutoFillBackground(false);
    m_rowBody = new QWidget;
    m_rowBody->setAutoFillBackground(false);
    m_rowLayout = new QHBoxLayout(m_rowBody);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare width, so that a few attachments stay together at the start.
    m_rowLayout->addStretch(1);
    m_row->setWidget(m_rowBody);
    // setWidget fills the body with the window colour; the row stands on the composer's.
    m_rowBody->setAutoFillBackground(false);
    m_row->hide();
    outer->addWidget(m_row);

    m_inputRow = new QHBoxLayout;
    m_attach = new IconButton(QStringLiteral("plus"), IconButton::Kind::standard, 40, this);
    m_attach->setToolTipSource(trNoop("Прикрепить файл"));
    m_field = new MessageField(this);
    m_send = new IconButton(QStringLiteral("arrow-up"), IconButton::Kind::filled, 40, this);
    m_send->setToolTipSource(trNoop("Отправить сообщение"));
    m_stop = new IconButton(QStringLiteral("stop"), IconButton::Kind::filled, 40, this);
    m_stop->setToolTipSource(trNoop("Остановить ответ"));
    m_stop->hide();
    m_inputRow->addWidget(m_attach, 0, Qt::AlignBottom);
    m_inputRow->addWidget(m_field, 1, Qt::AlignBottom);
    m_inputRow->addWidget(m_send, 0, Qt::AlignBottom);
    m_inputRow->addWidget(m_stop, 0, Qt::AlignBottom);
    outer->addLayout(m_inputRow);

    // The handlers read m_props when they run, so new actions need no new connections.
    connect(m_attach, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onAttach && !m_props.data.busy)
            m_props.actions.onAttach();
    });
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onSend)
            m_props.actions.onSend();
    });
    connect(m_stop, &QAbstractButton::clicked, this, [this] {
        if (m_props.actions.onStop)
            m_props.actions.onStop();
    });
    connect(m_field, &MessageField::sendRequested, this, [this] {
        if (m_props.actions.onSend)
            m_props.actions.onSend();
    });
    connect(m_field, &MessageField::sendHistoryOnlyRequested, this, [this] {
        if (m_props.actions.onSendHistoryOnly)
            m_props.actions.onSendHistoryOnly();
    });
    connect(m_field, &QTextEdit::textChanged, this, &Composer::textEdited);
    // The outline shows where the keyboard is.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Covers both gaining and losing the focus, since the composer draws the outline for its
        // field.
        if (old == m_field || now == m_field)
            update();
    });
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &Composer::applyMetrics);
    applyMetrics();
    // Applies the empty props once, so that without any actions the buttons start out disabled.
    setProps({});
}

Composer::~Composer() = default;

void Composer::applyMetrics()
{
    // The cast holds because the constructor installs a QVBoxLayout as this widget's layout.
    auto *outer = static_cast<QVBoxLayout *>(layout());
    outer->setContentsMargins(UiScale::px(8), UiScale::px(8), UiScale::px(8), UiScale::px(8));
    outer->setSpacing(UiScale::px(8));
    m_inputRow->setSpacing(UiScale::px(6));
    m_rowLayout->setSpacing(UiScale::px(8));
    m_row->setFixedHeight(UiScale::px(attachmentRowHeight(m_props.data.attachments)));
    // Views already there keep fixed heights, so a zoom has to set them again: pictures fill the
    // row, documents keep the chip's height.
    for (auto &[id, item] : m_items) {
        if (item)
            item->setFixedHeight(dynamic_cast<AttachmentImageBox *>(item.data())
                                     ? m_row->height()
                                     : UiScale::px(kChipHeight));
    }
    updateGeometry();
}

// Unscaled height: one picture makes the whole row 86 high, documents alone need 50. Callers pass
// the result through UiScale::px().
double Composer::attachmentRowHeight(const QList<ComposerAttachment> &attachments)
{
    for (const ComposerAttachment &a : attachments) {
        if (!a.image.isEmpty())
            return 86;
    }
    return 50;
}

void Composer::setProps(ComposerProps props)
{
    // Functions cannot be compared, so the actions are replaced on each call, before the early
    // return for unchanged data.
    m_props.actions = std::move(props.actions);
    applyActions();
    if (m_initialised && props.data == m_props.data)
        return;
    // Both comparisons need the old data and so come before the new data is moved in.
    const bool attachmentsChanged =
        !m_initialised || props.data.attachments != m_props.data.attachments;
    const bool busyChanged = !m_initialised || props.data.busy != m_props.data.busy;
    m_initialised = true;
    m_props.data = std::move(props.data);
    // Set only when it differs, because setText() moves the caret to the end. The flag keeps
    // textEdited() from reporting the owner's own text back to it.
    if (m_field->text() != m_props.data.text) {
        m_settingText = true;
        m_field->setText(m_props.data.text);
        m_settingText = false;
    }
    if (busyChanged)
        m_field->setReadOnly(m_props.data.busy);
    if (attachmentsChanged || busyChanged)
        updateAttachments();
    // The first call still saw the old data; the new busy state and attachments need a second one.
    applyActions();
}

void Composer::applyActions()
{
    const ComposerProps::Actions &a = m_props.actions;
    const bool busy = m_props.data.busy;
    m_attach->setEnabled(a.onAttach && !busy);
    // Whether there is something to stop is told by onStop being set, not by `busy`; the stop and
    // send buttons share one place and exactly one of them is shown.
    const bool stopping = bool(a.onStop);
    m_stop->setVisible(stopping);
    m_send->setVisible(!stopping);
    m_stop->setEnabled(stopping);
    for (auto &[id, item] : m_items) {
        if (item)
            item->setEnabled(!busy);
    }
    updateSend();
}

// Reads the text from the field rather than the props, since textEdited() calls this before it
// stores the new text.
void Composer::updateSend()
{
    m_send->setEnabled(
        bool(m_props.actions.onSend) &&
        composerCanSend(m_props.data.busy, m_field->text(), !m_props.data.attachments.isEmpty()));
}

void Composer::textEdited()
{
    updateSend();
    if (m_settingText)
        return;
    const QString text = m_field->text();
    // Stored before the owner is told: if it answers with setProps() and the same text, the data
    // compares equal and the caret stays where it is.
    m_props.data.text = text;
    if (m_props.actions.onTextChanged)
        m_props.actions.onTextChanged(text);
}

// Brings the views in line with the attachments in three steps: reuse or create one for each id,
// drop those left over, then refill the layout in the new order.
void Composer::updateAttachments()
{
    const QList<ComposerAttachment> &attachments = m_props.data.attachments;
    m_row->setVisible(!attachments.isEmpty());
    m_row->setFixedHeight(UiScale::px(attachmentRowHeight(attachments)));
    // Views are kept by id while their attachment stays (a picture stays a picture).
    std::map<QString, QPointer<QWidget>> kept;
    for (const ComposerAttachment &a : attachments) {
        const bool image = !a.image.isEmpty();
        auto found = m_items.find(a.id);
        QWidget *item = found != m_items.end() ? found->second.data() : nullptr;
        // An id whose attachment changed between picture and document needs a view of the other
        // class, so the old one is replaced.
        if (item && (dynamic_cast<AttachmentImageBox *>(item) != nullptr) != image) {
            item->deleteLater();
            item = nullptr;
        }
        // The handlers outlive this loop, so they capture a copy of the id and not the reference
        // `a`.
        const QString id = a.id;
        if (!item) {
            if (image) {
                auto *box = new AttachmentImageBox(m_rowBody);
                connect(box->removeButton(), &QAbstractButton::clicked, this, [this, id] {
                    if (m_props.actions.onRemoveAttachment && !m_props.data.busy)
                        m_props.actions.onRemoveAttachment(id);
                });
                item = box;
            } else {
                auto *chip = new AttachmentChip(m_rowBody);
                connect(chip, &QAbstractButton::clicked, this, [this, id] {
                    if (m_props.actions.onOpenAttachment && !m_props.data.busy)
                        m_props.actions.onOpenAttachment(id);
                });
                connect(chip->removeButton(), &QAbstractButton::clicked, this, [this, id] {
                    if (m_props.actions.onRemoveAttachment && !m_props.data.busy)
                        m_props.actions.onRemoveAttachment(id);
                });
                item = chip;
            }
        }
        if (auto *box = dynamic_cast<AttachmentImageBox *>(item)) {
            // Set on reused views as well, so that a new name or picture under the same id is
            // shown.
            box->thumbnail()->setProps({{a.image, a.name}, {[this, id] {
                                            if (m_props.actions.onOpenAttachment &&
                                                !m_props.data.busy)
                                                m_props.actions.onOpenAttachment(id);
                                        }}});
        } else if (auto *chip = dynamic_cast<AttachmentChip *>(item)) {
            chip->setName(a.name);
        }
        item->setFixedHeight(image ? m_row->height() : UiScale::px(kChipHeight));
        item->setEnabled(!m_props.data.busy);
        kept[a.id] = item;
    }
    for (auto &[id, item] : m_items) {
        // The update may come from a click on this very view's close button, so the view must live
        // until control is back in the event loop.
        if (item && !kept.contains(id))
            item->deleteLater();
    }
    m_items = std::move(kept);
    // The layout holds the views in the order of the attachments, then the stretch.
    while (m_rowLayout->count() > 0)
        m_rowLayout->takeAt(0);
    for (const ComposerAttachment &a : attachments)
        m_rowLayout->addWidget(m_items[a.id], 0, Qt::AlignVCenter);
    m_rowLayout->addStretch(1);
    // A child created under a parent that is already visible stays hidden until it is shown.
    for (auto &[id, item] : m_items)
        item->show();
}

QWidget *Composer::attachmentView(const QString &id) const
{
    const auto found = m_items.find(id);
    // Null for an unknown id, and also when the view has been destroyed since.
    return found != m_items.end() ? found->second.data() : nullptr;
}

void Composer::focusMessage()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

void Composer::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_field->hasFocus();
    // At least one pixel, so that the outline does not vanish at a small scale.
    const double border = focused ? UiScale::px(2) : qMax(1, UiScale::px(1));
    // The pen is centred on the path, so half its width goes inward: a border of 2 moves the box
    // in by 1 and keeps the line inside the widget.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    const double radius = UiScale::px(26);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, QColor::fromRgba(s.surfaceContainer));
    p.setPen(QPen(QColor::fromRgba(focused ? s.outline : s.outlineVariant), border));
    p.drawPath(shape);
}

} // namespace corvel
