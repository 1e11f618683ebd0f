/*
 * Cuts a locale name down to language, script and region and joins them back into a tag. Parsing
 * walks the subtags once from left to right and takes an optional part only when its length and
 * characters fit. Case is fixed before outdated codes are replaced, so "iw_il" and "he-IL" compare
 * equal.
 */
#include "platform/desktop/locale_tag.h"

#include <QList>
#include <array>
#include <utility>

namespace corvel::desktop {

namespace {

// Replacements that the IANA language-subtag registry gives for the deprecated codes that
// platforms still report.
constexpr std::array<std::pair<const char *, const char *>, 5> kLanguageReplacements{{
    {"in", "id"},
    {"iw", "he"},
    {"ji", "yi"},
    {"jw", "jv"},
    {"mo", "ro"},
}};

// Keys are upper case, as parse passes them; the comparison is case-sensitive.
constexpr std::array<std::pair<const char *, const char *>, 6> kRegionReplacements{{
    {"BU", "MM"},
    {"DD", "DE"},
    {"FX", "FR"},
    {"TP", "TL"},
    {"YD", "YE"},
    {"ZR", "CD"},
}};

// QChar::isLetter() would also accept letters outside ASCII, which language tags do not use.
bool isAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool allAlpha(QStringView s)
{
    for (QChar c : s)
        if (!isAsciiAlpha(c))
            return false;
    // The loop passes empty text, so it is refused here.
    return !s.isEmpty();
}

bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (!isAsciiDigit(c))
            return false;
    return !s.isEmpty();
}

} // namespace

QString canonicalLanguage(const QString &language)
{
    for (const auto &[from, to] : kLanguageReplacements)
        if (language == QLatin1String(from))
            return QString::fromLatin1(to);
    return language;
}

QString canonicalRegion(const QString &region)
{
    for (const auto &[from, to] : kRegionReplacements)
        if (region == QLatin1String(from))
            return QString::fromLatin1(to);
    return region;
}

std::optional<LocaleTag> LocaleTag::parse(QStringView tag)
{
    QString text = tag.trimmed().toString();
    text.replace(u'_', u'-');
    const QStringList parts = text.split(u'-');
    if (parts.isEmpty())
        return std::nullopt;

    const QString &first = parts.front();
    // Two or three letters, or a registered five-to-eight-letter language.
    if (!allAlpha(first) || first.size() < 2 || first.size() == 4 || first.size() > 8)
        return std::nullopt;

    LocaleTag result;
    result.language = canonicalLanguage(first.toLower());

    // "zh-yue-Hant-HK" skips "yue", then takes "Hant" and "HK". A part that does not fit leaves
    // the index alone: in "es-419" the script test fails and "419" is still there for the region.
    qsizetype i = 1;
    // Up to three extended-language subtags ("zh-yue") only refine the language; skip them.
    for (int ext = 0; ext < 3 && i < parts.size() && parts[i].size() == 3 && allAlpha(parts[i]);
         ++ext)
        ++i;
    if (i < parts.size() && parts[i].size() == 4 && allAlpha(parts[i])) {
        result.script = parts[i].left(1).toUpper() + parts[i].mid(1).toLower();
        ++i;
    }
    if (i < parts.size() && ((parts[i].size() == 2 && allAlpha(parts[i])) ||
                             (parts[i].size() == 3 && allDigits(parts[i])))) {
        result.region = canonicalRegion(parts[i].toUpper());
        ++i;
    }
    // Later subtags are not looked at: "de-DE-1996" gives "de" and "DE".
    return result;
}

QString LocaleTag::fullTag() const
{
    QString tag = language;
    if (!script.isEmpty())
        tag += u'-' + script;
    if (!region.isEmpty())
        tag += u'-' + region;
    return tag;
}

} // namespace corvel::desktop
