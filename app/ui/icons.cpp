/*
 * Draws icons as vector paths looked up by name, so one shape serves any colour and size.
 * paintIcon strips an optional "-filled" ending, asks iconPath and strokeIcon for the shape, fits
 * the 24-unit grid to the box, mirrors some icons for right-to-left text, and then strokes or
 * fills. Shapes from iconPath can be outlined or filled, and iconDetail adds inner lines to some
 * of them. Shapes from strokeIcon ignore the ending, and a name that neither knows paints nothing.
 * makeIcon runs the same painting into pixmaps.
 */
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
    // Stays empty for a name not listed here, and paintIcon relies on that to tell where a shape
    // comes from. Keep a name either here or in strokeIcon: with both, the strokes win and the
    // outline goes unused. x grows to the right and y downwards.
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
        // The tail starts at y 16 and the bubble ends at 17, so they overlap. A union drops the
        // edge between them; with two separate subpaths the outline would cross the tail, and the
        // default odd-even fill would leave the overlap empty.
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
        // The head ends at y 12 and the body starts at 13.5, so the two need no union.
        p.addEllipse(QPointF(12, 8), 4, 4);
        QPainterPath body;
        body.moveTo(4.5, 20.5);
        body.cubicTo(4.5, 15, 8, 13.5, 12, 13.5);
        body.cubicTo(16, 13.5, 19.5, 15, 19.5, 20.5);
        body.closeSubpath();
        p.addPath(body);
    } else if (base == QLatin1String("gear")) {
        const int teeth = 8;
        // Sixteen points 22.5 degrees apart, alternately 9.5 and 7.5 from the centre, make eight
        // teeth: the first is (21.5, 12), the second about (18.9, 14.9). The ring in the middle
        // comes from iconDetail.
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
        // paintIcon fills the dots and the stop square even without the "-filled" ending.
        for (double x : {5.5, 12.0, 18.5})
            p.addEllipse(QPointF(x, 12), 1.9, 1.9);
    } else if (base == QLatin1String("dots-vertical")) {
        for (double y : {5.5, 12.0, 18.5})
            p.addEllipse(QPointF(12, y), 1.9, 1.9);
    } else if (base == QLatin1String("stop")) {
        p.addRoundedRect(QRectF(7, 7, 10, 10), 2, 2);
    } else if (base == QLatin1String("sparkle")) {
        p.moveTo(12, 3);
        // The control points of each curve lie near the centre, which pulls the sides inwards and
        // leaves four sharp tips.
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
        // Two open pieces, with gaps at the left from y 13 to 17 and at the right from 11 to 15.
        // Stroked, the gaps stay open; filled, each piece is closed by a straight line along the
        // break. The jagged edges in iconDetail run between the same end points.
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
    } else if (base == QLatin1String("star")) {
        // Starts at the top, -90 degrees with y downwards, and steps by 36 degrees between radius
        // 9.2 and 4. The centre sits at 12.8 because a star reaches further up than down: it spans
        // about 3.6 to 20.2, close to the middle of the grid.
        for (int i = 0; i < 10; ++i) {
            const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
            const double r = (i % 2 == 0) ? 9.2 : 4.0;
            const QPointF pt(12 + r * std::cos(a), 12.8 + r * std::sin(a));
            if (i == 0)
                p.moveTo(pt);
            else
                p.lineTo(pt);
        }
        p.closeSubpath();
    }
    return p;
}

// Icons made of open strokes only: drawn the same in both forms.
QPainterPath strokeIcon(const QString &base)
{
    // paintIcon strokes these paths and does not fill them, so closed shapes such as the circle or
    // the shield stay hollow. Each moveTo lifts the pen; without it the parts would be joined by a
    // line.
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
    } else if (base == QLatin1String("forward")) {
        p.moveTo(5, 12);
        p.lineTo(18.5, 12);
        p.moveTo(13, 6);
        p.lineTo(19, 12);
        p.lineTo(13, 18);
    } else if (base == QLatin1String("reload")) {
        // Path arcs count degrees counter-clockwise from the right. This one runs from 60 through
        // 285 degrees and leaves a gap of 75. arcMoveTo puts the pen on the start, about (15.8,
        // 5.5); arcTo alone would first draw a line from the origin. The head sits near that start
        // and points down to the right, so the arrow reads as clockwise although the arc is drawn
        // the other way.
        p.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
        p.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 285);
        p.moveTo(15.8, 3.2);
        p.lineTo(16.2, 6.9);
        p.lineTo(12.5, 7.4);
    } else if (base == QLatin1String("chevron-right")) {
        p.moveTo(9.5, 6);
        p.lineTo(15.5, 12);
        p.lineTo(9.5, 18);
    } else if (base == QLatin1String("pencil")) {
        p.moveTo(4, 20);
        p.lineTo(4.8, 16.2);
        p.lineTo(15.6, 5.4);
        p.quadTo(17, 4, 18.4, 5.4);
        p.lineTo(18.6, 5.6);
        p.quadTo(20, 7, 18.6, 8.4);
        p.lineTo(7.8, 19.2);
        p.closeSubpath();
        // The cross line ends on both long edges of the pencil: x + y is 21 along the upper one
        // and 27 along the lower, as at (13.6, 7.4) and (16.6, 10.4).
        p.moveTo(13.6, 7.4);
        p.lineTo(16.6, 10.4);
    } else if (base == QLatin1String("camera")) {
        p.moveTo(3, 9);
        p.quadTo(3, 7, 5, 7);
        p.lineTo(7.8, 7);
        p.lineTo(9.4, 4.8);
        p.lineTo(14.6, 4.8);
        p.lineTo(16.2, 7);
        p.lineTo(19, 7);
        p.quadTo(21, 7, 21, 9);
        p.lineTo(21, 18);
        p.quadTo(21, 20, 19, 20);
        p.lineTo(5, 20);
        p.quadTo(3, 20, 3, 18);
        p.closeSubpath();
        p.addEllipse(QPointF(12, 13.3), 3.6, 3.6);
    } else if (base == QLatin1String("palette")) {
        p.moveTo(12, 3);
        p.cubicTo(6.5, 3, 3, 7, 3, 12);
        p.cubicTo(3, 17, 7, 21, 12, 21);
        p.cubicTo(13.4, 21, 14, 20.2, 13.6, 19);
        p.cubicTo(13.1, 17.6, 13.6, 16.2, 15.4, 16.2);
        p.lineTo(17, 16.2);
        p.cubicTo(19.4, 16.2, 21, 14.4, 21, 11.6);
        p.cubicTo(21, 6.8, 17, 3, 12, 3);
        p.closeSubpath();
        p.addEllipse(QPointF(7.6, 11.2), 1.1, 1.1);
        p.addEllipse(QPointF(10.2, 7.4), 1.1, 1.1);
        p.addEllipse(QPointF(14.6, 7.6), 1.1, 1.1);
        p.addEllipse(QPointF(17.2, 11.2), 1.1, 1.1);
    } else if (base == QLatin1String("globe") || base == QLatin1String("language")) {
        // Both names share the globe; language adds two parallels. Their ends lie about 8.7 from
        // the centre, just inside the radius of 9, so they run into the ring's stroke without
        // sticking out.
        p.addEllipse(QPointF(12, 12), 9, 9);
        p.addEllipse(QPointF(12, 12), 3.8, 9);
        p.moveTo(3, 12);
        p.lineTo(21, 12);
        if (base == QLatin1String("language")) {
            p.moveTo(4.6, 7.5);
            p.lineTo(19.4, 7.5);
            p.moveTo(4.6, 16.5);
            p.lineTo(19.4, 16.5);
        }
    } else if (base == QLatin1String("travel-explore")) {
        // The globe, of radius 8 about (10, 11), is left open at its lower right, where the
        // magnifying glass goes. Moving the glass means moving the ends of this curve too.
        p.moveTo(17.2, 9);
        p.cubicTo(16, 5.4, 12.8, 3, 10, 3);
        p.cubicTo(5.6, 3, 2, 6.6, 2, 11);
        p.cubicTo(2, 15.4, 5.6, 19, 10, 19);
        p.moveTo(2, 11);
        p.lineTo(10, 11);
        p.moveTo(10, 3);
        p.cubicTo(7.8, 5.4, 6.8, 8, 6.8, 11);
        p.cubicTo(6.8, 14, 7.8, 16.6, 10, 19);
        p.addEllipse(QPointF(16, 15), 3.2, 3.2);
        p.moveTo(18.4, 17.4);
        p.lineTo(21.5, 20.5);
    } else if (base == QLatin1String("search")) {
        p.addEllipse(QPointF(10.5, 10.5), 6, 6);
        p.moveTo(15, 15);
        p.lineTo(20, 20);
    } else if (base == QLatin1String("history")) {
        // A clockwise sweep of 320 degrees from 160 ends at 200, leaving a gap of 40 at the left.
        // The head is near the start, about (4, 9.1), and points down, so the arrow reads as
        // counter-clockwise. The last three points are the clock's hands.
        p.arcMoveTo(QRectF(3.5, 3.5, 17, 17), 160);
        p.arcTo(QRectF(3.5, 3.5, 17, 17), 160, -320);
        p.moveTo(3.4, 7.6);
        p.lineTo(4.1, 11.2);
        p.lineTo(7.6, 10.2);
        p.moveTo(12, 7.5);
        p.lineTo(12, 12.2);
        p.lineTo(15, 14.2);
    } else if (base == QLatin1String("shield")) {
        p.moveTo(12, 3);
        p.lineTo(19.5, 6);
        p.lineTo(19.5, 11.5);
        p.cubicTo(19.5, 16, 16.4, 19.4, 12, 21);
        p.cubicTo(7.6, 19.4, 4.5, 16, 4.5, 11.5);
        p.lineTo(4.5, 6);
        p.closeSubpath();
    } else if (base == QLatin1String("compass")) {
        p.addEllipse(QPointF(12, 12), 9, 9);
        // The needle is symmetric about (12, 12): each corner has its opposite, such as (15.6,
        // 8.4) and (8.4, 15.6).
        p.moveTo(15.6, 8.4);
        p.lineTo(13.4, 13.4);
        p.lineTo(8.4, 15.6);
        p.lineTo(10.6, 10.6);
        p.closeSubpath();
    } else if (base == QLatin1String("storage")) {
        for (double top : {4.0, 9.75, 15.5}) {
            p.addRoundedRect(QRectF(3.5, top, 17, 4.5), 1.5, 1.5);
            p.moveTo(6.6, top + 2.25);
            p.lineTo(7.4, top + 2.25);
        }
    } else if (base == QLatin1String("sidebar")) {
        p.addRoundedRect(QRectF(3, 4.5, 18, 15), 2.5, 2.5);
        p.moveTo(9.5, 4.5);
        p.lineTo(9.5, 19.5);
    } else if (base == QLatin1String("devices")) {
        // The screen's outline and its foot stop at x 12.5, and the right side at y 7, to leave
        // room for the upright device that starts at (15, 9).
        p.moveTo(15, 7);
        p.lineTo(15, 6.5);
        p.quadTo(15, 5, 13.5, 5);
        p.lineTo(4, 5);
        p.quadTo(2.5, 5, 2.5, 6.5);
        p.lineTo(2.5, 14);
        p.quadTo(2.5, 15.5, 4, 15.5);
        p.lineTo(12.5, 15.5);
        p.moveTo(5.5, 19);
        p.lineTo(12.5, 19);
        p.moveTo(8.5, 15.5);
        p.lineTo(8.5, 19);
        p.addRoundedRect(QRectF(15, 9, 6.5, 11), 1.4, 1.4);
    } else if (base == QLatin1String("download")) {
        p.moveTo(12, 4);
        p.lineTo(12, 15);
        p.moveTo(7, 10.5);
        p.lineTo(12, 15.5);
        p.lineTo(17, 10.5);
        p.moveTo(5, 19.5);
        p.lineTo(19, 19.5);
    } else if (base == QLatin1String("folder-open")) {
        p.moveTo(3.5, 18.5);
        p.lineTo(3.5, 6);
        p.lineTo(9.5, 6);
        p.lineTo(11.5, 8);
        p.lineTo(18.5, 8);
        p.lineTo(18.5, 10.5);
        p.moveTo(3.5, 18.5);
        p.lineTo(6.5, 10.5);
        p.lineTo(21.5, 10.5);
        p.lineTo(18.5, 18.5);
        p.closeSubpath();
    } else if (base == QLatin1String("file-open")) {
        // The page is left open between (19, 13) and (13, 21) so that the arrow at the lower right
        // stays clear of its outline.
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
    } else if (base == QLatin1String("collapse")) {
        p.moveTo(12.5, 6);
        p.lineTo(6.5, 12);
        p.lineTo(12.5, 18);
        p.moveTo(18.5, 6);
        p.lineTo(12.5, 12);
        p.lineTo(18.5, 18);
    } else if (base == QLatin1String("swap")) {
        p.moveTo(4, 8);
        p.lineTo(19, 8);
        p.moveTo(15, 4);
        p.lineTo(19, 8);
        p.lineTo(15, 12);
        p.moveTo(20, 16);
        p.lineTo(5, 16);
        p.moveTo(9, 12);
        p.lineTo(5, 16);
        p.lineTo(9, 20);
    } else if (base == QLatin1String("upload")) {
        p.moveTo(12, 15.5);
        p.lineTo(12, 4.5);
        p.moveTo(7.5, 9);
        p.lineTo(12, 4.5);
        p.lineTo(16.5, 9);
        p.moveTo(4.5, 15);
        p.lineTo(4.5, 18);
        p.quadTo(4.5, 20, 6.5, 20);
        p.lineTo(17.5, 20);
        p.quadTo(19.5, 20, 19.5, 18);
        p.lineTo(19.5, 15);
    } else if (base == QLatin1String("save")) {
        p.moveTo(4.5, 6.5);
        p.quadTo(4.5, 4.5, 6.5, 4.5);
        p.lineTo(16, 4.5);
        p.lineTo(19.5, 8);
        p.lineTo(19.5, 17.5);
        p.quadTo(19.5, 19.5, 17.5, 19.5);
        p.lineTo(6.5, 19.5);
        p.quadTo(4.5, 19.5, 4.5, 17.5);
        p.closeSubpath();
        p.moveTo(8, 4.5);
        p.lineTo(8, 8.5);
        p.lineTo(14.5, 8.5);
        p.lineTo(14.5, 4.5);
        p.addEllipse(QPointF(12, 14), 2.4, 2.4);
    } else if (base == QLatin1String("minus")) {
        p.moveTo(5, 12);
        p.lineTo(19, 12);
    } else if (base == QLatin1String("new-chat")) {
        // A pen on a square.
        p.moveTo(11, 4.5);
        // The square is open from (11, 4.5) to (19.5, 13), where the pen crosses its corner.
        p.lineTo(6.5, 4.5);
        p.quadTo(4.5, 4.5, 4.5, 6.5);
        p.lineTo(4.5, 17.5);
        p.quadTo(4.5, 19.5, 6.5, 19.5);
        p.lineTo(17.5, 19.5);
        p.quadTo(19.5, 19.5, 19.5, 17.5);
        p.lineTo(19.5, 13);
        p.moveTo(9.5, 14.5);
        p.lineTo(10, 11.5);
        p.lineTo(17, 4.5);
        p.quadTo(18, 3.5, 19, 4.5);
        p.quadTo(20, 5.5, 19, 6.5);
        p.lineTo(12, 13.5);
        p.closeSubpath();
    } else if (base == QLatin1String("paperclip")) {
        p.moveTo(16, 7);
        p.lineTo(16, 16.5);
        // Each arc's rectangle is placed so that the arc starts where the line before it ended;
        // otherwise arcTo would add a joining line. Here the centre is (8 + 4, 12.5 + 4) and the
        // radius 4, so the half turn leads from (16, 16.5) under the centre to (8, 16.5).
        p.arcTo(QRectF(8, 12.5, 8, 8), 0, -180);
        p.lineTo(8, 6);
        p.arcTo(QRectF(8, 3.25, 5.5, 5.5), 180, -180);
        p.lineTo(13.5, 16);
        p.arcTo(QRectF(10.5, 14.5, 3, 3), 0, -180);
        p.lineTo(10.5, 8);
    } else if (base == QLatin1String("photo-library")) {
        // A picture with the frame of another behind it.
        p.addRoundedRect(QRectF(7.5, 3, 13.5, 13.5), 2.5, 2.5);
        // Just the left and bottom edges of the rear frame are drawn, since the front picture
        // covers the rest.
        p.moveTo(3.5, 7.5);
        p.lineTo(3.5, 18.5);
        p.quadTo(3.5, 20.5, 5.5, 20.5);
        p.lineTo(16.5, 20.5);
        p.moveTo(10, 13.5);
        p.lineTo(13, 10);
        p.lineTo(15, 12);
        p.lineTo(16.5, 10.5);
        p.lineTo(18.5, 13);
    } else if (base == QLatin1String("folder-new")) {
        // The folder's outline breaks off at (20.5, 11) and (12.5, 18.5) to make room for the plus
        // centred on (18, 17).
        p.moveTo(20.5, 11);
        p.lineTo(20.5, 8.5);
        p.quadTo(20.5, 7.5, 19.5, 7.5);
        p.lineTo(11.5, 7.5);
        p.lineTo(9.5, 5.5);
        p.lineTo(4.5, 5.5);
        p.quadTo(3.5, 5.5, 3.5, 6.5);
        p.lineTo(3.5, 17.5);
        p.quadTo(3.5, 18.5, 4.5, 18.5);
        p.lineTo(12.5, 18.5);
        p.moveTo(18, 13.5);
        p.lineTo(18, 20.5);
        p.moveTo(14.5, 17);
        p.lineTo(21.5, 17);
    } else if (base == QLatin1String("pen-line")) {
        p.moveTo(15.5, 4.5);
        p.lineTo(19.5, 8.5);
        p.lineTo(9, 19);
        p.lineTo(4, 20);
        p.lineTo(5, 15);
        p.closeSubpath();
        // As with the pencil, both ends lie on the long edges, where x + y is 20 and 28.
        p.moveTo(13.5, 6.5);
        p.lineTo(17.5, 10.5);
        p.moveTo(13, 20.5);
        p.lineTo(20.5, 20.5);
    } else if (base == QLatin1String("circle")) {
        p.addEllipse(QPointF(12, 12), 7.5, 7.5);
    } else if (base == QLatin1String("square")) {
        p.addRoundedRect(QRectF(4.5, 4.5, 15, 15), 1.5, 1.5);
    } else if (base == QLatin1String("triangle")) {
        p.moveTo(12, 4.5);
        p.lineTo(20, 19);
        p.lineTo(4, 19);
        p.closeSubpath();
    } else if (base == QLatin1String("arrow-up-right")) {
        p.moveTo(6, 18);
        p.lineTo(17.5, 6.5);
        p.moveTo(9, 6);
        p.lineTo(18, 6);
        p.lineTo(18, 15);
    } else if (base == QLatin1String("crop")) {
        p.moveTo(7, 2.5);
        p.lineTo(7, 17);
        p.lineTo(21.5, 17);
        p.moveTo(2.5, 7);
        p.lineTo(17, 7);
        p.lineTo(17, 21.5);
    } else if (base == QLatin1String("restart")) {
        // A circle turning clockwise from the upper right round to the upper left, its head
        // pointing on towards the top.
        const QRectF ring(5, 6, 14, 14);
        p.arcMoveTo(ring, 60);
        p.arcTo(ring, 60, -300);
        // Read before the next moveTo changes it: the arc's end, at 120 degrees, is about (8.5,
        // 6.9). The head is placed relative to it and stays attached if the ring or its angles
        // change.
        const QPointF end = p.currentPosition();
        p.moveTo(end + QPointF(4.2, -0.6));
        p.lineTo(end);
        p.lineTo(end + QPointF(0.6, 4.2));
    } else if (base == QLatin1String("undo")) {
        p.moveTo(8.5, 5.5);
        p.lineTo(4.5, 9.5);
        p.lineTo(8.5, 13.5);
        p.moveTo(4.5, 9.5);
        p.lineTo(14.5, 9.5);
        p.quadTo(19.5, 9.5, 19.5, 14.5);
        p.quadTo(19.5, 19.5, 14.5, 19.5);
        p.lineTo(11, 19.5);
    } else if (base == QLatin1String("aspect-ratio")) {
        p.addRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.moveTo(6.5, 11);
        p.lineTo(6.5, 8.5);
        p.lineTo(9.5, 8.5);
        p.moveTo(17.5, 13);
        p.lineTo(17.5, 15.5);
        p.lineTo(14.5, 15.5);
    } else if (base == QLatin1String("pan-hand")) {
        // An open hand: four fingers, the thumb at the side and the palm below.
        p.moveTo(8, 13.5);
        // Every finger is 2.4 wide and shares its side with the next, at x 10.4, 12.8 and 15.2.
        // The path runs down such a side and up again, which draws the line between two fingers
        // without lifting the pen.
        p.lineTo(8, 6);
        p.quadTo(8, 4.8, 9.2, 4.8);
        p.quadTo(10.4, 4.8, 10.4, 6);
        p.lineTo(10.4, 11);
        p.lineTo(10.4, 4.5);
        p.quadTo(10.4, 3.3, 11.6, 3.3);
        p.quadTo(12.8, 3.3, 12.8, 4.5);
        p.lineTo(12.8, 11);
        p.lineTo(12.8, 5.5);
        p.quadTo(12.8, 4.3, 14, 4.3);
        p.quadTo(15.2, 4.3, 15.2, 5.5);
        p.lineTo(15.2, 11.5);
        p.lineTo(15.2, 8);
        p.quadTo(15.2, 6.8, 16.4, 6.8);
        p.quadTo(17.6, 6.8, 17.6, 8);
        p.lineTo(17.6, 14.5);
        p.quadTo(17.6, 20.5, 12, 20.5);
        p.quadTo(8.5, 20.5, 6.8, 17.5);
        p.lineTo(4.6, 13.6);
        p.quadTo(4.1, 12.6, 5, 12.1);
        p.quadTo(6, 11.6, 6.8, 12.6);
        p.lineTo(8, 14.2);
    }
    return p;
}

// Details drawn on top of the outline in both forms (cut out of the filled one).
QPainterPath iconDetail(const QString &base)
{
    // An empty result means that the icon has no detail. These lines are stroked in both forms, so
    // an ellipse here comes out as a ring and not as a disc.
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
        // Three positions, two ranges and two axes make twelve pins. The ranges end at 6 and start
        // at 18, the edges of the chip's body in iconPath.
        for (double at : {9.5, 12.0, 14.5}) {
            for (const auto &[from, to] : {std::pair{2.5, 6.0}, std::pair{18.0, 21.5}}) {
                p.moveTo(at, from);
                p.lineTo(at, to);
                p.moveTo(from, at);
                p.lineTo(to, at);
            }
        }
    } else if (base == QLatin1String("copy")) {
        // The sheet behind starts on the front sheet's top edge, at (15.5, 8.5), and ends on its
        // left edge, at (8.5, 15.5), so the covered corner is not drawn.
        p.moveTo(15.5, 8.5);
        p.lineTo(15.5, 6.5);
        p.quadTo(15.5, 4.5, 13.5, 4.5);
        p.lineTo(6.5, 4.5);
        p.quadTo(4.5, 4.5, 4.5, 6.5);
        p.lineTo(4.5, 13.5);
        p.quadTo(4.5, 15.5, 6.5, 15.5);
        p.lineTo(8.5, 15.5);
    } else if (base == QLatin1String("broken-image")) {
        // The two jagged edges of the break start and end where the pieces in iconPath do. Change
        // both functions together.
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
    // Takes the name without "-filled", so both forms turn alike. A new icon that follows the
    // reading direction must be added here, or it keeps its left-to-right shape.
    return base == QLatin1String("back") || base == QLatin1String("forward") ||
           base == QLatin1String("collapse") || base == QLatin1String("undo") ||
           base == QLatin1String("chevron-right");
}

} // namespace

void paintIcon(QPainter &painter, const QString &name, const QRectF &box, const QColor &color,
               Qt::LayoutDirection direction)
{
    const bool filled = name.endsWith(QLatin1String("-filled"));
    // The ending is 7 characters long: "house-filled" leaves "house".
    const QString base = filled ? name.chopped(7) : name;
    const QPainterPath outline = iconPath(base);
    const QPainterPath strokes = strokeIcon(base);
    // Returns before save(), so an unknown name leaves the painter untouched.
    if (outline.isEmpty() && strokes.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // Maps the grid onto the box, stretching the icon if the box is not square. Pen widths scale
    // along: in a box of 22 the 1.7 pen comes out about 1.56 wide.
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    if (direction == Qt::RightToLeft && mirrored(base)) {
        // Together these turn x into 24 - x, so the tip of "back" moves from 5 to 19. In the other
        // order x would become -x - 24 and the icon would land outside the box.
        painter.translate(24, 0);
        painter.scale(-1, 1);
    }
    QPen pen(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QPainterPath detail = iconDetail(base);
    // Stroke icons are tested first and use a slightly heavier pen, 2 instead of 1.7. For them
    // neither the ending nor the detail has any effect.
    if (!strokes.isEmpty()) {
        painter.strokePath(strokes, QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else if (filled || base == QLatin1String("dots") || base == QLatin1String("dots-vertical") ||
               base == QLatin1String("stop")) {
        painter.fillPath(outline, color);
        if (!detail.isEmpty()) {
            // In this mode the pen's colour does not count, just its opacity: opaque black removes
            // what lies under the stroke completely, even if the icon's own colour is translucent.
            // restore() gives the caller its own mode back.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            painter.strokePath(detail, QPen(Qt::black, 1.7, Qt::SolidLine, Qt::RoundCap));
        }
    } else {
        painter.strokePath(outline, pen);
        painter.strokePath(detail, pen);
    }
    painter.restore();
}

// Renders the icon at two densities, so that it stays sharp on high-density screens: a size of 24
// gives pixmaps of 24 and 48 pixels a side.
QIcon makeIcon(const QString &name, const QColor &color, int size)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        // Set before the painter is opened, so that painting goes on in logical units and the same
        // box of size by size fills both pixmaps.
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, and paintIcon covers just the icon's own shape.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintIcon(painter, name, QRectF(0, 0, size, size), color);
        // The painter must let go of the pixmap before it is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace corvel
