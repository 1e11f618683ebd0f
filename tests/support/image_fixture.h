#pragma once

// PNG files for image tests, written chunk by chunk so that huge images cost no memory:
// a file whose header claims any size, and a valid one-colour picture of any size whose
// rows are compressed as they are produced.

#include <QByteArray>
#include <QRgb>

namespace corvel::testsupport {

// A PNG whose header says width x height (8-bit RGB) and whose image data is a few bytes
// that do not decode.
QByteArray pngHeaderOnly(quint32 width, quint32 height);
// A valid 8-bit RGB PNG of one colour, interlaced (Adam7) when asked.
QByteArray solidPng(quint32 width, quint32 height, QRgb color, bool interlaced = false);

} // namespace corvel::testsupport
