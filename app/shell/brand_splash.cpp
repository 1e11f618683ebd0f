/*
 * Plays a timed splash over its parent. A timer calls apply with the elapsed time, splashFrame
 * turns that time into opacities, a rotation and offsets, and paintEvent draws the frame stored
 * last. A frame depends only on the time and the timing, so any moment can be shown directly. The
 * finished frame hides the widget, emits finished() and schedules its deletion.
 */
#include "app/shell/brand_splash.h"

#include "app/core/translation.h"
#include "app/ui/assets.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvel {

namespace {

constexpr double kBlackMs = 130;
constexpr double kFlyInMs = 450;
constexpr double kRingRadius = 30;
constexpr double kTurn = -0.75;
constexpr int kMarkBox = 112;

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

} // namespace

SplashTiming SplashTiming::make(bool welcome)
{
    SplashTiming timing;
    // With the default 350 ms fade this gives 950 ms, or 1090 ms with a welcome. The fade then
    // starts at 600 or 740 ms, after the segments land at 580 ms.
    timing.totalMs = timing.fadeMs + (welcome ? 140 : 0) + 600;
    return timing;
}

double easeOutCubic(double t)
{
    const double u = 1.0 - t;
    return 1.0 - u * u * u;
}

double easeInOut(double t)
{
    // Solve x(s) = t for the Bézier parameter s by bisection, then return y(s).
    const auto bezier = [](double s, double p1, double p2) {
        const double u = 1.0 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    double lo = 0, hi = 1;
    for (int i = 0; i < 50; ++i) {
        // x grows steadily with s, so halving the interval closes in on the one s where x(s) = t.
        // For t = 0.5 that is s = 0.5, and the result is 0.5.
        const double mid = (lo + hi) / 2;
        (bezier(mid, 0.42, 0.58) < t ? lo : hi) = mid;
    }
    return bezier((lo + hi) / 2, 0.0, 1.0);
}

SplashFrame splashFrame(double e, const SplashTiming &timing)
{
    SplashFrame frame;
    if (e >= timing.totalMs) {
        frame.finished = true;
        frame.pageOpacity = 0;
        return frame;
    }
    if (e < kBlackMs) {
        frame.black = true;
        return frame;
    }
    const double a = easeOutCubic(clamp01((e - kBlackMs) / kFlyInMs));
    const double f = clamp01((e - (timing.totalMs - timing.fadeMs)) / timing.fadeMs);
    const double g = easeInOut(f);
    frame.revealing = f > 0;
    frame.pageOpacity = 1.0 - g;
    frame.markOpacity = a;
    // Starts once a passes 0.55, about 105 ms into the flight, and reaches 1 as the segments land.
    frame.welcomeOpacity = clamp01((a - 0.55) / 0.45);
    frame.rotation = kTurn * (1.0 - a);
    for (int i = 0; i < 5; ++i) {
        // The first segment starts straight above the centre, as y grows downwards, and the others
        // follow in steps of 72 degrees. The radius shrinks to 0 as a reaches 1.
        const double angle = i * 2 * std::numbers::pi / 5 - std::numbers::pi / 2;
        const double r = kRingRadius * (1.0 - a);
        frame.offsets[i] = QPointF(r * std::cos(angle), r * std::sin(angle));
    }
    return frame;
}

BrandSplash::BrandSplash(QWidget *parent, const QString &welcome, bool reducedMotion)
    : QWidget(parent), m_timing(SplashTiming::make(!welcome.isEmpty())), m_welcome(welcome)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    // The end time yields the finished frame at once, so no images load and no timer starts.
    if (reducedMotion) {
        apply(m_timing.totalMs);
        return;
    }
    for (int i = 0; i < 5; ++i)
        m_segments[i] = brandImage(QStringLiteral("segment_%1.png").arg(i + 1));
    connect(&m_timer, &QTimer::timeout, this, &BrandSplash::tick);
    m_timer.start(16);
    m_clock.start();
    apply(0);
    raise();
    show();
    setFocus();
}

void BrandSplash::setElapsedForTest(double elapsedMs)
{
    m_timer.stop();
    apply(elapsedMs);
}

void BrandSplash::tick()
{
    // Time comes from the clock, not from a count of ticks, so late ticks skip frames without
    // lengthening the splash.
    apply(double(m_clock.elapsed()));
}

void BrandSplash::apply(double elapsedMs)
{
    m_frame = splashFrame(elapsedMs, m_timing);
    if (m_frame.finished) {
        m_timer.stop();
        hide();
        emit finished();
        // This can run inside the timer's own signal, so the deletion waits for the event loop.
        deleteLater();
        return;
    }
    update();
}

bool BrandSplash::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

QString BrandSplash::welcomeText() const
{
    return m_welcome.isEmpty() ? QString() : TranslationContext::tr(m_welcome);
}

void BrandSplash::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        update();
    QWidget::changeEvent(event);
}

void BrandSplash::mousePressEvent(QMouseEvent *event)
{
    // An ignored mouse event would pass on to the parent.
    event->accept();
}

void BrandSplash::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void BrandSplash::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void BrandSplash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_frame.pageOpacity);
    p.fillRect(rect(), Qt::black);
    if (m_frame.black)
        return;

    const QFont base = font();
    QFont line = base;
    line.setPixelSize(24);
    line.setWeight(QFont::DemiBold);
    // Mark and line are centred as one block, so the mark moves up by half of the line's height
    // and gap.
    const int lineHeight = m_welcome.isEmpty() ? 0 : QFontMetrics(line).height() + 24;
    const QPointF centre(width() / 2.0, (height() - lineHeight) / 2.0);

    for (int i = 0; i < 5; ++i) {
        if (m_segments[i].isNull())
            continue;
        p.save();
        // setOpacity replaces the previous value, so the page's fade has to be multiplied in
        // again.
        p.setOpacity(m_frame.pageOpacity * m_frame.markOpacity);
        p.translate(centre + m_frame.offsets[i]);
        p.rotate(m_frame.rotation * 180.0 / std::numbers::pi);
        p.drawImage(QRectF(-kMarkBox / 2.0, -kMarkBox / 2.0, kMarkBox, kMarkBox), m_segments[i]);
        p.restore();
    }
    if (!m_welcome.isEmpty() && m_frame.welcomeOpacity > 0) {
        p.setOpacity(m_frame.pageOpacity * m_frame.welcomeOpacity);
        p.setFont(line);
        p.setPen(Qt::white);
        const QRectF box(0, centre.y() + kMarkBox / 2.0 + 24, width(), QFontMetrics(line).height());
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, welcomeText());
    }
}

} // namespace corvel
