#pragma once

// What the window probes share: finding the program's widgets as a person sees them, typing
// into them and clicking them, and writing what was seen. Only Qt's own types are used; the
// probes know the program's widgets by class name, object name and accessible name.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QSaveFile>
#include <QScrollArea>
#include <QTest>
#include <QWidget>

namespace corvel::test {

inline bool shown(const QWidget *widget)
{
    return widget && widget->isVisible() && widget->window()->isVisible();
}

inline QList<QWidget *> visibleWidgets()
{
    QList<QWidget *> found;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (shown(widget))
            found << widget;
    }
    return found;
}

inline QWidget *ancestorOfClass(QWidget *widget, const char *className)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->inherits(className))
            return w;
    }
    return nullptr;
}

// The first shown widget with this object name, inside a widget of `within` when given.
inline QWidget *shownNamed(const QString &name, const char *within = nullptr)
{
    for (QWidget *widget : visibleWidgets()) {
        if (widget->objectName() == name && (!within || ancestorOfClass(widget, within)))
            return widget;
    }
    return nullptr;
}

inline QWidget *shownOfClass(const char *className)
{
    for (QWidget *widget : visibleWidgets()) {
        if (widget->inherits(className))
            return widget;
    }
    return nullptr;
}

// Each character as a key typed on a keyboard of its language; QTest only knows the keys of
// an ASCII one.
inline void typeText(QWidget *field, const QString &text)
{
    field->activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

// A click in the middle of `widget` as the mouse would give it: only when the widget is shown,
// enabled, scrolled into view and not covered there by another one. False when it could not
// be clicked yet.
inline bool click(QWidget *widget)
{
    if (!shown(widget) || !widget->isEnabled())
        return false;
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(w))
            scroll->ensureWidgetVisible(widget);
    }
    const QPoint middle = widget->rect().center();
    QWidget *window = widget->window();
    QWidget *hit = window->childAt(widget->mapTo(window, middle));
    if (hit != widget && !widget->isAncestorOf(hit))
        return false;
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, middle);
    return true;
}

inline void writeJson(const QString &path, const QJsonObject &object)
{
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QJsonDocument(object).toJson());
        out.commit();
    }
}

} // namespace corvel::test
