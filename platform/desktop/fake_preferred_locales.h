#pragma once

#include "platform/desktop/preferred_locales.h"

namespace corvel::desktop {

// Preferred locales given by the caller, for tests and for a user who overrides them.
class FakePreferredLocales : public PreferredLocales
{
public:
    explicit FakePreferredLocales(QList<LocaleTag> locales = {}) : m_locales(std::move(locales)) {}
    QList<LocaleTag> preferredLocales() const override { return m_locales; }
    void setPreferredLocales(QList<LocaleTag> locales) { m_locales = std::move(locales); }

private:
    QList<LocaleTag> m_locales;
};

} // namespace corvel::desktop
