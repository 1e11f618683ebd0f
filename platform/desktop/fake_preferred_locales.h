#pragma once

#include "platform/desktop/preferred_locales.h"

namespace corvel::desktop {

// Preferred locales given by the caller, for tests and for a user who overrides them.
class FakePreferredLocales : public PreferredLocales
{
public:
    explicit FakePreferredLocales(QList<LocaleTag> locales = {}) : m_locales(std::move(locales)) {}
    QList<LocaleTag> preferredLocales() const override { return m_locales; }
    void setOnChanged(std::function<void()> onChanged) override
    {
        m_onChanged = std::move(onChanged);
    }

    // Replaces the locales and sends the change notice, as a platform would.
    void setPreferredLocales(QList<LocaleTag> locales)
    {
        m_locales = std::move(locales);
        if (m_onChanged)
            m_onChanged();
    }

private:
    QList<LocaleTag> m_locales;
    std::function<void()> m_onChanged;
};

} // namespace corvel::desktop
