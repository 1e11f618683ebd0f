#pragma once

// The user's preferred languages, most wanted first.

#include "platform/desktop/locale_tag.h"

#include <QList>
#include <functional>

namespace corvel::desktop {

class PreferredLocales
{
public:
    virtual ~PreferredLocales() = default;
    virtual QList<LocaleTag> preferredLocales() const = 0;
    // Called on the owner's thread after the preferred locales changed. An empty function
    // stops the notices.
    virtual void setOnChanged(std::function<void()> onChanged) = 0;
};

// Reads the POSIX locale variables the way gettext does: LANGUAGE is a colon-separated
// priority list that counts only when the effective message locale (LC_ALL, else
// LC_MESSAGES, else LANG) is set and is neither "C" nor "POSIX"; the effective locale follows
// the list as the last choice. "en_US.UTF-8@euro" reads as "en-US".
class EnvironmentLocales : public PreferredLocales
{
public:
    using Lookup = std::function<QString(const char *name)>;

    EnvironmentLocales(); // reads the process environment
    explicit EnvironmentLocales(Lookup lookup);

    QList<LocaleTag> preferredLocales() const override;
    // A process's environment is fixed once it runs, so there is never a notice.
    void setOnChanged(std::function<void()>) override {}

private:
    Lookup m_lookup;
};

// A POSIX locale name ("pt_BR.UTF-8@euro") as a tag ("pt-BR"); nothing for "C", "POSIX" or
// text that is no locale.
std::optional<LocaleTag> parsePosixLocale(QStringView name);

} // namespace corvel::desktop
