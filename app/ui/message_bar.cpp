/*
 * Shows one message at the bottom of its parent window and hides it when a timer runs out. The
 * source text is kept and translated both when measured and when painted, so place() and
 * paintEvent() must agree on font and side padding, or the text wraps differently from the box
 * made for it.
 */
#include "app/ui/message_bar.h"

#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/ui_scale.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvel {

namespace {

constexpr int kShownMs = 4000;

} // namespace

MessageBar::MessageBar(QWidget *window) : QWidget(window)
{
    // Clicks pass through to whatever the bar covers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    m_hide.setSingleShot(true);
    connect(&m_hide, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
}

// The text is stored first because place() measures it. Starting the running timer again gives a
// replacing message its full time.
void MessageBar::showMessage(const QString &source)
{
    m_source = source;
    place();
    raise();
    show();
    update();
    m_hide.start(kShownMs);
}

MessageBar *MessageBar::nearest(QWidget *from)
{
    for (QWidget *w = from; w; w = w->parentWidget()) {
        if (auto *bar = w->findChild<MessageBar *>(QString(), Qt::FindDirectChildrenOnly))
            return bar;
    }
    // The new bar is a direct child of the window, so the next search from there finds it. `from`
    // must not be null.
    return new MessageBar(from->window());
}

void MessageBar::place()
{
    QWidget *window = parentWidget();
    const QString text = TranslationContext::tr(m_source);
    const QFont f = UiScale::font(14);
    const int padding = UiScale::px(16);
    // At 100% zoom, a window 800 wide allows a bar of 752; below 248 the minimum of 200 wins.
    const int maxWidth = qMax(UiScale::px(200), window->width() - 2 * UiScale::px(24));
    // The height of 10000 is merely ample room, so the wrapped text decides the real height.
    const QRect textBox = QFontMetrics(f).boundingRect(QRect(0, 0, maxWidth - 2 * padding, 10000),
                                                       Qt::TextWordWrap, text);
    const int w = qMin(maxWidth, textBox.width() + 2 * padding);
    const int h = textBox.height() + 2 * UiScale::px(14);
    setGeometry((window->width() - w) / 2, window->height() - h - UiScale::px(24), w, h);
}

void MessageBar::paintEvent(QPaintEvent *)
{
    const color::ColorScheme scheme = AppearanceContext::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(rect(), UiScale::px(10), UiScale::px(10));
    p.fillPath(box, QColor::fromRgba(scheme.inverseSurface));
    p.setPen(QColor::fromRgba(scheme.onInverseSurface));
    p.setFont(UiScale::font(14));
    // Leading alignment follows the bar's direction, not the application's.
    p.setLayoutDirection(layoutDirection());
    p.drawText(rect().adjusted(UiScale::px(16), 0, -UiScale::px(16), 0),
               Qt::AlignVCenter | Qt::AlignLeading | Qt::TextWordWrap,
               TranslationContext::tr(m_source));
}

void MessageBar::changeEvent(QEvent *event)
{
    // A hidden bar needs no new place, since showMessage() measures again.
    if (event->type() == QEvent::LanguageChange && isVisible())
        place();
    QWidget::changeEvent(event);
}

bool MessageBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace corvel
