/*
 * Asks a modal question and hands the index of the pressed answer to a waiting coroutine.
 * askChoice opens the dialog and suspends until it finishes; a click stores its index and accepts,
 * while dismissal leaves the answer empty. Source texts are kept so that retranslate can run again
 * after a language change.
 */
#include "app/documents/choice_dialog.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/elided_text.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvel {

ChoiceDialog::ChoiceDialog(QString title, QStringList answers, QWidget *parent)
    : QDialog(parent), m_title(std::move(title)), m_answers(std::move(answers))
{
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(UiScale::px(24), UiScale::px(22), UiScale::px(20), UiScale::px(16));
    layout->setSpacing(UiScale::px(24));
    m_heading = new ElidedText(this);
    m_heading->setTextStyle(TextStyle::titleLarge);
    m_heading->setMaxLines(0);
    layout->addWidget(m_heading);
    auto *row = new QHBoxLayout;
    row->setSpacing(UiScale::px(8));
    row->addStretch(1);
    for (qsizetype i = 0; i < m_answers.size(); ++i) {
        auto *button = new QPushButton(this);
        // With three answers, index 2 becomes the filled default button; 0 and 1 stay text
        // buttons.
        const bool main = i == m_answers.size() - 1;
        setStyleRole(button, main ? StyleRole::filled : StyleRole::text);
        button->setDefault(main);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, i] {
            // Stored before accept(), which emits finished and so lets askChoice read the answer.
            m_answer = int(i);
            accept();
        });
        row->addWidget(button);
        m_buttons << button;
    }
    layout->addLayout(row);
    setMinimumWidth(UiScale::px(320));
    retranslate();
}

void ChoiceDialog::retranslate()
{
    setWindowTitle(TranslationContext::tr(m_title));
    m_heading->setSourceText(m_title);
    // A single ampersand in a button text marks a shortcut letter, so "A & B" is set as "A && B".
    for (qsizetype i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setText(
            TranslationContext::tr(m_answers[i]).replace(u'&', QStringLiteral("&&")));
}

void ChoiceDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void ChoiceDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppearanceContext::palette(this).surfaceContainerHigh));
}

QCoro::Task<std::optional<int>> askChoice(QWidget *parent, QString title, QStringList answers)
{
    QPointer<ChoiceDialog> dialog =
        new ChoiceDialog(std::move(title), std::move(answers), parent ? parent->window() : nullptr);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    // Destroying the parent window destroys the dialog too; the QPointer is then null and counts
    // as no answer.
    if (!dialog)
        co_return std::nullopt;
    const std::optional<int> answer = dialog->answer();
    // The coroutine may resume inside the dialog's own finished signal, so deletion is left to the
    // event loop.
    dialog->deleteLater();
    co_return answer;
}

} // namespace corvel
