/*
 * Tests decodeThumbnail() directly and AttachmentThumbnail through its props, its state and its
 * decoded signal. The fixture gives each test a temporary directory and writes real pictures or
 * junk bytes into it. Where timing matters, a test first fills the global thread pool, queues
 * decodings behind it, changes or deletes the widget, and only then lets the pool go, so the order
 * of events is fixed. Results reach the widget through the event loop, so the tests have to wait
 * on it or send posted events before they check.
 */
#include "app/ui/attachment_thumbnail.h"

#include <QFile>
#include <QImage>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace corvel {
namespace {

constexpr int kWaitMs = 30000;

// Keeps every thread of the global pool busy until released, so work started meanwhile waits
// in the queue and ends only after what the test does next.
class PoolHold
{
public:
    // Tasks already running in the pool would take threads too, so holding() has to be checked
    // before a test relies on the hold.
    PoolHold() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        // One blocking task per thread: with a maximum of 8, eight tasks take every thread and a
        // ninth stays queued.
        for (int i = 0; i < m_threads; ++i)
            (void)QtConcurrent::run([this] {
                m_started.release();
                m_gate.tryAcquire(1, kWaitMs);
            });
        // No task can end before the gate opens, so collecting all the permits proves that all the
        // tasks run at the same time.
        m_holding = m_started.tryAcquire(m_threads, kWaitMs);
    }
    // The held tasks use the semaphores through this object, so they must have ended before its
    // members go.
    ~PoolHold() { release(); }
    bool holding() const { return m_holding; }
    // Lets the held threads go and waits until the pool has run everything queued.
    void release()
    {
        // A test may release early; the destructor's second call then finds nothing left to do.
        if (m_released)
            return;
        m_released = true;
        m_gate.release(m_threads);
        QThreadPool::globalInstance()->waitForDone(kWaitMs);
    }

private:
    int m_threads;
    QSemaphore m_started;
    QSemaphore m_gate;
    bool m_holding = false;
    bool m_released = false;
};

class Thumbnails : public testing::Test
{
protected:
    QTemporaryDir dir;

    QString picture(const QString &name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkMagenta);
        // QImage::save() picks the format from the suffix, so the name has to end in that of a
        // picture format.
        const QString path = dir.filePath(name);
        image.save(path);
        return path;
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        // The file is closed as f goes out of scope, which flushes the bytes before the caller
        // sees the path.
        return path;
    }
};

TEST_F(Thumbnails, DecodeAtMost480WideAndNeverEnlarged)
{
    // Only the width is limited, and the proportions stay: 1000x500 shrinks by 0.48 to 480x240,
    // while 600x1200 shrinks by 0.8 to 480x960, still taller than 480.
    struct Case
    {
        QString path;
        QSize size; // invalid: not decoded
    } const cases[] = {
        {picture("wide.png", {1000, 500}), {480, 240}},
        {picture("tall.png", {600, 1200}), {480, 960}},
        {picture("small.png", {200, 100}), {200, 100}},
        {file("text.png", "not a picture at all"), {}},
        {file("empty.png", ""), {}},
        {dir.filePath("missing.png"), {}},
        {dir.path(), {}},
    };
    for (const Case &c : cases) {
        const QImage image = decodeThumbnail(c.path);
        EXPECT_EQ(image.isNull(), !c.size.isValid()) << c.path.toStdString();
        if (c.size.isValid()) {
            EXPECT_EQ(image.size(), c.size) << c.path.toStdString();
        }
    }
    // A FIFO is refused at once instead of blocking the worker.
    const QString fifo = dir.filePath("pipe.png");
    // Nobody opens the other end, so an ordinary blocking open for reading would never return
    // here.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_TRUE(decodeThumbnail(fifo).isNull());
}

TEST_F(Thumbnails, ABrokenPictureShowsTheBrokenStateAndATapCallsBack)
{
    int taps = 0;
    AttachmentThumbnail thumbnail;
    thumbnail.resize(118, 78);
    thumbnail.show();
    QSignalSpy decoded(&thumbnail, &AttachmentThumbnail::decoded);
    thumbnail.setProps({{file("bad.png", "garbage"), "bad.png"}, {[&taps] { ++taps; }}});
    // No event loop has run since setProps(), so even a decoding that has already ended cannot
    // have changed the state yet.
    EXPECT_EQ(thumbnail.state(), AttachmentThumbnail::State::decoding);
    ASSERT_TRUE(decoded.wait(kWaitMs));
    EXPECT_EQ(thumbnail.state(), AttachmentThumbnail::State::broken);
    QTest::mouseClick(&thumbnail, Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    // A new file is decoded anew; the same props again decode nothing.
    thumbnail.setProps({{picture("ok.png", {900, 600}), "ok.png"}, {[&taps] { ++taps; }}});
    ASSERT_TRUE(decoded.wait(kWaitMs));
    EXPECT_EQ(thumbnail.state(), AttachmentThumbnail::State::shown);
    EXPECT_EQ(thumbnail.image().width(), 480);
    thumbnail.setProps({{dir.filePath("ok.png"), "ok.png"}, {}});
    // A new decoding would have put the state back to decoding, as the first setProps() did.
    EXPECT_EQ(thumbnail.state(), AttachmentThumbnail::State::shown);
    // Without a callback a tap does nothing.
    QTest::mouseClick(&thumbnail, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST_F(Thumbnails, AThumbnailClosedWhileDecodingDropsTheResult)
{
    const QString path = picture("late.png", {900, 600});
    struct Case
    {
        const char *name;
        bool decodedBeforeClose; // the result is waiting to be delivered when the view goes
    } const cases[] = {{"closed while decoding", false}, {"closed before delivery", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int decoded = 0;
        PoolHold hold;
        ASSERT_TRUE(hold.holding());
        // Made on the heap so that the test chooses the moment of its deletion.
        auto *thumbnail = new AttachmentThumbnail;
        QObject::connect(thumbnail, &AttachmentThumbnail::decoded, [&decoded] { ++decoded; });
        thumbnail->setProps({{path, "late.png"}, {}});
        // release() waits for the pool but runs no event loop, so the decoding has ended while its
        // result is still undelivered.
        if (c.decodedBeforeClose)
            hold.release();
        delete thumbnail;
        hold.release();
        // Gives a late result its chance to arrive, so that a count of zero means something.
        // Deferred deletions need a call that names them.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(decoded, 0);
    }
}

TEST_F(Thumbnails, OnlyTheLatestFileIsShown)
{
    // The first file's decoding may end after the second's; its result is dropped.
    AttachmentThumbnail thumbnail;
    int decoded = 0;
    QObject::connect(&thumbnail, &AttachmentThumbnail::decoded, [&decoded] { ++decoded; });
    {
        // Both decodings are queued before either can start. The end of the block opens the pool
        // and waits for it, so both results are ready before the first is delivered.
        PoolHold hold;
        ASSERT_TRUE(hold.holding());
        thumbnail.setProps({{file("bad.png", "garbage"), "bad.png"}, {}});
        thumbnail.setProps({{picture("good.png", {900, 600}), "good.png"}, {}});
    }
    ASSERT_TRUE(QTest::qWaitFor([&decoded] { return decoded > 0; }, kWaitMs));
    // Delivers whatever the wait left behind; a result of the first file would raise the count to
    // 2.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(decoded, 1);
    EXPECT_EQ(thumbnail.state(), AttachmentThumbnail::State::shown);
    EXPECT_EQ(thumbnail.image().width(), 480);
}

} // namespace
} // namespace corvel
