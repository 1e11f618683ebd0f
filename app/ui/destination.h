#pragma once

#include <QString>

namespace corvel {

// The sections of the shell, in navigation order.
enum class Destination
{
    home,
    chats,
    images,
    files,
    projects,
    profile,
    settings,
    more
};

inline constexpr Destination kDestinations[] = {
    Destination::home,     Destination::chats,   Destination::images,   Destination::files,
    Destination::projects, Destination::profile, Destination::settings, Destination::more};

// The Russian source text of the section's name, translated where it is shown.
QString destinationLabel(Destination destination);
// The section's icon: the outlined form, or the filled one for the current section.
QString destinationIcon(Destination destination, bool filled);

} // namespace corvel
