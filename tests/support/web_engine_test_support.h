#pragma once

// For tests that start the real browser engine: the engine is prepared for a headless,
// GPU-less run before the test main creates the application object, pages come from a
// loopback server, and a test skips with the reason when the engine cannot start here.

#include "platform/browser/qt_web_engine.h"
#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWebEnginePage>

namespace corvel::testing {

inline const bool webEnginePrepared = [] {
    browser::prepareHeadlessEngine();
    browser::registerBrowserSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// A profile folder for the whole test process. The engine writes into it until the
// application object is gone, so it is removed only after that, when the process ends.
inline QString webEngineProfileFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

// Empty when a page loads; otherwise why the engine cannot be used here.
inline QString webEngineProblem()
{
    static const QString problem = [] {
        QWebEnginePage page;
        bool finished = false, ok = false;
        QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool success) {
            finished = true;
            ok = success;
        });
        page.setHtml(QStringLiteral("<p>probe</p>"));
        if (!waitUntil([&] { return finished; }, 30000))
            return QStringLiteral("the browser engine did not load a page within 30 s");
        return ok ? QString() : QStringLiteral("the browser engine failed to load a page");
    }();
    return problem;
}

} // namespace corvel::testing

#define CORVEL_REQUIRE_WEB_ENGINE()                                                                \
    do {                                                                                           \
        if (const QString problem = ::corvel::testing::webEngineProblem(); !problem.isEmpty())     \
            GTEST_SKIP() << "Skipped: " << problem.toStdString();                                  \
    } while (false)
