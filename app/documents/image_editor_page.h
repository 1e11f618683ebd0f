#pragma once

// The full-screen image editor: freehand lines and four shapes in a chosen colour, a crop
// frame and an optional output width, over a copy of the image decoded with its longer side
// at most 2400 pixels. It never writes a file: saving renders the result at the decoded
// resolution, encodes it as PNG off the UI thread and closes the page with the bytes; the
// page that opened it decides where they go. Leaving with the back arrow closes it with
// nothing. While a save runs, gestures, the toolbar and leaving are blocked.

#include "app/documents/image_edit.h"
#include "app/documents/image_viewport.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace corvel {

class BackRegion;
class ElidedText;
class EmptyState;
class IconButton;
class ProgressIndicator;
class TransformationController;
class FlowLayout;

// The canvas: the image at the largest size that fits, centred, with the marks and, in crop
// mode, the crop frame over it. It turns the mouse and every finger into the state's
// pointer events.
class EditPainter : public QWidget, public ViewportTouchTarget
{
    Q_OBJECT
public:
    static constexpr int kMousePointer = -1;

    EditPainter(ImageEditState *state, QWidget *parent = nullptr);

    void setImage(const QImage &image);
    // Called after a pointer changed the state.
    std::function<void()> onChanged;

    // Where the image is drawn, in this widget's coordinates; empty when nothing is shown.
    QRectF imageRect() const;

    void viewportTouch(int id, Phase phase, const QPointF &position) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void changed();

    ImageEditState *m_state;
    QImage m_image;
};

class ImageEditorPage : public QWidget
{
    Q_OBJECT
public:
    explicit ImageEditorPage(QString file, QWidget *parent = nullptr);
    ~ImageEditorPage() override;

    const QString &file() const { return m_file; }

    // What turns the edit into PNG bytes on the worker thread; renderEditedPng unless a test
    // puts a failing one in its place.
    using Render = std::function<QByteArray(const QImage &, const QList<EditMark> &, const QRectF &,
                                            std::optional<int>)>;
    void setRender(Render render) { m_render = std::move(render); }

    bool decoding() const { return m_decoding; }
    bool failed() const { return m_failed; }
    const QImage &image() const { return m_image; }
    const ImageEditState &state() const { return m_state; }
    TransformationController *transform() const { return m_transform; }

    // The toolbar's actions, as its controls run them.
    void setMode(EditMode mode);
    void setPanning(bool panning);
    void resetCrop();
    void undo();
    QCoro::Task<> resizeImage();
    QCoro::Task<> chooseColor();
    void save();
    // The back arrow: closes the page with nothing, unless a save runs.
    void leave();

    IconButton *backButton() const { return m_back; }
    QPushButton *saveButton() const { return m_saveButton; }
    ProgressIndicator *progress() const { return m_progress; }
    ProgressIndicator *spinner() const { return m_spinner; }
    EmptyState *failure() const { return m_failure; }
    ImageViewport *viewport() const { return m_viewport; }
    EditPainter *canvas() const { return m_canvas; }
    QWidget *toolbar() const { return m_toolbar; }
    IconButton *resizeButton() const { return m_resize; }
    IconButton *moveButton() const { return m_move; }
    QAbstractButton *toolChip() const { return m_tool; }
    QMenu *toolMenu() const { return m_toolMenu; }
    IconButton *resetCropButton() const { return m_resetCrop; }
    QAbstractButton *colorChip() const { return m_color; }
    IconButton *undoButton() const { return m_undo; }
    ElidedText *hint() const { return m_hint; }

signals:
    // Decoding ended, with an image or with a failure.
    void decoded(corvel::ImageEditorPage *page);
    // The page is done: the edited image as PNG bytes, or nothing when the user left.
    void closed(std::optional<QByteArray> png);
    // A save ended without closing the page.
    void saveFailed(corvel::ImageEditorPage *page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void decode();
    void refresh();
    void applyMetrics();
    void rebuildToolMenu();

    QString m_file;
    QImage m_image;
    bool m_decoding = true;
    bool m_failed = false;
    ImageEditState m_state;
    TransformationController *m_transform;
    Render m_render = renderEditedPng;

    BackRegion *m_region = nullptr;
    IconButton *m_back = nullptr;
    QPushButton *m_saveButton = nullptr;
    ProgressIndicator *m_progress = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loading = nullptr;
    ProgressIndicator *m_spinner = nullptr;
    EmptyState *m_failure = nullptr;
    ImageViewport *m_viewport = nullptr;
    EditPainter *m_canvas = nullptr;
    QWidget *m_toolbar = nullptr;
    FlowLayout *m_toolRow = nullptr;
    IconButton *m_resize = nullptr;
    IconButton *m_move = nullptr;
    QAbstractButton *m_tool = nullptr;
    QMenu *m_toolMenu = nullptr;
    IconButton *m_resetCrop = nullptr;
    QAbstractButton *m_color = nullptr;
    IconButton *m_undo = nullptr;
    ElidedText *m_hint = nullptr;
};

} // namespace corvel

Q_DECLARE_METATYPE(std::optional<QByteArray>)
