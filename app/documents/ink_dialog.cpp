/*
 * Keeps one HSV colour that the square, the hue strip, the swatches and the HEX text all edit, and
 * gives out the opaque colour named by that text. Input from the first three goes through
 * updateInk, which rewrites the text and calls showInk. Typing goes through hexEdited, which
 * leaves the text alone and calls showInk once six digits are there. showInk pushes the colour
 * back into the controls, with m_updating set so that the strip's signal is not taken for an edit.
 * pickInk opens the dialog, waits for it to finish and reads the result before scheduling its
 * deletion.
 */
#include "app/documents/ink_dialog.h"

#include "app/core/ecma_regex.h"
#include "app/core/white_space.h"
#include "app/ui/appearance_context.h"
#include "app/ui/elided_text.h"
#include "app/ui/icons.h"
#include "app/ui/theme_style.h"
#include "app/ui/ui_scale.h"

#include <QAbstractButton>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace corvel {

namespace {

// These lengths are in unscaled units. Layout and painting pass them through UiScale when they are
// used, so a change of the interface scale needs no stored pixel values to be corrected.
constexpr double kContentWidth = 340;
constexpr double kSquareHeight = 134;
constexpr double kMarker = 16;
constexpr double kHueBarHeight = 12;
constexpr double kHueThumb = 22;
constexpr double kSwatch = 32;
constexpr double kSwatchHit = 40;
constexpr int kHueSteps = 3600; // tenths of a degree

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore and
// replace with full opacity.
QColor ink(QRgb argb)
{
    return QColor::fromRgba(argb);
}

QRgb pureHue(double hue)
{
    return HsvInk{hue, 1, 1, 1}.toArgb();
}

// Dart's remainder: never negative for a positive divisor.
double positiveFmod(double value, double divisor)
{
    // std::fmod takes the sign of the dividend, so -0.5 by 6 gives -0.5, and adding the divisor
    // turns it into 5.5. As a hue sector that is 330 degrees instead of -30.
    const double r = std::fmod(value, divisor);
    return r < 0 ? r + divisor : r;
}

// The saturation and brightness square.
class InkSquare : public QWidget
{
public:
    explicit InkSquare(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::CrossCursor);
    }

    // May be left empty, in which case clicks do nothing. The square does not change its own
    // colour on input: the marker moves when the listener answers by calling setInk.
    std::function<void(double saturation, double value)> onSelect;

    void setInk(const HsvInk &ink)
    {
        if (ink == m_ink)
            return;
        m_ink = ink;
        update();
    }

    QSize sizeHint() const override { return UiScale::size(kContentWidth, kSquareHeight); }
    QSize minimumSizeHint() const override
    {
        return QSize(UiScale::px(120), UiScale::px(kSquareHeight));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        QPainterPath shape;
        const double radius = UiScale::px(12);
        shape.addRoundedRect(box, radius, radius);
        // Two layers give the HSV plane for the current hue. White to the pure hue from left to
        // right is the saturation, and transparent to black from top to bottom scales the result
        // down by the brightness. Together they match toArgb, so the marker lies over the colour
        // it stands for wherever it isn't held back by an edge.
        QLinearGradient across(box.topLeft(), box.topRight());
        across.setColorAt(0, Qt::white);
        across.setColorAt(1, ink(pureHue(m_ink.hue)));
        p.fillPath(shape, across);
        QLinearGradient down(box.topLeft(), box.bottomLeft());
        down.setColorAt(0, QColor(0, 0, 0, 0));
        down.setColorAt(1, Qt::black);
        p.fillPath(shape, down);

        const double side = UiScale::px(kMarker);
        // The marker is centred on its point but held inside the box. With a width of 340 and a
        // marker of 16, saturation 1 asks for a left edge of 332 and gets 324. std::clamp needs
        // its upper bound to be no less than its lower one, so the box must be at least a marker
        // wide and tall.
        const double left =
            std::clamp(m_ink.saturation * box.width() - side / 2, 0.0, box.width() - side);
        const double top =
            std::clamp((1 - m_ink.value) * box.height() - side / 2, 0.0, box.height() - side);
        const QRectF marker(left, top, side, side);
        // A soft shadow: a few widening rings of faint black under the marker.
        for (int i = 3; i >= 1; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 22));
            // The filled ellipses overlap, so their faint alpha adds up towards the marker. The
            // extra 1 in both vertical offsets moves the shadow down by a pixel.
            p.drawEllipse(marker.adjusted(-i, -i + 1, i, i + 1));
        }
        p.setBrush(ink(m_ink.toArgb()));
        p.setPen(QPen(Qt::white, UiScale::px(2)));
        // A pen is centred on the outline it draws, so moving the ellipse in by half the pen width
        // keeps the white ring inside the marker's rectangle.
        const double inset = UiScale::px(2) / 2.0;
        p.drawEllipse(marker.adjusted(inset, inset, -inset, -inset));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        select(event->position());
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            select(event->position());
    }

private:
    void select(const QPointF &at)
    {
        // The size check prevents a division by zero below.
        if (width() <= 0 || height() <= 0 || !onSelect)
            return;
        // A drag goes on reporting positions outside the widget, so both results are clamped.
        // Brightness grows upwards while y grows downwards: in a 340 by 134 square, the point (85,
        // 0) gives saturation 0.25 and brightness 1.
        onSelect(std::clamp(at.x() / width(), 0.0, 1.0),
                 std::clamp(1 - at.y() / height(), 0.0, 1.0));
    }

    HsvInk m_ink;
};

// The hue strip: a bar through the pure hues with a thumb in the chosen one. The slider's
// value is in tenths of a degree.
class HueSlider : public QAbstractSlider
{
public:
    explicit HueSlider(QWidget *parent) : QAbstractSlider(parent)
    {
        setOrientation(Qt::Horizontal);
        // Both ends of the range are red, since 0 and 3600 tenths give the same RGB colour. They
        // remain distinct slider values, so the thumb can rest at either end.
        setRange(0, kHueSteps);
        // One arrow key step is one degree, and one page step is 15 degrees.
        setSingleStep(10);
        setPageStep(150);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A colour scale, not a reading direction: red stays at the left, and so do the keys.
        setLayoutDirection(Qt::LeftToRight);
    }

    QSize sizeHint() const override { return UiScale::size(kContentWidth, 32); }
    QSize minimumSizeHint() const override { return UiScale::size(120, 32); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double thumb = UiScale::px(kHueThumb);
        const double bar = UiScale::px(kHueBarHeight);
        const QRectF strip(0, (height() - bar) / 2, width(), bar);
        // Between two pure hues 60 degrees apart a single RGB channel changes, and it does so
        // linearly. Seven stops are therefore enough for the gradient to show the true hues in
        // between.
        QLinearGradient hues(strip.topLeft(), strip.topRight());
        for (int degrees = 0; degrees <= 360; degrees += 60)
            hues.setColorAt(degrees / 360.0, ink(pureHue(degrees)));
        QPainterPath shape;
        shape.addRoundedRect(strip, bar / 2, bar / 2);
        p.fillPath(shape, hues);

        // The thumb's left edge runs over the width less the thumb, so the thumb stays whole at
        // both ends. With a width of 340 and a thumb of 22 the travel is 318, and value 1800 puts
        // the left edge at 159 and the centre at 170. slideTo inverts this formula, so the two
        // must change together.
        const double travel = std::max(0.0, width() - thumb);
        const double x = travel * value() / double(maximum());
        const QRectF knob(x, (height() - thumb) / 2, thumb, thumb);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(knob.adjusted(-1, 0, 1, 2));
        // The fill comes from the value, not from the strip underneath: the strip's colours span
        // the full width while the thumb's centre stops half a thumb short of each end.
        p.setBrush(ink(pureHue(value() / 10.0)));
        p.setPen(QPen(Qt::white, UiScale::px(2)));
        const double inset = UiScale::px(2) / 2.0;
        p.drawEllipse(knob.adjusted(inset, inset, -inset, -inset));
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ink(AppearanceContext::palette(this).primary), UiScale::px(2)));
            p.drawEllipse(
                knob.adjusted(-UiScale::px(3), -UiScale::px(3), UiScale::px(3), UiScale::px(3)));
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QAbstractSlider::mousePressEvent(event);
        // Marks the drag that mouseMoveEvent checks for, so moves count only after a left press on
        // the strip. It also makes the base class report the following positions as slider moves.
        setSliderDown(true);
        slideTo(event->position().x());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (isSliderDown())
            slideTo(event->position().x());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            setSliderDown(false);
    }

private:
    void slideTo(double x)
    {
        const double thumb = UiScale::px(kHueThumb);
        // The lower limit of 1 keeps the division valid when the widget is no wider than the
        // thumb.
        const double travel = std::max(1.0, width() - thumb);
        // Half a thumb is subtracted so that the thumb's centre lands under the pointer. In a
        // strip 340 wide, x = 170 gives (170 - 11) / 318 = 0.5, which is value 1800.
        const double at = std::clamp((x - thumb / 2) / travel, 0.0, 1.0);
        // The slider keeps Qt's default tracking, so each new position becomes the value at once
        // and valueChanged fires during the drag, not just on release.
        setSliderPosition(int(std::round(at * maximum())));
    }
};

// One named swatch: a circle of its colour with an outline, and a check mark while it is
// the chosen colour.
class SwatchButton : public QAbstractButton
{
public:
    SwatchButton(const InkSwatch &swatch, QWidget *parent)
        : QAbstractButton(parent), m_swatch(swatch)
    {
        setCursor(Qt::PointingHandCursor);
        // The button can be reached with the Tab key, but a click leaves the focus where it was,
        // for example in the HEX field.
        setFocusPolicy(Qt::TabFocus);
        // Checked while it is the chosen colour, so assistive technology hears it too.
        setCheckable(true);
        retranslate();
    }

    void setSelected(bool selected) { setChecked(selected); }
    QRgb color() const { return m_swatch.color; }

    QSize sizeHint() const override { return UiScale::size(kSwatchHit, kSwatchHit); }

    void retranslate()
    {
        const QString label = TranslationContext::tr(m_swatch.label);
        // Qt shows a tooltip that looks like markup as rich text, so the label is escaped there.
        // The accessible name is plain text and takes the label as it is.
        setToolTip(label.toHtmlEscaped());
        setAccessibleName(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const color::ColorScheme s = AppearanceContext::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double side = UiScale::px(kSwatch);
        const QRectF circle(QPointF((width() - side) / 2, (height() - side) / 2),
                            QSizeF(side, side));
        p.setBrush(ink(m_swatch.color));
        // The pen is one pixel wide, and the half-pixel inset below puts its line on whole pixels
        // inside the circle.
        p.setPen(QPen(ink(s.outline), 1));
        p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        if (hasFocus() || underMouse()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ink(hasFocus() ? s.primary : s.outlineVariant), UiScale::px(2)));
            // The ring just fits the button: 32 for the circle, 3 on each side for the gap and
            // half of the 2 wide pen on each side make 40, the value of kSwatchHit. A wider gap or
            // pen would be cut off at the widget's edge.
            p.drawEllipse(
                circle.adjusted(-UiScale::px(3), -UiScale::px(3), UiScale::px(3), UiScale::px(3)));
        }
        if (isChecked()) {
            const double mark = side * 0.6;
            paintIcon(p, QStringLiteral("check"),
                      QRectF(circle.center() - QPointF(mark / 2, mark / 2), QSizeF(mark, mark)),
                      ink(contrastingInk(m_swatch.color)), Qt::LeftToRight);
        }
    }
    void enterEvent(QEnterEvent *event) override
    {
        // paintEvent reads underMouse(), so entering and leaving must each ask for a repaint, or
        // the hover ring would appear and vanish late.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    InkSwatch m_swatch;
};

// A short bar of the chosen colour in a small rounded frame.
class LineSample : public QWidget
{
public:
    explicit LineSample(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setColor(QRgb color)
    {
        if (color == m_color)
            return;
        m_color = color;
        update();
    }
    QRgb color() const { return m_color; }
    QSize sizeHint() const override { return UiScale::size(56, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const color::ColorScheme s = AppearanceContext::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(ink(s.outlineVariant), 1));
        p.setBrush(ink(s.surfaceContainerHighest));
        p.drawRoundedRect(frame, UiScale::px(8), UiScale::px(8));
        const double bar = UiScale::px(6);
        const QRectF line(frame.center().x() - UiScale::px(14), frame.center().y() - bar / 2,
                          UiScale::px(28), bar);
        p.setPen(Qt::NoPen);
        p.setBrush(ink(m_color));
        p.drawRoundedRect(line, bar / 2, bar / 2);
    }

private:
    QRgb m_color = 0;
};

// The "#" before the HEX digits, inside the field's frame.
class HexPrefix : public QWidget
{
public:
    explicit HexPrefix(QLineEdit *field) : QWidget(field), m_field(field)
    {
        // Clicks on the "#" fall through to the line edit below, which takes the focus and places
        // its cursor as usual.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(m_field->font());
        p.setPen(ink(AppearanceContext::palette(this).onSurfaceVariant));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("#"));
    }

private:
    // Not owned. The field is this widget's parent and deletes it, so the pointer stays valid for
    // as long as the widget can paint.
    QLineEdit *m_field;
};

} // namespace

// The largest channel picks the sector of the colour wheel and the other two give the place within
// it. For 0xFFF9A52D (249, 165, 45) the spread is 204, so the hue is 60 * (165 - 45) / 204, about
// 35.3 degrees, the saturation is 204 / 249, about 0.82, and the value is 249 / 255, about 0.98.
HsvInk HsvInk::fromArgb(QRgb argb)
{
    const double red = qRed(argb) / 255.0;
    const double green = qGreen(argb) / 255.0;
    const double blue = qBlue(argb) / 255.0;
    const double max = std::max({red, green, blue});
    const double min = std::min({red, green, blue});
    const double delta = max - min;
    double hue = 0;
    // Greys have no hue, and the divisions below would be by zero for them. They get hue 0, so a
    // trip through RGB loses the hue the user had chosen.
    if (max == 0 || delta == 0)
        hue = 0;
    else if (max == red)
        hue = 60 * positiveFmod((green - blue) / delta, 6);
    else if (max == green)
        hue = 60 * ((blue - red) / delta + 2);
    else
        hue = 60 * ((red - green) / delta + 4);
    // Black has a largest channel of 0, so its saturation is set to 0 instead of being divided.
    return HsvInk{hue, max == 0 ? 0.0 : delta / max, max, qAlpha(argb) / 255.0};
}

QRgb HsvInk::toArgb() const
{
    const double chroma = saturation * value;
    const double secondary = chroma * (1 - std::abs(positiveFmod(hue / 60, 2) - 1));
    const double match = value - chroma;
    double r = 0, g = 0, b = 0;
    if (hue < 60) {
        r = chroma, g = secondary;
    } else if (hue < 120) {
        r = secondary, g = chroma;
    } else if (hue < 180) {
        g = chroma, b = secondary;
    } else if (hue < 240) {
        g = secondary, b = chroma;
    } else if (hue < 300) {
        r = secondary, b = chroma;
    } else {
        r = chroma, b = secondary;
    }
    // Rounds to the nearest step instead of cutting off, so that a colour taken through fromArgb
    // returns to the same bytes despite small floating-point errors.
    const auto channel = [](double unit) {
        return std::clamp(int(std::round(unit * 255)), 0, 255);
    };
    return qRgba(channel(r + match), channel(g + match), channel(b + match), channel(alpha));
}

double relativeLuminance(QRgb color)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so the result runs from 0 for black to 1 for white. Alpha is
    // ignored.
    return 0.2126 * linear(qRed(color)) + 0.7152 * linear(qGreen(color)) +
           0.0722 * linear(qBlue(color));
}

QRgb contrastingInk(QRgb color)
{
    // Among the swatches, 0xFFF9A52D has a luminance of about 0.47 and gets a black mark, while
    // 0xFF21B978 has about 0.36 and gets a white one.
    return relativeLuminance(color) > 0.45 ? 0xFF000000 : 0xFFFFFFFF;
}

std::optional<QRgb> InkDialog::parse(const QString &text)
{
    static const EcmaRegex digits(QStringLiteral(R"(^[0-9a-fA-F]{6}$)"));
    // The outer white space goes before the sign is looked for, so " #ff0000 " is accepted. White
    // space between the sign and the digits remains and fails the test, as does a second "#".
    QString rest = trimWhiteSpace(text).toString();
    const qsizetype sign = rest.indexOf(u'#');
    if (sign >= 0)
        rest.remove(sign, 1);
    if (!digits.test(rest))
        return std::nullopt;
    // The test above has let through exactly six hexadecimal digits, so the conversion cannot fail
    // or overflow and needs no status flag. The alpha byte is set to full opacity.
    return 0xFF000000u | rest.toUInt(nullptr, 16);
}

QString InkDialog::format(QRgb color)
{
    // The mask drops the alpha, and the zero padding keeps dark colours at six digits: 0xFF00000A
    // becomes "00000A", which parse accepts again.
    return QStringLiteral("%1").arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

InkDialog::InkDialog(QRgb initial, QWidget *parent)
    : QDialog(parent), m_ink(HsvInk::fromArgb(initial))
{
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    m_scroll = new QScrollArea(this);
    QScrollArea *scroll = m_scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);

    auto *square = new InkSquare(m_content);
    // Starting from a copy of m_ink carries the hue and alpha over, so dragging to the white or
    // black edge and back returns to the same hue.
    square->onSelect = [this](double saturation, double value) {
        HsvInk next = m_ink;
        next.saturation = saturation;
        next.value = value;
        updateInk(next);
    };
    m_square = square;
    column->addWidget(m_square);

    m_hue = new HueSlider(m_content);
    connect(m_hue, &QAbstractSlider::valueChanged, this, [this](int tenths) {
        // showInk moves the slider to match a colour that is already set. Without this check,
        // picking the white swatch from another hue would land here and have its saturation 0
        // raised to 1, turning white into red.
        if (m_updating)
            return;
        // At saturation 0 or value 0 every hue gives the same RGB colour, so the slider would seem
        // dead. Starting from black and moving to 1200 gives full green, 00FF00.
        HsvInk next = m_ink;
        next.hue = tenths / 10.0;
        // White, grey or black turn into a colour one can see the hue of.
        if (next.saturation == 0)
            next.saturation = 1;
        if (next.value == 0)
            next.value = 1;
        updateInk(next);
    });
    column->addWidget(m_hue);

    auto *swatchRow = new QHBoxLayout;
    swatchRow->setContentsMargins(0, 0, 0, 0);
    for (const InkSwatch &swatch : kInkSwatches) {
        auto *button = new SwatchButton(swatch, m_content);
        connect(button, &QAbstractButton::clicked, this,
                [this, color = swatch.color] { updateInk(HsvInk::fromArgb(color)); });
        // Stretches go between the buttons and not before the first, which spreads the row from
        // edge to edge.
        if (!m_swatches.isEmpty())
            swatchRow->addStretch(1);
        swatchRow->addWidget(button);
        m_swatches.append(button);
    }
    column->addLayout(swatchRow);

    m_hexLabel = new ElidedText(m_content);
    m_hexLabel->setTextStyle(TextStyle::labelMedium);
    m_hexLabel->setInk(&color::ColorScheme::onSurfaceVariant);
    m_hexLabel->setSourceText(QStringLiteral("Цвет HEX"));
    auto *hexColumn = new QVBoxLayout;
    m_hexColumn = hexColumn;
    hexColumn->setContentsMargins(0, 0, 0, 0);
    hexColumn->addWidget(m_hexLabel);
    auto *hexRow = new QHBoxLayout;
    hexRow->setContentsMargins(0, 0, 0, 0);
    m_hex = new QLineEdit(m_content);
    m_hex->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText | Qt::ImhPreferLatin);
    m_hex->setText(format(m_ink.toArgb()));
    // Hexadecimal digits read left to right in every language, after their "#".
    m_hex->setLayoutDirection(Qt::LeftToRight);
    m_hexPrefix = new HexPrefix(m_hex);
    connect(m_hex, &QLineEdit::textEdited, this, &InkDialog::hexEdited);
    connect(m_hex, &QLineEdit::returnPressed, this, &InkDialog::choose);
    hexRow->addWidget(m_hex, 1);
    auto *sample = new LineSample(m_content);
    m_sample = sample;
    hexRow->addWidget(m_sample, 0, Qt::AlignVCenter);
    hexColumn->addLayout(hexRow);
    m_error = new ElidedText(m_content);
    m_error->setTextStyle(TextStyle::bodySmall);
    m_error->setInk(&color::ColorScheme::error);
    m_error->setMaxLines(0);
    m_error->setSourceText(QStringLiteral("Введите шесть цифр HEX."));
    m_error->hide();
    hexColumn->addWidget(m_error);
    column->addLayout(hexColumn);
    column->addStretch(1);

    scroll->setWidget(m_content);
    outer->addWidget(scroll, 1);

    m_cancel = new QPushButton(this);
    m_choose = new QPushButton(this);
    setStyleRole(m_cancel, StyleRole::text);
    setStyleRole(m_choose, StyleRole::filled);
    // Enter belongs to the HEX field; the buttons take no default.
    for (QPushButton *button : {m_cancel, m_choose}) {
        // QLineEdit passes Enter on to the dialog after returnPressed, and QDialog then clicks its
        // default button. With automatic defaults, Enter in the HEX field could also press Cancel.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setCursor(Qt::PointingHandCursor);
    }
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_choose, &QPushButton::clicked, this, &InkDialog::choose);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_choose);
    outer->addLayout(buttons);

    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &InkDialog::applyMetrics);
    // These calls come last because they reach through the widgets and layouts built above.
    applyMetrics();
    retranslate();
    showInk();
}

void InkDialog::applyMetrics()
{
    // The cast holds because the constructor installs a QVBoxLayout here, and another one on
    // m_content.
    auto *outer = static_cast<QVBoxLayout *>(layout());
    outer->setContentsMargins(UiScale::px(24), UiScale::px(20), UiScale::px(24), UiScale::px(16));
    outer->setSpacing(UiScale::px(16));
    m_content->setFixedWidth(UiScale::px(kContentWidth));
    auto *column = static_cast<QVBoxLayout *>(m_content->layout());
    column->setSpacing(UiScale::px(14));
    m_square->setFixedHeight(UiScale::px(kSquareHeight));
    m_hue->setFixedHeight(UiScale::px(32));
    for (QAbstractButton *swatch : m_swatches)
        swatch->setFixedSize(UiScale::size(kSwatchHit, kSwatchHit));
    m_sample->setFixedSize(UiScale::size(56, 40));
    m_hexColumn->setSpacing(UiScale::px(4));
    // Tall enough for the whole content where the screen allows; it scrolls beyond.
    m_content->adjustSize();
    m_scroll->setMinimumHeight(std::min(m_content->sizeHint().height(), UiScale::px(560)));
    // The "#" stands in the field's start padding.
    const int prefix = UiScale::px(14);
    m_hex->setTextMargins(prefix, 0, 0, 0);
    m_hexPrefix->setGeometry(UiScale::px(10), 0, prefix, m_hex->sizeHint().height());
    // The dialog's own width: the content plus its margins, and room for the scroll bar.
    setMinimumWidth(UiScale::px(kContentWidth + 48 + 12));
}

void InkDialog::retranslate()
{
    setWindowTitle(TranslationContext::tr("Цвет линии"));
    m_square->setAccessibleName(TranslationContext::tr("Насыщенность и яркость"));
    m_hue->setAccessibleName(TranslationContext::tr("Оттенок"));
    m_sample->setAccessibleName(TranslationContext::tr("Образец линии"));
    m_hex->setAccessibleName(TranslationContext::tr("Цвет HEX"));
    m_cancel->setText(TranslationContext::tr("Отмена"));
    m_choose->setText(TranslationContext::tr("Выбрать"));
    for (QAbstractButton *swatch : m_swatches)
        static_cast<SwatchButton *>(swatch)->retranslate();
}

void InkDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void InkDialog::updateInk(const HsvInk &next)
{
    m_ink = next;
    // The colour comes from a control, so the text written next is valid and an earlier error no
    // longer applies.
    setInvalid(false);
    const QString text = format(m_ink.toArgb());
    // setText moves the cursor and clears the undo history, so an unchanged text is left alone. It
    // does not emit textEdited, so hexEdited is not run: reading the digits back would reset the
    // hue of a white or grey to 0.
    if (m_hex->text() != text)
        m_hex->setText(text);
    showInk();
}

void InkDialog::hexEdited(const QString &text)
{
    // The error goes away at the first keystroke and is not raised again while typing; it returns
    // when choose finds the text invalid.
    setInvalid(false);
    // An unfinished text leaves the last full colour in the controls. The field itself is not
    // rewritten, so lower-case digits and the cursor stay as the user left them.
    if (const std::optional<QRgb> color = parse(text)) {
        m_ink = HsvInk::fromArgb(*color);
        showInk();
    }
}

void InkDialog::showInk()
{
    m_updating = true;
    static_cast<InkSquare *>(m_square)->setInk(m_ink);
    // The slider holds whole tenths of a degree while m_ink keeps the exact hue: 35.29 shows as
    // 353. As m_updating is set, the rounded hue isn't written back and the RGB colour does not
    // drift.
    m_hue->setValue(int(std::round(m_ink.hue * 10)));
    m_updating = false;
    m_hue->update();
    const QRgb current = m_ink.toArgb();
    for (QAbstractButton *swatch : m_swatches) {
        // The cast holds because the constructor puts nothing but SwatchButton objects into
        // m_swatches.
        auto *button = static_cast<SwatchButton *>(swatch);
        // Qt toggles a checkable button before it emits clicked, so a click on the swatch already
        // chosen unchecks it, and this line checks it again. The comparison includes alpha: a
        // translucent initial colour matches none of the opaque swatches.
        button->setSelected(button->color() == current);
    }
    static_cast<LineSample *>(m_sample)->setColor(current);
}

void InkDialog::setInvalid(bool invalid)
{
    // Skips the restyling below when nothing changes, which is the usual case as this runs on each
    // keystroke and each step of a drag.
    if (invalid == m_invalid)
        return;
    m_invalid = invalid;
    m_error->setVisible(invalid);
    m_hex->setProperty(kStyleErrorProperty, invalid);
    // Qt does not reapply property-dependent style rules when a dynamic property changes.
    // Unpolishing and polishing the field makes its style read the new value.
    m_hex->style()->unpolish(m_hex);
    m_hex->style()->polish(m_hex);
}

void InkDialog::choose()
{
    // The text is read again because m_ink may still hold the last complete colour while the field
    // contains something unfinished, and that colour should not be accepted unseen.
    const std::optional<QRgb> color = parse(m_hex->text());
    if (!color) {
        setInvalid(true);
        return;
    }
    // Must be stored before accept(), which emits finished and so lets pickInk go on to read it.
    m_chosen = *color;
    accept();
}

QCoro::Task<std::optional<QRgb>> pickInk(QWidget *parent, QRgb initial)
{
    // The parent owns the dialog and may delete it during the wait. The guarded pointer is then
    // null, and the caller gets nothing, just as after a cancel.
    QPointer<InkDialog> dialog = new InkDialog(initial, parent);
    // open() returns at once, so the event loop keeps running while the coroutine is suspended on
    // finished.
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog)
        co_return std::nullopt;
    const std::optional<QRgb> chosen =
        dialog->result() == QDialog::Accepted ? dialog->chosen() : std::nullopt;
    // The coroutine may be resumed from within the dialog's own finished signal, so deletion is
    // left to the event loop. The result has been copied out by then.
    dialog->deleteLater();
    co_return chosen;
}

} // namespace corvel
