/*
 * Turns the POSIX locale variables into a list of distinct tags, most wanted first. One effective
 * locale is picked from three variables, and the entries of LANGUAGE go ahead of it.
 */
#include "platform/desktop/preferred_locales.h"

#include <QStringList>
#include <cstdlib>

namespace corvel::desktop {

namespace {

bool isCLocale(QStringView name)
{
    QStringView base = name;
    if (const qsizetype dot = base.indexOf(u'.'); dot >= 0)
        base = base.left(dot);
    return base.isEmpty() || base == u"C" || base == u"POSIX";
}

} // namespace

std::optional<LocaleTag> parsePosixLocale(QStringView name)
{
    name = name.trimmed();
    // This comes before parsing because "POSIX" has five letters and would pass as a language.
    if (isCLocale(name))
        return std::nullopt;
    if (const qsizetype at = name.indexOf(u'@'); at >= 0)
        name = name.left(at);
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0)
        name = name.left(dot);
    return LocaleTag::parse(name);
}

EnvironmentLocales::EnvironmentLocales()
    : EnvironmentLocales([](const char *name) { return QString::fromLocal8Bit(std::getenv(name)); })
{}

EnvironmentLocales::EnvironmentLocales(Lookup lookup) : m_lookup(std::move(lookup)) {}

QList<LocaleTag> EnvironmentLocales::preferredLocales() const
{
    QString effective;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        effective = m_lookup(name);
        if (!effective.isEmpty())
            break;
    }
    // An effective C locale asks for no translation, so LANGUAGE is not consulted.
    if (isCLocale(effective))
        return {};

    QList<LocaleTag> result;
    const auto add = [&result](QStringView name) {
        if (auto tag = parsePosixLocale(name); tag && !result.contains(*tag))
            result.append(*tag);
    };
    const QString language = m_lookup("LANGUAGE");
    for (const QString &entry : language.split(u':', Qt::SkipEmptyParts))
        add(entry);
    // With LANGUAGE "de_AT:en" and LANG "de_AT.UTF-8" the result is de-AT, en; this last add finds
    // a duplicate.
    add(effective);
    return result;
}

} // namespace corvel::desktop
