/*
 * Draws a selectable label whose width depends on its state. Selecting it makes room for a check
 * mark, so setSelected() asks the layout for a new size as well as a repaint. sizeHint() and
 * paintEvent() add up the same paddings and have to change together. The source text is kept apart
 * from the shown text, so that a language change can translate it again.
 */
#include "app/ui/choice_chip.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/elided_text.h"
#include "app/ui/icons.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvel {

namespace {

constexpr double kHeight = 32;
constexpr double kPadding = 14;
constexpr double kCheck = 18;
constexpr double kCheckGap = 6;

} // namespace

ChoiceChip::ChoiceChip(QString label, QWidget *parent)
    : KitButton(parent), m_label(std::move(label))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(UiScale::font(TextStyle::labelLarge));
    setText(TranslationContext::tr(m_label));
    setAccessibleName(text());
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        setFont(UiScale::font(TextStyle::labelLarge));
        updateGeometry();
    });
}

void ChoiceChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    updateGeometry();
    update();
}

QSize ChoiceChip::sizeHint() const
{
    // The spare pixel keeps a label that just fits from being elided.
    const int label = QFontMetrics(font()).horizontalAdvance(text()) + 1;
    const double extra = m_selected ? kCheck + kCheckGap : 0;
    // At a scale of 1 a label measured as 61 px gives 28 + 61 = 89 unselected and 28 + 24 + 61 =
    // 113 selected.
    return {UiScale::px(2 * kPadding + extra) + label, UiScale::px(kHeight)};
}

void ChoiceChip::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward, so that the 1 px outline falls on whole pixels and is not clipped at
    // the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, UiScale::px(8), UiScale::px(8));
    QColor ink = QColor::fromRgba(m_selected ? s.onSecondaryContainer : s.onSurfaceVariant);
    if (m_selected) {
        p.fillPath(shape, QColor::fromRgba(s.secondaryContainer));
    } else {
        p.setPen(QPen(QColor::fromRgba(s.outlineVariant), 1));
        p.drawPath(shape);
    }
    paintStateLayer(p, shape, ink);
    paintFocusRing(p, shape, s);
    // Dimmed only after the state layer, which gets the full ink.
    if (!isEnabled())
        ink.setAlphaF(0.38);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int start = UiScale::px(kPadding);
    if (m_selected) {
        const double check = UiScale::px(kCheck);
        QRectF checkBox(start, (height() - check) / 2.0, check, check);
        if (rtl)
            checkBox.moveRight(width() - start);
        paintIcon(p, QStringLiteral("check"), checkBox, ink);
        start += UiScale::px(kCheck + kCheckGap);
    }
    // In a selected chip 113 px wide `start` is now 38, which leaves 61 px for the label. Right to
    // left, the check takes 81 to 99 and the label 14 to 75, with the same gap of 6 between them.
    QRect label(start, 0, width() - start - UiScale::px(kPadding), height());
    if (rtl)
        label.moveLeft(UiScale::px(kPadding));
    p.setFont(font());
    p.setPen(ink);
    drawTextLine(p, label, Qt::AlignLeading, layoutDirection(), text());
}

void ChoiceChip::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        setText(TranslationContext::tr(m_label));
        setAccessibleName(text());
        updateGeometry();
    }
    KitButton::changeEvent(event);
}

} // namespace corvel
