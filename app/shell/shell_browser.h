#pragma once

// The shell's side of the embedded browsers: the tab sets of the desktop pane and of the phone
// browser, which live as long as the shell, and the path by which the browsers' data and a
// search provider chosen in them reach the workspace. Browsers never write the workspace; they
// report here, and the data is saved as soon as no other action runs (retried every 120 ms
// while one does, the newest data winning).

#include "app/browser/browser_session.h"
#include "app/core/browser_data.h"
#include "app/core/search_provider.h"

#include <QObject>
#include <QTimer>

namespace corvel {

class ShellController;

inline constexpr int kBrowserFlushRetryMs = 120;

class ShellBrowser : public QObject
{
    Q_OBJECT
public:
    explicit ShellBrowser(ShellController &controller, QObject *parent = nullptr);
    ~ShellBrowser() override;

    BrowserSession *desktopSession() { return &m_desktopSession; }
    BrowserSession *phoneSession() { return &m_phoneSession; }

    // The browsers' data callback: new data becomes the live data and is saved.
    void updateBrowser(const BrowserData &data);
    // The search provider chosen in a browser or on the settings page.
    void searchWith(SearchProvider provider);
    // Saves the live data and a pending provider once the shell is idle.
    void flushBrowser();
    // Drops a pending retry (the workspace is being replaced, or the shell goes).
    void cancelFlush();
    bool flushPending() const { return m_retry.isActive(); }

signals:
    // The live data changed; the browsers show it.
    void dataChanged();

private:
    ShellController &m_controller;
    BrowserSession m_desktopSession;
    BrowserSession m_phoneSession;
    QTimer m_retry;
};

} // namespace corvel
