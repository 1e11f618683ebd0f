#pragma once

// The frames of one view as the texture registrar reads them. The UI thread publishes each
// captured frame; the registrar's raster thread takes the latest one through the pixel
// callback and gives it back through the buffer's release callback.
//
// Two buffers: the raster thread reads the front one while the UI thread writes the back
// one, so publishing never waits for a frame the raster thread holds. A frame published
// while the front is held becomes the front when it is released.

#include "platform/engine/texture_registrar.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace corvel::plugin {

// Copies BGRA rows into RGBA rows (rows of the destination without padding).
void convertBgraToRgba(const std::uint8_t *source, std::size_t sourceStride, std::size_t width,
                       std::size_t height, std::uint8_t *destination);

class TextureFrameState
{
public:
    // Publishes a frame of width x height BGRA pixels whose rows are stride bytes apart.
    void publishBgra(const std::uint8_t *bgra, std::size_t stride, std::size_t width,
                     std::size_t height);

    // The pixel-buffer callback: the latest frame, or null before the first one and after
    // clear(). The frame stays valid until its release callback runs.
    const engine::PixelBuffer *pixelBuffer();

    // Drops every frame; later calls of pixelBuffer() give null until the next publish.
    void clear();

private:
    struct Frame
    {
        std::vector<std::uint8_t> pixels;
        std::size_t width = 0;
        std::size_t height = 0;
    };

    void release();

    std::mutex m_mutex;
    Frame m_frames[2];
    int m_front = 0;
    bool m_frontHeld = false;
    bool m_backReady = false;
    bool m_cleared = false;
    engine::PixelBuffer m_descriptor;
};

} // namespace corvel::plugin
