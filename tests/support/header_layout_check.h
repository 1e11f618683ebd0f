#pragma once

// A check of a page header's layout for tests of narrow columns.

#include "app/ui/elided_text.h"
#include "app/ui/page_frame.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

namespace corvel {

inline QString describe(const QWidget *view, const QRect &box)
{
    const QString name = view->objectName().isEmpty()
                             ? QString::fromLatin1(view->metaObject()->className())
                             : view->objectName();
    return QStringLiteral("%1 at %2,%3 %4x%5")
        .arg(name)
        .arg(box.x())
        .arg(box.y())
        .arg(box.width())
        .arg(box.height());
}

// What is wrong with the header of `frame`, or an empty string. The views shown (and the
// buttons inside a group of them, such as the browser buttons) must not overlap one another
// and must stand inside the header row; the title in the row keeps its least width, and a
// title on its own line stands below the row within the row's width.
inline QString headerLayoutFault(const PageFrame &frame)
{
    const QRect row = frame.headerGeometry();
    QList<QPair<const QWidget *, QRect>> boxes;
    const ElidedText *title = frame.title();
    for (QWidget *view : frame.headerViews()) {
        if (!view->isVisibleTo(&frame))
            continue;
        if (view == title) {
            const QRect box = title->geometry();
            if (frame.titleOnOwnLine()) {
                if (box.top() <= row.bottom() || box.left() < row.left() ||
                    box.right() > row.right())
                    return QStringLiteral("title below the row %1 is out of place")
                        .arg(describe(title, box));
                continue;
            }
            const int least = titleMinWidth(title->font(), title->text());
            if (box.width() < least)
                return QStringLiteral("title %1 is narrower than %2")
                    .arg(describe(title, box))
                    .arg(least);
            boxes.append({title, box});
            continue;
        }
        QList<QAbstractButton *> buttons =
            view->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
        bool grouped = false;
        for (QAbstractButton *button : buttons) {
            if (!button->isVisibleTo(&frame))
                continue;
            grouped = true;
            boxes.append({button, button->geometry().translated(view->pos())});
        }
        if (!grouped)
            boxes.append({view, view->geometry()});
    }
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const auto &[view, box] = boxes[i];
        if (box.isEmpty())
            return QStringLiteral("%1 is empty").arg(describe(view, box));
        if (!row.contains(box))
            return QStringLiteral("%1 leaves the row %2,%3 %4x%5")
                .arg(describe(view, box))
                .arg(row.x())
                .arg(row.y())
                .arg(row.width())
                .arg(row.height());
        for (qsizetype j = i + 1; j < boxes.size(); ++j) {
            if (box.intersects(boxes[j].second))
                return QStringLiteral("%1 overlaps %2")
                    .arg(describe(view, box), describe(boxes[j].first, boxes[j].second));
        }
    }
    return QString();
}

} // namespace corvel
