/*
 * Checks the BGRA to RGBA conversion and the hand-over of frames from a publisher to a reader.
 * publishBgra stores a converted frame, pixelBuffer lends out the newest one, and the reader ends
 * each loan with release. Single-threaded tests pin down what a loan guarantees across a publish
 * or a clear, and the last test uses a second thread to look for frames mixed from two publishes.
 */
#include "plugin/texture_frame_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace corvel::plugin {
namespace {

// Gives a tightly packed image of one colour, with the bytes in the blue, green, red, alpha order
// that publishBgra takes.
std::vector<std::uint8_t> solid(std::size_t pixels, std::array<std::uint8_t, 4> bgra)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < pixels; ++i)
        out.insert(out.end(), bgra.begin(), bgra.end());
    return out;
}

TEST(BgraToRgba, SwapsBlueAndRedInEveryRowHonouringTheStride)
{
    // Widths around the 16-pixel block size, with padded source rows.
    for (std::size_t width : {1u, 15u, 16u, 17u, 33u}) {
        const std::size_t height = 3, stride = width * 4 + 8;
        // The 0xEE filler survives only in the padding and equals no expected channel value, so
        // reading past a row's pixels fails the checks below.
        std::vector<std::uint8_t> source(stride * height, 0xEE);
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                std::uint8_t *p = &source[y * stride + x * 4];
                // Blue holds the column and green the row, so a pixel that lands in the wrong
                // place is noticed as well as a wrong swap.
                p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = 200, p[3] = 255;
            }
        }
        std::vector<std::uint8_t> out(width * height * 4);
        convertBgraToRgba(source.data(), stride, width, height, out.data());
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                // The output has no padding: its rows are width * 4 bytes apart, whatever the
                // source stride was.
                const std::uint8_t *p = &out[(y * width + x) * 4];
                ASSERT_EQ(p[0], 200) << width;
                ASSERT_EQ(p[1], y);
                ASSERT_EQ(p[2], x);
                ASSERT_EQ(p[3], 255);
            }
        }
    }
}

TEST(TextureFrameState, ABluePixelArrivesAsRgba)
{
    TextureFrameState state;
    EXPECT_EQ(state.pixelBuffer(), nullptr);
    const auto blue = solid(4, {255, 0, 0, 255});
    state.publishBgra(blue.data(), 8, 2, 2);
    const engine::PixelBuffer *buffer = state.pixelBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->width, 2u);
    EXPECT_EQ(buffer->height, 2u);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer->buffer, buffer->buffer + 4),
              (std::vector<std::uint8_t>{0, 0, 255, 255}));
    buffer->release();
    state.clear();
    EXPECT_EQ(state.pixelBuffer(), nullptr);
}

TEST(TextureFrameState, PublishingWhileAFrameIsHeldNeitherWaitsNorTouchesIt)
{
    TextureFrameState state;
    const auto red = solid(1, {0, 0, 255, 255});
    const auto green = solid(4, {0, 255, 0, 255});
    state.publishBgra(red.data(), 4, 1, 1);
    const engine::PixelBuffer *held = state.pixelBuffer();
    ASSERT_NE(held, nullptr);
    // Same thread: a publish that waited for the release would never return.
    state.publishBgra(green.data(), 8, 2, 2);
    EXPECT_EQ(held->width, 1u);
    EXPECT_EQ(held->buffer[0], 255); // still red
    held->release();
    // With the loan ended, the next call hands out the frame published in the meantime.
    const engine::PixelBuffer *next = state.pixelBuffer();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->width, 2u);
    EXPECT_EQ(next->buffer[1], 255); // green
    next->release();
}

TEST(TextureFrameState, ClearingWhileHeldKeepsTheHeldFrameAndGivesNothingAfter)
{
    TextureFrameState state;
    const auto red = solid(1, {0, 0, 255, 255});
    state.publishBgra(red.data(), 4, 1, 1);
    const engine::PixelBuffer *held = state.pixelBuffer();
    state.clear();
    // clear drops the frame for later readers, but the memory behind an open loan must stay
    // readable.
    EXPECT_EQ(held->buffer[0], 255);
    held->release();
    EXPECT_EQ(state.pixelBuffer(), nullptr);
}

// Frames written on one thread while another reads them: every frame read is whole (run
// under ThreadSanitizer to check the locking as well).
TEST(TextureFrameState, ReadersSeeWholeFramesWhileFramesArrive)
{
    TextureFrameState state;
    std::atomic<bool> done = false;
    std::atomic<int> torn = 0;
    std::thread reader([&] {
        while (!done) {
            if (const engine::PixelBuffer *buffer = state.pixelBuffer()) {
                const std::uint8_t first = buffer->buffer[0];
                // Each frame is solid, so the red byte, first after conversion, must match in
                // every pixel.
                for (std::size_t i = 0; i < buffer->width * buffer->height * 4; i += 4) {
                    if (buffer->buffer[i] != first)
                        ++torn;
                }
                buffer->release();
            }
        }
    });
    for (int frame = 0; frame < 500; ++frame) {
        // Wraps after 255, and neighbouring frames still differ, so a mix of two is visible.
        const std::uint8_t value = std::uint8_t(frame);
        // Sides cycle from 8 to 12, so the size changes under the reader too.
        const std::size_t side = 8 + std::size_t(frame % 5);
        const auto pixels = solid(side * side, {0, 0, value, 255});
        state.publishBgra(pixels.data(), side * 4, side, side);
    }
    done = true;
    // The reader uses state and torn by reference, so it must end before torn is read and both go
    // away.
    reader.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
} // namespace corvel::plugin
