#pragma once

// A small modal question with a title and a row of answers: quiet text buttons first, the
// main answer last as a filled button. It ends with the index of the answer pressed, or with
// none when it is dismissed (Escape, or the window's close button). Texts are Russian source
// texts shown translated.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QPushButton;

namespace corvel {

class ElidedText;

class ChoiceDialog : public QDialog
{
    Q_OBJECT
public:
    // The last of `answers` is the filled main answer.
    ChoiceDialog(QString title, QStringList answers, QWidget *parent);

    const QString &titleSource() const { return m_title; }
    QList<QPushButton *> buttons() const { return m_buttons; }
    std::optional<int> answer() const { return m_answer; }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void retranslate();

    QString m_title;
    QStringList m_answers;
    ElidedText *m_heading = nullptr;
    QList<QPushButton *> m_buttons;
    std::optional<int> m_answer;
};

// Opens the question over `parent`'s window and gives the answer's index, or none.
QCoro::Task<std::optional<int>> askChoice(QWidget *parent, QString title, QStringList answers);

} // namespace corvel
