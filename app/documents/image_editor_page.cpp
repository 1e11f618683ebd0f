/*
 * Builds the editor page, decodes its picture on a background task, lets the canvas edit it, and
 * hands the finished PNG out through the closed signal. EditPainter passes pointer events to the
 * ImageEditState owned by the page and reports back through onChanged, while the toolbar handlers
 * change the same state directly. Both ways end in refresh(), which sets the controls from that
 * state. Saving renders copies of the state in the background and blocks editing until the result
 * is back on the page.
 */
#include "app/documents/image_editor_page.h"

#include "app/core/translation.h"
#include "app/documents/image_size_dialog.h"
#include "app/documents/ink_dialog.h"
#include "app/documents/progress_indicator.h"
#include "app/documents/transformation_controller.h"
#include "app/ui/appearance_context.h"
#include "app/ui/back_region.h"
#include "app/ui/background_task.h"
#include "app/ui/elided_text.h"
#include "app/ui/empty_state.h"
#include "app/ui/flow_layout.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/message_bar.h"
#include "app/ui/page_frame.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace corvel {

namespace {

// Black at an alpha of 153 out of 255, which darkens what lies outside the frame by 60 percent.
constexpr QRgb kCropShade = 0x99000000;
constexpr const char *kPanHint = trNoop("Перетаскивайте изображение после приближения.");
constexpr const char *kCropHint = trNoop("Протяните рамку по изображению.");
constexpr const char *kDrawHint = trNoop("Проведите линию по изображению.");
constexpr double kChipHeight = 36;

// A chip of the toolbar: an outlined, rounded box with a leading icon or colour dot, a label
// and, for a menu, a small chevron at the end. Painted from the palette.
class ToolChip : public QAbstractButton
{
public:
    // The size hint is computed from UiScale, so a zoom change has to ask the layout to measure
    // the chip again. The fixed size policy then gives the chip exactly its hint.
    explicit ToolChip(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Makes Qt repaint when the mouse enters or leaves, which the hover layer in paintEvent()
        // depends on.
        setAttribute(Qt::WA_Hover);
        connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] { updateGeometry(); });
    }

    void setIconName(const QString &icon)
    {
        m_icon = icon;
        update();
    }
    const QString &iconName() const { return m_icon; }
    void setDot(std::optional<QRgb> dot)
    {
        m_dot = dot;
        update();
    }
    std::optional<QRgb> dot() const { return m_dot; }
    void setChevron(bool chevron)
    {
        m_chevron = chevron;
        updateGeometry();
    }
    // Keeps the untranslated source, so that a language change can translate it afresh. An
    // unchanged source returns early, which makes repeated calls from refresh() cheap.
    void setLabelSource(const QString &source)
    {
        if (source == m_source)
            return;
        m_source = source;
        retranslate();
    }
    const QString &labelSource() const { return m_source; }

    // Adds up the start inset, icon, gap, label and end inset: before scaling, a label 60 wide
    // needs 12 + 18 + 8 + 60 + 14 = 112, and 130 with a chevron. paintEvent() places its parts
    // with the same numbers, so change both together or the label will be cut off or sit loose.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(UiScale::font(TextStyle::labelLarge));
        int w = UiScale::px(12) + UiScale::px(18) + UiScale::px(8) +
                metrics.horizontalAdvance(text()) + UiScale::px(14);
        if (m_chevron)
            w += UiScale::px(18);
        return {w, UiScale::px(kChipHeight)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        QAbstractButton::changeEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        const color::ColorScheme s = AppearanceContext::palette(this);
        const bool enabled = isEnabled();
        // The alpha applies to a disabled chip; an enabled one gets the colour as it is.
        const auto faded = [enabled](QRgb rgb, double alpha) {
            QColor c = QColor::fromRgba(rgb);
            if (!enabled)
                c.setAlphaF(float(alpha));
            return c;
        };
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Insetting by half a pixel puts a line one pixel wide on pixel centres, so it stays sharp
        // and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = UiScale::px(8);
        // A translucent layer of the text colour marks the state: 12 percent while pressed, 8
        // percent under the mouse. It goes first so that outline, icon and label stay on top.
        if (enabled && (underMouse() || isDown())) {
            QColor layer = QColor::fromRgba(s.onSurface);
            layer.setAlphaF(isDown() ? 0.12f : 0.08f);
            p.setPen(Qt::NoPen);
            p.setBrush(layer);
            p.drawRoundedRect(box, radius, radius);
        }
        p.setBrush(Qt::NoBrush);
        // Keyboard focus shows as a thicker outline, not as a separate ring.
        p.setPen(QPen(faded(enabled ? s.outlineVariant : s.onSurface, 0.12),
                      hasFocus() ? UiScale::px(2) : 1));
        p.drawRoundedRect(box, radius, radius);

        // Right-to-left layouts are mirrored by hand: the icon moves to the right edge, the label
        // area starts after the end inset, and the chevron goes to the left.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double icon = UiScale::px(18);
        const double start = UiScale::px(12);
        QRectF iconBox(start, (height() - icon) / 2, icon, icon);
        if (rtl)
            iconBox.moveRight(width() - start);
        // A dot takes the place of the icon. Its fill keeps the full colour on a disabled chip,
        // where the outline alone fades.
        if (m_dot) {
            const QRectF dot = iconBox.adjusted(1, 1, -1, -1);
            p.setBrush(QColor::fromRgba(*m_dot));
            p.setPen(QPen(faded(s.outline, 0.38), 1));
            p.drawEllipse(dot);
        } else {
            paintIcon(p, m_icon, iconBox, faded(s.primary, 0.38), layoutDirection());
        }
        const double gap = UiScale::px(8);
        const double end = UiScale::px(14) + (m_chevron ? UiScale::px(18) : 0);
        // What remains after the fixed parts; at the hinted width this equals the label's own
        // width. A chip squeezed below its fixed parts gets an empty label area instead of a
        // negative width.
        const double labelWidth = std::max(0.0, width() - start - icon - gap - end);
        const QRectF label(rtl ? end : start + icon + gap, 0, labelWidth, height());
        p.setFont(UiScale::font(TextStyle::labelLarge));
        p.setPen(faded(s.onSurface, 0.38));
        p.drawText(label, int(Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft)), text());
        if (m_chevron) {
            const double chevron = UiScale::px(16);
            QRectF box2(width() - UiScale::px(10) - chevron, (height() - chevron) / 2, chevron,
                        chevron);
            if (rtl)
                box2.moveLeft(UiScale::px(10));
            paintIcon(p, QStringLiteral("chevron-down"), box2, faded(s.onSurfaceVariant, 0.38));
        }
    }

private:
    // The width depends on the translated text, so the layout is asked to measure again as well as
    // the chip to repaint.
    void retranslate()
    {
        setText(TranslationContext::tr(m_source));
        setAccessibleName(text());
        updateGeometry();
        update();
    }

    QString m_icon;
    std::optional<QRgb> m_dot;
    bool m_chevron = false;
    QString m_source;
};

} // namespace

// EditPainter

EditPainter::EditPainter(ImageEditState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    // The canvas does not cover the bands beside the picture, so Qt must paint what lies behind it
    // first; declaring it opaque would leave stale pixels there.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
    setMinimumSize(1, 1);
    setCursor(Qt::CrossCursor);
}

void EditPainter::setImage(const QImage &image)
{
    m_image = image;
    update();
}

// The largest centred rectangle with the picture's proportions. A 2400x1600 picture in an 800x600
// canvas gets a scale of 1/3, so it is 800 wide and about 533 high with bands of about 33 above
// and below. Small pictures are enlarged. With no picture the result is empty: nothing is painted
// and a press starts no gesture.
QRectF EditPainter::imageRect() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    const QSizeF area = size();
    const QSizeF picture = m_image.size();
    const double scale = std::min(area.width() / picture.width(), area.height() / picture.height());
    const QSizeF drawn = picture * scale;
    if (drawn.width() <= 0 || drawn.height() <= 0)
        return {};
    return QRectF(QPointF((area.width() - drawn.width()) / 2, (area.height() - drawn.height()) / 2),
                  drawn);
}

void EditPainter::paintEvent(QPaintEvent *)
{
    const QRectF target = imageRect();
    if (target.isEmpty())
        return;
    QPainter p(this);
    // paintImage() and pixels() both work from (0, 0), so the origin moves to the picture's corner
    // once for the picture, marks and frame.
    p.translate(target.topLeft());
    const QSizeF size = target.size();
    paintImage(p, size, m_image, m_state->marks);
    if (m_state->mode != EditMode::crop)
        return;
    const QRectF frame = pixels(m_state->crop, size);
    QPainterPath shade;
    // The area inside the frame lies in both rectangles and so counts as outside under this rule,
    // which leaves it unshaded. A winding fill would darken the frame too.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(QRectF(QPointF(0, 0), size));
    shade.addRect(frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(shade, QColor::fromRgba(kCropShade));
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::NoBrush);
    // Moved in by half the pen's 1.5 width, so the line runs inside the frame and stays visible
    // when the frame covers the whole picture.
    p.drawRect(frame.adjusted(0.75, 0.75, -0.75, -0.75));
}

// For changes that can affect the controls, such as a new mark that makes undo available. The
// page's callback runs refresh().
void EditPainter::changed()
{
    update();
    if (onChanged)
        onChanged();
}

void EditPainter::mousePressEvent(QMouseEvent *event)
{
    // The mouse is one pointer whatever its buttons; a further button changes nothing.
    if (m_state->pointers.contains(kMousePointer))
        return;
    // A press with another button still registers the mouse as down but starts no gesture.
    // Pressing the left button as well then has no effect until all buttons are up.
    m_state->down(kMousePointer, event->position(), imageRect(), event->button() == Qt::LeftButton);
    event->accept();
    changed();
}

void EditPainter::mouseMoveEvent(QMouseEvent *event)
{
    if (m_state->pointer != kMousePointer)
        return;
    m_state->move(kMousePointer, event->position(), imageRect());
    // A move reshapes the last mark or the frame only; the page's controls stay as they are.
    update();
}

void EditPainter::mouseReleaseEvent(QMouseEvent *event)
{
    // buttons() holds those still pressed after this release. Letting go of the left button while
    // the right one is held keeps the gesture going; it ends with the last button.
    if (event->buttons() != Qt::NoButton || !m_state->pointers.contains(kMousePointer))
        return;
    m_state->up(kMousePointer);
    changed();
}

// Touch counterpart of the mouse handlers. Positions must be in the canvas's own coordinates,
// because they are compared with imageRect(), and an id must differ from kMousePointer or the two
// would be taken for one pointer. A finger always counts as primary. Moves return early with a
// repaint and leave the page's controls alone.
void EditPainter::viewportTouch(int id, Phase phase, const QPointF &position)
{
    switch (phase) {
    case Phase::down:
        m_state->down(id, position, imageRect(), true);
        break;
    case Phase::move:
        m_state->move(id, position, imageRect());
        update();
        return;
    case Phase::up:
        m_state->up(id);
        break;
    case Phase::cancel:
        m_state->cancel(id);
        break;
    }
    changed();
}

// ImageEditorPage

ImageEditorPage::ImageEditorPage(QString file, QWidget *parent)
    : QWidget(parent), m_file(std::move(file)), m_transform(new TransformationController(this))
{
    prepareEditorDecoding();
    // The closed signal carries this type, and a queued connection has to know it by name to copy
    // the argument.
    qRegisterMetaType<std::optional<QByteArray>>();

    auto *frame = new PageFrame;
    frame->setProps({{QStringLiteral("Редактор изображения")}, {}});
    m_back = new IconButton(QStringLiteral("back"), IconButton::Kind::standard, 40);
    m_back->setToolTipSource(QStringLiteral("Назад"));
    connect(m_back, &QAbstractButton::clicked, this, &ImageEditorPage::leave);
    frame->setLeading(m_back);
    m_saveButton = new QPushButton;
    setStyleRole(m_saveButton, StyleRole::text);
    m_saveButton->setCursor(Qt::PointingHandCursor);
    connect(m_saveButton, &QPushButton::clicked, this, &ImageEditorPage::save);
    frame->setActions({m_saveButton});

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    m_progress = new ProgressIndicator(ProgressIndicator::Shape::bar, body);
    m_progress->hide();
    column->addWidget(m_progress);

    m_body = new QStackedWidget(body);
    m_loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(m_loading);
    m_spinner = new ProgressIndicator(ProgressIndicator::Shape::spinner, m_loading);
    loadingLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_body->addWidget(m_loading);
    m_failure = new EmptyState;
    m_failure->setProps({{QStringLiteral("broken-image"),
                          QStringLiteral("Не удалось открыть изображение."),
                          {},
                          {}},
                         {}});
    m_body->addWidget(m_failure);
    m_canvas = new EditPainter(&m_state);
    // The canvas knows nothing of the page's controls; this is its way of having them updated
    // after a press or release.
    m_canvas->onChanged = [this] { refresh(); };
    m_viewport = new ImageViewport(m_transform, m_canvas);
    m_body->addWidget(m_viewport);
    // The stretch gives the picture area the spare height, while the progress bar, toolbar and
    // hint keep to what they need.
    column->addWidget(m_body, 1);

    m_toolbar = new QWidget(body);
    m_toolRow = new FlowLayout(m_toolbar, FlowLayout::Lines::centred);
    m_resize = new IconButton(QStringLiteral("aspect-ratio"), IconButton::Kind::standard, 40);
    m_resize->setToolTipSource(QStringLiteral("Изменить размер"));
    connect(m_resize, &QAbstractButton::clicked, this, [this] { resizeImage(); });
    m_move = new IconButton(QStringLiteral("pan-hand"), IconButton::Kind::standard, 40);
    m_move->setToolTipSource(QStringLiteral("Перемещать изображение"));
    connect(m_move, &QAbstractButton::clicked, this, [this] { setPanning(!m_state.panning); });
    auto *tool = new ToolChip;
    tool->setChevron(true);
    m_tool = tool;
    m_toolMenu = new QMenu(this);
    // The menu is filled at each opening, so its labels, icon colour and checked entry match the
    // current language, palette and tool.
    connect(m_tool, &QAbstractButton::clicked, this, [this] {
        rebuildToolMenu();
        // Below the chip, from its start edge (a right-to-left menu opens leftwards).
        const bool rtl = m_tool->layoutDirection() == Qt::RightToLeft;
        const QPoint below =
            m_tool->mapToGlobal(QPoint(rtl ? m_tool->width() : 0, m_tool->height()));
        m_toolMenu->popup(below);
    });
    m_resetCrop = new IconButton(QStringLiteral("restart"), IconButton::Kind::standard, 40);
    m_resetCrop->setToolTipSource(QStringLiteral("Сбросить обрезку"));
    connect(m_resetCrop, &QAbstractButton::clicked, this, &ImageEditorPage::resetCrop);
    auto *colorChip = new ToolChip;
    colorChip->setLabelSource(QStringLiteral("Цвет линии"));
    m_color = colorChip;
    connect(m_color, &QAbstractButton::clicked, this, [this] { chooseColor(); });
    m_undo = new IconButton(QStringLiteral("undo"), IconButton::Kind::standard, 40);
    m_undo->setToolTipSource(QStringLiteral("Отменить линию"));
    connect(m_undo, &QAbstractButton::clicked, this, &ImageEditorPage::undo);
    // The casts give the list a single element type, without which it would not compile. The order
    // here is the order in the toolbar.
    for (QWidget *control : {static_cast<QWidget *>(m_resize), static_cast<QWidget *>(m_move),
                             static_cast<QWidget *>(m_tool), static_cast<QWidget *>(m_resetCrop),
                             static_cast<QWidget *>(m_color), static_cast<QWidget *>(m_undo)})
        m_toolRow->addWidget(control);
    column->addWidget(m_toolbar);

    m_hint = new ElidedText(body);
    m_hint->setTextStyle(TextStyle::bodySmall);
    m_hint->setInk(&color::ColorScheme::onSurfaceVariant);
    m_hint->setAlignment(Qt::AlignHCenter);
    m_hint->setMaxLines(2);
    column->addWidget(m_hint);
    frame->setBody(body);

    m_region = new BackRegion(this);
    // Going back through the region takes the same path as the back button, so it too is refused
    // while a save is running.
    m_region->setProps({{}, {[this] { leave(); }, {}}});
    m_region->setChild(frame);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_region);

    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &ImageEditorPage::applyMetrics);
    // These calls come last because refresh() and the decoding callback use the widgets built
    // above.
    applyMetrics();
    refresh();
    decode();
}

ImageEditorPage::~ImageEditorPage()
{
    // The canvas reads the editing state; it goes before the state does.
    delete m_region;
}

// Repeats the scaled spacings after each zoom change, as the layout stores the numbers it was
// given.
void ImageEditorPage::applyMetrics()
{
    m_toolRow->setSpacings(UiScale::px(8), UiScale::px(6));
    m_toolRow->setContentsMargins(0, UiScale::px(10), 0, UiScale::px(4));
    static_cast<QVBoxLayout *>(m_loading->layout())->setContentsMargins(0, 0, 0, 0);
}

// The worker gets a copy of the path and does not use the page. An exception is turned into a null
// image there, so failure arrives through the same callback as success.
void ImageEditorPage::decode()
{
    // A page closed meanwhile drops the result with its worker.
    runInBackground(
        this,
        [path = m_file] {
            try {
                return decodeEditorImage(path);
            } catch (...) {
                return QImage(); // null on failure
            }
        },
        [this](QImage image) {
            // The flags and the image are settled before refresh(), which picks the visible page
            // from them. The signal goes last, so listeners find the page in its final state.
            m_decoding = false;
            m_image = std::move(image);
            m_failed = m_image.isNull();
            m_canvas->setImage(m_image);
            refresh();
            emit decoded(this);
        });
}

// Brings the controls in line with m_state and the decoding flags. It may run at any time and as
// often as needed, so code that changes the state calls this instead of touching single controls.
// The edits themselves are not changed here.
void ImageEditorPage::refresh()
{
    const bool ready = !m_image.isNull();
    const bool saving = m_state.saving;
    const bool crop = m_state.mode == EditMode::crop;

    // Decoding is tested before failure, so the spinner wins while no result is there. The cast
    // gives both branches a common pointer type.
    m_body->setCurrentWidget(m_decoding ? m_loading
                             : m_failed ? static_cast<QWidget *>(m_failure)
                                        : m_viewport);
    const QString saveText = TranslationContext::tr("Сохранить копию");
    if (m_saveButton->text() != saveText)
        m_saveButton->setText(saveText);
    m_saveButton->setEnabled(ready && !saving);
    m_back->setEnabled(!saving);
    m_progress->setVisible(saving);
    // Dragging the view is switched off during a save without clearing the panning choice, which
    // takes effect again afterwards.
    m_viewport->setProps({{!saving && m_state.panning, false}, {}});

    m_toolbar->setVisible(ready);
    m_hint->setVisible(ready);
    m_resize->setEnabled(!saving);
    // The button looks selected for as long as a chosen output width is in force.
    m_resize->setKind(m_state.targetWidth ? IconButton::Kind::selected
                                          : IconButton::Kind::standard);
    m_move->setEnabled(!saving);
    m_canvas->setCursor(m_state.panning ? Qt::OpenHandCursor : Qt::CrossCursor);
    m_move->setKind(m_state.panning ? IconButton::Kind::selectedContainer
                                    : IconButton::Kind::standard);
    m_tool->setEnabled(!saving);
    auto *tool = static_cast<ToolChip *>(m_tool);
    // setIconName() repaints even for an equal name, hence the comparison; setLabelSource() makes
    // its own.
    if (tool->iconName() != editModeIcon(m_state.mode))
        tool->setIconName(editModeIcon(m_state.mode));
    tool->setLabelSource(editModeLabel(m_state.mode));
    // The crop tool has its own reset button in place of colour and undo, which concern marks.
    m_resetCrop->setVisible(crop);
    m_resetCrop->setEnabled(!saving);
    m_color->setVisible(!crop);
    m_color->setEnabled(!saving);
    auto *colorChip = static_cast<ToolChip *>(m_color);
    if (colorChip->dot() != m_state.lineColor)
        colorChip->setDot(m_state.lineColor);
    m_undo->setVisible(!crop);
    m_undo->setEnabled(m_state.canUndo());
    // Panning comes first, since no tool reacts to a press while it is on. The line hint also
    // serves the shape tools.
    m_hint->setSourceText(QString::fromUtf8(m_state.panning ? kPanHint
                                            : crop          ? kCropHint
                                                            : kDrawHint));
    // Shown and hidden controls take their places now, not at the next turn of the loop.
    m_toolRow->activate();
    // A new tool or a reset crop changes what the canvas shows, such as the shade around the
    // frame, without any pointer event to repaint it.
    m_canvas->update();
}

void ImageEditorPage::rebuildToolMenu()
{
    m_toolMenu->clear();
    const color::ColorScheme s = AppearanceContext::palette(this);
    auto *group = new QActionGroup(m_toolMenu);
    for (const EditMode mode : kEditModes) {
        QAction *action = m_toolMenu->addAction(
            makeIcon(editModeIcon(mode), QColor::fromRgba(s.onSurfaceVariant), UiScale::px(20)),
            TranslationContext::tr(editModeLabel(mode)));
        action->setCheckable(true);
        action->setChecked(mode == m_state.mode);
        // The group is exclusive by default, so one tool is shown as checked at a time.
        action->setActionGroup(group);
        connect(action, &QAction::triggered, this, [this, mode] { setMode(mode); });
    }
}

// Marks and the crop frame outlive a change of tool: a crop set earlier still applies to the saved
// picture while drawing, although its frame is no longer shown.
void ImageEditorPage::setMode(EditMode mode)
{
    if (m_state.saving || mode == m_state.mode)
        return;
    m_state.mode = mode;
    refresh();
}

// While this is on, ImageEditState::down() starts no gesture, so a drag on the canvas cannot leave
// a mark.
void ImageEditorPage::setPanning(bool panning)
{
    if (m_state.saving)
        return;
    m_state.panning = panning;
    refresh();
}

void ImageEditorPage::resetCrop()
{
    if (m_state.saving)
        return;
    m_state.crop = kFullCrop;
    refresh();
}

void ImageEditorPage::undo()
{
    if (!m_state.canUndo())
        return;
    m_state.undo();
    refresh();
}

// The crop is passed on in pixels of the decoded image, the unit in which outputSize() works when
// the copy is saved. For a 2400x1600 image cropped to half its width, the current width is 1200 if
// none was chosen before.
QCoro::Task<> ImageEditorPage::resizeImage()
{
    if (m_image.isNull() || m_state.saving)
        co_return;
    // The page may be destroyed while the dialog is open. The guard is checked after co_await and
    // before any member is used.
    QPointer<ImageEditorPage> self(this);
    const QRectF crop = pixels(m_state.crop, m_image.size());
    const int current = outputSize(crop, m_state.targetWidth).width();
    const std::optional<int> chosen = co_await askImageWidth(this, crop, current);
    if (!self || !chosen)
        co_return;
    // Three answers are told apart: no value leaves the width as it was, 0 returns to the crop's
    // own size, and another number becomes the target width.
    if (*chosen == 0)
        m_state.targetWidth.reset();
    else
        m_state.targetWidth = *chosen;
    refresh();
}

// The new colour applies to marks begun from now on; those already drawn carry their own copy. The
// page is guarded across the wait as in resizeImage().
QCoro::Task<> ImageEditorPage::chooseColor()
{
    if (m_state.saving)
        co_return;
    QPointer<ImageEditorPage> self(this);
    const std::optional<QRgb> color = co_await pickInk(this, m_state.lineColor);
    if (!self || !color)
        co_return;
    m_state.lineColor = *color;
    refresh();
}

void ImageEditorPage::save()
{
    if (m_image.isNull() || m_state.saving)
        return;
    // Set before the work starts, so a second save, leaving, new gestures and the toolbar's
    // actions are refused until the result is in.
    m_state.saving = true;
    // Stops a gesture still in progress: its later moves do nothing, and a cancel no longer
    // removes the mark that is already being saved.
    m_state.start.reset();
    refresh();
    runInBackground(
        this,
        [render = m_render, image = m_image, marks = m_state.marks, crop = m_state.crop,
         width = m_state.targetWidth]() -> std::optional<QByteArray> {
            // An exception must not leave the worker, so a failed rendering becomes an empty
            // optional. The values captured above are the task's own copies, which keeps it
            // independent of the page.
            try {
                return render(image, marks, crop, width);
            } catch (...) {
                return std::nullopt;
            }
        },
        [this](std::optional<QByteArray> png) {
            // Slots connected to the signals below may delete the page, so this guard is tested
            // after each emit before a member is touched.
            const QPointer<ImageEditorPage> self(this);
            if (png) {
                // The saving flag is still set here, so a listener that triggers leave() does not
                // cause a second closed signal.
                emit closed(std::move(png));
                // Whoever took the bytes may have closed the page already.
                if (!self)
                    return;
            } else {
                MessageBar::nearest(this)->showMessage(
                    QString::fromUtf8(trNoop("Не удалось сохранить изображение.")));
                emit saveFailed(this);
                if (!self)
                    return;
            }
            // Reached after success as well as failure if the page still exists. After a failure
            // the marks and crop are intact and saving can be tried again.
            m_state.saving = false;
            refresh();
        });
}

// An empty value tells the receiver that the page was left without a copy; a successful save sends
// the bytes through the same signal.
void ImageEditorPage::leave()
{
    if (m_state.saving)
        return;
    emit closed(std::nullopt);
}

void ImageEditorPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppearanceContext::palette(this).surface));
}

// Texts that refresh() sets, such as the save button's, are translated again here; the chips
// handle the same event for their own labels.
void ImageEditorPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

} // namespace corvel
