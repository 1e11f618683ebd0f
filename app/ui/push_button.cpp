#include "app/ui/push_button.h"

#include "app/ui/ui_scale.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <cmath>

namespace corvel {

namespace {

// What QPushButton::sizeHint counts between the icon and the text.
constexpr int kQtIconSpacing = 4;

bool showsBoth(const QPushButton *button)
{
    return !button->icon().isNull() && !button->text().isEmpty();
}

} // namespace

PushButton::PushButton(QWidget *parent) : QPushButton(parent)
{
    connect(UiScale::notifier(), &ZoomNotifier::changed, this, [this] {
        updateGeometry();
        update();
    });
}

int PushButton::extraWidth() const
{
    return showsBoth(this) ? UiScale::px(kIconTextGap) - kQtIconSpacing : 0;
}

QSize PushButton::sizeHint() const
{
    return QPushButton::sizeHint() + QSize(extraWidth(), 0);
}

QSize PushButton::minimumSizeHint() const
{
    if (text().isEmpty())
        return QPushButton::minimumSizeHint();
    // Measured as QPushButton measures its hint, with an ellipsis in place of the text.
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString ellipsis = QStringLiteral("…");
    option.text = ellipsis;
    const QSize label = fontMetrics().size(Qt::TextShowMnemonic, ellipsis);
    int width = label.width();
    int height = label.height();
    if (!icon().isNull()) {
        width += option.iconSize.width() + kQtIconSpacing;
        height = qMax(height, option.iconSize.height());
    }
    option.rect.setSize(QSize(width, height));
    const QSize least =
        style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(width, height), this);
    // Never above the whole hint, which a short text can be below the style's least width.
    return least.boundedTo(QPushButton::sizeHint()) + QSize(extraWidth(), 0);
}

PushButton::Parts PushButton::parts() const
{
    Parts out;
    if (text().isEmpty())
        return out;
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const bool both = showsBoth(this);
    const QSize iconSize = both ? option.iconSize : QSize(0, 0);
    const int gap = both ? UiScale::px(kIconTextGap) : 0;
    const QString plain = QString(option.text).remove(u'&');
    const QFontMetricsF metrics(font());
    const int room = qMax(0, contents.width() - iconSize.width() - gap);
    out.shown = plain;
    int textWidth = int(std::ceil(metrics.horizontalAdvance(plain))) + 1;
    if (textWidth > room) {
        out.shown = metrics.elidedText(plain, Qt::ElideRight, room);
        textWidth = int(std::ceil(metrics.horizontalAdvance(out.shown))) + 1;
    }
    // The icon and the text are centred together, as Qt centres them, with the gap between.
    const int group = iconSize.width() + gap + textWidth;
    const int start = contents.left() + qMax(0, (contents.width() - group) / 2);
    const QRect iconBox(start, contents.top() + (contents.height() - iconSize.height()) / 2,
                        iconSize.width(), iconSize.height());
    const int textStart = both ? iconBox.right() + 1 + gap : start;
    const QRect textBox(textStart, contents.top(),
                        qMax(0, qMin(textWidth, contents.right() + 1 - textStart)),
                        contents.height());
    if (both)
        out.icon = QStyle::visualRect(layoutDirection(), contents, iconBox);
    out.text = QStyle::visualRect(layoutDirection(), contents, textBox);
    return out;
}

QRect PushButton::iconRect() const
{
    return parts().icon;
}

QRect PushButton::textRect() const
{
    return parts().text;
}

QString PushButton::shownText() const
{
    return parts().shown;
}

void PushButton::paintEvent(QPaintEvent *event)
{
    const Parts shown = parts();
    const bool cut = shown.shown != QString(text()).remove(u'&');
    if (!showsBoth(this) && !cut) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (cut) // the cut text is drawn as it stands, with no mnemonic left in it
        option.text = QString(shown.shown).replace(u'&', QStringLiteral("&&"));
    if (!showsBoth(this)) {
        painter.drawControl(QStyle::CE_PushButton, option);
        return;
    }
    // The panel as the style draws it, then the icon and the text each in its own box, so
    // the style still colours them for the button's state.
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    QStyleOptionButton iconPart = option;
    iconPart.rect = shown.icon;
    iconPart.text.clear();
    painter.drawControl(QStyle::CE_PushButtonLabel, iconPart);
    QStyleOptionButton textPart = option;
    textPart.rect = shown.text;
    textPart.icon = QIcon();
    textPart.iconSize = QSize();
    painter.drawControl(QStyle::CE_PushButtonLabel, textPart);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace corvel
