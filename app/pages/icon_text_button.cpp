/*
 * Paints the button by hand and works out its geometry from one sum, chrome(), which is the width
 * of everything but the label. The size hints add a text width to it, and labelRoom takes it away
 * from the real width, so a button given its size hint has room for the whole label. The
 * translated label is looked up at each use rather than stored.
 */
#include "app/pages/icon_text_button.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/elided_text.h"
#include "app/ui/icons.h"
#include "app/ui/push_button.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace corvel {

namespace {

// The start padding, the icon and the end padding around the label.
constexpr double kStartPadding = 12;
constexpr double kIconSize = 18;
constexpr double kEndPadding = 16;

QFont labelFont()
{
    return UiScale::font(TextStyle::labelLarge);
}

int chrome()
{
    // At a scale of 1 this is 12 + 18 + 16 = 46 plus the gap between icon and label.
    return UiScale::px(kStartPadding + kIconSize + kIconTextGap + kEndPadding);
}

} // namespace

IconTextButton::IconTextButton(QString icon, QString label, QWidget *parent)
    : KitButton(parent), m_icon(std::move(icon)), m_label(std::move(label))
{
    // As wide as its label asks, narrower only where the column is.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(labelText());
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QString IconTextButton::labelText() const
{
    return TranslationContext::tr(m_label);
}

int IconTextButton::labelRoom(int width) const
{
    // A button narrower than its chrome gets no label room rather than a negative width.
    return qMax(0, width - chrome());
}

QString IconTextButton::shownLabel() const
{
    const QString label = labelText();
    const int room = labelRoom(width());
    if (lineRoom(labelFont(), label) <= room)
        return label;
    return QFontMetrics(labelFont()).elidedText(label, Qt::ElideRight, room);
}

QRect IconTextButton::labelRect() const
{
    const QRect box(UiScale::px(kStartPadding + kIconSize + kIconTextGap), 0, labelRoom(width()),
                    height());
    // The box is measured from the left and mirrored for right-to-left layouts. The icon goes the
    // same way: at a scale of 1 in a button 200 wide, its x of 12 becomes 170.
    return QStyle::visualRect(layoutDirection(), rect(), box);
}

QSize IconTextButton::sizeHint() const
{
    return {chrome() + lineRoom(labelFont(), labelText()), UiScale::px(40)};
}

QSize IconTextButton::minimumSizeHint() const
{
    return {chrome() + lineRoom(labelFont(), QStringLiteral("…")), UiScale::px(40)};
}

void IconTextButton::paintEvent(QPaintEvent *)
{
    const color::ColorScheme s = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    QColor ink = QColor::fromRgba(s.primary);
    paintStateLayer(p, pill, ink);
    // The state layer above has already taken the accent ink, so the faded colour applies to the
    // icon and the label.
    if (!isEnabled()) {
        ink = QColor::fromRgba(s.onSurface);
        ink.setAlphaF(0.38);
    }
    paintFocusRing(p, pill, s);
    const int icon = UiScale::px(kIconSize);
    const QRect iconBox(UiScale::px(kStartPadding), (height() - icon) / 2, icon, icon);
    paintIcon(p, m_icon, QRectF(QStyle::visualRect(layoutDirection(), rect(), iconBox)), ink,
              layoutDirection());
    p.setFont(labelFont());
    p.setPen(ink);
    drawTextLine(p, labelRect(), Qt::AlignLeading, layoutDirection(), shownLabel());
}

void IconTextButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The accessible name is a stored copy of the translation, unlike the painted label, so it
        // has to be set again.
        setAccessibleName(labelText());
        updateGeometry();
    }
    if (event->type() == QEvent::LanguageChange)
        update();
    KitButton::changeEvent(event);
}

} // namespace corvel
