#pragma once

// The base of the kit's painted buttons: a pointing cursor, the focus by Tab with a ring only
// when the keyboard brought it, the hover followed for the state layer, a repaint when it is
// enabled or disabled. Each button paints its own shape with the helpers below, so hover,
// press and focus look the same on every one of them.

#include "platform/color/color_scheme.h"

#include <QAbstractButton>

class QPainter;
class QPainterPath;

namespace corvel {

class KitButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit KitButton(QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }

protected:
    // The state layer of an enabled button under the mouse or pressed: `ink` at 8% or 12%
    // over `shape`.
    void paintStateLayer(QPainter &painter, const QPainterPath &shape, QColor ink) const;
    // The ring around `shape` in the primary colour when the keyboard brought the focus.
    void paintFocusRing(QPainter &painter, const QPainterPath &shape,
                        const color::ColorScheme &scheme) const;
    // An icon alone, `size` device pixels, in the middle of the button.
    void paintCentredIcon(QPainter &painter, const QString &icon, int size,
                          const QColor &ink) const;
    // An icon at the start and one line of text after it, cut with an ellipsis to fit, laid
    // out from the reading side; the sizes are in device pixels.
    struct IconLabel
    {
        int startPadding = 0;
        int icon = 0;
        int gap = 0;
        int endPadding = 0;
    };
    void paintIconLabel(QPainter &painter, const QString &icon, const QFont &font,
                        const QColor &ink, IconLabel metrics) const;

    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
};

} // namespace corvel
