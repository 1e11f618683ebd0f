#pragma once

// The dialog in which the image editor's user picks the line colour: a saturation and
// brightness square, a hue slider, six named swatches and a HEX field. It closes with an
// opaque colour, always the one the HEX text names, or with nothing.

#include "app/core/translation.h"

#include <QAbstractSlider>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QRgb>

#include <optional>

class QAbstractButton;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvel {

class ElidedText;

// A colour as hue (0 to 360 degrees), saturation, value and alpha (each 0 to 1). The hue is
// kept apart from the RGB value so that white and black keep the hue the user had chosen.
struct HsvInk
{
    double hue = 0;
    double saturation = 0;
    double value = 0;
    double alpha = 1;

    static HsvInk fromArgb(QRgb argb);
    QRgb toArgb() const;

    bool operator==(const HsvInk &) const = default;
};

struct InkSwatch
{
    const char *label; // a Russian source text
    QRgb color;
};

inline constexpr InkSwatch kInkSwatches[] = {
    {trNoop("Красный"), 0xFFF05454}, {trNoop("Оранжевый"), 0xFFF9A52D},
    {trNoop("Зелёный"), 0xFF21B978}, {trNoop("Синий"), 0xFF4B8AFF},
    {trNoop("Белый"), 0xFFFFFFFF},   {trNoop("Чёрный"), 0xFF000000},
};

// The relative luminance of a colour (sRGB channels linearised, weighted by eye).
double relativeLuminance(QRgb color);
// The colour a mark drawn over `color` stays readable in: black over light colours.
QRgb contrastingInk(QRgb color);

class InkDialog : public QDialog
{
    Q_OBJECT
public:
    InkDialog(QRgb initial, QWidget *parent = nullptr);

    // Six hexadecimal digits, optionally after a "#" and surrounded by white space.
    static std::optional<QRgb> parse(const QString &text);
    // The colour's red, green and blue as six upper-case hexadecimal digits.
    static QString format(QRgb color);

    const HsvInk &ink() const { return m_ink; }
    // Takes a colour in one step: the square, the slider, the swatches and the HEX text follow.
    void updateInk(const HsvInk &ink);
    // Closes with the colour of the HEX text, or marks the text as invalid and stays open.
    void choose();
    // The colour chosen once the dialog has been accepted.
    std::optional<QRgb> chosen() const { return m_chosen; }
    bool invalid() const { return m_invalid; }

    QWidget *square() const { return m_square; }
    QAbstractSlider *hueSlider() const { return m_hue; }
    QList<QAbstractButton *> swatches() const { return m_swatches; }
    QLineEdit *hexField() const { return m_hex; }
    QWidget *sample() const { return m_sample; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *chooseButton() const { return m_choose; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void applyMetrics();
    void showInk();
    void hexEdited(const QString &text);
    void setInvalid(bool invalid);

    HsvInk m_ink;
    bool m_invalid = false;
    std::optional<QRgb> m_chosen;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_hexColumn = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_square = nullptr;
    QAbstractSlider *m_hue = nullptr;
    QList<QAbstractButton *> m_swatches;
    ElidedText *m_hexLabel = nullptr;
    QLineEdit *m_hex = nullptr;
    QWidget *m_hexPrefix = nullptr;
    ElidedText *m_error = nullptr;
    QWidget *m_sample = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_choose = nullptr;
    bool m_updating = false;
};

// Shows the dialog over `parent` and waits for it: the chosen colour, or nothing.
QCoro::Task<std::optional<QRgb>> pickInk(QWidget *parent, QRgb initial);

} // namespace corvel
