/*
 * Maps a shell section to its Russian label and to its icon name.
 */
#include "app/ui/destination.h"

namespace corvel {

QString destinationLabel(Destination destination)
{
    switch (destination) {
    case Destination::home:
        return QStringLiteral("Главная");
    case Destination::chats:
        return QStringLiteral("Чаты");
    case Destination::images:
        return QStringLiteral("Изображения");
    case Destination::files:
        return QStringLiteral("Файлы");
    case Destination::projects:
        return QStringLiteral("Проекты");
    case Destination::profile:
        return QStringLiteral("Профиль");
    case Destination::settings:
        return QStringLiteral("Настройки");
    case Destination::more:
        return QStringLiteral("Ещё");
    }
    // Reached only by a value outside the enumerators, which gets a null string.
    return {};
}

QString destinationIcon(Destination destination, bool filled)
{
    // Indexed by the enumerator's value, so the names must keep the order of Destination: files is
    // 3 and gives "document", or "document-filled" when filled.
    static const char *const names[] = {"house",  "chat",   "picture", "document",
                                        "folder", "person", "gear",    "dots"};
    const QString name = QLatin1String(names[int(destination)]);
    return filled ? name + QStringLiteral("-filled") : name;
}

} // namespace corvel
