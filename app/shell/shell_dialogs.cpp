/*
 * Builds the three modal dialogs and the coroutines that open them and return the answer. Each
 * coroutine creates a dialog, opens it without blocking, waits for finished(), reads the result
 * and only then schedules deletion. A QPointer guards the dialog during the wait, and one that has
 * been destroyed counts as cancelled. The dialogs keep their untranslated source texts, so that a
 * language change while one is open can translate them again.
 */
#include "app/shell/shell_dialogs.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/composer.h"
#include "app/ui/elided_text.h"
#include "app/ui/focus_ring.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QAbstractButton>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvel {

namespace {

// The row and its buttons have no parent yet; adding the row to the dialog's layout makes the
// dialog their owner. The main button is the default one, so Enter can trigger it.
QHBoxLayout *buttonRow(QPushButton *cancel, QPushButton *main)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(main);
    main->setDefault(true);
    setStyleRole(cancel, StyleRole::text);
    setStyleRole(main, StyleRole::filled);
    return row;
}

// One entry of a list dialog: its text as it is, on one line.
class EntryRow : public QAbstractButton
{
public:
    EntryRow(const QString &text, QWidget *parent) : QAbstractButton(parent), m_text(text)
    {
        followFocusReasons();
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The text is painted by hand and never given to setText(), so assistive tools need it as
        // an explicit name.
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The 40 added to the text width are the two side paddings of 20 used in paintEvent(). If px()
    // returned its argument unchanged, a text 300 wide would ask for 340 and one 500 wide would be
    // held to 420. The height of 48 must match the row height ListDialog counts with.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(UiScale::font(TextStyle::bodyLarge));
        return {qMin(UiScale::px(420), metrics.horizontalAdvance(m_text) + UiScale::px(40)),
                UiScale::px(48)};
    }

protected:
    // Paints from back to front: the hover or press layer, the focus ring, then the text, so the
    // text is never covered. A press takes the stronger tint even while the pointer is over the
    // row.
    void paintEvent(QPaintEvent *) override
    {
        const color::ColorScheme s = AppearanceContext::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), UiScale::px(12), UiScale::px(12));
        if (underMouse() || isDown()) {
            QColor layer = QColor::fromRgba(s.onSurface);
            layer.setAlphaF(isDown() ? 0.12 : 0.08);
            p.fillPath(shape, layer);
        }
        if (showsFocusRing(this))
            p.strokePath(shape, QPen(QColor::fromRgba(s.primary), UiScale::px(2)));
        p.setFont(UiScale::font(TextStyle::bodyLarge));
        p.setPen(QColor::fromRgba(s.onSurface));
        const int pad = UiScale::px(20);
        drawTextLine(p, rect().adjusted(pad, 0, -pad, 0), Qt::AlignLeading, layoutDirection(),
                     m_text);
    }
    // paintEvent() depends on underMouse(), and a plain QAbstractButton does not repaint by itself
    // when the pointer enters or leaves, hence the update() here and in leaveEvent().
    void enterEvent(QEnterEvent *event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    QString m_text;
};

} // namespace

BoundedTextEdit::BoundedTextEdit(int maxLength, QWidget *parent) : BoundedText(maxLength, parent)
{
    // Without this QPlainTextEdit would insert a tab character and keep the focus.
    setTabChangesFocus(true);
}

// The field and buttons are created without a parent and pass to the dialog through its layout.
// The save button and Enter in the field both end in accept(), the cancel button in reject(), so
// result() can rely on the dialog code alone.
EditDialog::EditDialog(QString title, const QString &initialValue, QWidget *parent)
    : QDialog(parent), m_title(std::move(title)), m_field(new QLineEdit(initialValue)),
      m_cancel(new QPushButton), m_save(new QPushButton)
{
    setModal(true);
    // Parented to the field, since setValidator() does not take ownership.
    m_field->setValidator(new LengthLimit(kMaxLength, m_field));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(UiScale::px(24), UiScale::px(20), UiScale::px(24), UiScale::px(16));
    layout->setSpacing(UiScale::px(16));
    layout->addWidget(m_field);
    layout->addLayout(buttonRow(m_cancel, m_save));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    setMinimumWidth(UiScale::px(360));
    retranslate();
    m_field->setFocus();
}

// Hides QDialog::result(), which is not virtual, so the base version has to be named to read the
// dialog code. Accepting "  Notes " gives "Notes" and accepting only spaces gives an empty string,
// which callers must tell apart from none.
std::optional<QString> EditDialog::result() const
{
    if (QDialog::result() != QDialog::Accepted)
        return std::nullopt;
    return m_field->text().trimmed();
}

// Translates from the stored source title each time, not from the text on show, so it can be
// repeated for any number of language changes.
void EditDialog::retranslate()
{
    setWindowTitle(TranslationContext::tr(m_title));
    m_field->setPlaceholderText(TranslationContext::tr("Введите название"));
    m_cancel->setText(TranslationContext::tr("Отмена"));
    m_save->setText(TranslationContext::tr("Сохранить"));
}

void EditDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// Accepting means that the deletion was confirmed. The dialog deletes nothing itself; it only
// reports the answer through its dialog code.
ConfirmDialog::ConfirmDialog(QString title, QString message, QWidget *parent)
    : QDialog(parent), m_title(std::move(title)), m_message(std::move(message)), m_text(new QLabel),
      m_cancel(new QPushButton), m_delete(new QPushButton)
{
    setModal(true);
    // QLabel would otherwise guess the format, and a message holding something that looks like
    // markup would not be shown as written.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(UiScale::px(24), UiScale::px(20), UiScale::px(24), UiScale::px(16));
    layout->setSpacing(UiScale::px(16));
    layout->addWidget(m_text);
    layout->addLayout(buttonRow(m_cancel, m_delete));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(UiScale::px(360));
    retranslate();
}

void ConfirmDialog::retranslate()
{
    setWindowTitle(TranslationContext::tr(m_title));
    m_text->setText(TranslationContext::tr(m_message));
    m_cancel->setText(TranslationContext::tr("Отмена"));
    m_delete->setText(TranslationContext::tr("Удалить"));
}

void ConfirmDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// Returns the trimmed text, or none when the dialog was cancelled or destroyed before it could be
// read. Title and initial text are taken by value, so the coroutine does not depend on the
// caller's strings.
QCoro::Task<std::optional<QString>> askText(QWidget *parent, QString title, QString initial)
{
    QPointer<EditDialog> dialog = new EditDialog(std::move(title), initial, parent);
    // The text is read after the dialog has closed, so closing must not delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    // finished() follows both accept() and reject(), and Escape or closing the window ends in
    // reject(), so this one wait covers each way out.
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const std::optional<QString> value = dialog->result();
    // The coroutine may be resumed from within the dialog's own finished() signal, where deleting
    // it directly would destroy the sender during its emission.
    dialog->deleteLater();
    co_return value;
}

// Builds one EntryRow per entry inside a scroll area, with the heading above and the cancel button
// below. With no entries only cancelling is left.
ListDialog::ListDialog(QString title, const QStringList &entries, QWidget *parent)
    : QDialog(parent), m_title(std::move(title)), m_heading(new QLabel), m_cancel(new QPushButton)
{
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(UiScale::px(16), UiScale::px(20), UiScale::px(16), UiScale::px(16));
    layout->setSpacing(UiScale::px(8));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setFont(UiScale::font(TextStyle::titleLarge));
    m_heading->setContentsMargins(UiScale::px(8), 0, UiScale::px(8), UiScale::px(8));
    layout->addWidget(m_heading);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < entries.size(); ++i) {
        auto *row = new EntryRow(entries[i], list);
        // The index is captured by value, so entries with equal texts stay distinct. m_chosen must
        // be set before accept(), because that emits finished() and chooseEntry() may read it
        // right away.
        connect(row, &QAbstractButton::clicked, this, [this, i] {
            m_chosen = i;
            accept();
        });
        rows->addWidget(row);
        m_entries << row;
    }
    // Keeps the rows together at the top when the area is taller than they are.
    rows->addStretch(1);
    scroll->setWidget(list);
    // Has to follow setWidget(), which turns the background filling on for the widget it is given.
    list->setAutoFillBackground(false);
    // Short lists take the room they need; long ones scroll within two thirds of the window.
    const int wanted = int(entries.size()) * UiScale::px(48);
    const int most = parent ? parent->window()->height() * 2 / 3 : UiScale::px(480);
    // If px() returned its argument unchanged, in a window 600 high 5 entries would want 240 and
    // get it, while 20 would want 960 and be held to 400. This is a minimum only; the stretch
    // below lets the list grow with the dialog.
    scroll->setMinimumHeight(qMin(wanted, most));
    layout->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    setStyleRole(m_cancel, StyleRole::text);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(UiScale::px(360));
    retranslate();
    // Puts the keyboard on the first entry; front() must not be called on an empty list.
    if (!m_entries.isEmpty())
        m_entries.front()->setFocus();
}

void ListDialog::retranslate()
{
    const QString title = TranslationContext::tr(m_title);
    setWindowTitle(title);
    m_heading->setText(title);
    m_cancel->setText(TranslationContext::tr("Отмена"));
}

void ListDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// Gives the position in `entries`, counted from 0, or none when cancelled or when the dialog was
// destroyed.
QCoro::Task<std::optional<int>> chooseEntry(QWidget *parent, QString title, QStringList entries)
{
    QPointer<ListDialog> dialog = new ListDialog(std::move(title), entries, parent);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    // Unlike EditDialog, ListDialog does not hide result(), so this is the plain dialog code. Both
    // values are copied out before the dialog is scheduled for deletion.
    const std::optional<int> chosen =
        dialog->result() == QDialog::Accepted ? dialog->chosen() : std::nullopt;
    dialog->deleteLater();
    co_return chosen;
}

// Only an accepted dialog gives true; cancelling, closing or losing the dialog with its parent
// gives false, so nothing counts as confirmed by default.
QCoro::Task<bool> confirm(QWidget *parent, QString title, QString message)
{
    QPointer<ConfirmDialog> dialog =
        new ConfirmDialog(std::move(title), std::move(message), parent);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return false;
    const bool accepted = dialog->result() == QDialog::Accepted;
    dialog->deleteLater();
    co_return accepted;
}

} // namespace corvel
