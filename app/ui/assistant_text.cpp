/*
 * Shows an answer, which may still be growing, as a column of paragraphs and code blocks with
 * source cards below. New props are compared with those in force; the text is then parsed into
 * blocks, and the views already in place are reused by position where their kind fits, so that
 * each updates only what differs. Paragraphs and code blocks take the height of their text and
 * leave the vertical wheel to the page around them. A click on a citation and a click on a card
 * meet in one lookup by source number, which hands the address to the owner's action.
 */
#include "app/ui/assistant_text.h"

#include "app/core/translation.h"
#include "app/core/web_address.h"
#include "app/ui/appearance_context.h"
#include "app/ui/elided_text.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/ltext.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace corvel {

namespace {

const QString kSourceScheme = QStringLiteral("source");

QFont monospace(double logicalPixels)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // QFont refuses a pixel size of zero or less, hence the floor of 1.
    font.setPixelSize(qMax(1, UiScale::textPx(logicalPixels)));
    return font;
}

// Code scrolls sideways by itself; a vertical wheel belongs to the page around it.
class CodeBody : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

    void setPadding(int horizontal, int vertical)
    {
        // Viewport margins are protected in the base class, so the subclass has to expose them.
        setViewportMargins(horizontal, vertical, horizontal, vertical);
    }
    // The height every line of code takes, as the text layout places it.
    double lineHeight() const
    {
        // Lines of code are not wrapped, so the height of the first block is the height of one
        // line. The font's spacing stands in while the layout reports no height.
        const double laid = blockBoundingRect(document()->firstBlock()).height();
        return laid > 0 ? laid : fontMetrics().lineSpacing();
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const QPoint delta = event->angleDelta();
        // An ignored event goes on to the parent widget. A sideways delta or a held Shift is kept,
        // since that is how a long line is scrolled.
        if (delta.x() == 0 && !(event->modifiers() & Qt::ShiftModifier)) {
            event->ignore();
            return;
        }
        QPlainTextEdit::wheelEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Back and forward keys belong to the regions around.
        if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back ||
            event->key() == Qt::Key_Forward) {
            event->ignore();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

} // namespace

QString sourceHost(const QString &address)
{
    const std::optional<WebAddress> parsed = WebAddress::parse(address);
    return parsed ? parsed->host() : QString();
}

bool showsSourceHosts(const QString &answer)
{
    // Looks for the literal "[1]" alone: an answer citing only [2] gives false.
    return answer.contains(QLatin1String("[1]"));
}

ReplyParagraph::ReplyParagraph(QWidget *parent) : QTextBrowser(parent)
{
    // With link opening off, a click still emits anchorClicked but the browser does not navigate,
    // which would replace the text.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setStyleRole(this, StyleRole::bare);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    document()->setUndoRedoEnabled(false);
    // Selectable like a page, without a blinking caret in it.
    setCursorWidth(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A link such as "source:3" carries its number in the path, "3"; links of other schemes are
    // dropped. The upper bound keeps the narrowing from qint64 to int from changing the number.
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (url.scheme() != kSourceScheme)
            return;
        const std::optional<qint64> n = citationNumber(url.path());
        if (n && *n <= std::numeric_limits<int>::max())
            emit sourceClicked(int(*n));
    });
    // A new document size means a new height, so the surrounding layout has to ask heightForWidth
    // again.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &ReplyParagraph::applyMetrics);
    applyMetrics();
}

void ReplyParagraph::applyMetrics()
{
    setFont(UiScale::font(TextStyle::bodyLarge));
    // The constructor comes through here before there is a text, when nothing needs rebuilding.
    if (m_built)
        rebuild(0);
}

void ReplyParagraph::setParagraph(const QString &text, const QList<ChatSource> &sources)
{
    const QStringList lines = text.split(u'\n');
    int from = 0;
    if (m_built && sources == m_sources) {
        const int common = int(qMin(lines.size(), m_lines.size()));
        while (from < common && lines[from] == m_lines[from])
            ++from;
        // Both sizes must match: if the new text is merely a shorter start of the old one, the
        // rebuild still has to cut the surplus lines.
        if (from == lines.size() && lines.size() == m_lines.size()) {
            m_lastRelaid = 0;
            return;
        }
    }
    // The rebuild reads the lines and sources from the members, so they are stored first.
    m_lines = lines;
    m_sources = sources;
    m_built = true;
    rebuild(from);
}

void ReplyParagraph::rebuild(int fromLine)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QTextDocument *doc = document();
    QTextBlockFormat block;
    // The large body style's line height: 24 px on 16 px text.
    block.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(doc);
    // Groups the edits so that the layout is updated once, at the end, rather than after each
    // insertion.
    cursor.beginEditBlock();
    // Each line is laid as one text block, so a line's index serves as its block number.
    const QTextBlock first = doc->findBlockByNumber(fromLine);
    if (fromLine == 0) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        cursor.setBlockFormat(block);
    } else if (first.isValid()) {
        // From the end of the last line kept to the end of the text.
        cursor.setPosition(first.position() - 1);
        // The selection includes the separator before the first changed line. Without that, an
        // empty block would stay behind, as the loop opens each line after the first with a new
        // block.
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        // The first changed line lies beyond the last block, so there is nothing to remove, only
        // lines to add.
        cursor.movePosition(QTextCursor::End);
    }
    const int sourceCount = int(m_sources.size());
    for (int i = fromLine; i < m_lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(block, QTextCharFormat());
        for (const ReplyRun &run : parseReplyInline(m_lines[i], sourceCount)) {
            QTextCharFormat format;
            switch (run.kind) {
            case ReplyRun::Kind::plain:
                break;
            case ReplyRun::Kind::bold:
                format.setFontWeight(QFont::Bold);
                break;
            case ReplyRun::Kind::italic:
                format.setFontItalic(true);
                break;
            case ReplyRun::Kind::code:
                // Only the families are taken from this font; the text size remains that of the
                // paragraph.
                format.setFontFamilies(monospace(14).families());
                format.setFontFixedPitch(true);
                format.setBackground(QColor::fromRgba(s.surfaceContainerHighest));
                break;
            case ReplyRun::Kind::citation: {
                // Source numbers count from 1. The subscript relies on the parser yielding
                // citations between 1 and the sourceCount it was given.
                const ChatSource &source = m_sources[run.source - 1];
                format.setAnchor(true);
                // The link holds the number rather than the address; the click handler set up in
                // the constructor takes it apart again.
                format.setAnchorHref(kSourceScheme + u':' + QString::number(run.source));
                format.setForeground(QColor::fromRgba(s.primary));
                format.setFontUnderline(true);
                // Shown as a tool tip and read out: escaped, since titles are remote text.
                const QString label = TranslationContext::tr("Источник") + u' ' +
                                      QString::number(run.source) + QStringLiteral(". ") +
                                      source.title;
                format.setToolTip(QStringLiteral("<p>%1</p>").arg(label.toHtmlEscaped()));
                break;
            }
            }
            cursor.insertText(run.text, format);
        }
    }
    cursor.endEditBlock();
    m_lastRelaid = int(m_lines.size()) - fromLine;
    updateGeometry();
}

int ReplyParagraph::heightForWidth(int width) const
{
    QTextDocument *doc = document();
    // Setting the width lays the text out again and can emit documentSizeChanged, which leads back
    // to updateGeometry. A repeated question about the same width must therefore leave the
    // document alone.
    if (doc->textWidth() != width)
        doc->setTextWidth(width);
    // Rounded up, so that a fractional height does not cut the last line.
    return int(std::ceil(doc->size().height()));
}

QSize ReplyParagraph::sizeHint() const
{
    const int w = width() > 0 ? width() : UiScale::px(480);
    return {w, heightForWidth(w)};
}

QSize ReplyParagraph::minimumSizeHint() const
{
    return {UiScale::px(48), fontMetrics().height()};
}

QVariant ReplyParagraph::loadResource(int, const QUrl &)
{
    // Nothing in an answer names anything to load; a request is counted and refused.
    ++m_resourceRequests;
    return {};
}

void ReplyParagraph::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back ||
        event->key() == Qt::Key_Forward) {
        event->ignore();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void ReplyParagraph::wheelEvent(QWheelEvent *event)
{
    // The paragraph is as tall as its text: the page around it scrolls.
    event->ignore();
}

// A language change counts as well, because the citation tool tips contain a translated word.
void ReplyParagraph::changeEvent(QEvent *event)
{
    // Link and inline-code colours come from the scheme; a new palette ends a theme change.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) &&
        m_built)
        rebuild(0);
    QTextBrowser::changeEvent(event);
}

void ReplyParagraph::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // Wrapping depends on the width, so the height wanted may have changed with it.
    updateGeometry();
}

CodeBlockView::CodeBlockView(QWidget *parent) : QWidget(parent)
{
    // The height is fixed because fitHeight computes it from the number of lines.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QWidget(this);
    auto *header = new QHBoxLayout(m_header);
    m_label = new ElidedText(m_header);
    m_label->setTextStyle(TextStyle::labelMedium);
    m_label->setInk(&color::ColorScheme::onSurfaceVariant);
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_copy = new IconButton(QStringLiteral("copy"), IconButton::Kind::standard, 32, m_header);
    m_copy->setIconSize(18);
    m_copy->setToolTipSource(trNoop("Скопировать код"));
    header->addWidget(m_label, 1, Qt::AlignVCenter);
    header->addWidget(m_copy, 0, Qt::AlignVCenter);
    column->addWidget(m_header);

    m_body = new CodeBody(this);
    m_body->setReadOnly(true);
    m_body->setUndoRedoEnabled(false);
    m_body->document()->setDocumentMargin(0);
    m_body->setCursorWidth(0);
    m_body->setFrameShape(QFrame::NoFrame);
    setStyleRole(m_body, StyleRole::bare);
    m_body->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_body->viewport()->setAutoFillBackground(false);
    // Code reads left to right whatever the interface's direction.
    m_body->setLayoutDirection(Qt::LeftToRight);
    QTextOption option = m_body->document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    m_body->document()->setDefaultTextOption(option);
    column->addWidget(m_body);

    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        // Copies the string as it was given to setCode, not the text read back from the view.
        QGuiApplication::clipboard()->setText(m_code);
        emit copied();
    });
    // The range changes when the code or the width does, and with it whether a scroll bar is
    // needed. The bar takes its height from the viewport, so the block has to grow or shrink by
    // that much.
    connect(m_body->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &CodeBlockView::fitHeight);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &CodeBlockView::applyMetrics);
    applyMetrics();
}

void CodeBlockView::applyMetrics()
{
    auto *header = static_cast<QHBoxLayout *>(m_header->layout());
    header->setContentsMargins(UiScale::px(16), UiScale::px(4), UiScale::px(6), UiScale::px(4));
    m_body->setFont(monospace(13.5));
    fitHeight();
}

void CodeBlockView::setCode(const QString &language, const QString &code)
{
    // A first call with an empty language matches the empty m_language and skips this branch; the
    // empty label then sends it to the one below, which sets the general title. A named language
    // is shown as it stands, while the general title is a translatable source text.
    if (language != m_language) {
        m_language = language;
        if (language.isEmpty())
            m_label->setSourceText(trNoop("Код"));
        else
            m_label->setText(language);
    } else if (m_label->text().isEmpty()) {
        m_label->setSourceText(trNoop("Код"));
    }
    // Checked after the label, since the language can change while the code stays the same.
    if (code == m_code)
        return;
    // A growing block only appends, so a streamed answer never lays its code out again.
    if (!m_code.isEmpty() && code.startsWith(m_code)) {
        // When "int x" grows to "int x = 1;", only " = 1;" is inserted. The read-only flag bars
        // the user's typing, not edits through a cursor on the document.
        QTextCursor cursor(m_body->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(code.mid(m_code.size()));
    } else {
        m_body->setPlainText(code);
    }
    // Must follow each change of the view: the next call compares against it, and the copy button
    // uses it.
    m_code = code;
    fitHeight();
}

QString CodeBlockView::label() const
{
    return m_label->text();
}

// Three lines of 20 px at scale 1, with no scroll bar and no frame, give 3 × 20 + 2 × 12 = 84 px
// for the body and 84 + 40 = 124 px for the whole block.
void CodeBlockView::fitHeight()
{
    const int lines = m_body->document()->blockCount();
    const int pad = UiScale::px(12);
    static_cast<CodeBody *>(m_body)->setPadding(UiScale::px(16), pad);
    const QScrollBar *bar = m_body->horizontalScrollBar();
    // A maximum above 0 means the longest line is wider than the view. Without the extra height,
    // the bar would cover room meant for the code.
    const int barHeight = bar->maximum() > 0 ? bar->sizeHint().height() : 0;
    const int body = int(std::ceil(lines * static_cast<CodeBody *>(m_body)->lineHeight())) +
                     2 * pad + barHeight + 2 * m_body->frameWidth();
    m_body->setFixedHeight(body);
    m_header->setFixedHeight(UiScale::px(40));
    setFixedHeight(UiScale::px(40) + body);
}

void CodeBlockView::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = UiScale::px(14);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(card, QColor::fromRgba(s.surfaceContainer));
    p.save();
    // The clip rounds the upper corners of the header band, which is filled as a plain rectangle.
    // The body's viewport does not fill its background, so the card shows through behind the code.
    p.setClipPath(card);
    p.fillRect(QRect(0, 0, width(), m_header->height()), QColor::fromRgba(s.surfaceContainerHigh));
    p.restore();
    p.setPen(QPen(QColor::fromRgba(s.outlineVariant), 1));
    p.drawPath(card);
}

void CodeBlockView::changeEvent(QEvent *event)
{
    // Only the general title is translated; the name of a language stays as given.
    if (event->type() == QEvent::LanguageChange && m_language.isEmpty())
        m_label->setSourceText(trNoop("Код"));
    QWidget::changeEvent(event);
}

SourceCard::SourceCard(QWidget *parent) : KitButton(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *column = new QVBoxLayout(this);
    m_title = new ElidedText(this);
    m_title->setTextStyle(TextStyle::titleSmall);
    m_title->setMaxLines(2);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_subtitle = new ElidedText(this);
    m_subtitle->setTextStyle(TextStyle::bodySmall);
    m_subtitle->setInk(&color::ColorScheme::onSurfaceVariant);
    m_subtitle->setMaxLines(5);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this,
            [this] { setSource(m_number.mid(1, m_number.size() - 2).toInt(), {}, false); });
}

void SourceCard::setSource(int number, const ChatSource &source, bool showHost)
{
    // Set before applyMetrics, which measures this text to find where the title starts.
    m_number = QStringLiteral("[%1]").arg(number);
    m_title->setText(source.title);
    // The condition is the whole "showHost or no extract": the host stands in when there is no
    // extract, even if hosts were not asked for.
    m_subtitle->setText(showHost || source.extract.isEmpty() ? sourceHost(source.url)
                                                             : source.extract);
    setAccessibleName(source.title);
    applyMetrics();
}

void SourceCard::applyMetrics()
{
    const QFontMetrics metrics(UiScale::font(TextStyle::labelLarge));
    // The number and the icon are painted, not laid out, so the margins reserve their room. If
    // "[1]" is 20 px wide at scale 1, the lead is 16 + 20 + 12 = 48 and the trail 12 + 18 + 16 =
    // 46. Keep these in step with the positions in paintEvent.
    const int lead = UiScale::px(16) + metrics.horizontalAdvance(m_number) + UiScale::px(12);
    const int trail = UiScale::px(12 + 18 + 16);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Margins are given by physical side, so they are swapped by hand when the interface reads
    // right to left.
    layout()->setContentsMargins(rtl ? trail : lead, UiScale::px(12), rtl ? lead : trail,
                                 UiScale::px(12));
    layout()->setSpacing(UiScale::px(2));
    updateGeometry();
    update();
}

int SourceCard::heightForWidth(int width) const
{
    // The layout's answer includes the margins, and so the padding above and below the text.
    return layout()->totalHeightForWidth(width);
}

QSize SourceCard::sizeHint() const
{
    const int w = width() > 0 ? width() : UiScale::px(480);
    return {w, heightForWidth(w)};
}

void SourceCard::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = UiScale::px(14);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(card, QColor::fromRgba(s.surfaceContainer));
    if (underMouse() || isDown()) {
        QColor layer = QColor::fromRgba(s.onSurface);
        layer.setAlphaF(isDown() ? 0.1 : 0.05);
        p.fillPath(card, layer);
    }
    paintFocusRing(p, card, s);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QFont font = UiScale::font(TextStyle::labelLarge);
    p.setFont(font);
    p.setPen(QColor::fromRgba(s.primary));
    const int pad = UiScale::px(16);
    const int numberWidth = QFontMetrics(font).horizontalAdvance(m_number);
    // The rectangle is as tall as the title, so beside a title of two lines the number stands
    // midway between them, as the icon does.
    const QRect number(rtl ? width() - pad - numberWidth : pad, UiScale::px(12), numberWidth,
                       m_title->height());
    p.drawText(number, Qt::AlignCenter, m_number);
    const int icon = UiScale::px(18);
    const QRectF mark(rtl ? UiScale::px(12) : width() - UiScale::px(12) - icon,
                      UiScale::px(12) + (m_title->height() - icon) / 2.0, icon, icon);
    paintIcon(p, QStringLiteral("open-in-new"), mark, QColor::fromRgba(s.onSurfaceVariant));
}

AssistantText::AssistantText(QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_heading = new LText(trNoop("Источники"), this);
    m_heading->setTextStyle(TextStyle::titleSmall);
    m_heading->hide();
    m_layout->addWidget(m_heading);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this,
            [this] { m_layout->setSpacing(UiScale::px(12)); });
    // The connection above only fires on a later change of scale, so the first spacing is set
    // here.
    m_layout->setSpacing(UiScale::px(12));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Brings the view to its empty state through the normal path. It has to come last, because the
    // updates use the layout and the heading.
    setProps({});
}

QWidget *AssistantText::sourcesHeading() const
{
    return m_props.data.sources.isEmpty() ? nullptr : m_heading;
}

void AssistantText::setProps(AssistantTextProps props)
{
    // Actions are taken over before the comparison, which covers the data alone; new callbacks
    // thus take effect even when the answer is unchanged.
    m_props.actions = std::move(props.actions);
    if (m_initialised && props.data == m_props.data)
        return;
    // Worked out before the move below, as it needs the old data and the new. The cards depend on
    // the text only through the "[1]" test, so an answer that grows without changing that result
    // leaves them untouched.
    const bool sourcesChanged =
        !m_initialised || props.data.sources != m_props.data.sources ||
        showsSourceHosts(props.data.text) != showsSourceHosts(m_props.data.text);
    m_initialised = true;
    m_props.data = std::move(props.data);
    updateBlocks();
    if (sourcesChanged)
        updateSources();
}

void AssistantText::updateBlocks()
{
    const QList<ReplyBlock> blocks = parseReplyBlocks(m_props.data.text);
    for (int i = 0; i < blocks.size(); ++i) {
        const ReplyBlock &block = blocks[i];
        const bool code = block.kind == ReplyBlock::Kind::code;
        // Block i is matched with the view at position i. If a paragraph becomes code at that
        // position, its view is replaced; otherwise it is updated in place.
        QWidget *view = i < m_blocks.size() ? m_blocks[i] : nullptr;
        const bool fits = view && (code ? qobject_cast<CodeBlockView *>(view) != nullptr
                                        : qobject_cast<ReplyParagraph *>(view) != nullptr);
        if (!fits) {
            QWidget *made = nullptr;
            if (code) {
                auto *codeView = new CodeBlockView(this);
                connect(codeView, &CodeBlockView::copied, this, [this] {
                    if (isVisible() && m_props.actions.onMessage)
                        m_props.actions.onMessage(trNoop("Код скопирован"));
                });
                made = codeView;
            } else {
                auto *paragraph = new ReplyParagraph(this);
                connect(paragraph, &ReplyParagraph::sourceClicked, this,
                        &AssistantText::openSource);
                made = paragraph;
            }
            if (view) {
                // The old view leaves the layout first, so that position i is free for its
                // successor. Its deletion waits for the event loop, as the change may stem from a
                // signal the view is still emitting.
                m_layout->removeWidget(view);
                view->deleteLater();
                m_blocks[i] = made;
            } else {
                m_blocks.append(made);
            }
            // Views of blocks occupy the first positions of the layout, in order, so the block's
            // index is also its layout index; the heading and the cards are pushed down.
            m_layout->insertWidget(i, made);
            view = made;
        }
        if (code)
            static_cast<CodeBlockView *>(view)->setCode(block.language, block.text);
        else
            static_cast<ReplyParagraph *>(view)->setParagraph(block.text, m_props.data.sources);
    }
    // A text that now has fewer blocks leaves surplus views at the end.
    while (m_blocks.size() > blocks.size()) {
        QWidget *extra = m_blocks.takeLast();
        m_layout->removeWidget(extra);
        extra->deleteLater();
    }
}

void AssistantText::updateSources()
{
    const QList<ChatSource> &sources = m_props.data.sources;
    m_heading->setVisible(!sources.isEmpty());
    const bool hosts = showsSourceHosts(m_props.data.text);
    for (int i = 0; i < sources.size(); ++i) {
        SourceCard *card = i < m_cards.size() ? m_cards[i] : nullptr;
        if (!card) {
            card = new SourceCard(this);
            const int number = i + 1;
            // The card's number is its position and does not change when the card is reused for
            // another source, so the connection is made once.
            connect(card, &QAbstractButton::clicked, this, [this, number] { openSource(number); });
            m_cards.append(card);
            m_layout->addWidget(card);
        }
        card->setSource(i + 1, sources[i], hosts);
        card->show();
    }
    while (m_cards.size() > sources.size()) {
        SourceCard *extra = m_cards.takeLast();
        m_layout->removeWidget(extra);
        extra->deleteLater();
    }
}

void AssistantText::openSource(int number)
{
    // Resolved now, against the sources in force, not those of the moment the link was made.
    const QList<ChatSource> &sources = m_props.data.sources;
    // With three sources, 1 to 3 pass, while 0 and 4 are dropped; so is a click when no action is
    // set.
    if (number < 1 || number > sources.size() || !m_props.actions.onOpenSource)
        return;
    m_props.actions.onOpenSource(sources[number - 1].url);
}

} // namespace corvel
