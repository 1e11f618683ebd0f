/*
 * Runs the page of one library file: the constructor builds the views and queues a text read or
 * PDF load, workers parse and encode, and coroutines take the results back on the page's thread.
 * showContent() chooses the body view and refresh() sets the bar, both from shared state: the
 * flags, m_item, m_encode and m_baseline. Text goes through saveText() to save(); an edited
 * picture goes from editImage() through storeEditedImage() to the same save(). Code that touches
 * the page after an await first checks a QPointer to it, as the page may be gone by then. finish()
 * ends the page by emitting closed() once.
 */
#include "app/documents/document_page.h"

#include "app/core/translation.h"
#include "app/documents/choice_dialog.h"
#include "app/documents/image_editor_page.h"
#include "app/documents/image_viewport.h"
#include "app/documents/progress_indicator.h"
#include "app/documents/transformation_controller.h"
#include "app/ui/appearance_context.h"
#include "app/ui/back_region.h"
#include "app/ui/elided_text.h"
#include "app/ui/empty_state.h"
#include "app/ui/file_image_view.h"
#include "app/ui/file_size_label.h"
#include "app/ui/icon_button.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QCoro/QCoroFuture>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace corvel {

namespace {

constexpr double kEditorMaxWidth = 840;

constexpr const char *kReadFailed = trNoop("Этот документ можно открыть во внешнем приложении.");
// Shown when the encoder throws FormatError; any other encoding failure shows kSaveFailed.
constexpr const char *kJsonInvalid = trNoop("Исправьте синтаксис JSON перед сохранением.");
constexpr const char *kSaveFailed = trNoop("Не удалось сохранить файл.");

// Holds one view centred, at most `maxWidth` logical pixels wide and as tall as itself.
class CentredColumn : public QWidget
{
public:
    CentredColumn(QWidget *child, double maxWidth, QWidget *parent)
        : QWidget(parent), m_child(child), m_maxWidth(maxWidth)
    {
        // Reparenting also hands ownership to the column, so a view made without a parent is
        // deleted with it.
        child->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // If the limit comes to 840 device pixels, a column 1000 wide gives the child 840 at x =
        // 80, and one 600 wide gives it the full 600 at x = 0.
        const int width = qMin(this->width(), UiScale::px(m_maxWidth));
        m_child->setGeometry((this->width() - width) / 2, 0, width, height());
    }

private:
    QWidget *m_child;
    double m_maxWidth;
};

// Encoding runs on a worker; its outcome comes back as a value, since a worker's exception
// would reach the page only wrapped.
struct Encoded
{
    QByteArray bytes;
    bool formatError = false;
    bool failed = false;
};

// The answers of the exit question. (g++ 12 cannot build an initializer list inside a
// coroutine, so the list is made here. For the same reason every awaited task and future in
// this file is a named local: the compiler destroys some temporaries of a co_await
// expression twice.)
QStringList exitAnswers()
{
    // exit() reads the answer by its position: 0 leaves, 1 saves a copy, and anything else saves
    // in place. Reordering the list means changing exit() too.
    return {QStringLiteral("Выйти без сохранения"), QStringLiteral("Сохранить копию"),
            QStringLiteral("Сохранить")};
}

QStringList imageSaveAnswers()
{
    // storeEditedImage() depends on this order: 0 stores nothing, 1 replaces the file, 2 stores a
    // copy.
    return {QStringLiteral("Отмена"), QStringLiteral("Заменить файл"),
            QStringLiteral("Сохранить копию")};
}

// What a read gives the page.
struct ReadContent
{
    DocumentContent content;
    bool unbroken = false; // a long run without a break opportunity
};

// Whether `text` holds more than `limit` characters in a row without a blank or line break.
bool hasLongUnbrokenRun(const QString &text, qsizetype limit = 2000)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        // Tabs and line breaks count as blanks too, so the run restarts at every line. With the
        // default limit a run of 2000 characters still passes and the 2001st returns true.
        run = c.isSpace() ? 0 : run + 1;
        if (run > limit)
            return true;
    }
    return false;
}

} // namespace

// The props are moved into m_props first and m_item is copied from there, so this relies on
// m_props being declared before m_item. From then on m_item is the current file, replaced by
// save() and by a rename, while m_props.item keeps the one the page was opened with.
DocumentPage::DocumentPage(DocumentPageProps props, QWidget *parent)
    : QWidget(parent), m_props(std::move(props)), m_item(m_props.item),
      m_view(new TransformationController(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_region = new BackRegion(this);
    outer->addWidget(m_region);
    m_pages = new QStackedWidget;
    m_region->setChild(m_pages);
    // exit() is a coroutine that nobody awaits here: it starts at once, and dropping the returned
    // task does not stop it.
    m_region->setProps({{}, {[this] { exit(); }, {}}});

    m_document = new QWidget(m_pages);
    m_pages->addWidget(m_document);
    auto *column = new QVBoxLayout(m_document);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(m_document);
    auto *barRow = new QHBoxLayout(bar);
    m_back = new IconButton(QStringLiteral("back"), IconButton::Kind::standard);
    m_back->setToolTipSource(QStringLiteral("Назад"));
    connect(m_back, &IconButton::clicked, this, [this] { exit(); });
    barRow->addWidget(m_back);
    m_title = new ElidedText(bar);
    m_title->setTextStyle(TextStyle::titleLarge);
    m_title->setMaxLines(1);
    // An ignored width hint lets the title shrink below its text, so a long file name cannot push
    // the buttons out of the bar or widen the page.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setText(m_item.name);
    barRow->addWidget(m_title, 1);
    m_edit = new IconButton(QStringLiteral("pencil"), IconButton::Kind::standard);
    m_edit->setToolTipSource(QStringLiteral("Редактировать изображение"));
    m_edit->setVisible(kind() == DocumentKind::image);
    connect(m_edit, &IconButton::clicked, this, &DocumentPage::editImage);
    barRow->addWidget(m_edit);
    m_save = new IconButton(QStringLiteral("save"), IconButton::Kind::standard);
    m_save->setToolTipSource(QStringLiteral("Сохранить"));
    connect(m_save, &IconButton::clicked, this, [this] { saveText(DocumentSave::original); });
    barRow->addWidget(m_save);
    m_menuButton = new IconButton(QStringLiteral("dots"), IconButton::Kind::standard);
    m_menuButton->setToolTipSource(QStringLiteral("Действия с файлом"));
    connect(m_menuButton, &IconButton::clicked, this, &DocumentPage::openMenu);
    barRow->addWidget(m_menuButton);
    column->addWidget(bar);

    m_progress = new ProgressIndicator(ProgressIndicator::Shape::bar, m_document);
    column->addWidget(m_progress);
    m_errorLine = new ElidedText(m_document);
    m_errorLine->setTextStyle(TextStyle::bodyMedium);
    m_errorLine->setInk(&color::ColorScheme::error);
    m_errorLine->setAlignment(Qt::AlignHCenter);
    m_errorLine->setMaxLines(0);
    column->addWidget(m_errorLine);

    m_body = new QStackedWidget(m_document);
    m_blank = new QWidget(m_body);
    m_body->addWidget(m_blank);

    m_editor = new QPlainTextEdit;
    // Tab types a tab character in the text instead of moving the focus to the next widget.
    m_editor->setTabChangesFocus(false);
    m_editorColumn = new CentredColumn(m_editor, kEditorMaxWidth, m_body);
    m_body->addWidget(m_editorColumn);
    // Every edit withdraws the last error, such as the JSON message, and lets refresh() work out
    // again whether there is something to save. read() blocks this signal while it fills the
    // editor.
    connect(m_editor->document(), &QTextDocument::contentsChanged, this, [this] {
        setError({});
        refresh();
    });

    m_reader = new QPlainTextEdit;
    m_reader->setReadOnly(true);
    // Read-only text can still be selected and copied, by mouse or by keyboard.
    m_reader->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setStyleRole(m_reader, StyleRole::bare);
    m_readerColumn = new CentredColumn(m_reader, kEditorMaxWidth, m_body);
    m_body->addWidget(m_readerColumn);

    m_notice = new EmptyState(m_body);
    m_body->addWidget(m_notice);

    m_pdfView = new QPdfView(m_body);
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_pdfView->setFrameShape(QFrame::NoFrame);
    m_body->addWidget(m_pdfView);
    column->addWidget(m_body, 1);

    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &DocumentPage::applyMetrics);
    // These calls reach into the bar, both text views and the PDF view, so they have to come after
    // all of them are built.
    applyMetrics();
    retranslate();
    followTextDirection();
    paintPdfBackground();

    // The file is read from the event loop, never from here: a worker already done at the
    // first await would finish the read inside the constructor, before whoever made the page
    // could see it loading or hear it settle.
    switch (kind()) {
    case DocumentKind::text:
    case DocumentKind::office:
        // Set already here, since the read starts only on the next turn of the event loop.
        // Otherwise showContent() below would find neither text nor encoder and show the notice
        // for a moment.
        m_loading = true;
        QTimer::singleShot(0, this, [this] { read(); });
        break;
    case DocumentKind::pdf:
        m_pdfLoading = true;
        QTimer::singleShot(0, this, [this] { loadPdf(); });
        break;
    case DocumentKind::image:
    case DocumentKind::other:
        break;
    }
    // For a picture this creates m_image, which refresh() then asks whether it is decoding, so the
    // order of the two calls matters.
    showContent();
    refresh();
}

DocumentPage::~DocumentPage() = default;

void DocumentPage::applyMetrics()
{
    // The bar is not kept as a member; its layout is reached through the back button. The cast is
    // unchecked, so the button must stay a direct child of a widget laid out by a QHBoxLayout.
    auto *barRow = static_cast<QHBoxLayout *>(m_back->parentWidget()->layout());
    barRow->setContentsMargins(UiScale::px(8), UiScale::px(8), UiScale::px(8), UiScale::px(8));
    barRow->setSpacing(UiScale::px(4));
    m_errorLine->setContentsMargins(UiScale::px(16), UiScale::px(8), UiScale::px(16), 0);
    m_editor->setFont(UiScale::font(TextStyle::bodyLarge));
    m_reader->setFont(UiScale::font(TextStyle::bodyLarge));
    m_editorColumn->setContentsMargins(0, 0, 0, 0);
    for (QWidget *c : {m_editorColumn, m_readerColumn}) {
        c->setContentsMargins(UiScale::px(16), UiScale::px(8), UiScale::px(16), UiScale::px(16));
    }
    m_pdfView->setPageSpacing(UiScale::px(12));
    m_pdfView->setDocumentMargins(
        QMargins(UiScale::px(16), UiScale::px(8), UiScale::px(16), UiScale::px(16)));
}

void DocumentPage::retranslate()
{
    m_editor->setPlaceholderText(TranslationContext::tr(QStringLiteral("Введите текст")));
}

void DocumentPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    if (event->type() == QEvent::LayoutDirectionChange)
        followTextDirection();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        paintPdfBackground();
    QWidget::changeEvent(event);
}

void DocumentPage::followTextDirection()
{
    // Each paragraph runs in the direction of its own text, whatever the interface's: a
    // Russian note stays left to right in an Arabic interface.
    for (QPlainTextEdit *view : {m_editor, m_reader}) {
        QTextOption option = view->document()->defaultTextOption();
        option.setTextDirection(Qt::LayoutDirectionAuto);
        view->document()->setDefaultTextOption(option);
    }
}

void DocumentPage::paintPdfBackground()
{
    // The viewer paints the space around its pages with the palette's dark colour.
    const color::ColorScheme scheme = AppearanceContext::palette(this);
    QPalette palette = m_pdfView->palette();
    const QColor around = QColor::fromRgba(scheme.surfaceContainerHighest);
    // An unchanged colour ends here, so repeated palette or style events do not set the same
    // palette on the viewer again.
    if (palette.color(QPalette::Dark) == around)
        return;
    palette.setColor(QPalette::Dark, around);
    m_pdfView->setPalette(palette);
}

// Produces the same "\n" form in which read() receives its text, so the result can be compared
// with m_baseline directly. The free function needs its namespace here, because inside the class
// the bare name finds this method.
QString DocumentPage::editorText() const
{
    // The raw text keeps no-break spaces and line separators that toPlainText() would turn
    // into plain spaces and line breaks; only the paragraph breaks become "\n".
    return corvel::editorText(m_editor->document()->toRawText());
}

bool DocumentPage::dirty() const
{
    // Without an encoder nothing can be unsaved, so pictures, PDF files and read-only text are
    // never dirty. The comparison is by content: typing a letter and deleting it again leaves the
    // page unchanged.
    return m_encode && editorText() != m_baseline;
}

QWidget *DocumentPage::body() const
{
    return m_body->currentWidget();
}

void DocumentPage::setError(const QString &source)
{
    if (m_error == source)
        return;
    // The message is kept as its source text, and an empty string takes the line away.
    m_error = source;
    m_errorLine->setSourceText(source);
    m_errorLine->setVisible(!source.isEmpty());
}

// Derives the whole bar from the current state and can be called at any time. Whoever changes
// m_item, m_encode, m_baseline or one of the busy flags calls it afterwards, or the buttons and
// the progress bar keep showing the old state.
void DocumentPage::refresh()
{
    m_title->setText(m_item.name);
    const bool decoding = m_image && m_image->state() == FileImageView::State::decoding;
    m_progress->setVisible(m_loading || m_pdfLoading || m_saving || decoding);
    m_errorLine->setVisible(!m_error.isEmpty());
    m_edit->setEnabled(!m_saving);
    m_save->setVisible(bool(m_encode));
    // While a save runs the dirty check is skipped, which spares a comparison of the full text.
    m_save->setEnabled(!m_saving && dirty());
    m_menuButton->setEnabled(!m_saving);
}

// The first match wins: a running load shows the blank page, then come picture and PDF, then the
// editor, the reader and last the notice.
void DocumentPage::showContent()
{
    if (m_loading) {
        m_body->setCurrentWidget(m_blank);
        return;
    }
    switch (kind()) {
    case DocumentKind::image:
        showImage();
        return;
    case DocumentKind::pdf:
        if (m_pdfLoading) {
            m_body->setCurrentWidget(m_blank);
            return;
        }
        if (m_pdf) {
            m_body->setCurrentWidget(m_pdfView);
            return;
        }
        // A PDF that did not load goes on to the checks below; it has neither encoder nor baseline
        // and so ends at the notice.
        break;
    default:
        break;
    }
    // The encoder decides, not the text: an empty but editable file still opens in the editor.
    // Read-only content with the text "abc" has no encoder and goes to the reader, while an empty
    // one gets the notice.
    if (m_encode) {
        m_body->setCurrentWidget(m_editorColumn);
        return;
    }
    if (!m_baseline.isEmpty()) {
        m_body->setCurrentWidget(m_readerColumn);
        return;
    }
    m_notice->setProps({{QStringLiteral("document"), QStringLiteral("Открыть документ"),
                         fileSizeLabel(m_item.size), QStringLiteral("Открыть в другом приложении")},
                        {[this] {
                            if (m_props.externalFile)
                                m_props.externalFile(m_item);
                        }}});
    m_body->setCurrentWidget(m_notice);
}

// An exception from the callback becomes an empty path, which the workers in read() and loadPdf()
// treat as a failed load.
QString DocumentPage::localPath() const
{
    try {
        return m_props.localFile(m_item);
    } catch (const std::exception &) {
        return {};
    }
}

QCoro::Task<> DocumentPage::read()
{
    const QPointer<DocumentPage> self(this);
    m_loading = true;
    showContent();
    refresh();
    // The worker gets its own copies of the record and the path, and the callback behind
    // localPath() runs here on the page's thread, so the worker never touches the page.
    const LibraryFile item = m_item;
    const QString path = localPath();
    // A failure comes back as an empty result: exceptions do not cross the worker's edge.
    // The worker's future is made before it is awaited: g++ 12 destroys a capturing lambda
    // twice when it is a temporary of a co_await expression.
    QFuture<std::shared_ptr<const ReadContent>> reading =
        QtConcurrent::run([item, path]() -> std::shared_ptr<const ReadContent> {
            if (path.isEmpty())
                return {};
            try {
                DocumentContent content = readDocument(item, path);
                const bool unbroken = hasLongUnbrokenRun(content.text);
                return std::make_shared<const ReadContent>(
                    ReadContent{std::move(content), unbroken});
            } catch (...) {
                return {};
            }
        });
    const std::shared_ptr<const ReadContent> read = co_await reading;
    // The pointer is tested first because reading m_closed already needs a living page. A closed
    // page drops the result and does not emit settled().
    if (!self || m_closed)
        co_return;
    if (read) {
        const DocumentContent &content = read->content;
        // The text as read is the baseline, so the page starts with nothing to save. For read-only
        // content the encoder is empty, which selects the reader here and in showContent().
        m_baseline = content.text;
        m_encode = content.encode;
        QPlainTextEdit *view = m_encode ? m_editor : m_reader;
        // Breaking only between words costs time quadratic in the length of a word, and a
        // minified or encoded file can be one word of megabytes.
        view->setWordWrapMode(read->unbroken ? QTextOption::WrapAnywhere
                                             : QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Filling the view is not an edit: with its signals blocked the document does not run the
        // handler that clears the error and refreshes the bar. The refresh follows once, when the
        // loading flag is down.
        const QSignalBlocker quiet(view->document());
        view->setPlainText(content.text);
        followTextDirection();
    } else {
        setError(QString::fromUtf8(kReadFailed));
    }
    m_loading = false;
    showContent();
    refresh();
    emit settled();
}

QCoro::Task<> DocumentPage::loadPdf()
{
    const QPointer<DocumentPage> self(this);
    m_pdfLoading = true;
    showContent();
    refresh();
    const QString path = localPath();
    // Fetched before the worker starts, since inside the worker the current thread would be the
    // wrong one.
    QThread *ui = thread();
    // The document parses its file while it loads: that happens on a worker, and the loaded
    // document then moves to the page's thread.
    QFuture<QPdfDocument *> loading = QtConcurrent::run([path, ui]() -> QPdfDocument * {
        if (path.isEmpty())
            return nullptr;
        // Made without a parent, because Qt does not move an object that has one to another
        // thread. The page adopts it further down, once both live on the same thread.
        auto *pdf = new QPdfDocument;
        pdf->load(path);
        pdf->moveToThread(ui);
        return pdf;
    });
    QPdfDocument *document = co_await loading;
    if (!self || m_closed) {
        // Until the page adopts it the document has no owner, so every path that does not keep it
        // must delete it. Deleting the null of a missing path does nothing.
        delete document;
        co_return;
    }
    // Besides a failed load, a document without pages is refused too, so the viewer is only given
    // one whose page 0 exists.
    if (document && document->status() == QPdfDocument::Status::Ready &&
        document->pageCount() > 0) {
        document->setParent(this);
        m_pdf = document;
        m_pdfView->setDocument(document);
        m_pdfView->pageNavigator()->jump(0, QPointF(), 0);
    } else {
        delete document;
    }
    m_pdfLoading = false;
    showContent();
    refresh();
    emit settled();
}

// Encodes the editor's text on a worker and hands the bytes to save(). It yields true only when
// the shell returned a stored file. Unchanged text is not refused, so a copy can be made without
// an edit.
QCoro::Task<bool> DocumentPage::saveText(DocumentSave mode)
{
    if (!m_encode || m_saving)
        co_return false;
    const QPointer<DocumentPage> self(this);
    // Saving starts with the encoding, so a second save cannot begin while the first
    // encodes.
    m_saving = true;
    refresh();
    // A snapshot: the editor stays usable during the save, and this same text later becomes the
    // baseline. If "ab" is being saved and the user types "c", the baseline becomes "ab" and "abc"
    // counts as unsaved.
    const QString text = editorText();
    QFuture<Encoded> encoding = QtConcurrent::run([encode = m_encode, text] {
        Encoded out;
        try {
            out.bytes = encode(text);
        } catch (const FormatError &) {
            out.formatError = true;
        } catch (...) {
            out.failed = true;
        }
        return out;
    });
    const Encoded encoded = co_await encoding;
    if (!self || m_closed)
        co_return false;
    // save() refuses to start while this flag is set, so it is lowered first. On success save()
    // raises it again as soon as it is called, with no return to the event loop in between, so no
    // other save can slip in.
    m_saving = false;
    if (encoded.formatError || encoded.failed) {
        setError(QString::fromUtf8(encoded.formatError ? kJsonInvalid : kSaveFailed));
        refresh();
        emit settled();
        co_return false;
    }
    QCoro::Task<bool> saving = save(encoded.bytes, mode, text);
    co_return co_await saving;
}

// Common end of text and picture saves. `saved` is the text that the bytes were made from; a
// picture passes none, which leaves the baseline alone.
QCoro::Task<bool> DocumentPage::save(QByteArray bytes, DocumentSave mode,
                                     std::optional<QString> saved)
{
    if (m_saving || !m_props.saveDocument)
        co_return false;
    const QPointer<DocumentPage> self(this);
    m_saving = true;
    refresh();
    std::optional<LibraryFile> stored;
    bool threw = false;
    try {
        QCoro::Task<std::optional<LibraryFile>> call =
            m_props.saveDocument(m_item, std::move(bytes), mode);
        stored = co_await call;
    } catch (...) {
        threw = true;
    }
    if (!self || m_closed)
        co_return false;
    m_saving = false;
    // Only an exception is reported here. A callback that returns no file leaves the error line as
    // it was, as the shell reports its own failures.
    if (threw)
        setError(QString::fromUtf8(kSaveFailed));
    if (stored) {
        // A stored picture is shown afresh at 100 %.
        if (kind() == DocumentKind::image)
            m_view->reset();
        // The page carries on with the file the shell returned, so after saving a copy, later
        // saves, renames and deletions apply to the file that came back.
        m_item = *stored;
        // What was written is the new baseline; text typed while the save ran stays
        // unsaved.
        if (saved)
            m_baseline = *saved;
        setError({});
    }
    // Comes after m_item is replaced, since showImage() compares its id with the viewport's, and
    // before refresh(), which reads the state of the image view made here.
    if (stored && kind() == DocumentKind::image)
        showImage();
    refresh();
    emit settled();
    co_return bool(stored);
}

QCoro::Task<> DocumentPage::exit()
{
    // The back button and Escape can arrive again while the question is open; the flag keeps a
    // second question from appearing. During a save the request is ignored.
    if (m_asking || m_saving || m_closed)
        co_return;
    if (!dirty()) {
        finish();
        co_return;
    }
    const QPointer<DocumentPage> self(this);
    m_asking = true;
    QCoro::Task<std::optional<int>> question =
        askChoice(this, QStringLiteral("Сохранить изменения?"), exitAnswers());
    const std::optional<int> answer = co_await question;
    if (!self)
        co_return;
    // Lowered before the answer is looked at, so a dismissed question leaves the page open and
    // able to ask again.
    m_asking = false;
    if (m_closed || !answer)
        co_return;
    if (*answer == 0) {
        finish();
        co_return;
    }
    QCoro::Task<bool> saving = saveText(*answer == 1 ? DocumentSave::copy : DocumentSave::original);
    const bool saved = co_await saving;
    // A failed save keeps the page open with the text still in the editor.
    if (self && saved && !m_closed)
        finish();
}

void DocumentPage::systemBack()
{
    // finish() is called directly here, without going through the coroutine. With unsaved text or
    // a running save exit() decides, and during a save it does nothing.
    if (!dirty() && !m_saving) {
        finish();
        return;
    }
    exit();
}

// Returns null while a save runs. Otherwise popup() returns at once, and the menu deletes itself
// when it closes, so a caller must not keep the pointer beyond that.
QMenu *DocumentPage::openMenu()
{
    if (m_saving)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto entry = [this, menu](const char *source, const QString &choice) {
        // Qt reads a single "&" in an action's text as a shortcut mark, so it is doubled after
        // translation: "A & B" becomes "A && B" and is shown with one "&".
        QAction *action = menu->addAction(
            TranslationContext::tr(QString::fromUtf8(source)).replace(u'&', QStringLiteral("&&")));
        action->setData(choice);
        connect(action, &QAction::triggered, this, [this, choice] { runMenu(choice); });
    };
    // Only editable content has text that can be encoded into a copy.
    if (m_encode)
        entry("Сохранить копию", QStringLiteral("copy"));
    entry("Экспортировать файл", QStringLiteral("export"));
    entry("Открыть в другом приложении", QStringLiteral("external"));
    entry("Переименовать", QStringLiteral("rename"));
    entry("Удалить файл", QStringLiteral("delete"));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The anchor is the button's lower right corner, or its lower left one in a right-to-left
    // interface.
    menu->popup(
        m_menuButton->mapToGlobal(QPoint(rtl ? 0 : m_menuButton->width(), m_menuButton->height())));
    return menu;
}

// `choice` is a reference and the coroutine does not keep the string alive, so it may be read only
// before the first await. The comparisons below all happen before one.
QCoro::Task<> DocumentPage::runMenu(const QString &choice)
{
    if (m_saving || m_closed)
        co_return;
    const QPointer<DocumentPage> self(this);
    const LibraryFile item = m_item;
    if (choice == QLatin1String("copy")) {
        QCoro::Task<bool> saving = saveText(DocumentSave::copy);
        co_await saving;
    } else if (choice == QLatin1String("export")) {
        if (m_props.exportFile)
            m_props.exportFile(item);
    } else if (choice == QLatin1String("external")) {
        if (m_props.externalFile)
            m_props.externalFile(item);
    } else if (choice == QLatin1String("rename")) {
        if (!m_props.renameFile)
            co_return;
        QCoro::Task<std::optional<LibraryFile>> call = m_props.renameFile(item);
        const std::optional<LibraryFile> renamed = co_await call;
        // A cancelled rename yields no file and changes nothing. The text and its baseline are not
        // touched, so unsaved edits survive a rename.
        if (self && !m_closed && renamed) {
            m_item = *renamed;
            refresh();
        }
    } else if (choice == QLatin1String("delete")) {
        if (!m_props.deleteFile)
            co_return;
        QCoro::Task<bool> call = m_props.deleteFile(item);
        const bool gone = co_await call;
        // Once the file is gone the page closes directly, without the question about unsaved
        // changes.
        if (self && gone && !m_closed)
            finish();
    }
}

ImageEditorPage *DocumentPage::imageEditor() const
{
    return m_imageEditor.data();
}

void DocumentPage::showImage()
{
    // Another file (after a save) gets a fresh viewport.
    if (!m_viewport || m_viewportId != m_item.id) {
        if (m_viewport) {
            // Taking a widget out of the stack does not delete it, hence the separate
            // deleteLater().
            m_body->removeWidget(m_viewport);
            m_viewport->deleteLater();
        }
        const QString path = localPath();
        m_image = new FileImageView;
        // Connected before the path is set below, so the end of the decoding cannot be missed and
        // the progress bar goes away.
        connect(m_image, &FileImageView::decoded, this, &DocumentPage::refresh);
        m_viewport = new ImageViewport(m_view, m_image, m_body);
        m_viewport->setProps({{true, true}, {}});
        m_viewportId = m_item.id;
        m_body->addWidget(m_viewport);
        m_image->setProps({{path, false}, {}});
    }
    m_body->setCurrentWidget(m_viewport);
}

void DocumentPage::editImage()
{
    // m_imageEditor is set as long as an editor is open, so a second click does not stack another
    // one on top.
    if (m_saving || m_closed || m_imageEditor || kind() != DocumentKind::image)
        return;
    QString path;
    try {
        path = m_props.localFile(m_item);
    } catch (const std::exception &) {
        return;
    }
    auto *editor = new ImageEditorPage(path, m_pages);
    m_imageEditor = editor;
    m_pages->addWidget(editor);
    m_pages->setCurrentWidget(editor);
    editor->setFocus();
    connect(editor, &ImageEditorPage::closed, this, [this, editor](std::optional<QByteArray> png) {
        m_pages->setCurrentWidget(m_document);
        m_pages->removeWidget(editor);
        // Cleared by hand because deleteLater() leaves the editor alive until the event loop runs;
        // until then the pointer would still block a new editor. The deletion is deferred since
        // this code runs inside the editor's own signal.
        m_imageEditor.clear();
        editor->deleteLater();
        m_region->setFocus();
        // An editor closed without a picture leaves the file as it is.
        if (png && !m_closed)
            storeEditedImage(std::move(*png));
    });
}

QCoro::Task<> DocumentPage::storeEditedImage(QByteArray png)
{
    const QPointer<DocumentPage> self(this);
    QCoro::Task<std::optional<int>> question =
        askChoice(this, QStringLiteral("Сохранить изображение"), imageSaveAnswers());
    const std::optional<int> choice = co_await question;
    // Dismissing the question counts as cancelling, and the edited picture is dropped in both
    // cases.
    if (!self || m_closed || !choice || *choice == 0)
        co_return;
    QCoro::Task<bool> saving =
        save(std::move(png), *choice == 1 ? DocumentSave::original : DocumentSave::copy, {});
    co_await saving;
}

// Can be reached by several routes, but closed() is emitted once. The flag is set before the
// signal, so handlers already see a closed page, and coroutines still waiting stop at their next
// check. The page does not delete itself; that is left to the receiver of the signal.
void DocumentPage::finish()
{
    if (m_closed)
        return;
    m_closed = true;
    emit closed();
}

} // namespace corvel
