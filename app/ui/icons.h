#pragma once

// The interface's small line icons, drawn as vector paths so they stay sharp at every zoom
// and take the colour of the text around them.

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace corvel {

// Names: "house", "chat", "picture", "document", "folder", "person", "gear", "dots", each
// also with "-filled". An unknown name draws nothing.
void paintIcon(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);
QIcon makeIcon(const QString &name, const QColor &color, int size);

} // namespace corvel
