/*
 * Draws a clickable rounded card with an icon disc, a title, optional detail and note lines, and a
 * mark or a widget at the trailing end. The texts are child widgets, while paintEvent() paints the
 * icon and the mark over two blank spacer widgets that the row layout positions. Setters that can
 * change the height call updateGeometry(), and heightForWidth() then repeats the layout's
 * arithmetic, so margins, spacings and spacer sizes must stay in step with it. A trailing widget
 * takes precedence over a trailing mark.
 */
#include "app/pages/list_card.h"

#include "app/ui/appearance_context.h"
#include "app/ui/elided_text.h"
#include "app/ui/focus_ring.h"
#include "app/ui/icons.h"
#include "app/ui/ui_scale.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvel {

namespace {

// Logical pixels, scaled where they are used. The disc also sets the least content height of a
// card.
constexpr double kIconCircle = 40;
constexpr double kRadius = 14;

} // namespace

ListCard::ListCard(QWidget *parent) : QAbstractButton(parent)
{
    followFocusReasons();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The height is fixed for a given width: a layout may stretch the card sideways but takes the
    // height from heightForWidth().
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_row = new QHBoxLayout(this);
    m_iconSpace = new QWidget(this);
    m_iconSpace->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_row->addWidget(m_iconSpace, 0, Qt::AlignVCenter);
    m_texts = new QVBoxLayout;
    m_texts->setContentsMargins(0, 0, 0, 0);
    m_title = new ElidedText(this);
    m_title->setTextStyle(TextStyle::titleMedium);
    m_title->setMaxLines(1);
    // With the horizontal hint ignored, a long title is shortened or wrapped to the room it gets
    // and does not widen the card.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_detail = new ElidedText(this);
    m_detail->setTextStyle(TextStyle::bodySmall);
    m_detail->setInk(&color::ColorScheme::onSurfaceVariant);
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_detail->hide();
    m_note = new ElidedText(this);
    m_note->setTextStyle(TextStyle::bodySmall);
    m_note->setInk(&color::ColorScheme::onSurfaceVariant);
    m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_note->hide();
    for (ElidedText *text : {m_title, m_detail, m_note}) {
        // Presses on the texts go straight to the card, so its whole surface acts as one button.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_texts->addWidget(text);
    }
    m_row->addLayout(m_texts, 1);
    m_trailingSpace = new QWidget(this);
    m_trailingSpace->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_trailingSpace->hide();
    m_row->addWidget(m_trailingSpace, 0, Qt::AlignVCenter);
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, &ListCard::applyMetrics);
    applyMetrics();
}

void ListCard::applyMetrics()
{
    m_row->setContentsMargins(UiScale::px(14), UiScale::px(12), UiScale::px(10), UiScale::px(12));
    m_row->setSpacing(UiScale::px(14));
    m_texts->setSpacing(UiScale::px(3));
    m_iconSpace->setFixedSize(UiScale::size(kIconCircle, kIconCircle));
    // Large enough for either mark, which are 18 and 22 px.
    m_trailingSpace->setFixedSize(UiScale::size(28, 28));
    updateGeometry();
}

void ListCard::setIcon(const QString &icon)
{
    if (m_icon == icon)
        return;
    m_icon = icon;
    // The disc has the same size for each icon, so a repaint is enough and the layout stays as it
    // is.
    update();
}

void ListCard::setTitle(const QString &title)
{
    if (m_title->text() == title)
        return;
    m_title->setText(title);
    setAccessibleName(title);
    updateGeometry();
}

void ListCard::setDetail(const QString &text, int maxLines)
{
    m_detail->setMaxLines(maxLines);
    m_detail->setText(text);
    // An empty line is hidden so that it takes neither height nor spacing; heightForWidth() skips
    // hidden lines likewise.
    m_detail->setVisible(!text.isEmpty());
    updateGeometry();
}

void ListCard::setDetailSource(const QString &source, int maxLines)
{
    m_detail->setMaxLines(maxLines);
    m_detail->setSourceText(source);
    m_detail->setVisible(!source.isEmpty());
    updateGeometry();
}

void ListCard::setNote(const QString &text)
{
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
    updateGeometry();
}

void ListCard::setTrailing(Trailing trailing)
{
    if (m_trailing == trailing)
        return;
    m_trailing = trailing;
    // The spacer reserves room only for a painted mark. With a trailing widget present the mark is
    // remembered but not shown.
    m_trailingSpace->setVisible(trailing != Trailing::none && !m_trailingView);
    update();
}

// Takes over the widget: the card becomes its parent and disposes of it when another one is set.
// Null removes the current one and lets a mark set earlier appear again.
void ListCard::setTrailingView(QWidget *view)
{
    if (m_trailingView == view)
        return;
    if (m_trailingView)
        m_trailingView->deleteLater();
    m_trailingView = view;
    if (view) {
        view->setParent(this);
        m_row->addWidget(view, 0, Qt::AlignVCenter);
        view->show();
    }
    m_trailingSpace->setVisible(m_trailing != Trailing::none && !view);
}

// Works out the text width first, then the taller of texts and sides. At scale 1 a width of 360
// leaves 360 - 14 - 10 - 40 - 14 = 282 for the texts, and a trailing view 36 px wide reduces that
// to 282 - 36 - 14 = 232.
int ListCard::heightForWidth(int width) const
{
    const QMargins m = m_row->contentsMargins();
    int inner = width - m.left() - m.right() - m_iconSpace->width() - m_row->spacing();
    if (m_trailingView)
        inner -= m_trailingView->sizeHint().width() + m_row->spacing();
    else if (m_trailing != Trailing::none)
        inner -= m_trailingSpace->width() + m_row->spacing();
    int texts = 0;
    int shown = 0;
    for (ElidedText *text : {m_title, m_detail, m_note}) {
        // isHidden() reports only lines hidden on purpose. isVisible() would also be false for
        // every line before the card itself is shown.
        if (text->isHidden())
            continue;
        texts += text->heightForWidth(qMax(1, inner));
        ++shown;
    }
    // Spacing lies between shown lines only: a 20 px title and a 16 px detail make 20 + 16 + 3 =
    // 39.
    texts += m_texts->spacing() * qMax(0, shown - 1);
    // The spacer of a mark needs no check, being lower than the disc (28 against 40). With 39 px
    // of text the disc decides, and the card is 40 + 24 = 64 px high.
    int side = m_iconSpace->height();
    if (m_trailingView)
        side = qMax(side, m_trailingView->sizeHint().height());
    return qMax(texts, side) + m.top() + m.bottom();
}

QSize ListCard::sizeHint() const
{
    const int width = UiScale::px(360);
    return {width, heightForWidth(width)};
}

QSize ListCard::minimumSizeHint() const
{
    // The height is computed for the minimum width itself, where the texts may wrap to more lines
    // than at the preferred width.
    return {UiScale::px(160), heightForWidth(UiScale::px(160))};
}

void ListCard::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half a pixel so that the one-pixel outline is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    shape.addRoundedRect(box, UiScale::px(kRadius), UiScale::px(kRadius));
    p.fillPath(shape, QColor::fromRgba(s.surfaceContainer));
    p.setPen(QPen(QColor::fromRgba(s.outlineVariant), 1));
    p.drawPath(shape);
    // A press replaces the hover tint with a stronger one, and a disabled card shows neither.
    if (isEnabled() && (m_hovered || isDown())) {
        QColor layer = QColor::fromRgba(s.onSurface);
        layer.setAlphaF(isDown() ? 0.10 : 0.05);
        p.fillPath(shape, layer);
    }
    if (showsFocusRing(this)) {
        p.setPen(QPen(QColor::fromRgba(s.primary), UiScale::px(2)));
        p.drawPath(shape);
    }

    // The icon on a tonal disc.
    const QRectF disc = m_iconSpace->geometry();
    QPainterPath circle;
    circle.addEllipse(disc);
    p.fillPath(circle, QColor::fromRgba(s.secondaryContainer));
    const double icon = UiScale::px(22);
    // Centred on the disc: at scale 1 a disc at (14, 12) has its centre at (34, 32), so the 22 px
    // icon starts at (23, 21).
    const QRectF iconBox(disc.center().x() - icon / 2, disc.center().y() - icon / 2, icon, icon);
    paintIcon(p, m_icon, iconBox, QColor::fromRgba(s.onSecondaryContainer), layoutDirection());

    if (m_trailing != Trailing::none && !m_trailingView) {
        const QRectF space = m_trailingSpace->geometry();
        const double mark = UiScale::px(m_trailing == Trailing::star ? 18 : 22);
        const QRectF markBox(space.center().x() - mark / 2, space.center().y() - mark / 2, mark,
                             mark);
        // Of the two marks only the chevron is passed the layout direction, since it points to a
        // side and the star does not.
        if (m_trailing == Trailing::star)
            paintIcon(p, QStringLiteral("star-filled"), markBox, QColor::fromRgba(s.primary));
        else
            paintIcon(p, QStringLiteral("chevron-right"), markBox,
                      QColor::fromRgba(s.onSurfaceVariant), layoutDirection());
    }
}

void ListCard::enterEvent(QEnterEvent *event)
{
    // Set before the repaint is requested, as paintEvent() reads this flag for the hover tint.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ListCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace corvel
