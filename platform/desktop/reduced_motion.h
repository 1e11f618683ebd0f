#pragma once

namespace corvel::desktop {

// Whether the desktop asks programs to avoid animations: "gtk-enable-animations" turned off
// in the user's GTK settings.ini, or CORVEL_REDUCE_MOTION=1 in the environment.
bool platformPrefersReducedMotion();

} // namespace corvel::desktop
