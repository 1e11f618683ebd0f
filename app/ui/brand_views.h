#pragma once

// The star mark tinted in the theme's text colour, and the brand picture veiled with the
// page colour behind a page.

#include <QImage>
#include <QWidget>

namespace corvel {

// The brand pictures of assets/brand/, each decoded once for the whole program on the thread
// pool and shared by every view that shows it. UI thread only.
class BrandPictures
{
public:
    // The full-size picture, or a null image while it is being decoded (`waiting` is repainted
    // once it is there) or when it cannot be read.
    static QImage picture(const QString &name, QWidget *waiting = nullptr);
    // Whether the decoding of `name` has ended (with a picture or without one).
    static bool settled(const QString &name);
    // Starts decoding the pictures the pages show, so that they are there when a page appears.
    static void preload();
    // How often `name` was decoded in this program.
    static int decodes(const QString &name);
};

class BrandMark : public QWidget
{
    Q_OBJECT
public:
    BrandMark(double logicalSize, QWidget *parent = nullptr);

    // The width the mark is drawn from: the device pixels it covers, 1..320.
    static int decodeWidth(double logicalSize, double devicePixelRatio);
    // How many tinted marks were scaled and coloured in this program; marks of one width and
    // colour share one picture.
    static int renders();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
    // The mark as last drawn, for its width and colour.
    QImage m_tinted;
    int m_width = 0;
    QRgb m_tint = 0;
};

class BrandBackground : public QWidget
{
    Q_OBJECT
public:
    explicit BrandBackground(QWidget *parent = nullptr);

    // The veil laid over the picture: 84 % of the page colour in light themes, 65 % in dark.
    static double veilOpacity(bool dark) { return dark ? 0.65 : 0.84; }
    // How often this backdrop scaled the picture to its size.
    int renders() const { return m_renders; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The picture scaled to cover the widget, centred, in device pixels.
    QImage m_cover;
    QSize m_coverSize;
    double m_coverRatio = 0;
    int m_renders = 0;
};

} // namespace corvel
