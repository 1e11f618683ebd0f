#pragma once

// Checks for views in narrow columns: a view stands wholly inside each view that holds it, and
// the text a view paints stays inside the box it is given.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <optional>
#include <utility>

namespace corvel {

// Where `view` stands out across of a view that holds it (a column that scrolls may run on
// downwards, never sideways), or an empty string when it stands inside all of them.
inline QString overhang(const QWidget *view)
{
    QRect box = view->rect();
    for (const QWidget *inner = view; !inner->isWindow() && inner->parentWidget();
         inner = inner->parentWidget()) {
        box.translate(inner->pos());
        const QWidget *outer = inner->parentWidget();
        if (box.left() < 0 || box.right() > outer->width() - 1)
            return QStringLiteral("%1 at %2..%3 stands out of %4, 0..%5")
                .arg(QString::fromLatin1(view->metaObject()->className()))
                .arg(box.left())
                .arg(box.right())
                .arg(QString::fromLatin1(outer->metaObject()->className()))
                .arg(outer->width() - 1);
    }
    return {};
}

// The first and last columns within `area` of `image` holding a pixel far from `fill` (ink
// of a text or an icon over a plain ground).
inline std::optional<std::pair<int, int>> inkColumns(const QImage &image, QRgb fill,
                                                     const QRect &area)
{
    const auto far = [fill](QRgb pixel) {
        return std::abs(qRed(pixel) - qRed(fill)) + std::abs(qGreen(pixel) - qGreen(fill)) +
                   std::abs(qBlue(pixel) - qBlue(fill)) >
               90;
    };
    std::optional<std::pair<int, int>> span;
    const QRect inside = area.intersected(image.rect());
    for (int x = inside.left(); x <= inside.right(); ++x) {
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            if (far(image.pixel(x, y))) {
                if (!span)
                    span = std::pair{x, x};
                span->second = x;
                break;
            }
        }
    }
    return span;
}

// Whether `shown` is `whole`, or the start of it cut with an ellipsis.
inline bool isWholeOrCut(const QString &shown, const QString &whole)
{
    if (shown == whole)
        return true;
    return shown.endsWith(QStringLiteral("…")) && whole.startsWith(shown.chopped(1));
}

} // namespace corvel
