#pragma once

// A language tag cut down to the three parts language selection looks at.

#include <QString>
#include <QStringView>
#include <optional>

namespace corvel::desktop {

struct LocaleTag
{
    QString language; // lower case, deprecated codes already replaced ("iw" arrives as "he")
    QString script;   // title case ("Hant"), or empty
    QString region;   // upper case ("TW") or three digits, or empty

    // Parses a BCP 47 tag; "_" is accepted in place of "-". Extended language, variant,
    // extension and private-use subtags are dropped. Gives nothing for text that does not
    // start with a language subtag. No likely script or region is ever added.
    static std::optional<LocaleTag> parse(QStringView tag);

    // The language, the script and the region joined by "-", leaving out the empty parts.
    QString fullTag() const;

    bool operator==(const LocaleTag &) const = default;
};

// The current code for a deprecated language or region code, or the code itself.
QString canonicalLanguage(const QString &language);
QString canonicalRegion(const QString &region);

} // namespace corvel::desktop
