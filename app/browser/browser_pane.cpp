/*
 * Keeps one page widget for each tab of a BrowserSession and carries data and requests between the
 * pages, the shell and the history views. The session's changed signal and setProps both lead to
 * sync, which makes the pages, the stack and the tab strip match the session's tab set. Changes to
 * the browser data go out through report, which stores them here before telling the shell. Until
 * setProps has been called once, sync does nothing. The pages' callbacks hold a plain pointer to
 * the pane, so pages must not outlive it.
 */
#include "app/browser/browser_pane.h"

#include "app/browser/browser_history.h"
#include "app/browser/browser_tab_strip.h"
#include "app/core/translation.h"
#include "app/ui/appearance_context.h"
#include "app/ui/icon_button.h"
#include "app/ui/popup.h"
#include "app/ui/ui_scale.h"

#include <QCoro/QCoroSignal>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace corvel {

BrowserPane::BrowserPane(BrowserSession *session, std::optional<QString> initial, QWidget *parent)
    : QWidget(parent), m_state(new BrowserPaneState(session, this)),
      m_generation(session->generation())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_strip = new BrowserTabStrip(this);
    column->addWidget(m_strip);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);
    connect(session, &BrowserSession::changed, this, &BrowserPane::sync);
    if (initial) {
        // Opening waits for the event loop, so the code creating the pane can call setProps first.
        // With the pane as context, the call is dropped if the pane is destroyed before then.
        QTimer::singleShot(0, this, [this, address = *initial] { m_state->openAddress(address); });
    }
}

BrowserPane::~BrowserPane()
{
    // Tab pages close their web views; nothing may reach this pane meanwhile.
    disconnect(m_state->session(), nullptr, this, nullptr);
    // The pages go here and not later with the widget tree, because their callbacks use m_state
    // and m_props, which are still whole now. A deleted page leaves its parent, so it is not
    // deleted a second time.
    for (auto &[id, page] : m_tabs)
        delete page;
    m_tabs.clear();
}

void BrowserPane::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppearanceContext::palette(this).surface));
}

BrowserTab *BrowserPane::page(int id) const
{
    const auto found = m_tabs.find(id);
    return found == m_tabs.end() ? nullptr : found->second;
}

BrowserTab *BrowserPane::activePage() const
{
    // Null when the session is gone or its active tab has no page, as before the first sync.
    return session() ? page(session()->active()) : nullptr;
}

void BrowserPane::setProps(BrowserPaneProps props)
{
    m_props = std::move(props);
    m_initialised = true;
    if (m_history)
        m_history->setData(m_props.data.data);
    if (m_sheet)
        m_sheet->setRecordHistory(m_props.data.data.recordHistory);
    // Actions are taken every time; the pages compare their own data.
    sync();
}

void BrowserPane::report(const BrowserData &next)
{
    // A report that changes nothing reaches neither the shell nor the pages.
    if (next == m_props.data.data)
        return;
    // Later changes build on this one even before the shell hands it back.
    m_props.data.data = next;
    if (m_props.actions.onData)
        m_props.actions.onData(next);
    if (m_history)
        m_history->setData(next);
    sync();
}

BrowserTabProps BrowserPane::tabProps(int id, const BrowserTabSet &set)
{
    BrowserTabProps props;
    props.data.data = m_props.data.data;
    props.data.active = id == set.active;
    props.data.initial = m_state->initialVisit(id);
    props.data.compact = m_props.data.compact;
    props.data.tabCount = int(set.tabs.size());
    props.data.provider = m_props.data.provider;
    BrowserPane *pane = this;
    // A visit reported here goes to m_state under this tab's id, while onLoaded and onPin change
    // the browser data that the tabs share.
    props.actions.onVisit = [pane, id](const BrowserVisit &visit) {
        pane->m_state->updateVisit(id, visit);
    };
    props.actions.onLoaded = [pane](const BrowserVisit &visit) {
        // Starts from the pane's data at the time of the call, not from a copy made with the
        // callback, so when two pages load in a row the second visit is added to data that already
        // holds the first.
        pane->report(pane->m_props.data.data.addVisit(visit));
    };
    props.actions.onPin = [pane](const BrowserVisit &visit) {
        pane->report(pane->m_props.data.data.togglePin(visit));
    };
    props.actions.onHistory = [pane] { pane->showHistory(); };
    props.actions.onBack = m_props.actions.onBack;
    // Left unset in the wide layout, where the tab strip is visible instead.
    if (m_props.data.compact)
        props.actions.onTabs = [pane] { pane->showTabs(); };
    props.actions.onProvider = m_props.actions.onProvider;
    return props;
}

void BrowserPane::sync()
{
    BrowserSession *s = session();
    if (!s || !m_initialised)
        return;
    // A reset session starts again at tab 0: that is a new tab, not the one shown before.
    if (s->generation() != m_generation) {
        m_generation = s->generation();
        for (auto &[id, page] : m_tabs)
            delete page;
        m_tabs.clear();
    }
    // With pages for tabs 0, 1, 2 and a set of 0, 2, 3, page 1 is deleted, page 3 is made, and 0
    // and 2 keep their widgets. Only then do the ids in m_tabs equal those of the set, which the
    // lookups by id below rely on. set.active must be one of them, or operator[] would add a null
    // entry.
    const BrowserTabSet set = s->tabSet();
    for (auto it = m_tabs.begin(); it != m_tabs.end();) {
        if (!set.contains(it->first)) {
            delete it->second; // closes its web view
            it = m_tabs.erase(it);
        } else {
            ++it;
        }
    }
    for (const BrowserTabEntry &tab : set.tabs) {
        BrowserTab *&page = m_tabs[tab.id];
        if (!page) {
            page = new BrowserTab(m_pages);
            m_pages->addWidget(page);
        }
    }
    // Pages learn first which one is active, then the stack shows it.
    for (const BrowserTabEntry &tab : set.tabs)
        m_tabs[tab.id]->setProps(tabProps(tab.id, set));
    m_pages->setCurrentWidget(m_tabs[set.active]);

    m_strip->setVisible(!m_props.data.compact);
    BrowserTabStripProps strip;
    strip.data.tabs = set.tabs;
    strip.data.active = set.active;
    strip.data.canAdd = !set.isFull();
    strip.actions.onSelect = [this](int id) { m_state->selectTab(id); };
    strip.actions.onClose = [this](int id) { m_state->closeTab(id); };
    strip.actions.onAdd = [this] { m_state->addTab(); };
    strip.actions.onMenu = [this] {
        QMenu *menu = buildTabsMenu();
        const QWidget *anchor = m_strip->menuButton();
        // (0, height) is the button's lower left corner, so the menu opens directly below it.
        menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    };
    strip.actions.onClosePane = m_props.actions.onClose;
    m_strip->setProps(std::move(strip));
}

QMenu *BrowserPane::buildTabsMenu()
{
    // The menu is built anew for each opening, so its enabled and checked states are current.
    // deleteLater lets an earlier menu finish an event it may still be handling.
    if (m_menu)
        m_menu->deleteLater();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    const auto add = [&](const char *source, BrowserTabAction action, bool enabled) {
        QAction *item = menu->addAction(TranslationContext::tr(source));
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, [this, action] { runTabAction(action); });
        return item;
    };
    add(trNoop("История браузера"), BrowserTabAction::history, true);
    add(trNoop("Вернуть закрытую вкладку"), BrowserTabAction::restore, m_state->canReopen());
    add(trNoop("Закрыть остальные вкладки"), BrowserTabAction::closeOthers,
        m_state->canCloseOthers());
    QAction *record = add(trNoop("Сохранять историю"), BrowserTabAction::historyEnabled, true);
    record->setCheckable(true);
    record->setChecked(m_props.data.data.recordHistory);
    return menu;
}

// Shared by the strip's menu and the tabs sheet, so both carry out an action in the same way.
void BrowserPane::runTabAction(BrowserTabAction action)
{
    switch (action) {
    case BrowserTabAction::history:
        showHistory();
        break;
    case BrowserTabAction::restore:
        m_state->reopenClosedTab();
        break;
    case BrowserTabAction::closeOthers:
        m_state->closeOtherTabs();
        break;
    case BrowserTabAction::historyEnabled:
        // The first argument is false here, unlike in the history dialog's clear callback. The
        // second is the opposite of the present setting: true is reported as false.
        report(m_props.data.data.withHistory(false, !m_props.data.data.recordHistory));
        break;
    }
}

void BrowserPane::showHistory()
{
    if (m_history)
        return;
    // The lambda takes the pane as a parameter because parameters are copied into the coroutine,
    // while captures would die with the temporary lambda. The body runs at once up to co_await, so
    // m_history is set before showHistory returns and a second call finds it.
    [](QPointer<BrowserPane> self) -> QCoro::Task<> {
        QPointer<BrowserHistory> dialog = new BrowserHistory(
            self->m_props.data.data,
            [self] {
                // Clearing works on the pane's current data, which may have changed since the
                // dialog was given its copy.
                if (self)
                    self->report(self->m_props.data.data.withHistory(true));
            },
            self);
        self->m_history = dialog;
        dialog->open();
        co_await qCoro(dialog.data(), &QDialog::finished);
        if (!dialog)
            co_return;
        // Copied, because chosen() returns a reference to a member of the dialog that is about to
        // be deleted.
        const std::optional<BrowserVisit> chosen = dialog->chosen();
        dialog->deleteLater();
        if (self && chosen)
            self->m_state->openVisit(*chosen);
    }(this);
}

void BrowserPane::showTabs()
{
    if (m_sheet)
        return;
    [](QPointer<BrowserPane> self) -> QCoro::Task<> {
        auto *sheet = new BrowserTabsSheet(self->m_state, self->m_props.data.data.recordHistory);
        self->m_sheet = sheet;
        const std::optional<int> result = co_await presentPopup(self, sheet, 420);
        // The number is checked before it is cast, and no result runs nothing. historyEnabled is
        // the upper bound, so an action placed after it in the enum would be ignored until the
        // bound is moved.
        if (!self || !result || *result < 0 || *result > int(BrowserTabAction::historyEnabled))
            co_return;
        self->runTabAction(BrowserTabAction(*result));
    }(this);
}

} // namespace corvel
