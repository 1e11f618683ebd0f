#pragma once

// Text fields that hold at most a number of UTF-16 units however the text comes in: typed,
// committed by an input method, pasted or set from outside. What does not fit is cut at its
// end, never between the two halves of a character outside the basic plane.

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>

namespace corvel {

// The part of `text` that fits in `room` UTF-16 units without splitting a surrogate pair.
QString clipToRoom(const QString &text, qsizetype room);
// Typed text, as opposed to the control characters some keys carry.
bool isTypedText(const QString &text);

// The limit for a line edit: what is typed or pasted beyond it is cut where it was put in.
class LengthLimit : public QValidator
{
public:
    LengthLimit(int maxLength, QObject *parent) : QValidator(parent), m_max(maxLength) {}
    State validate(QString &input, int &pos) const override;
    int maxLength() const { return m_max; }

private:
    int m_max;
};

// The limit for a multi-line field, `Edit` being QTextEdit or QPlainTextEdit. A subclass that
// handles keys itself passes them through takeOverflowingKey() first.
template <class Edit> class BoundedText : public Edit
{
public:
    explicit BoundedText(qsizetype maxLength, QWidget *parent = nullptr)
        : Edit(parent), m_max(maxLength)
    {}

    qsizetype maxLength() const { return m_max; }
    // Replaces the text, cut to the limit; the caret goes to the end.
    void setText(const QString &text)
    {
        this->setPlainText(clipToRoom(text, m_max));
        this->moveCursor(QTextCursor::End);
    }

protected:
    // Units that may still be inserted in place of the selection.
    qsizetype room() const
    {
        const QTextCursor cursor = this->textCursor();
        const qsizetype length = this->document()->characterCount() - 1;
        const qsizetype selected = cursor.selectionEnd() - cursor.selectionStart();
        return m_max - (length - selected);
    }

    // Inserts as much of `text` as fits in place of the selection.
    void insertClipped(const QString &text)
    {
        if (this->isReadOnly())
            return;
        const QString clipped = clipToRoom(text, room());
        if (clipped.isEmpty())
            return;
        this->textCursor().insertText(clipped);
        this->ensureCursorVisible();
    }

    // A typed key whose text does not fit inserts what does; true when the key was taken.
    bool takeOverflowingKey(QKeyEvent *event)
    {
        const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        const int key = event->key();
        const bool lineBreak = key == Qt::Key_Return || key == Qt::Key_Enter;
        const QString text = lineBreak ? QStringLiteral("\n") : event->text();
        if (this->isReadOnly() || command || !(lineBreak || isTypedText(text)) ||
            text.size() <= room())
            return false;
        event->accept();
        insertClipped(text);
        return true;
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (!takeOverflowingKey(event))
            Edit::keyPressEvent(event);
    }

    void inputMethodEvent(QInputMethodEvent *event) override
    {
        const QString commit = event->commitString();
        const qsizetype fits = room() + qMax(0, event->replacementLength());
        if (commit.size() <= fits) {
            Edit::inputMethodEvent(event);
            return;
        }
        QInputMethodEvent clipped(event->preeditString(), event->attributes());
        clipped.setCommitString(clipToRoom(commit, fits), event->replacementStart(),
                                event->replacementLength());
        Edit::inputMethodEvent(&clipped);
    }

    // Pasted and dropped text comes in as plain text with its line breaks made one kind.
    void insertFromMimeData(const QMimeData *source) override
    {
        if (!source->hasText())
            return;
        QString text = source->text();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        insertClipped(text);
    }

private:
    qsizetype m_max;
};

} // namespace corvel
