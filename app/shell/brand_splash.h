#pragma once

// The start animation: five segments fly in from a ring and settle into the star, an
// optional welcome line fades in, and the black page fades away to reveal the shell.

#include <QElapsedTimer>
#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <array>

namespace corvel {

struct SplashTiming
{
    int fadeMs = 350;
    int totalMs = 950;

    // 140 ms more when the welcome line is shown.
    static SplashTiming make(bool welcome);
};

// What the splash shows `elapsedMs` after it started. A pure function of time, so the
// timeline can be checked without a screen.
struct SplashFrame
{
    bool finished = false;            // the shell shows alone
    bool black = false;               // a plain black page, the shell not drawn at all
    bool revealing = false;           // the shell is drawn below the fading page
    double pageOpacity = 1.0;         // of the black page (which takes all pointer input)
    double markOpacity = 0.0;         // of each segment
    double welcomeOpacity = 0.0;      // of the welcome line
    double rotation = 0.0;            // radians, of each segment about its centre
    std::array<QPointF, 5> offsets{}; // of each segment from the centre, logical pixels
};

SplashFrame splashFrame(double elapsedMs, const SplashTiming &timing);

// Cubic ease-out and the standard ease-in-out curve (cubic Bézier 0.42, 0, 0.58, 1).
double easeOutCubic(double t);
double easeInOut(double t);

// Covers its parent until the timeline ends, then deletes itself. Clicks and keys never
// reach the shell below while the page is shown.
class BrandSplash : public QWidget
{
    Q_OBJECT
public:
    // `welcome` is the Russian source text of the welcome line, shown translated, or empty
    // for none.
    BrandSplash(QWidget *parent, const QString &welcome, bool reducedMotion);

    // Jumps the timeline; tests use it to look at one moment.
    void setElapsedForTest(double elapsedMs);
    SplashFrame currentFrame() const { return m_frame; }
    // The welcome line as shown now, in the language in force.
    QString welcomeText() const;

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void tick();
    void apply(double elapsedMs);

    SplashTiming m_timing;
    QString m_welcome;
    std::array<QImage, 5> m_segments;
    QElapsedTimer m_clock;
    QTimer m_timer;
    SplashFrame m_frame;
};

} // namespace corvel
