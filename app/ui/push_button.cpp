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
    return QPushButton::minimumSizeHint() + QSize(extraWidth(), 0);
}

void PushButton::parts(QRect *icon, QRect *text) const
{
    *icon = QRect();
    *text = QRect();
    if (!showsBoth(this))
        return;
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const QSize iconSize = option.iconSize;
    const int gap = UiScale::px(kIconTextGap);
    const int textWidth =
        int(std::ceil(QFontMetricsF(font()).horizontalAdvance(QString(option.text).remove(u'&')))) +
        1;
    // The icon and the text are centred together, as Qt centres them, with the gap between.
    const int group = iconSize.width() + gap + textWidth;
    const int start = contents.left() + qMax(0, (contents.width() - group) / 2);
    const QRect iconBox(start, contents.top() + (contents.height() - iconSize.height()) / 2,
                        iconSize.width(), iconSize.height());
    const int textStart = iconBox.right() + 1 + gap;
    const QRect textBox(textStart, contents.top(),
                        qMax(0, qMin(textWidth, contents.right() + 1 - textStart)),
                        contents.height());
    *icon = QStyle::visualRect(layoutDirection(), contents, iconBox);
    *text = QStyle::visualRect(layoutDirection(), contents, textBox);
}

QRect PushButton::iconRect() const
{
    QRect icon, text;
    parts(&icon, &text);
    return icon;
}

QRect PushButton::textRect() const
{
    QRect icon, text;
    parts(&icon, &text);
    return text;
}

void PushButton::paintEvent(QPaintEvent *event)
{
    if (!showsBoth(this)) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The panel as the style draws it, then the icon and the text each in its own box, so
    // the style still colours them for the button's state.
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    QRect iconBox, textBox;
    parts(&iconBox, &textBox);
    QStyleOptionButton iconPart = option;
    iconPart.rect = iconBox;
    iconPart.text.clear();
    painter.drawControl(QStyle::CE_PushButtonLabel, iconPart);
    QStyleOptionButton textPart = option;
    textPart.rect = textBox;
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
