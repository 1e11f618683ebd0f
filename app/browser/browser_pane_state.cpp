/*
 * Runs each tab command on a copy of the session's tab set: current() takes the copy, the command
 * changes it, often through newTab and closeIn, and commit hands the whole value back, so
 * listeners hear of one finished change. Where a command also touches m_initial, it does so before
 * the commit, because listeners may run inside that call and ask for initialVisit at once. Once
 * the session is gone, the commands do nothing and the can… queries answer false.
 */
#include "app/browser/browser_pane_state.h"

#include "app/browser/address_rules.h"

namespace corvel {

BrowserPaneState::BrowserPaneState(BrowserSession *session, QObject *parent)
    : QObject(parent), m_session(session)
{
    Q_ASSERT(session);
    m_generation = session->generation();
    rememberInitialVisits();
    connect(session, &BrowserSession::changed, this, &BrowserPaneState::followSession);
}

void BrowserPaneState::rememberInitialVisits()
{
    m_initial.clear();
    for (const BrowserTabEntry &tab : m_session->tabSet().tabs)
        if (tab.visit)
            m_initial.emplace(tab.id, *tab.visit);
}

void BrowserPaneState::followSession()
{
    // A reset starts the ids again at 0, so pages remembered for the old tabs must not be
    // loaded by new tabs that happen to get their ids.
    if (m_session && m_session->generation() != m_generation) {
        m_generation = m_session->generation();
        rememberInitialVisits();
    }
}

BrowserTabSet BrowserPaneState::current() const
{
    return m_session ? m_session->tabSet() : BrowserTabSet{};
}

void BrowserPaneState::commit(BrowserTabSet next)
{
    if (m_session)
        m_session->update(std::move(next));
}

void BrowserPaneState::newTab(BrowserTabSet &set, std::optional<BrowserVisit> visit)
{
    // Callers that must succeed make room first; here a full set is left as it is.
    if (set.isFull())
        return;
    // The number is taken from the copy, so it counts as used only when the set is committed.
    const int id = set.nextId++;
    set.active = id;
    set.tabs.append(BrowserTabEntry{id, visit});
    if (visit)
        m_initial.insert_or_assign(id, *visit);
}

void BrowserPaneState::closeIn(BrowserTabSet &set, int id)
{
    const qsizetype position = set.indexOf(id);
    if (position < 0)
        return;
    // Closing a blank tab leaves lastClosed alone, so a page closed before it can still be
    // reopened.
    if (set.tabs[position].visit)
        set.lastClosed = set.tabs[position].visit;
    set.tabs.removeAt(position);
    m_initial.erase(id);
    // The set may not become empty: active has to name a tab, and BrowserSession::update asserts
    // it.
    if (set.tabs.isEmpty()) {
        const int fresh = set.nextId++;
        set.tabs.append(BrowserTabEntry{fresh, std::nullopt});
        set.active = fresh;
    } else if (set.active == id) {
        // The right-hand neighbour takes over, or the new last tab when there is none. With tabs
        // 3, 5, 7, closing active 5 at position 1 selects 7; closing active 7 at position 2 gives
        // min(2, 1) and selects 5.
        set.active = set.tabs[std::min(position, set.tabs.size() - 1)].id;
    }
}

void BrowserPaneState::openAddress(const QString &uri)
{
    if (!m_session)
        return;
    const std::optional<WebAddress> address = browserAddress(uri, false);
    if (!address)
        return;
    openVisit(BrowserVisit{address->toString(), address->host()});
}

void BrowserPaneState::openVisit(const BrowserVisit &visit)
{
    if (!m_session)
        return;
    BrowserTabSet set = current();
    // newTab refuses a full set, so the active tab is closed first. If it showed a page, that page
    // becomes the one to reopen.
    if (set.isFull())
        closeIn(set, set.active);
    newTab(set, visit);
    commit(std::move(set));
}

void BrowserPaneState::selectTab(int id)
{
    BrowserTabSet set = current();
    if (!m_session || !set.contains(id) || set.active == id)
        return;
    set.active = id;
    commit(std::move(set));
}

void BrowserPaneState::addTab()
{
    if (!m_session)
        return;
    BrowserTabSet set = current();
    newTab(set, std::nullopt);
    commit(std::move(set));
}

void BrowserPaneState::closeTab(int id)
{
    if (!m_session)
        return;
    BrowserTabSet set = current();
    closeIn(set, id);
    commit(std::move(set));
}

void BrowserPaneState::reopenClosedTab()
{
    if (!m_session)
        return;
    BrowserTabSet set = current();
    if (!set.lastClosed)
        return;
    const BrowserVisit visit = *set.lastClosed;
    if (set.tabs.size() == 1 && !set.tabs.front().visit) {
        set.lastClosed.reset();
        closeIn(set, set.tabs.front().id);
        // The page is built afresh under the new id and loads the visit.
        set.tabs.front().visit = visit;
        // closeIn has just made the replacement tab active, so set.active is its id.
        m_initial.insert_or_assign(set.active, visit);
    } else if (set.isFull()) {
        // Refused: the page stays ready to reopen once a tab is closed.
        return;
    } else {
        set.lastClosed.reset();
        newTab(set, visit);
    }
    commit(std::move(set));
}

void BrowserPaneState::closeOtherTabs()
{
    if (!m_session)
        return;
    BrowserTabSet set = current();
    QList<BrowserTabEntry> kept;
    for (const BrowserTabEntry &tab : set.tabs) {
        if (tab.id == set.active) {
            kept.append(tab);
            continue;
        }
        if (tab.visit)
            set.lastClosed = tab.visit;
        m_initial.erase(tab.id);
    }
    set.tabs = std::move(kept);
    commit(std::move(set));
}

void BrowserPaneState::updateVisit(int id, const BrowserVisit &visit)
{
    if (!m_session)
        return;
    BrowserTabSet set = current();
    const qsizetype position = set.indexOf(id);
    // A page that reports the same visit again stops here without a signal. m_initial is not
    // updated either: it keeps the page the tab started with.
    if (position < 0 || set.tabs[position].visit == visit)
        return;
    set.tabs[position].visit = visit;
    commit(std::move(set));
}

bool BrowserPaneState::canAddTab() const
{
    return m_session && !current().isFull();
}

bool BrowserPaneState::canReopen() const
{
    const BrowserTabSet set = current();
    return m_session && set.lastClosed && !set.isFull();
}

bool BrowserPaneState::canCloseOthers() const
{
    return m_session && current().tabs.size() > 1;
}

std::optional<BrowserVisit> BrowserPaneState::initialVisit(int id) const
{
    if (const auto found = m_initial.find(id); found != m_initial.end())
        return found->second;
    return std::nullopt;
}

} // namespace corvel
