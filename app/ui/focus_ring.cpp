/*
 * Records on a widget whether its latest focus came by Tab, Backtab or a shortcut, for
 * showsFocusRing() to read. An application-wide event filter writes this before the widget handles
 * the event, so followFocusReasons() has to run first.
 */
#include "app/ui/focus_ring.h"

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

namespace corvel {

namespace {

constexpr char kKeyboardFocus[] = "corvelKeyboardFocus";

class FocusReasons : public QObject
{
public:
    FocusReasons() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            watched->setProperty(kKeyboardFocus, reason == Qt::TabFocusReason ||
                                                     reason == Qt::BacktabFocusReason ||
                                                     reason == Qt::ShortcutFocusReason);
        }
        return false;
    }
};

} // namespace

void followFocusReasons()
{
    // Created once; the first call must come after the application object exists, since a null
    // result is kept.
    static FocusReasons *reasons = qApp ? new FocusReasons : nullptr;
    (void)reasons;
}

bool showsFocusRing(const QWidget *widget)
{
    // The property outlasts the focus, so hasFocus() is checked as well.
    return widget->hasFocus() && widget->property(kKeyboardFocus).toBool();
}

} // namespace corvel
