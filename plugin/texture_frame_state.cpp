/*
 * Swaps the colour channels of captured frames and passes them between two threads through a front
 * and a back buffer. publishBgra fills the back one and swaps at once, or leaves the swap to
 * release while the front is held. One mutex guards the buffers and flags; the taker reads the
 * pixels outside it, relying on m_frontHeld.
 */
#include "plugin/texture_frame_state.h"

namespace corvel::plugin {

void convertBgraToRgba(const std::uint8_t *source, std::size_t sourceStride, std::size_t width,
                       std::size_t height, std::uint8_t *destination)
{
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t *in = source + y * sourceStride;
        std::uint8_t *out = destination + y * width * 4;
        std::size_t x = 0;
        // Blocks of 16 pixels let the compiler vectorise the byte swap.
        for (; x + 16 <= width; x += 16) {
            for (std::size_t i = 0; i < 16; ++i) {
                const std::size_t at = (x + i) * 4;
                out[at] = in[at + 2];
                out[at + 1] = in[at + 1];
                out[at + 2] = in[at];
                out[at + 3] = in[at + 3];
            }
        }
        // The pixels left over: at width 20, one block covers 16 and this loop the last 4.
        for (; x < width; ++x) {
            const std::size_t at = x * 4;
            out[at] = in[at + 2];
            out[at + 1] = in[at + 1];
            out[at + 2] = in[at];
            out[at + 3] = in[at + 3];
        }
    }
}

void TextureFrameState::publishBgra(const std::uint8_t *bgra, std::size_t stride, std::size_t width,
                                    std::size_t height)
{
    if (!bgra || width == 0 || height == 0)
        return;
    std::lock_guard lock(m_mutex);
    m_cleared = false;
    Frame &back = m_frames[1 - m_front];
    // Resized in place: the buffer is reused while the size stays the same.
    back.pixels.resize(width * height * 4);
    convertBgraToRgba(bgra, stride, width, height, back.pixels.data());
    back.width = width;
    back.height = height;
    if (m_frontHeld) {
        // Another publish during the same hold overwrites this back buffer, so release brings in
        // the latest frame and the ones between are lost.
        m_backReady = true;
    } else {
        m_front = 1 - m_front;
        m_backReady = false;
    }
}

const engine::PixelBuffer *TextureFrameState::pixelBuffer()
{
    std::lock_guard lock(m_mutex);
    const Frame &front = m_frames[m_front];
    if (m_cleared || front.pixels.empty() || front.width == 0 || front.height == 0)
        return nullptr;
    m_frontHeld = true;
    m_descriptor.buffer = front.pixels.data();
    m_descriptor.width = front.width;
    m_descriptor.height = front.height;
    // release() locks m_mutex, which is not recursive, so the callback must not run while that
    // mutex is held. It captures this object, which has to outlive the hold.
    m_descriptor.release = [this] { release(); };
    return &m_descriptor;
}

void TextureFrameState::release()
{
    std::lock_guard lock(m_mutex);
    m_frontHeld = false;
    if (m_backReady) {
        m_front = 1 - m_front;
        m_backReady = false;
    }
}

void TextureFrameState::clear()
{
    std::lock_guard lock(m_mutex);
    m_cleared = true;
    // Otherwise a later release would swap in a buffer emptied below.
    m_backReady = false;
    // A frame the raster thread still holds is left alone until it is released.
    for (int index = 0; index < 2; ++index) {
        if (m_frontHeld && index == m_front)
            continue;
        m_frames[index].pixels = {};
        m_frames[index].width = m_frames[index].height = 0;
    }
}

} // namespace corvel::plugin
