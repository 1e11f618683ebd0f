/*
 * Exercises an image editing page with mouse, touch and key events or direct calls, mostly on
 * small pictures generated in memory and written to a temporary directory. Decoding and saving
 * finish asynchronously, so the fixture listens for the page's signals: open() normally returns
 * once decoding has ended, and saved() returns the PNG carried by closed. Pointer positions are
 * fractions of the image, mapped through the canvas rectangle and the viewport transform, so the
 * tests do not depend on the layout. Outcomes are checked in the page's state, in its widgets and
 * in the saved pixels. The last test stands apart and covers how a view finds its message bar.
 */
#include "app/core/language_pack.h"
#include "app/core/translation.h"
#include "app/documents/image_editor_page.h"
#include "app/documents/image_size_dialog.h"
#include "app/documents/progress_indicator.h"
#include "app/ui/elided_text.h"
#include "app/ui/empty_state.h"
#include "app/ui/icon_button.h"
#include "app/ui/message_bar.h"
#include "app/ui/ui_scale.h"
#include "base/errors.h"
#include "tests/support/image_fixture.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace corvel {
namespace {

// Upper bound for one wait, one minute. The waits return as soon as their signal or condition
// arrives, so only a hang costs this much.
constexpr int kGenerousMs = 60'000;

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage solid(int width, int height, QColor color)
{
    // A new QImage has undefined pixels until it is filled. RGB32 carries no alpha, so the colour
    // read back after a lossless save can be compared exactly.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

class ImageEditorPageTest : public testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        // The path lies in the fixture's directory, so writing the same name twice within a test
        // replaces the first file.
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The QFile is destroyed on return, which flushes and closes it, so the page opens a
        // complete file.
        return path;
    }

    // A page on screen at a desktop size, decoded. Without waiting it comes back before the
    // event loop has run at all, so the decode cannot have been delivered yet.
    std::unique_ptr<ImageEditorPage> open(const QString &path, bool wait = true)
    {
        auto page = std::make_unique<ImageEditorPage>(path);
        page->resize(900, 700);
        page->show();
        if (!wait)
            return page;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        // Waiting for exposure runs the event loop, so a small image may be decoded by now. A spy
        // created after that would miss the signal and sit out the whole timeout, hence the check
        // first.
        if (page->decoding()) {
            QSignalSpy decoded(page.get(), &ImageEditorPage::decoded);
            EXPECT_TRUE(decoded.wait(kGenerousMs));
        }
        return page;
    }

    // Saves and waits for the page to close; the PNG it closed with, decoded.
    static QImage saved(ImageEditorPage &page)
    {
        // The spy has to exist before save() is called, or a quick close could go unrecorded.
        QSignalSpy closed(&page, &ImageEditorPage::closed);
        page.save();
        EXPECT_TRUE(closed.wait(kGenerousMs));
        // EXPECT does not stop the function, so after a timeout the list may be empty and first()
        // must not be reached.
        if (closed.isEmpty())
            return {};
        const auto png = closed.first().first().value<std::optional<QByteArray>>();
        EXPECT_TRUE(png.has_value());
        QImage image;
        // The test of png comes first so that an empty optional is reported as a failure instead
        // of being dereferenced.
        EXPECT_TRUE(png && image.loadFromData(*png, "PNG"));
        return image.convertToFormat(QImage::Format_ARGB32);
    }

    // A point of the canvas, in unit coordinates of the image, in the viewport's surface.
    static QPoint at(ImageEditorPage &page, double x, double y)
    {
        // The unit point is first placed in canvas coordinates, then moved by the current pan and
        // zoom. With an image rectangle starting at 50 and 800 wide, x = 0.25 gives 250 before the
        // transform. The result is rounded to whole pixels, which is why callers compare with a
        // tolerance, and it is valid only until the view changes.
        const QRectF image = page.canvas()->imageRect();
        return page.viewport()
            ->controller()
            ->value()
            .map(QPointF(image.left() + x * image.width(), image.top() + y * image.height()))
            .toPoint();
    }

    // Each test gets its own fixture object, so files are not shared between tests and are removed
    // with the directory.
    QTemporaryDir m_dir;
};

TEST_F(ImageEditorPageTest, LargePhotographLoadsOffTheUiThreadWithAProgressIndication)
{
    const QString path =
        write(QStringLiteral("photo.jpg"), encoded(solid(6000, 4000, QColor(40, 90, 160)), "JPEG"));
    auto page = open(path, false);
    // Right after opening, the page is up and shows its spinner while the worker decodes.
    ASSERT_TRUE(page->decoding());
    EXPECT_TRUE(page->spinner()->isVisible());
    EXPECT_TRUE(page->spinner()->running());
    EXPECT_FALSE(page->toolbar()->isVisible());
    EXPECT_FALSE(page->saveButton()->isEnabled());
    // The event loop keeps running meanwhile.
    bool ticked = false;
    // A zero timer can fire only from a running event loop, and the next one the test enters is
    // inside decoded.wait(). No events are handled before the spy below exists, so the signal
    // cannot slip past it.
    QTimer::singleShot(0, [&] { ticked = true; });
    QSignalSpy decoded(page.get(), &ImageEditorPage::decoded);
    ASSERT_TRUE(decoded.wait(kGenerousMs));
    EXPECT_TRUE(ticked);
    // Both sides shrink by the same factor, 0.4: 6000 to 2400 and 4000 to 1600, so the 3:2 shape
    // is kept.
    EXPECT_EQ(page->image().size(), QSize(2400, 1600));
    EXPECT_FALSE(page->spinner()->isVisible());
    EXPECT_TRUE(page->toolbar()->isVisible());
    EXPECT_TRUE(page->saveButton()->isEnabled());

    // Saved untouched, it is the decoded copy.
    EXPECT_EQ(saved(*page).size(), QSize(2400, 1600));
}

TEST_F(ImageEditorPageTest, SmallImageIsSavedAtItsOwnSize)
{
    auto page = open(
        write(QStringLiteral("small.png"), encoded(solid(100, 50, QColor(200, 30, 30)), "PNG")));
    const QImage out = saved(*page);
    EXPECT_EQ(out.size(), QSize(100, 50));
    // PNG is lossless, so the middle pixel must match exactly. The size check before it also shows
    // that a small image is not enlarged.
    EXPECT_EQ(out.pixel(50, 25), qRgb(200, 30, 30));
}

TEST_F(ImageEditorPageTest, ImageOverThePixelLimitShowsTheNoticeAndNoToolbar)
{
    // 10001 × 10000 is 100,010,000 pixels. The refusal must also end the decoding state, because
    // open() reports a failure if the page is still decoding and decoded never comes.
    auto page = open(write(QStringLiteral("huge.png"), testsupport::pngHeaderOnly(10001, 10000)));
    EXPECT_TRUE(page->failed());
    EXPECT_TRUE(page->failure()->isVisible());
    EXPECT_EQ(page->failure()->title()->text(),
              TranslationContext::tr("Не удалось открыть изображение."));
    EXPECT_FALSE(page->toolbar()->isVisible());
    EXPECT_FALSE(page->hint()->isVisible());
    EXPECT_FALSE(page->saveButton()->isEnabled());
}

TEST_F(ImageEditorPageTest, TapLeavesADotInTheSavedImage)
{
    auto page =
        open(write(QStringLiteral("white.png"), encoded(solid(1000, 500, Qt::white), "PNG")));
    QWidget *surface = page->viewport()->surface();
    QTest::mouseClick(surface, Qt::LeftButton, {}, at(*page, 0.5, 0.5));
    ASSERT_EQ(page->state().marks.size(), 1);
    EXPECT_TRUE(page->undoButton()->isEnabled());
    // The dot is 0.013 x 500 = 6.5 pixels wide, round, where the pointer was.
    const QPointF tapped = page->state().marks[0].points[0];
    // The click was rounded to a whole screen pixel. The image is half as high as it is wide, so
    // one pixel is twice as large a fraction vertically, and the tolerance doubles with it.
    EXPECT_NEAR(tapped.x(), 0.5, 0.002);
    EXPECT_NEAR(tapped.y(), 0.5, 0.004);
    const QImage out = saved(*page);
    ASSERT_EQ(out.size(), QSize(1000, 500));
    // The check uses the recorded point rather than 0.5, so the rounding of the click cannot move
    // the expected centre.
    const QPoint centre(int(tapped.x() * 1000), int(tapped.y() * 500));
    EXPECT_EQ(QColor(out.pixel(centre)), QColor::fromRgba(kInitialLineColor));
    // The radius is 3.25 pixels, so 6 pixels away is clear of the dot even with a soft edge and
    // the centre truncated to integers.
    EXPECT_EQ(out.pixel(centre + QPoint(6, 0)), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(centre + QPoint(0, -6)), qRgb(255, 255, 255));
}

TEST_F(ImageEditorPageTest, StrokeUnderZoomLandsOnThePixelsUnderThePointer)
{
    auto page =
        open(write(QStringLiteral("white.png"), encoded(solid(400, 200, Qt::white), "PNG")));
    page->viewport()->zoom(QPointF(page->viewport()->rect().center()), 4);
    QWidget *surface = page->viewport()->surface();
    // These points are taken after the zoom because at() reads the transform of the moment. Both
    // stay close to the middle so that they are still inside the viewport once it is enlarged.
    const QPoint from = at(*page, 0.45, 0.5);
    const QPoint to = at(*page, 0.55, 0.5);
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    QTest::mouseMove(surface, to);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
    ASSERT_EQ(page->state().marks.size(), 1);
    const QList<QPointF> points = page->state().marks[0].points;
    // If the page stored positions without undoing the zoom, both ends would land farther from the
    // middle than 0.45 and 0.55, beyond the tolerance.
    EXPECT_NEAR(points.first().x(), 0.45, 0.01);
    EXPECT_NEAR(points.last().x(), 0.55, 0.01);
    EXPECT_NEAR(points.last().y(), 0.5, 0.01);
}

TEST_F(ImageEditorPageTest, SecondFingerTakesTheStrokeAwayAndPinches)
{
    auto page =
        open(write(QStringLiteral("white.png"), encoded(solid(400, 200, Qt::white), "PNG")));
    QWidget *surface = page->viewport()->surface();
    QPointingDevice *screen = QTest::createTouchDevice();
    // Each touchEvent() sequence is sent as one event when its temporary dies at the end of the
    // statement, so the page sees press and move separately.
    QTest::touchEvent(surface, screen).press(1, at(*page, 0.4, 0.5));
    QTest::touchEvent(surface, screen).move(1, at(*page, 0.45, 0.5));
    ASSERT_EQ(page->state().marks.size(), 1);
    EXPECT_EQ(page->state().marks[0].points.size(), 2);
    // The first finger is repeated at its old place because a touch event describes all the
    // fingers that are down. The stroke it had begun must vanish as the second one lands, leaving
    // no stray mark from a pinch.
    QTest::touchEvent(surface, screen).move(1, at(*page, 0.45, 0.5)).press(2, at(*page, 0.6, 0.5));
    EXPECT_TRUE(page->state().marks.isEmpty());
    // The fingers go from 0.15 of the image width apart (0.45 to 0.6) to 0.4 apart (0.3 to 0.7), a
    // ratio of about 2.7, comfortably above the 1.5 required.
    QTest::touchEvent(surface, screen).move(1, at(*page, 0.3, 0.5)).move(2, at(*page, 0.7, 0.5));
    EXPECT_GT(maxScaleOnAxis(page->transform()->value()), 1.5);
    // The fingers lift far from where they were, which must neither draw anything nor leave a
    // pointer registered.
    QTest::touchEvent(surface, screen).release(1, QPoint(10, 10)).release(2, QPoint(20, 10));
    EXPECT_TRUE(page->state().marks.isEmpty());
    EXPECT_TRUE(page->state().pointers.isEmpty());
}

TEST_F(ImageEditorPageTest, CropModeShadesOutsideTheFrameAndSavesOnlyTheFrame)
{
    QImage picture = solid(400, 200, QColor(0, 160, 0));
    auto page = open(write(QStringLiteral("green.png"), encoded(picture, "PNG")));
    page->setMode(EditMode::crop);
    EXPECT_FALSE(page->undoButton()->isVisible());
    EXPECT_FALSE(page->colorChip()->isVisible());
    EXPECT_TRUE(page->resetCropButton()->isVisible());
    EXPECT_EQ(page->hint()->text(), TranslationContext::tr("Протяните рамку по изображению."));

    QWidget *surface = page->viewport()->surface();
    // Dragging between the quarter and three-quarter points frames the middle half of the image in
    // each direction.
    QTest::mousePress(surface, Qt::LeftButton, {}, at(*page, 0.25, 0.25));
    QTest::mouseMove(surface, at(*page, 0.75, 0.75));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, at(*page, 0.75, 0.75));
    EXPECT_NEAR(page->state().crop.width(), 0.5, 0.01);

    // On screen: green inside the frame, green under 0x99 black outside it.
    const QImage screen = page->canvas()->grab().toImage();
    const QRectF image = page->canvas()->imageRect();
    const QPoint inside =
        (image.topLeft() + QPointF(0.5 * image.width(), 0.5 * image.height())).toPoint();
    const QPoint outside =
        (image.topLeft() + QPointF(0.1 * image.width(), 0.1 * image.height())).toPoint();
    EXPECT_EQ(QColor(screen.pixel(inside)), QColor(0, 160, 0));
    const QColor shaded = screen.pixel(outside);
    EXPECT_EQ(shaded.red(), 0);
    // 0x99 is 153, so 102/255 of the green is left: 160 × 102 / 255 = 64, give or take rounding in
    // the blend.
    EXPECT_NEAR(shaded.green(), 160 * (255 - 0x99) / 255, 2);

    const QImage out = saved(*page);
    // Half of 400 × 200 is 200 × 100. The margins of 4 and 2 are one hundredth of each side,
    // matching the tolerance on the frame.
    EXPECT_NEAR(out.width(), 200, 4);
    EXPECT_NEAR(out.height(), 100, 2);
    EXPECT_EQ(out.pixel(out.width() / 2, out.height() / 2), qRgb(0, 160, 0));
}

TEST_F(ImageEditorPageTest, ToolbarFollowsTheModeAndTheMarks)
{
    auto page =
        open(write(QStringLiteral("white.png"), encoded(solid(400, 200, Qt::white), "PNG")));
    EXPECT_TRUE(page->undoButton()->isVisible());
    EXPECT_FALSE(page->undoButton()->isEnabled());
    EXPECT_FALSE(page->resetCropButton()->isVisible());
    EXPECT_EQ(page->hint()->text(), TranslationContext::tr("Проведите линию по изображению."));
    EXPECT_EQ(page->toolChip()->text(), TranslationContext::tr("Линия"));

    // The tool menu lists the six tools with the current one marked.
    page->toolChip()->click();
    const QList<QAction *> tools = page->toolMenu()->actions();
    ASSERT_EQ(tools.size(), 6);
    EXPECT_TRUE(tools[0]->isChecked());
    // The click above has to return with the menu still open, since the test picks the action
    // itself. Triggering an action from code does not close its menu, so it is hidden by hand
    // before the next clicks.
    tools[4]->trigger();
    page->toolMenu()->hide();
    EXPECT_EQ(page->state().mode, EditMode::arrow);
    EXPECT_EQ(page->toolChip()->text(), TranslationContext::tr("Стрелка"));

    page->moveButton()->click();
    EXPECT_TRUE(page->state().panning);
    EXPECT_EQ(page->moveButton()->kind(), IconButton::Kind::selectedContainer);
    // The page turns panning on and double tap off in the viewport together.
    EXPECT_TRUE(page->viewport()->props().data.pan);
    EXPECT_FALSE(page->viewport()->props().data.doubleTap);
    EXPECT_EQ(page->hint()->text(),
              TranslationContext::tr("Перетаскивайте изображение после приближения."));
    // While panning, a drag moves the view and draws nothing.
    QTest::mouseClick(page->viewport()->surface(), Qt::LeftButton, {}, at(*page, 0.5, 0.5));
    EXPECT_TRUE(page->state().marks.isEmpty());
}

TEST_F(ImageEditorPageTest, ResizeDialogSetsAndClearsTheTargetWidth)
{
    auto page = open(
        write(QStringLiteral("photo.png"), encoded(solid(1200, 900, QColor(10, 20, 30)), "PNG")));
    QPointer<ImageSizeDialog> dialog;
    const auto answer = [&](const std::function<void(ImageSizeDialog &)> &act) {
        // The timer is queued before the click because the click may block in the dialog's own
        // event loop, where the timer then fires. If the click returns at once, the waiting below
        // runs it instead. A failed ASSERT leaves just this lambda, so act never gets a null
        // dialog.
        QTimer::singleShot(0, [&, act] {
            dialog = page->findChild<ImageSizeDialog *>();
            ASSERT_TRUE(dialog);
            act(*dialog);
        });
        page->resizeButton()->click();
        QTest::qWait(0);
        QCoreApplication::processEvents();
    };

    answer([](ImageSizeDialog &d) {
        EXPECT_EQ(d.field()->text(), QStringLiteral("1200"));
        EXPECT_EQ(d.limit(), 4096);
        // 5000 is over the limit of 4096, so the choice is disabled and no resulting size is
        // shown. 800 is accepted, and the height follows the proportions: 900 × 800 / 1200 = 600.
        d.field()->setText(QStringLiteral("5000"));
        EXPECT_FALSE(d.chooseButton()->isEnabled());
        EXPECT_FALSE(d.sizeLine()->isVisible());
        d.field()->setText(QStringLiteral("800"));
        EXPECT_TRUE(d.chooseButton()->isEnabled());
        EXPECT_EQ(d.sizeLine()->text(), QStringLiteral("800 × 600"));
        d.chooseButton()->click();
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->state().targetWidth == 800; }, kGenerousMs));
    EXPECT_EQ(page->resizeButton()->kind(), IconButton::Kind::selected);

    answer([](ImageSizeDialog &d) {
        // The reopened dialog starts from the chosen width, not from the image's own 1200.
        EXPECT_EQ(d.field()->text(), QStringLiteral("800"));
        d.originalButton()->click();
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->state().targetWidth; }, kGenerousMs));
    EXPECT_EQ(page->resizeButton()->kind(), IconButton::Kind::standard);

    answer([](ImageSizeDialog &d) {
        d.field()->setText(QStringLiteral("800"));
        d.reject();
    });
    // There is nothing to wait for when no change is expected, so a short pause gives a wrongly
    // applied width time to show up.
    QTest::qWait(10);
    EXPECT_FALSE(page->state().targetWidth);
}

TEST_F(ImageEditorPageTest, TargetWidthIsAppliedWhenSaving)
{
    auto page = open(
        write(QStringLiteral("photo.png"), encoded(solid(1200, 900, QColor(10, 20, 30)), "PNG")));
    // Queued before the click for the same reason as in the dialog test above. If the dialog is
    // not found, the wait for targetWidth below fails.
    QTimer::singleShot(0, [&] {
        auto *d = page->findChild<ImageSizeDialog *>();
        ASSERT_TRUE(d);
        d->field()->setText(QStringLiteral("800"));
        d->chooseButton()->click();
    });
    page->resizeButton()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->state().targetWidth.has_value(); }, kGenerousMs));
    EXPECT_EQ(saved(*page).size(), QSize(800, 600));
}

TEST_F(ImageEditorPageTest, BackClosesWithNothingButNotWhileSaving)
{
    auto page =
        open(write(QStringLiteral("white.png"), encoded(solid(400, 200, Qt::white), "PNG")));
    QSignalSpy closed(page.get(), &ImageEditorPage::closed);
    page->save();
    // The saving state is set before save() returns, so the controls are already locked when the
    // next calls arrive.
    EXPECT_TRUE(page->state().saving);
    EXPECT_TRUE(page->progress()->isVisible());
    EXPECT_FALSE(page->saveButton()->isEnabled());
    EXPECT_FALSE(page->moveButton()->isEnabled());
    EXPECT_FALSE(page->toolChip()->isEnabled());
    // Leaving, Escape and a second save must all be ignored while the first save runs. Any of them
    // taking effect would add another closed signal and break the count of one.
    page->leave();
    QTest::keyClick(page->backButton(), Qt::Key_Escape);
    page->save();
    ASSERT_TRUE(closed.wait(kGenerousMs));
    ASSERT_EQ(closed.size(), 1);
    EXPECT_TRUE(closed.first().first().value<std::optional<QByteArray>>().has_value());
    EXPECT_FALSE(page->state().saving);

    // The page only announces that it is closed and stays usable here. Going back emits the signal
    // synchronously, so no wait is needed, and the empty optional distinguishes leaving from
    // saving.
    page->backButton()->click();
    ASSERT_EQ(closed.size(), 2);
    EXPECT_FALSE(closed.last().first().value<std::optional<QByteArray>>().has_value());
}

TEST_F(ImageEditorPageTest, FailedSaveKeepsTheEditorOpenWithEverythingUnchanged)
{
    QWidget window;
    window.resize(900, 700);
    // The bar and the page are siblings owned by the window, so the page can find the bar through
    // its parent. That is why this test does not use open(), which makes a page without a parent.
    auto *bar = new MessageBar(&window);
    auto *page = new ImageEditorPage(
        write(QStringLiteral("white.png"), encoded(solid(400, 200, Qt::white), "PNG")), &window);
    page->resize(900, 700);
    window.show();
    // The event loop has not run since the page was made, so the result cannot have been delivered
    // and the spy is in time.
    QSignalSpy decoded(page, &ImageEditorPage::decoded);
    ASSERT_TRUE(decoded.wait(kGenerousMs));
    // The replacement fails every save. Its return type is spelled out because a body that only
    // throws would be deduced as returning void.
    page->setRender(
        [](const QImage &, const QList<EditMark> &, const QRectF &,
           std::optional<int>) -> QByteArray { throw FormatError("PNG encoding failed"); });
    QTest::mouseClick(page->viewport()->surface(), Qt::LeftButton, {}, at(*page, 0.5, 0.5));
    // Kept as a copy so that the marks after the failure can be compared with those before it.
    const QList<EditMark> marks = page->state().marks;
    ASSERT_EQ(marks.size(), 1);

    QSignalSpy failed(page, &ImageEditorPage::saveFailed);
    QSignalSpy closed(page, &ImageEditorPage::closed);
    page->save();
    ASSERT_TRUE(failed.wait(kGenerousMs));
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_EQ(bar->sourceText(), QStringLiteral("Не удалось сохранить изображение."));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(page->state().saving);
    EXPECT_EQ(page->state().marks, marks);
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_FALSE(page->progress()->isVisible());
}

TEST_F(ImageEditorPageTest, PageClosedWhileDecodingDropsTheResult)
{
    const QString path =
        write(QStringLiteral("photo.jpg"), encoded(solid(6000, 4000, QColor(40, 90, 160)), "JPEG"));
    auto page = std::make_unique<ImageEditorPage>(path);
    // A QPointer turns null when its object is destroyed, so it can be checked after the page is
    // gone.
    QPointer<ImageEditorPage> guard(page.get());
    page.reset();
    // The worker finishes and its result finds no page; nothing crashes meanwhile.
    QThreadPool::globalInstance()->waitForDone(kGenerousMs);
    // Anything the worker queued is delivered here, with the page already destroyed, which is the
    // moment a result aimed at it would do harm.
    QCoreApplication::processEvents();
    EXPECT_FALSE(guard);
}

TEST_F(ImageEditorPageTest, FollowsTheLanguageAndTheZoom)
{
    auto page =
        open(write(QStringLiteral("white.png"), encoded(solid(400, 200, Qt::white), "PNG")));
    LanguageScope scope(LanguagePack{"en", "English",
                                     PackStrings({{"Линия", "Line"},
                                                  {"Проведите линию по изображению.", "Draw."},
                                                  {"Сохранить копию", "Save a copy"}}),
                                     false},
                        std::nullopt);
    // Sends only the language change events already posted, to all receivers, so the labels are
    // current without running a full event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(page->toolChip()->text(), QStringLiteral("Line"));
    EXPECT_EQ(page->hint()->text(), QStringLiteral("Draw."));
    EXPECT_EQ(page->saveButton()->text(), QStringLiteral("Save a copy"));

    const int before = page->toolChip()->sizeHint().height();
    UiScale::setZoom(150);
    EXPECT_GT(page->toolChip()->sizeHint().height(), before);
    // The zoom is set through a static call and not on this page, so it is put back for the tests
    // that follow. The exact height must return as well, which shows that scaling does not
    // accumulate.
    UiScale::setZoom(100);
    EXPECT_EQ(page->toolChip()->sizeHint().height(), before);
}

TEST(MessageBarLookup, ViewsReportInTheNearestBar)
{
    QWidget window;
    auto *shellBar = new MessageBar(&window);
    auto *page = new QWidget(&window);
    auto *inner = new QWidget(page);
    // The bar is not an ancestor of inner but a child of one, so the search has to climb the
    // parents and look among their children.
    EXPECT_EQ(MessageBar::nearest(inner), shellBar);
    QWidget lonely;
    // With no bar to be found, one is created as a child of the widget, which then owns it. The
    // second lookup must return that same bar instead of adding another.
    MessageBar *made = MessageBar::nearest(&lonely);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parentWidget(), &lonely);
    EXPECT_EQ(MessageBar::nearest(&lonely), made);
}

} // namespace
} // namespace corvel
