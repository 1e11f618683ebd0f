/*
 * Builds a two-row bottom sheet and turns the clicked row into an attachment source. A click
 * finishes the popup with that row's number, presentBottomSheet hands the number to the waiting
 * coroutine, and sourceOf maps it to photo or file.
 */
#include "app/shell/attachment_sheet.h"

#include "app/core/translation.h"
#include "app/ui/model_status.h"
#include "app/ui/ui_scale.h"

#include <QPointer>
#include <QVBoxLayout>

namespace corvel {

namespace {

// These numbers travel through the popup as plain ints, so the click handlers and sourceOf must
// agree on them.
constexpr int kPhoto = 0;
constexpr int kFile = 1;

} // namespace

AttachmentSheet::AttachmentSheet(QWidget *parent) : PopupContent(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, UiScale::px(4), 0, UiScale::px(8));
    column->setSpacing(UiScale::px(2));
    m_photo = new MenuRow(QStringLiteral("photo-library"), trNoop("Выбрать фото"), QString(), this);
    m_file = new MenuRow(QStringLiteral("paperclip"), trNoop("Приложить файл"), QString(), this);
    column->addWidget(m_photo);
    column->addWidget(m_file);
    connect(m_photo, &QAbstractButton::clicked, this, [this] { finish(kPhoto); });
    connect(m_file, &QAbstractButton::clicked, this, [this] { finish(kFile); });
}

std::optional<ChatPipeline::AttachmentSource> AttachmentSheet::sourceOf(std::optional<int> result)
{
    // An empty optional equals no int, so a dismissed sheet falls through to nullopt even though
    // photo is 0.
    if (result == kPhoto)
        return ChatPipeline::AttachmentSource::photo;
    if (result == kFile)
        return ChatPipeline::AttachmentSource::file;
    return std::nullopt;
}

QCoro::Task<std::optional<ChatPipeline::AttachmentSource>> chooseAttachmentSource(QWidget *anchor)
{
    if (!anchor)
        co_return std::nullopt;
    auto *sheet = new AttachmentSheet;
    const std::optional<int> result = co_await presentBottomSheet(anchor, sheet);
    co_return AttachmentSheet::sourceOf(result);
}

} // namespace corvel
