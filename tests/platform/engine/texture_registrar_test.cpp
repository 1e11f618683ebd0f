/*
 * Checks how a TextureRegistrar fetches frames from a producer on another thread and hands them
 * out as images. Marking a frame available makes that thread call the producer's callback, copy
 * the pixels and call release; frameAvailable then tells the test that frame(id) can be read. The
 * producer keeps its mutex locked from callback to release, so a missing release would block the
 * next publish. Other tests cover ids, unregistration and a texture that has no pixels yet.
 */
#include "platform/engine/texture_registrar.h"

#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using namespace corvel::engine;

namespace {

// A producer like the plug-in's: the frame is handed out under its own lock, which the
// registrar's release call gives back.
struct Producer
{
    std::mutex lock;
    std::vector<std::uint8_t> pixels;
    std::size_t width = 0, height = 0;
    // A member because the callback returns its address, which must stay valid after the callback
    // has ended.
    PixelBuffer descriptor;
    std::atomic<int> releases{0};
    // Atomic, as it is written on the reading thread and read by the test.
    std::atomic<QThread *> readerThread{nullptr};

    std::shared_ptr<PixelBufferTexture> texture()
    {
        return std::make_shared<PixelBufferTexture>(
            [this](std::size_t, std::size_t) -> const PixelBuffer * {
                readerThread = QThread::currentThread();
                lock.lock();
                // No release follows a null result, so the lock has to be given back here.
                if (pixels.empty()) {
                    lock.unlock();
                    return nullptr;
                }
                // The lock stays held on return and is freed by this release function. A
                // std::mutex must be unlocked by the thread that locked it, so the release has to
                // be called on the thread that ran the callback. Counting comes before unlocking,
                // so whoever gets the lock next sees the new count.
                descriptor = PixelBuffer{pixels.data(), width, height, [this] {
                                             ++releases;
                                             lock.unlock();
                                         }};
                return &descriptor;
            });
    }

    // Waits while a frame is handed out, so pixels are not replaced during a copy. Each pixel is
    // four bytes, red, green, blue and an opaque alpha: 3 x 2 pixels make 24 bytes.
    void publish(std::size_t w, std::size_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        std::lock_guard guard(lock);
        width = w;
        height = h;
        pixels.clear();
        for (std::size_t i = 0; i < w * h; ++i)
            pixels.insert(pixels.end(), {r, g, b, 255});
    }
};

} // namespace

TEST(TextureRegistrar, FramesAreCopiedOnTheRasterThreadUnderTheProducersLock)
{
    TextureRegistrar registrar;
    Producer producer;
    // Pure blue would come out as red if the copy swapped the channels.
    producer.publish(3, 2, 0, 0, 255);
    const std::int64_t id = registrar.registerTexture(producer.texture());
    // Registering alone fetches nothing; the image stays null until a frame has been marked and
    // copied.
    EXPECT_TRUE(registrar.frame(id).isNull());

    QSignalSpy spy(&registrar, &TextureRegistrar::frameAvailable);
    ASSERT_TRUE(registrar.markTextureFrameAvailable(id));
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_EQ(spy.takeFirst().at(0).toLongLong(), id);

    const QImage frame = registrar.frame(id);
    ASSERT_EQ(frame.size(), QSize(3, 2));
    // The last pixel of the 3 x 2 image, so both the row length and the row count have to be
    // right.
    EXPECT_EQ(frame.pixelColor(2, 1), QColor(0, 0, 255));
    ASSERT_EQ(producer.releases, 1); // else publishing below would wait for ever
    EXPECT_NE(producer.readerThread.load(), QThread::currentThread());

    // The producer can publish again only because the lock was given back.
    producer.publish(1, 1, 255, 0, 0);
    registrar.markTextureFrameAvailable(id);
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_EQ(registrar.frame(id).pixelColor(0, 0), QColor(255, 0, 0));
}

TEST(TextureRegistrar, IdsAreNewForEveryTextureAndUnknownIdsAreRefused)
{
    TextureRegistrar registrar;
    Producer producer;
    const std::int64_t first = registrar.registerTexture(producer.texture());
    const std::int64_t second = registrar.registerTexture(producer.texture());
    EXPECT_GE(first, 0);
    // Ids count upwards, and a freed one is not handed out again: after first is unregistered, the
    // next texture gets second + 1. An old id therefore cannot come to mean a different texture.
    EXPECT_EQ(second, first + 1);
    ASSERT_TRUE(registrar.unregisterTexture(first));
    EXPECT_EQ(registrar.registerTexture(producer.texture()), second + 1);
    EXPECT_FALSE(registrar.markTextureFrameAvailable(first));
    EXPECT_FALSE(registrar.unregisterTexture(first));
    EXPECT_FALSE(registrar.markTextureFrameAvailable(12345));
}

TEST(TextureRegistrar, UnregistrationCompletesOnTheOwnerThreadAndThenReleasesWhatItHolds)
{
    TextureRegistrar registrar;
    Producer producer;
    producer.publish(2, 2, 0, 255, 0);
    const std::int64_t id = registrar.registerTexture(producer.texture());
    QSignalSpy frames(&registrar, &TextureRegistrar::frameAvailable);
    registrar.markTextureFrameAvailable(id);
    // A frame has to be there first, or the null image after unregistration would prove nothing.
    ASSERT_TRUE(frames.wait(30000));

    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    QThread *completedOn = nullptr;
    bool completed = false;
    // Moving held into the callback leaves the callback as the sole owner, while the weak pointer
    // watches without keeping the value alive.
    ASSERT_TRUE(registrar.unregisterTexture(id, [held = std::move(held), &completedOn, &completed] {
        completedOn = QThread::currentThread();
        completed = true;
    }));
    EXPECT_FALSE(registrar.isRegistered(id));
    EXPECT_TRUE(registrar.frame(id).isNull());
    // The id is gone at once, but completion comes later through the event loop, and until then
    // the callback and what it holds must stay alive.
    EXPECT_FALSE(completed);
    EXPECT_FALSE(watch.expired());

    // Each pass sleeps until an event arrives, so the limit counts wake-ups rather than time.
    for (int round = 0; round < 10000 && !completed; ++round)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_TRUE(completed);
    EXPECT_EQ(completedOn, QThread::currentThread());
    // Expired means that the callback itself was destroyed after it ran, and not kept by the
    // registrar.
    EXPECT_TRUE(watch.expired());
}

TEST(TextureRegistrar, ATextureWithoutAFrameYetSignalsNothing)
{
    TextureRegistrar registrar;
    Producer producer; // no pixels published
    const std::int64_t id = registrar.registerTexture(producer.texture());
    QSignalSpy frames(&registrar, &TextureRegistrar::frameAvailable);
    registrar.markTextureFrameAvailable(id);
    // A second texture with a frame shows that the raster thread has moved past the first.
    Producer other;
    other.publish(1, 1, 1, 2, 3);
    const std::int64_t otherId = registrar.registerTexture(other.texture());
    registrar.markTextureFrameAvailable(otherId);
    ASSERT_TRUE(frames.wait(30000));
    // One signal in total, carrying the second id, shows that the empty texture was passed over in
    // silence.
    EXPECT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.at(0).at(0).toLongLong(), otherId);
    EXPECT_TRUE(registrar.frame(id).isNull());
    // The callback returned null, so there was no buffer to release.
    EXPECT_EQ(producer.releases, 0);
}
