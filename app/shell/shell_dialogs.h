#pragma once

// The shell's two small modal dialogs: a one-line text entry and a delete confirmation.
// Both are opened with open() and awaited; texts are Russian source texts shown translated.

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;
class QLabel;

namespace corvel {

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

QCoro::Task<std::optional<QString>> askText(QWidget *parent, QString title, QString initial);
QCoro::Task<bool> confirm(QWidget *parent, QString title, QString message);

} // namespace corvel
