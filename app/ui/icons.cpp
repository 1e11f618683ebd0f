#include "app/ui/icons.h"

#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>
#include <utility>

namespace corvel {

namespace {

// Every icon is drawn on a 24 x 24 grid.
QPainterPath iconPath(const QString &base)
{
    QPainterPath p;
    if (base == QLatin1String("house")) {
        p.moveTo(3.5, 11);
        p.lineTo(12, 3.5);
        p.lineTo(20.5, 11);
        p.lineTo(20.5, 20.5);
        p.lineTo(14.5, 20.5);
        p.lineTo(14.5, 14.5);
        p.lineTo(9.5, 14.5);
        p.lineTo(9.5, 20.5);
        p.lineTo(3.5, 20.5);
        p.closeSubpath();
    } else if (base == QLatin1String("chat")) {
        p.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
        QPainterPath tail;
        tail.moveTo(7, 16);
        tail.lineTo(7, 21);
        tail.lineTo(12, 16.5);
        tail.closeSubpath();
        p = p.united(tail);
    } else if (base == QLatin1String("picture")) {
        p.addRoundedRect(QRectF(3, 4, 18, 16), 3, 3);
    } else if (base == QLatin1String("document")) {
        p.moveTo(6, 3);
        p.lineTo(14, 3);
        p.lineTo(19, 8);
        p.lineTo(19, 21);
        p.lineTo(6, 21);
        p.closeSubpath();
    } else if (base == QLatin1String("folder")) {
        p.moveTo(3, 6);
        p.lineTo(9.5, 6);
        p.lineTo(11.5, 8);
        p.lineTo(21, 8);
        p.lineTo(21, 19);
        p.lineTo(3, 19);
        p.closeSubpath();
    } else if (base == QLatin1String("person")) {
        p.addEllipse(QPointF(12, 8), 4, 4);
        QPainterPath body;
        body.moveTo(4.5, 20.5);
        body.cubicTo(4.5, 15, 8, 13.5, 12, 13.5);
        body.cubicTo(16, 13.5, 19.5, 15, 19.5, 20.5);
        body.closeSubpath();
        p.addPath(body);
    } else if (base == QLatin1String("gear")) {
        const int teeth = 8;
        for (int i = 0; i < teeth * 2; ++i) {
            const double a = i * std::numbers::pi / teeth;
            const double r = (i % 2 == 0) ? 9.5 : 7.5;
            const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
            if (i == 0)
                p.moveTo(pt);
            else
                p.lineTo(pt);
        }
        p.closeSubpath();
    } else if (base == QLatin1String("dots")) {
        for (double x : {5.5, 12.0, 18.5})
            p.addEllipse(QPointF(x, 12), 1.9, 1.9);
    } else if (base == QLatin1String("stop")) {
        p.addRoundedRect(QRectF(7, 7, 10, 10), 2, 2);
    } else if (base == QLatin1String("sparkle")) {
        p.moveTo(12, 3);
        p.cubicTo(12.8, 8.5, 15.5, 11.2, 21, 12);
        p.cubicTo(15.5, 12.8, 12.8, 15.5, 12, 21);
        p.cubicTo(11.2, 15.5, 8.5, 12.8, 3, 12);
        p.cubicTo(8.5, 11.2, 11.2, 8.5, 12, 3);
        p.closeSubpath();
    } else if (base == QLatin1String("chip")) {
        p.addRoundedRect(QRectF(6, 6, 12, 12), 2, 2);
    } else if (base == QLatin1String("copy")) {
        p.addRoundedRect(QRectF(8.5, 8.5, 11, 11), 2, 2);
    } else if (base == QLatin1String("broken-image")) {
        p.moveTo(3.5, 13);
        p.lineTo(3.5, 6);
        p.quadTo(3.5, 4, 5.5, 4);
        p.lineTo(18.5, 4);
        p.quadTo(20.5, 4, 20.5, 6);
        p.lineTo(20.5, 11);
        p.moveTo(20.5, 15);
        p.lineTo(20.5, 18);
        p.quadTo(20.5, 20, 18.5, 20);
        p.lineTo(5.5, 20);
        p.quadTo(3.5, 20, 3.5, 18);
        p.lineTo(3.5, 17);
    }
    return p;
}

// Icons made of open strokes only: drawn the same in both forms.
QPainterPath strokeIcon(const QString &base)
{
    QPainterPath p;
    if (base == QLatin1String("plus")) {
        p.moveTo(12, 5);
        p.lineTo(12, 19);
        p.moveTo(5, 12);
        p.lineTo(19, 12);
    } else if (base == QLatin1String("arrow-up")) {
        p.moveTo(12, 19);
        p.lineTo(12, 5.5);
        p.moveTo(6, 11);
        p.lineTo(12, 5);
        p.lineTo(18, 11);
    } else if (base == QLatin1String("back")) {
        p.moveTo(19, 12);
        p.lineTo(5.5, 12);
        p.moveTo(11, 6);
        p.lineTo(5, 12);
        p.lineTo(11, 18);
    } else if (base == QLatin1String("close")) {
        p.moveTo(6.5, 6.5);
        p.lineTo(17.5, 17.5);
        p.moveTo(17.5, 6.5);
        p.lineTo(6.5, 17.5);
    } else if (base == QLatin1String("check")) {
        p.moveTo(5, 12.5);
        p.lineTo(9.8, 17.2);
        p.lineTo(19, 7.5);
    } else if (base == QLatin1String("chevron-down")) {
        p.moveTo(7, 10);
        p.lineTo(12, 15);
        p.lineTo(17, 10);
    } else if (base == QLatin1String("open-in-new")) {
        p.moveTo(13.5, 4);
        p.lineTo(20, 4);
        p.lineTo(20, 10.5);
        p.moveTo(20, 4);
        p.lineTo(11, 13);
        p.moveTo(18, 14);
        p.lineTo(18, 18);
        p.quadTo(18, 20, 16, 20);
        p.lineTo(6, 20);
        p.quadTo(4, 20, 4, 18);
        p.lineTo(4, 8);
        p.quadTo(4, 6, 6, 6);
        p.lineTo(10, 6);
    } else if (base == QLatin1String("file-open")) {
        p.moveTo(13, 21);
        p.lineTo(7, 21);
        p.quadTo(5, 21, 5, 19);
        p.lineTo(5, 5);
        p.quadTo(5, 3, 7, 3);
        p.lineTo(14, 3);
        p.lineTo(19, 8);
        p.lineTo(19, 13);
        p.moveTo(14, 3);
        p.lineTo(14, 8);
        p.lineTo(19, 8);
        p.moveTo(17, 22);
        p.lineTo(17, 16);
        p.moveTo(14.5, 18.5);
        p.lineTo(17, 16);
        p.lineTo(19.5, 18.5);
    }
    return p;
}

// Details drawn on top of the outline in both forms (cut out of the filled one).
QPainterPath iconDetail(const QString &base)
{
    QPainterPath p;
    if (base == QLatin1String("picture")) {
        p.addEllipse(QPointF(9, 9.5), 1.8, 1.8);
        p.moveTo(4, 18);
        p.lineTo(10, 12.5);
        p.lineTo(14, 16);
        p.lineTo(16.5, 13.5);
        p.lineTo(20, 17);
    } else if (base == QLatin1String("document")) {
        p.moveTo(14, 3);
        p.lineTo(14, 8);
        p.lineTo(19, 8);
        p.moveTo(9, 13);
        p.lineTo(16, 13);
        p.moveTo(9, 17);
        p.lineTo(14, 17);
    } else if (base == QLatin1String("gear")) {
        p.addEllipse(QPointF(12, 12), 3, 3);
    } else if (base == QLatin1String("chip")) {
        p.addRoundedRect(QRectF(9.5, 9.5, 5, 5), 1, 1);
        for (double at : {9.5, 12.0, 14.5}) {
            for (const auto &[from, to] : {std::pair{2.5, 6.0}, std::pair{18.0, 21.5}}) {
                p.moveTo(at, from);
                p.lineTo(at, to);
                p.moveTo(from, at);
                p.lineTo(to, at);
            }
        }
    } else if (base == QLatin1String("copy")) {
        p.moveTo(15.5, 8.5);
        p.lineTo(15.5, 6.5);
        p.quadTo(15.5, 4.5, 13.5, 4.5);
        p.lineTo(6.5, 4.5);
        p.quadTo(4.5, 4.5, 4.5, 6.5);
        p.lineTo(4.5, 13.5);
        p.quadTo(4.5, 15.5, 6.5, 15.5);
        p.lineTo(8.5, 15.5);
    } else if (base == QLatin1String("broken-image")) {
        p.moveTo(3.5, 17);
        p.lineTo(8, 12.5);
        p.lineTo(11, 15.5);
        p.lineTo(15, 11.5);
        p.lineTo(20.5, 15);
        p.moveTo(3.5, 13);
        p.lineTo(7.5, 9);
        p.lineTo(11, 12);
        p.lineTo(15, 8);
        p.lineTo(20.5, 11);
    }
    return p;
}

// Icons that point along the reading direction and turn round in right-to-left text.
bool mirrored(const QString &base)
{
    return base == QLatin1String("back");
}

} // namespace

void paintIcon(QPainter &painter, const QString &name, const QRectF &box, const QColor &color,
               Qt::LayoutDirection direction)
{
    const bool filled = name.endsWith(QLatin1String("-filled"));
    const QString base = filled ? name.chopped(7) : name;
    const QPainterPath outline = iconPath(base);
    const QPainterPath strokes = strokeIcon(base);
    if (outline.isEmpty() && strokes.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    if (direction == Qt::RightToLeft && mirrored(base)) {
        painter.translate(24, 0);
        painter.scale(-1, 1);
    }
    QPen pen(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QPainterPath detail = iconDetail(base);
    if (!strokes.isEmpty()) {
        painter.strokePath(strokes, QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else if (filled || base == QLatin1String("dots") || base == QLatin1String("stop")) {
        painter.fillPath(outline, color);
        if (!detail.isEmpty()) {
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            painter.strokePath(detail, QPen(Qt::black, 1.7, Qt::SolidLine, Qt::RoundCap));
        }
    } else {
        painter.strokePath(outline, pen);
        painter.strokePath(detail, pen);
    }
    painter.restore();
}

QIcon makeIcon(const QString &name, const QColor &color, int size)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintIcon(painter, name, QRectF(0, 0, size, size), color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace corvel
