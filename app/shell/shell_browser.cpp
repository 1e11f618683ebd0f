#include "app/shell/shell_browser.h"

#include "app/shell/shell_controller.h"

namespace corvel {

ShellBrowser::ShellBrowser(ShellController &controller, QObject *parent)
    : QObject(parent), m_controller(controller)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kBrowserFlushRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &ShellBrowser::flushBrowser);
    // Emptied browser data (the local data was deleted): both tab sets start afresh and a
    // save still waiting for its turn has nothing left to store.
    connect(&controller, &ShellController::browserReset, this, [this] {
        cancelFlush();
        m_desktopSession.reset();
        m_phoneSession.reset();
        emit dataChanged();
    });
}

ShellBrowser::~ShellBrowser()
{
    cancelFlush();
}

void ShellBrowser::updateBrowser(const BrowserData &data)
{
    if (data == m_controller.browserData())
        return;
    m_controller.setBrowserData(data);
    emit dataChanged();
    flushBrowser();
}

void ShellBrowser::searchWith(SearchProvider provider)
{
    m_controller.setPendingProvider(provider);
    flushBrowser();
}

void ShellBrowser::flushBrowser()
{
    m_retry.stop();
    // Another action holds the store; the data waits, and whatever is newest by then goes.
    if (m_controller.busy()) {
        m_retry.start();
        return;
    }
    const Workspace &stored = m_controller.workspace();
    const std::optional<SearchProvider> &pending = m_controller.pendingProvider();
    if (stored.browser == m_controller.browserData() &&
        (!pending || *pending == stored.searchProvider)) {
        m_controller.clearPendingProvider();
        return;
    }
    // The save folds the live data and the pending provider into the workspace.
    m_controller.perform(
        [this]() -> QCoro::Task<> { co_await m_controller.save(m_controller.workspace()); },
        QStringLiteral("Не удалось сохранить данные браузера."));
}

void ShellBrowser::cancelFlush()
{
    m_retry.stop();
}

} // namespace corvel
