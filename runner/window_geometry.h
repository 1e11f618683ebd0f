#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace corvel::runner {

struct WindowGeometry
{
    QPoint origin; // logical units
    QSize size;    // logical units
    bool operator==(const WindowGeometry &) const = default;
};

struct MonitorInfo
{
    QRect workArea; // device pixels
    int dpi = 96;
};

// The first window's place: centred in the primary monitor's work area, 40 logical units
// smaller in each direction and at most 1850 x 1100; (10, 10) and 1280 x 720 when the
// monitor cannot be read.
WindowGeometry initialWindowGeometry(const std::optional<MonitorInfo> &monitor);

// value * numerator / denominator rounded half away from zero, as the platform's
// multiply-divide does.
int mulDiv(int value, int numerator, int denominator);

} // namespace corvel::runner
