#pragma once

// The interface's small line icons, drawn as vector paths so they stay sharp at every zoom
// and take the colour of the text around them.

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace corvel {

// Names: "house", "chat", "picture", "document", "folder", "person", "gear", "dots",
// "sparkle", "chip", "copy", "broken-image", "star", each also with "-filled"; "stop" and
// "dots-vertical" (always filled); and the strokes "plus", "arrow-up", "back", "forward", "close",
// "check", "chevron-down", "open-in-new", "file-open", "minus", the rails' "collapse" (a double
// arrow towards the start) and "swap", the browser's "reload" and
// "history", the image editor's tools "pen-line", "circle", "square", "triangle", "arrow-up-right",
// "crop", and "restart", "undo", "aspect-ratio", "pan-hand"; for the settings-like pages
// "chevron-right", "pencil", "camera", "palette", "globe", "language", "travel-explore", "search",
// "shield", "compass", "storage", "sidebar", "devices", "download", "folder-open"; for the
// library and the document page "upload" and "save"; for the chat pages "new-chat" (a pen on
// a square), "paperclip", "folder-new" and "photo-library" (a picture before another). An unknown
// name draws nothing. Icons that point along the reading direction ("back", "forward", "collapse",
// "undo", "chevron-right") are mirrored for right-to-left.
void paintIcon(QPainter &painter, const QString &name, const QRectF &box, const QColor &color,
               Qt::LayoutDirection direction = Qt::LeftToRight);
QIcon makeIcon(const QString &name, const QColor &color, int size);

} // namespace corvel
