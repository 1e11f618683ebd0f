/*
 * Converts a monitor's work area from device pixels to logical units and centres the first window
 * in it, with mulDiv() doing each conversion.
 */
#include "runner/window_geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace corvel::runner {

int mulDiv(int value, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const std::int64_t product = std::int64_t(value) * numerator;
    // Rounding works on magnitudes and the sign returns afterwards: -5 * 1 / 2 gives (5 + 1) / 2 =
    // 3, hence -3.
    const std::int64_t half = std::llabs(denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(denominator);
    return int(negative ? -magnitude : magnitude);
}

WindowGeometry initialWindowGeometry(const std::optional<MonitorInfo> &monitor)
{
    WindowGeometry geometry{QPoint(10, 10), QSize(1280, 720)};
    if (!monitor || monitor->dpi <= 0)
        return geometry;
    const int dpi = monitor->dpi;
    const int w = mulDiv(monitor->workArea.width(), 96, dpi);
    const int h = mulDiv(monitor->workArea.height(), 96, dpi);
    // The lower bound keeps the size positive on a tiny work area. A 1920-pixel width at 144 dpi
    // gives w = 1280 and width = 1240, so the window starts 20 units in.
    const int width = std::clamp(w - 40, 1, 1850);
    const int height = std::clamp(h - 40, 1, 1100);
    const int left = mulDiv(monitor->workArea.left(), 96, dpi);
    const int top = mulDiv(monitor->workArea.top(), 96, dpi);
    // Floor division, so an odd remainder never moves the window past the centre.
    const auto floorHalf = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    geometry.origin = QPoint(left + floorHalf(w - width), top + floorHalf(h - height));
    geometry.size = QSize(width, height);
    return geometry;
}

} // namespace corvel::runner
