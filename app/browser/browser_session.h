#pragma once

// The tabs of one browser surface. The shell keeps one session for the desktop pane and one
// for the phone browser for as long as it runs, so a pane that is rebuilt, or a phone page
// that is closed and opened again, finds its tabs as it left them.

#include "app/core/browser_data.h"

#include <QList>
#include <QObject>

#include <optional>

namespace corvel {

struct BrowserTabEntry
{
    int id = 0;
    // Nothing for a blank tab, which shows the start page.
    std::optional<BrowserVisit> visit;

    bool operator==(const BrowserTabEntry &) const = default;
};

// A session's whole state as one value, so that a command is a change from one value to the
// next.
struct BrowserTabSet
{
    static constexpr int kMaxTabs = 8;

    // In screen order, which is the order the ids were added in.
    QList<BrowserTabEntry> tabs{BrowserTabEntry{}};
    // Ids are never reused until a reset.
    int nextId = 1;
    // Always the id of one of the tabs.
    int active = 0;
    // The page that "reopen closed tab" brings back.
    std::optional<BrowserVisit> lastClosed;

    // -1 when there is no such tab.
    qsizetype indexOf(int id) const;
    bool contains(int id) const { return indexOf(id) >= 0; }
    bool isFull() const { return tabs.size() >= kMaxTabs; }

    bool operator==(const BrowserTabSet &) const = default;
};

class BrowserSession : public QObject
{
    Q_OBJECT

public:
    explicit BrowserSession(QObject *parent = nullptr);

    // A copy, in tab order.
    QList<BrowserTabEntry> tabs() const { return m_set.tabs; }
    int active() const { return m_set.active; }
    const BrowserTabSet &tabSet() const { return m_set; }

    // Counts the resets, so that a view can tell the blank tab 0 of a reset session from the
    // tab 0 it showed before.
    int generation() const { return m_generation; }

    // Back to one blank tab with id 0 and nothing to reopen; listeners are told.
    void reset();

    // Replaces the tab set; listeners are told when it differs from the one held.
    void update(BrowserTabSet next);

signals:
    // After every change of the tabs.
    void changed(corvel::BrowserSession *session);

private:
    BrowserTabSet m_set;
    int m_generation = 0;
};

} // namespace corvel
