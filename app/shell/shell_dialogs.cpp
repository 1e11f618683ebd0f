#include "app/shell/shell_dialogs.h"

#include "app/core/translation.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvel {

namespace {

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

} // namespace

EditDialog::EditDialog(QString title, const QString &initialValue, QWidget *parent)
    : QDialog(parent), m_title(std::move(title)), m_field(new QLineEdit(initialValue)),
      m_cancel(new QPushButton), m_save(new QPushButton)
{
    setModal(true);
    m_field->setMaxLength(kMaxLength);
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

std::optional<QString> EditDialog::result() const
{
    if (QDialog::result() != QDialog::Accepted)
        return std::nullopt;
    return m_field->text().trimmed();
}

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

ConfirmDialog::ConfirmDialog(QString title, QString message, QWidget *parent)
    : QDialog(parent), m_title(std::move(title)), m_message(std::move(message)), m_text(new QLabel),
      m_cancel(new QPushButton), m_delete(new QPushButton)
{
    setModal(true);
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

QCoro::Task<std::optional<QString>> askText(QWidget *parent, QString title, QString initial)
{
    QPointer<EditDialog> dialog = new EditDialog(std::move(title), initial, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const std::optional<QString> value = dialog->result();
    dialog->deleteLater();
    co_return value;
}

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
