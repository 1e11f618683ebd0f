/*
 * Asks for an output width and hands the answer back through a coroutine. Each change of the text
 * is parsed into m_entered, and that value decides whether the choose button is enabled and
 * whether the resulting size is shown. Both buttons store their answer in m_chosen and accept the
 * dialog; askImageWidth reads it once the dialog has finished and then disposes of the dialog.
 */
#include "app/documents/image_size_dialog.h"

#include "app/core/translation.h"
#include "app/documents/image_edit.h"
#include "app/ui/elided_text.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace corvel {

ImageSizeDialog::ImageSizeDialog(const QRectF &crop, int current, QWidget *parent)
    : QDialog(parent), m_crop(crop), m_limit(widthLimit(crop)), m_entered(current)
{
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    m_label = new ElidedText(this);
    m_label->setTextStyle(TextStyle::labelMedium);
    m_label->setInk(&color::ColorScheme::onSurfaceVariant);
    m_label->setSourceText(QStringLiteral("Ширина, пикс."));
    layout->addWidget(m_label);
    m_field = new QLineEdit(QString::number(current), this);
    // Digits only, and few enough of them to stay an int.
    m_field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this));
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(m_field, &QLineEdit::textChanged, this, &ImageSizeDialog::edited);
    layout->addWidget(m_field);
    m_range = new ElidedText(this);
    m_range->setTextStyle(TextStyle::bodySmall);
    m_range->setInk(&color::ColorScheme::onSurfaceVariant);
    m_range->setText(QStringLiteral("1–") + QString::number(m_limit));
    layout->addWidget(m_range);
    m_note = new ElidedText(this);
    m_note->setMaxLines(0);
    m_note->setSourceText(QStringLiteral("Пропорции сохраняются."));
    layout->addWidget(m_note);
    m_size = new ElidedText(this);
    m_size->setTextStyle(TextStyle::titleMedium);
    layout->addWidget(m_size);

    m_original = new QPushButton(this);
    m_choose = new QPushButton(this);
    setStyleRole(m_original, StyleRole::text);
    setStyleRole(m_choose, StyleRole::filled);
    // Without auto-default this button does not take over the Enter key when it has the focus'
    // neighbourhood, so Enter in the field stays with the choose button.
    m_original->setAutoDefault(false);
    m_choose->setDefault(true);
    connect(m_original, &QPushButton::clicked, this, [this] {
        m_chosen = 0;
        accept();
    });
    connect(m_choose, &QPushButton::clicked, this, [this] {
        // m_entered is dereferenced below, so an empty or out-of-range entry has to stop here.
        if (!enteredValid())
            return;
        m_chosen = *m_entered;
        accept();
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_original);
    buttons->addWidget(m_choose);
    layout->addLayout(buttons);

    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &ImageSizeDialog::applyMetrics);
    applyMetrics();
    retranslate();
    // The field got its text before textChanged was connected, so the first check is run by hand;
    // a starting width outside the range leaves the choose button disabled from the outset.
    edited(m_field->text());
    m_field->selectAll();
    m_field->setFocus();
}

bool ImageSizeDialog::enteredValid() const
{
    // The validator lets through 0 and numbers above the limit, so the range is tested here: with
    // a limit of 3000, 0 and 3001 are refused while 1 and 3000 pass.
    return m_entered && *m_entered >= 1 && *m_entered <= m_limit;
}

void ImageSizeDialog::edited(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // An emptied field fails to parse and becomes no value, which hides the size line instead of
    // leaving the size of an earlier entry on view.
    m_entered = ok ? std::optional<int>(value) : std::nullopt;
    const bool valid = enteredValid();
    m_choose->setEnabled(valid);
    m_size->setVisible(valid);
    if (valid)
        m_size->setText(QString::number(*m_entered) + QStringLiteral(" × ") +
                        QString::number(corvel::heightForWidth(*m_entered, m_crop)));
}

void ImageSizeDialog::applyMetrics()
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->setContentsMargins(UiScale::px(24), UiScale::px(20), UiScale::px(24), UiScale::px(16));
    layout->setSpacing(UiScale::px(8));
    setMinimumWidth(UiScale::px(320));
}

void ImageSizeDialog::retranslate()
{
    setWindowTitle(TranslationContext::tr("Размер изображения"));
    m_field->setAccessibleName(TranslationContext::tr("Ширина, пикс."));
    m_original->setText(TranslationContext::tr("Исходный размер"));
    m_choose->setText(TranslationContext::tr("Выбрать"));
}

void ImageSizeDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

QCoro::Task<std::optional<int>> askImageWidth(QWidget *parent, QRectF crop, int current)
{
    // The parent owns the dialog and may be destroyed during the wait; the guarded pointer then
    // turns null and the answer is none.
    QPointer<ImageSizeDialog> dialog = new ImageSizeDialog(crop, current, parent);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    // The answer is copied out while the dialog still exists; a dismissed dialog yields none even
    // though its field may hold a valid number.
    const std::optional<int> chosen =
        dialog->result() == QDialog::Accepted ? dialog->chosen() : std::nullopt;
    dialog->deleteLater();
    co_return chosen;
}

} // namespace corvel
