#include "app/ui/icons.h"

#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>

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
    }
    return p;
}

} // namespace

void paintIcon(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    const bool filled = name.endsWith(QLatin1String("-filled"));
    const QString base = filled ? name.chopped(7) : name;
    const QPainterPath outline = iconPath(base);
    if (outline.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QPainterPath detail = iconDetail(base);
    if (filled || base == QLatin1String("dots")) {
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
