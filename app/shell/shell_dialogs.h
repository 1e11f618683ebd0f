#pragma once

// The shell's small modal dialogs: a one-line text entry, a delete confirmation and a list to
// choose from. They are opened with open() and awaited; titles and messages are Russian
// source texts shown translated, list entries are shown as they are.

#include "app/ui/bounded_text.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPlainTextEdit>
#include <QStringList>

#include <optional>

class QAbstractButton;
class QLineEdit;
class QPushButton;
class QLabel;

namespace corvel {

// A multi-line field of at most `maxLength` units; Tab moves the focus on.
class BoundedTextEdit : public BoundedText<QPlainTextEdit>
{
    Q_OBJECT
public:
    explicit BoundedTextEdit(int maxLength, QWidget *parent = nullptr);
    QString text() const { return toPlainText(); }
};

class EditDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxLength = 80;

    EditDialog(QString title, const QString &initialValue, QWidget *parent);

    // The entered text trimmed (possibly empty) once accepted; none when cancelled.
    std::optional<QString> result() const;
    QLineEdit *field() const { return m_field; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QString m_title;
    QLineEdit *m_field;
    QPushButton *m_cancel;
    QPushButton *m_save;
};

class ConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    ConfirmDialog(QString title, QString message, QWidget *parent);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QString m_title;
    QString m_message;
    QLabel *m_text;
    QPushButton *m_cancel;
    QPushButton *m_delete;
};

// A list of entries to pick one of, with "Отмена".
class ListDialog : public QDialog
{
    Q_OBJECT
public:
    ListDialog(QString title, const QStringList &entries, QWidget *parent);

    // The position of the entry picked; none when cancelled.
    std::optional<int> chosen() const { return m_chosen; }
    const QList<QAbstractButton *> &entryButtons() const { return m_entries; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QString m_title;
    QLabel *m_heading;
    QList<QAbstractButton *> m_entries;
    QPushButton *m_cancel;
    std::optional<int> m_chosen;
};

QCoro::Task<std::optional<QString>> askText(QWidget *parent, QString title, QString initial);
QCoro::Task<std::optional<int>> chooseEntry(QWidget *parent, QString title, QStringList entries);
QCoro::Task<bool> confirm(QWidget *parent, QString title, QString message);

} // namespace corvel
