#pragma once

// The full page on which one library file is read, edited and managed. By the file's kind it
// shows plain text in an editor, office documents as their text (simple word-processing
// documents editable), PDF files in a PDF viewer, pictures in a zoomable viewport with a way
// into the image editor, and anything else as a notice that offers another application.
//
// The page never writes the library: saving, renaming, deleting, exporting and opening
// elsewhere are callbacks into the shell, which reports its own failures; the page reports
// its own in a line under its bar. Files are read, decoded and encoded on workers, with a
// progress bar while the user waits.

#include "app/core/workspace.h"
#include "app/documents/document_content.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPdfDocument>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QPdfView;
class QPlainTextEdit;
class QStackedWidget;

namespace corvel {

class BackRegion;
class ElidedText;
class EmptyState;
class FileImageView;
class IconButton;
class ImageEditorPage;
class ImageViewport;
class ProgressIndicator;
class TransformationController;

// How edited bytes are stored: in place of the file, or as a new file beside it.
enum class DocumentSave
{
    original,
    copy
};

struct DocumentPageProps
{
    LibraryFile item;
    // The file on disk that holds a library file's bytes.
    std::function<QString(const LibraryFile &)> localFile;
    // Stores new bytes for the file; yields the file that now holds them, or none when the
    // shell's action failed or did not run.
    std::function<QCoro::Task<std::optional<LibraryFile>>(LibraryFile, QByteArray, DocumentSave)>
        saveDocument;
    // Asks and deletes; true when the file is gone from the library.
    std::function<QCoro::Task<bool>(LibraryFile)> deleteFile;
    // Asks for a name and renames; yields the renamed file, or none.
    std::function<QCoro::Task<std::optional<LibraryFile>>(LibraryFile)> renameFile;
    std::function<QCoro::Task<>(LibraryFile)> externalFile;
    std::function<QCoro::Task<>(LibraryFile)> exportFile;
};

class DocumentPage : public QWidget
{
    Q_OBJECT
public:
    explicit DocumentPage(DocumentPageProps props, QWidget *parent = nullptr);
    ~DocumentPage() override;

    const LibraryFile &item() const { return m_item; }
    DocumentKind kind() const { return documentKind(m_item); }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool asking() const { return m_asking; }
    // Editable content whose text differs from the text last read or saved.
    bool dirty() const;
    bool editable() const { return bool(m_encode); }
    const QString &baseline() const { return m_baseline; }
    // The message under the bar, a Russian source text; empty when none is shown.
    const QString &error() const { return m_error; }
    // The editor's text as it holds it, line breaks as "\n".
    QString editorText() const;
    bool isClosed() const { return m_closed; }

    // The back button, Escape and the mouse's back button: leaves, asking first when there
    // are unsaved changes.
    QCoro::Task<> exit();
    // The platform's own back: closes at once when nothing is unsaved, else as exit().
    void systemBack();
    QCoro::Task<bool> saveText(DocumentSave mode);
    // The menu's entries by their keys: "copy", "export", "external", "rename", "delete".
    QCoro::Task<> runMenu(const QString &choice);
    QMenu *openMenu();
    // The edit button of a picture: opens the image editor over the page.
    void editImage();

    IconButton *backButton() const { return m_back; }
    ElidedText *title() const { return m_title; }
    IconButton *editButton() const { return m_edit; }
    IconButton *saveButton() const { return m_save; }
    IconButton *menuButton() const { return m_menuButton; }
    ProgressIndicator *progress() const { return m_progress; }
    ElidedText *errorLine() const { return m_errorLine; }
    QPlainTextEdit *editor() const { return m_editor; }
    QPlainTextEdit *reader() const { return m_reader; }
    EmptyState *notice() const { return m_notice; }
    QPdfView *pdfView() const { return m_pdfView; }
    ImageViewport *viewport() const { return m_viewport; }
    FileImageView *image() const { return m_image; }
    TransformationController *view() const { return m_view; }
    ImageEditorPage *imageEditor() const;
    QPdfDocument *pdfDocument() const { return m_pdf; }
    // The view shown as the page's body.
    QWidget *body() const;

signals:
    // The page is done and may be taken away.
    void closed();
    // A read, a PDF load or a save ended.
    void settled();

protected:
    void changeEvent(QEvent *event) override;

private:
    // The file on disk behind the current item, or an empty path when the library cannot
    // give one.
    QString localPath() const;
    QCoro::Task<> read();
    QCoro::Task<> loadPdf();
    QCoro::Task<bool> save(QByteArray bytes, DocumentSave mode, std::optional<QString> saved);
    QCoro::Task<> storeEditedImage(QByteArray png);
    void showImage();
    void finish();
    void setError(const QString &source);
    void showContent();
    void refresh();
    void applyMetrics();
    void retranslate();
    void followTextDirection();
    void paintPdfBackground();

    DocumentPageProps m_props;
    LibraryFile m_item;
    QString m_baseline;
    std::function<QByteArray(const QString &)> m_encode;
    bool m_loading = false;
    bool m_pdfLoading = false;
    bool m_saving = false;
    bool m_asking = false;
    bool m_closed = false;
    QString m_error;

    BackRegion *m_region = nullptr;
    QStackedWidget *m_pages = nullptr; // the document, and the image editor over it
    QWidget *m_document = nullptr;
    IconButton *m_back = nullptr;
    ElidedText *m_title = nullptr;
    IconButton *m_edit = nullptr;
    IconButton *m_save = nullptr;
    IconButton *m_menuButton = nullptr;
    ProgressIndicator *m_progress = nullptr;
    ElidedText *m_errorLine = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_blank = nullptr;
    QWidget *m_editorColumn = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    QWidget *m_readerColumn = nullptr;
    QPlainTextEdit *m_reader = nullptr;
    EmptyState *m_notice = nullptr;
    QPdfView *m_pdfView = nullptr;
    QPointer<QPdfDocument> m_pdf;
    TransformationController *m_view = nullptr;
    ImageViewport *m_viewport = nullptr;
    FileImageView *m_image = nullptr;
    QString m_viewportId; // the file the viewport was made for
    QPointer<ImageEditorPage> m_imageEditor;
};

} // namespace corvel
