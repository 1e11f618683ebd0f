#pragma once

// The star mark tinted in the theme's text colour, and the brand picture veiled with the
// page colour behind a page.

#include <QImage>
#include <QWidget>

namespace corvel {

class BrandMark : public QWidget
{
    Q_OBJECT
public:
    BrandMark(double logicalSize, QWidget *parent = nullptr);

    // The width the mark is decoded at: the device pixels it covers, 1..320.
    static int decodeWidth(double logicalSize, double devicePixelRatio);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
    QImage m_image;
    double m_decodedRatio = 0;
    // The decoded mark in the colour it was last tinted with.
    QImage m_tinted;
    QRgb m_tint = 0;
};

class BrandBackground : public QWidget
{
    Q_OBJECT
public:
    explicit BrandBackground(QWidget *parent = nullptr);

    // The veil laid over the picture: 84 % of the page colour in light themes, 65 % in dark.
    static double veilOpacity(bool dark) { return dark ? 0.65 : 0.84; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};

} // namespace corvel
