/*
 * Holds the tab set as one value and signals after each replacement, so a listener reads a
 * finished state.
 */
#include "app/browser/browser_session.h"

namespace corvel {

qsizetype BrowserTabSet::indexOf(int id) const
{
    for (qsizetype i = 0; i < tabs.size(); ++i)
        if (tabs[i].id == id)
            return i;
    return -1;
}

BrowserSession::BrowserSession(QObject *parent) : QObject(parent) {}

void BrowserSession::reset()
{
    m_set = BrowserTabSet{};
    // Raised before the signal, so listeners that compare generations notice the reset.
    ++m_generation;
    emit changed(this);
}

void BrowserSession::update(BrowserTabSet next)
{
    Q_ASSERT(next.contains(next.active));
    if (next == m_set)
        return;
    m_set = std::move(next);
    emit changed(this);
}

} // namespace corvel
