#pragma once

// Counts the application's palette changes while it lives; each one re-polishes every widget,
// so a test can tell a change that styles the application once from one that does it often.

#include <QApplication>
#include <QEvent>
#include <QObject>

namespace corvel::testing {

class PaletteChanges : public QObject
{
public:
    PaletteChanges() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
            ++count;
        return false;
    }
};

} // namespace corvel::testing
