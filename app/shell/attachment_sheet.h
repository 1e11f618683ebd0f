#pragma once

// The composer's attachment sheet: a bottom sheet with "Выбрать фото" (pictures only) and
// "Приложить файл" (any file). It only tells which entry was chosen; the import is the
// shell's.

#include "app/shell/chat_pipeline.h"
#include "app/ui/popup.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace corvel {

class MenuRow;

class AttachmentSheet : public PopupContent
{
    Q_OBJECT
public:
    explicit AttachmentSheet(QWidget *parent = nullptr);

    MenuRow *photoRow() const { return m_photo; }
    MenuRow *fileRow() const { return m_file; }

    // The entry a result of the sheet stands for; none for a dismissal.
    static std::optional<ChatPipeline::AttachmentSource> sourceOf(std::optional<int> result);

private:
    MenuRow *m_photo;
    MenuRow *m_file;
};

// Opens the sheet over `anchor`'s window and gives the entry chosen, or none when it was
// closed without a choice.
QCoro::Task<std::optional<ChatPipeline::AttachmentSource>> chooseAttachmentSource(QWidget *anchor);

} // namespace corvel
