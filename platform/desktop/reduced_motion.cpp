/*
 * Takes the answer from the environment variable if it is "1", else from the first GTK settings
 * file that states the animation key, the 4.0 file before the 3.0 one; when neither states it,
 * animations stay allowed.
 */
#include "platform/desktop/reduced_motion.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace corvel::desktop {

bool platformPrefersReducedMotion()
{
    if (qEnvironmentVariable("CORVEL_REDUCE_MOTION") == QLatin1String("1"))
        return true;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    for (const char *settings : {"/gtk-4.0/settings.ini", "/gtk-3.0/settings.ini"}) {
        QFile file(config + QLatin1String(settings));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
            if (!line.startsWith(QLatin1String("gtk-enable-animations")))
                continue;
            const QString value = line.section(u'=', 1).trimmed().toLower();
            // The first matching line settles it: "1" in the gtk-4.0 file returns false here even
            // if the gtk-3.0 file says "0".
            return value == QLatin1String("false") || value == QLatin1String("0");
        }
    }
    return false;
}

} // namespace corvel::desktop
