/*
 * Moves frames from native textures to the views in three steps: a mark queues a read on the
 * raster thread, readFrame copies the pixels into a QImage, and a queued call emits the signal on
 * the registrar's thread. One mutex guards the maps, the pending set and the id counter, and it is
 * not held while texture callbacks run. Unregistering depends on raster tasks running in the order
 * they were posted.
 */
#include "platform/engine/texture_registrar.h"

#include <QMetaObject>
#include <cstring>

namespace corvel::engine {

TextureRegistrar::TextureRegistrar(QObject *parent) : QObject(parent)
{
    m_rasterThread.setObjectName(QStringLiteral("raster"));
    m_rasterContext = new QObject;
    m_rasterContext->moveToThread(&m_rasterThread);
    connect(&m_rasterThread, &QThread::finished, m_rasterContext, &QObject::deleteLater);
    m_rasterThread.start();
}

TextureRegistrar::~TextureRegistrar()
{
    // The wait must finish before the members go away, because raster tasks use the mutex and the
    // maps. It lasts as long as a texture callback that is still running.
    m_rasterThread.quit();
    m_rasterThread.wait(); // reads still queued are dropped with the context
}

void TextureRegistrar::post(std::function<void()> task)
{
    QMetaObject::invokeMethod(m_rasterContext, std::move(task), Qt::QueuedConnection);
}

std::int64_t TextureRegistrar::registerTexture(std::shared_ptr<PixelBufferTexture> texture)
{
    std::lock_guard lock(m_mutex);
    const std::int64_t id = m_nextId++;
    m_textures.emplace(id, std::move(texture));
    return id;
}

bool TextureRegistrar::markTextureFrameAvailable(std::int64_t id)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_textures.contains(id))
            return false;
        // The insert reports false when a read is already queued: three marks before it runs lead
        // to one read.
        if (!m_pendingReads.insert(id).second)
            return true;
    }
    post([this, id] { readFrame(id); });
    return true;
}

void TextureRegistrar::readFrame(std::int64_t id)
{
    std::shared_ptr<PixelBufferTexture> texture;
    {
        std::lock_guard lock(m_mutex);
        // Cleared before the pixels are copied, so a mark that arrives during the copy queues
        // another read and the newer frame is not lost.
        m_pendingReads.erase(id);
        const auto found = m_textures.find(id);
        if (found == m_textures.end())
            return;
        texture = found->second;
    }
    QImage image;
    if (const PixelBuffer *pixels = texture->copyPixelBuffer(0, 0)) {
        const bool usable = pixels->buffer != nullptr && pixels->width > 0 && pixels->height > 0 &&
                            pixels->width <= 1 << 15 && pixels->height <= 1 << 15;
        if (usable) {
            image = QImage(static_cast<int>(pixels->width), static_cast<int>(pixels->height),
                           QImage::Format_RGBA8888);
            if (!image.isNull()) {
                const std::size_t rowBytes = pixels->width * 4;
                for (int y = 0; y < image.height(); ++y)
                    std::memcpy(image.scanLine(y), pixels->buffer + y * rowBytes, rowBytes);
            }
        }
        // Also called when the buffer was refused or no image could be allocated, so the producer
        // gets it back.
        if (pixels->release)
            pixels->release();
    }
    if (image.isNull())
        return;
    {
        std::lock_guard lock(m_mutex);
        // The texture may have been unregistered during the copy; storing now would leave a frame
        // that nothing removes.
        if (!m_textures.contains(id))
            return;
        m_frames[id] = std::move(image);
    }
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            // Asked again because the texture can be unregistered while this call waits in the
            // queue.
            if (isRegistered(id))
                emit frameAvailable(id);
        },
        Qt::QueuedConnection);
}

bool TextureRegistrar::unregisterTexture(std::int64_t id, std::function<void()> completion)
{
    std::shared_ptr<PixelBufferTexture> texture;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_textures.find(id);
        if (found == m_textures.end())
            return false;
        texture = std::move(found->second);
        m_textures.erase(found);
        m_frames.erase(id);
    }
    // The raster thread runs its tasks in order, so once this one runs no read of the
    // texture is under way; only then is the completion handed back.
    post([this, texture = std::move(texture), completion = std::move(completion)]() mutable {
        texture.reset();
        QMetaObject::invokeMethod(
            this,
            [completion = std::move(completion)]() mutable {
                if (completion)
                    completion();
                completion = nullptr;
            },
            Qt::QueuedConnection);
    });
    return true;
}

QImage TextureRegistrar::frame(std::int64_t id) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_frames.find(id);
    // The returned image shares its pixels with the stored one; a later frame replaces the map
    // entry and leaves the caller's image intact.
    return found == m_frames.end() ? QImage() : found->second;
}

bool TextureRegistrar::isRegistered(std::int64_t id) const
{
    std::lock_guard lock(m_mutex);
    return m_textures.contains(id);
}

} // namespace corvel::engine
