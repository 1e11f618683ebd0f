/*
 * Takes the length of each transformed unit axis, so rotation leaves the scale unchanged, and
 * returns the larger.
 */
#include "app/documents/transformation_controller.h"

#include <algorithm>
#include <cmath>

namespace corvel {

double maxScaleOnAxis(const QTransform &transform)
{
    return std::max(std::hypot(transform.m11(), transform.m12()),
                    std::hypot(transform.m21(), transform.m22()));
}

} // namespace corvel
