/*
 * Wraps plain text into a bounded number of lines and paints them, cutting what does not fit with
 * an ellipsis. ElidedText runs the same elideLines call to find its height and to paint, so the
 * room it asks for matches the lines it draws. Setters that can alter the wrapping end in
 * changed(), while colour, alignment and reading direction need just a repaint. Source texts are
 * translated whenever they are read, so the widget stores no translation.
 */
#include "app/ui/elided_text.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace corvel {

int lineRoom(const QFont &font, const QString &text)
{
    // Rounds up and adds a pixel of slack: an advance of 41.2 gives 43.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

QStringList elideLines(const QString &text, const QFont &font, int width, int maxLines,
                       bool breakWords)
{
    QStringList lines;
    if (width <= 0)
        return lines;
    QString flow = text;
    // QTextLayout breaks lines at the Unicode line separator only.
    flow.replace(u'\n', QChar::LineSeparator);
    // A trailing break would count as text left over: with one line allowed, "abc" and a break
    // would come out as "abc…".
    while (flow.endsWith(QChar::LineSeparator))
        flow.chop(1);
    QTextLayout layout(flow, font);
    QTextOption option;
    option.setWrapMode(breakWords ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                  : QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            // The last line shown runs to the next line break, cut to the width; when text is
            // left after it, it ends in an ellipsis even where it fits.
            const int start = line.textStart();
            qsizetype end = flow.indexOf(QChar::LineSeparator, start);
            if (end < 0)
                end = flow.size();
            const QString segment = flow.mid(start, end - start);
            // With one line allowed and "ab" and "cd" on separate lines, the segment "ab" fits,
            // but its end 2 is short of the size 5, so it becomes "ab…". That string is elided
            // again because the added ellipsis may itself pass the width.
            if (metrics.horizontalAdvance(segment) > width)
                lines << metrics.elidedText(segment, Qt::ElideRight, width);
            else if (end < flow.size())
                lines << metrics.elidedText(segment + QStringLiteral("…"), Qt::ElideRight, width);
            else
                lines << segment;
            break;
        }
        // The layout's line includes the break or spaces it ended at; left in, they would shift a
        // centred line.
        QString shown = flow.mid(line.textStart(), line.textLength());
        while (!shown.isEmpty() && (shown.back() == QChar::LineSeparator || shown.back() == u' '))
            shown.chop(1);
        // A word longer than the width, left whole, runs past it.
        if (!breakWords && line.naturalTextWidth() > width)
            shown = metrics.elidedText(shown, Qt::ElideRight, width);
        lines << shown;
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

void drawTextLine(QPainter &painter, const QRect &box, Qt::Alignment alignment,
                  Qt::LayoutDirection direction, const QString &text,
                  Qt::LayoutDirection textDirection)
{
    const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, box.width());
    // The widget's direction settles left or right here. AlignAbsolute below stops the painter,
    // which is set to the text's direction, from mirroring it again: a leading Arabic line in a
    // left-to-right widget stays at the left edge.
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(direction, alignment & Qt::AlignHorizontal_Mask);
    const Qt::LayoutDirection before = painter.layoutDirection();
    if (textDirection == Qt::LayoutDirectionAuto)
        textDirection = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    painter.setLayoutDirection(textDirection);
    painter.drawText(box, int(horizontal | Qt::AlignAbsolute | Qt::AlignVCenter), shown);
    painter.setLayoutDirection(before);
}

ElidedText::ElidedText(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyMetrics();
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &ElidedText::applyMetrics);
}

void ElidedText::setText(const QString &plain)
{
    // The same string can be plain or a source text, so the mode must match too before the call is
    // skipped.
    if (!m_translated && m_text == plain)
        return;
    m_text = plain;
    m_translated = false;
    changed();
}

void ElidedText::setSourceText(const QString &source)
{
    if (m_translated && m_text == source)
        return;
    m_text = source;
    m_translated = true;
    changed();
}

QString ElidedText::text() const
{
    return m_translated && !m_text.isEmpty() ? TranslationContext::tr(m_text) : m_text;
}

void ElidedText::setMaxLines(int lines)
{
    m_maxLines = lines;
    changed();
}

void ElidedText::setTextStyle(TextStyle style, int weight)
{
    m_style = style;
    m_weight = weight;
    applyMetrics();
}

void ElidedText::setInk(color::Argb color::ColorScheme::*role)
{
    m_ink = role;
    // A valid fixed colour wins in paintEvent, so it is cleared for the role to take effect.
    m_fixedInk = QColor();
    update();
}

void ElidedText::setFixedInk(const QColor &color)
{
    m_fixedInk = color;
    update();
}

void ElidedText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ElidedText::setTextDirection(Qt::LayoutDirection direction)
{
    if (m_textDirection == direction)
        return;
    m_textDirection = direction;
    update();
}

void ElidedText::applyMetrics()
{
    setFont(UiScale::font(m_style, m_weight));
    changed();
}

void ElidedText::changed()
{
    setAccessibleName(text());
    updateGeometry();
    update();
}

void ElidedText::setBreakWords(bool breakWords)
{
    m_breakWords = breakWords;
    changed();
}

int ElidedText::heightForWidth(int width) const
{
    const int lines = int(elideLines(text(), font(), width, m_maxLines, m_breakWords).size());
    // A width of zero or less gives no lines, yet still counts as one line high.
    return QFontMetrics(font()).lineSpacing() * qMax(1, lines);
}

QSize ElidedText::sizeHint() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString &line : text().split(u'\n'))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    // One pixel of slack, as in lineRoom, so that the widest line is not wrapped or cut at the
    // hinted width.
    widest += 1;
    return {widest, heightForWidth(widest)};
}

QSize ElidedText::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("…")) + 1, metrics.lineSpacing()};
}

void ElidedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(m_fixedInk.isValid() ? m_fixedInk
                                  : QColor::fromRgba(AppearanceContext::palette(this).*m_ink));
    const QFontMetrics metrics(font());
    const int step = metrics.lineSpacing();
    const QStringList lines = shownLines();
    // Centres the block of lines: two lines of 20 in a height of 50 start at 5. A block taller
    // than the widget starts at 0, so its first line stays visible and its end is clipped.
    int y = qMax(0, (height() - step * int(lines.size())) / 2);
    for (const QString &line : lines) {
        drawTextLine(p, QRect(0, y, width(), step), m_alignment, layoutDirection(), line,
                     m_textDirection);
        y += step;
    }
}

void ElidedText::changeEvent(QEvent *event)
{
    // Plain text does not depend on the language, so it is not measured again.
    if (event->type() == QEvent::LanguageChange && m_translated)
        changed();
    if (event->type() == QEvent::LayoutDirectionChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace corvel
