#pragma once

// The interface's in-memory cache of decoded pictures, by file and decode width, so that a
// gallery scrolled back and forth or a page opened again shows its pictures without reading
// the files once more. Bounded by the pixels it holds (the least recently used go first).
// Clearing the cache empties it. UI thread only: workers decode and the UI thread inserts.

#include <QImage>
#include <QString>

namespace corvel {

class ImageCache
{
public:
    // The bytes of decoded pixels the cache keeps at most.
    static constexpr qint64 kMaxBytes = 96LL * 1024 * 1024;

    // A null image when nothing is cached for the file at that width.
    static QImage find(const QString &path, int width);
    static void insert(const QString &path, int width, const QImage &image);
    static void clear();
    static int count();
};

} // namespace corvel
