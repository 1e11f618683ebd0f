/*
 * Asks for a project's name and description in a modal dialog and returns them trimmed, or nothing
 * when it is cancelled. editProjectDialog opens a ProjectDialog and suspends until it finishes.
 * save checks the name, stores the fields in m_result and accepts; the coroutine then reads that
 * result and disposes of the dialog. The project itself is not changed here.
 */
#include "app/shell/project_dialog.h"

#include "app/core/translation.h"
#include "app/core/white_space.h"
#include "app/shell/shell_dialogs.h"
#include "app/ui/elided_text.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>

namespace corvel {

namespace {

constexpr int kDescriptionLines = 3;

QString trimmed(const QString &text)
{
    return trimWhiteSpace(text).toString();
}

} // namespace

// A given project fills the fields and makes this an edit; without one they start blank. The child
// widgets are created without a parent and become the dialog's when the layouts take them.
ProjectDialog::ProjectDialog(std::optional<Project> project, QWidget *parent)
    : QDialog(parent), m_project(std::move(project)), m_nameLabel(new QLabel),
      m_name(new QLineEdit), m_error(new ElidedText), m_descriptionLabel(new QLabel),
      m_description(new BoundedTextEdit(kDescriptionLength)), m_cancel(new QPushButton),
      m_save(new QPushButton)
{
    setModal(true);
    m_name->setValidator(new LengthLimit(kNameLength, m_name));
    if (m_project) {
        m_name->setText(m_project->name);
        m_description->setText(m_project->description);
    }
    for (QLabel *label : {m_nameLabel, m_descriptionLabel})
        label->setTextFormat(Qt::PlainText);
    m_error->setTextStyle(TextStyle::bodySmall);
    m_error->setInk(&color::ColorScheme::error);
    m_error->setSourceText(QStringLiteral("Введите название"));
    m_error->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(UiScale::px(24), UiScale::px(20), UiScale::px(24), UiScale::px(16));
    layout->setSpacing(UiScale::px(6));
    layout->addWidget(m_nameLabel);
    layout->addWidget(m_name);
    layout->addWidget(m_error);
    layout->addSpacing(UiScale::px(10));
    layout->addWidget(m_descriptionLabel);
    layout->addWidget(m_description);
    layout->addSpacing(UiScale::px(10));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    setStyleRole(m_cancel, StyleRole::text);
    setStyleRole(m_save, StyleRole::filled);
    m_save->setDefault(true);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &ProjectDialog::save);
    connect(m_name, &QLineEdit::returnPressed, this, &ProjectDialog::save);
    // Once a save failed the check, the message follows the name as it is typed.
    connect(m_name, &QLineEdit::textChanged, this, [this] {
        if (m_checked)
            m_error->setVisible(trimmed(m_name->text()).isEmpty());
    });
    connect(m_description->document(), &QTextDocument::blockCountChanged, this,
            &ProjectDialog::fitDescription);
    setMinimumWidth(UiScale::px(420));
    // The stored text was set before the signal was connected, so the first height is worked out
    // here.
    fitDescription();
    retranslate();
    m_name->setFocus();
}

// Counts text blocks, not wrapped lines: an empty description counts as one, and five blocks are
// capped at three. With a line spacing of 18 and no margins, three give 3 * 18 + 24 = 78 unscaled.
void ProjectDialog::fitDescription()
{
    // One to three lines tall; more text scrolls.
    const int lines = qBound(1, m_description->document()->blockCount(), kDescriptionLines);
    const int line = m_description->fontMetrics().lineSpacing();
    const QMargins margins = m_description->contentsMargins();
    m_description->setFixedHeight(lines * line + UiScale::px(24) + margins.top() +
                                  margins.bottom());
}

void ProjectDialog::save()
{
    m_checked = true;
    const QString name = trimmed(m_name->text());
    // Judged after trimming: spaces alone are refused, and "  Tax " is saved as "Tax". The
    // description may be empty.
    if (name.isEmpty()) {
        m_error->show();
        m_name->setProperty(kStyleErrorProperty, true);
        // Changing a dynamic property does not restyle a widget by itself; unpolish and polish
        // make the style read it again.
        m_name->style()->unpolish(m_name);
        m_name->style()->polish(m_name);
        m_name->setFocus();
        return;
    }
    // Has to precede accept(), which emits finished and so wakes editProjectDialog to read the
    // result.
    m_result = ProjectFields{name, trimmed(m_description->text())};
    accept();
}

void ProjectDialog::retranslate()
{
    setWindowTitle(TranslationContext::tr(m_project ? "Изменить проект" : "Новый проект"));
    m_nameLabel->setText(TranslationContext::tr("Название"));
    m_descriptionLabel->setText(TranslationContext::tr("Описание"));
    m_cancel->setText(TranslationContext::tr("Отмена"));
    m_save->setText(TranslationContext::tr("Сохранить"));
}

void ProjectDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

QCoro::Task<std::optional<ProjectFields>> editProjectDialog(QWidget *parent,
                                                            std::optional<Project> project)
{
    QPointer<ProjectDialog> dialog = new ProjectDialog(std::move(project), parent);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    // The parent may delete the dialog during the wait; the pointer is then null and the answer is
    // that of a cancel.
    if (!dialog)
        co_return std::nullopt;
    // ProjectDialog::result() hides the base one, so the accept code needs the qualified call.
    const std::optional<ProjectFields> result =
        dialog->QDialog::result() == QDialog::Accepted ? dialog->result() : std::nullopt;
    // Deletion is left to the event loop, because this may still be running inside the dialog's
    // finished signal.
    dialog->deleteLater();
    co_return result;
}

} // namespace corvel
