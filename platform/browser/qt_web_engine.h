#pragma once

// The QtWebEngine back-end of the browser-engine interface: one shared profile as the
// environment, one page in a never-shown view per controller.

#include "platform/browser/browser_engine.h"

namespace corvel::browser {

// Registers the custom scheme that serves pages from memory. Must run before the
// application object is created.
void registerBrowserSchemes();

// Chromium switches for a headless, GPU-less run (offscreen tests, CI); call before the
// application object exists. Adds the sandbox switch only when running as root.
void prepareHeadlessEngine();

class QtWebEngine : public Engine
{
public:
    QtWebEngine();
    ~QtWebEngine() override;

    bool
    createEnvironment(const QString &userDataFolder,
                      std::function<void(bool, std::shared_ptr<Environment>)> completion) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Web error status for one of Chromium's network error codes (negative numbers).
WebErrorStatus webErrorStatusForNetError(int netError);
// Web error status for a failed load as QtWebEngine reports it.
WebErrorStatus webErrorStatusForLoad(int errorDomain, int errorCode);

} // namespace corvel::browser
