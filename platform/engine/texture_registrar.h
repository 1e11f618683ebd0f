#pragma once

// Textures that native code feeds with frames and views show by id.
//
// A pixel-buffer texture hands out its current frame through a callback that the registrar
// calls on its own raster thread whenever the texture is marked as having a new frame. The
// callback returns the frame under the texture's own lock and the registrar calls the frame's
// release function once it has copied the pixels, so the producer can never overwrite pixels
// that are still being read. Views read the copied frame on their own thread.

#include <QImage>
#include <QObject>
#include <QThread>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace corvel::engine {

// RGBA, four bytes a pixel, rows without padding.
struct PixelBuffer
{
    const std::uint8_t *buffer = nullptr;
    std::size_t width = 0;
    std::size_t height = 0;
    // Called when the registrar has finished reading the buffer; may be empty.
    std::function<void()> release;
};

class PixelBufferTexture
{
public:
    // Called on the raster thread with the size the view would like (a hint only). Returns
    // nullptr when there is no frame yet.
    using CopyBufferCallback =
        std::function<const PixelBuffer *(std::size_t width, std::size_t height)>;

    explicit PixelBufferTexture(CopyBufferCallback copy) : m_copy(std::move(copy)) {}
    const PixelBuffer *copyPixelBuffer(std::size_t width, std::size_t height) const
    {
        return m_copy ? m_copy(width, height) : nullptr;
    }

private:
    CopyBufferCallback m_copy;
};

class TextureRegistrar : public QObject
{
    Q_OBJECT

public:
    explicit TextureRegistrar(QObject *parent = nullptr);
    ~TextureRegistrar() override;

    // Ids count up from 1 and are never reused.
    std::int64_t registerTexture(std::shared_ptr<PixelBufferTexture> texture);

    // Asks the raster thread to read the texture's current frame. Marks that arrive while a
    // read is still waiting are merged into it. False for an unknown id. Any thread.
    bool markTextureFrameAvailable(std::int64_t id);

    // Forgets the texture at once; the registrar lets go of it only after the raster thread
    // is done with it, then runs the completion on the registrar's thread and drops it, so
    // whatever the completion holds stays alive until nothing can read it. False (and the
    // completion is dropped without running) for an unknown id.
    bool unregisterTexture(std::int64_t id, std::function<void()> completion = {});

    // The last frame read for the texture; a null image before the first or once the texture
    // is unregistered. Any thread.
    QImage frame(std::int64_t id) const;

    bool isRegistered(std::int64_t id) const;

signals:
    // On the registrar's thread, after a new frame of a registered texture was read.
    void frameAvailable(qint64 id);

private:
    void readFrame(std::int64_t id);
    void post(std::function<void()> task);

    mutable std::mutex m_mutex;
    std::map<std::int64_t, std::shared_ptr<PixelBufferTexture>> m_textures;
    std::map<std::int64_t, QImage> m_frames;
    std::set<std::int64_t> m_pendingReads;
    std::int64_t m_nextId = 1;

    QThread m_rasterThread;
    QObject *m_rasterContext = nullptr; // lives on m_rasterThread
};

} // namespace corvel::engine
