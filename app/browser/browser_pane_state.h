#pragma once

// The tab commands of one browser pane over its session: open, select, add, close, reopen and
// close the others, with the limit of eight tabs. It also remembers which page each tab loads
// when it is first shown, so that tabs a new pane finds in its session load only once they
// are looked at. The shell drives the desktop pane through openAddress, selectTab, addTab and
// closeTab.

#include "app/browser/browser_session.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <optional>

namespace corvel {

class BrowserPaneState : public QObject
{
    Q_OBJECT

public:
    // The session outlives the state (the shell owns it).
    explicit BrowserPaneState(BrowserSession *session, QObject *parent = nullptr);

    BrowserSession *session() const { return m_session; }

    // A web address handed in from outside (a cited source) in a new tab; anything but an
    // http or https address with a host and no user information is ignored. With eight tabs
    // open the active one makes room.
    void openAddress(const QString &uri);
    // Shows an existing tab; anything else is ignored.
    void selectTab(int id);
    // A new blank tab, unless eight are open.
    void addTab();
    // The tab goes; its page becomes the one to reopen. The last tab is replaced by a new
    // blank one.
    void closeTab(int id);

    // Brings the last closed page back: into the only tab when that is blank, else into a new
    // tab. With eight tabs open nothing happens and the page stays ready to reopen.
    void reopenClosedTab();
    // Keeps only the active tab; the last page among the others becomes the one to reopen.
    void closeOtherTabs();
    // A page chosen in the history, in a new tab; with eight tabs open the active one makes
    // room.
    void openVisit(const BrowserVisit &visit);
    // A tab's page moved or changed its label. Ignored for a tab that is gone or when nothing
    // differs.
    void updateVisit(int id, const BrowserVisit &visit);

    bool canAddTab() const;
    bool canReopen() const;
    bool canCloseOthers() const;

    // The page the tab loads when it first becomes the active one.
    std::optional<BrowserVisit> initialVisit(int id) const;

private:
    BrowserTabSet current() const;
    // Applies a whole command at once: the pages to load first, then the tabs.
    void commit(BrowserTabSet next);
    void newTab(BrowserTabSet &set, std::optional<BrowserVisit> visit);
    void closeIn(BrowserTabSet &set, int id);
    void rememberInitialVisits();
    void followSession();

    QPointer<BrowserSession> m_session;
    std::map<int, BrowserVisit> m_initial;
    int m_generation = 0;
};

} // namespace corvel
