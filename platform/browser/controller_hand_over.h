#pragma once

// Hands new controllers over once their views can render. An engine view gets its render
// surface a little after it is made (on a later turn of the event loop), and a controller
// handed over before that could not capture a single frame; so each one waits here, in the
// order it was made, until it can render or its time is up.

#include "platform/browser/browser_engine.h"

#include <QDeadlineTimer>
#include <QObject>

#include <deque>

namespace corvel::browser {

class ControllerHandOver
{
public:
    using Completion = std::function<void(bool ok, std::shared_ptr<Controller>)>;

    explicit ControllerHandOver(std::chrono::milliseconds limit = renderWaitLimit);
    ~ControllerHandOver();
    ControllerHandOver(const ControllerHandOver &) = delete;
    ControllerHandOver &operator=(const ControllerHandOver &) = delete;

    // Completes later, never inside this call: with the controller once it can render, or
    // with a failure (the controller closed) when it cannot within the limit. Completions
    // run in the order of add; none runs once this object is gone.
    void add(std::shared_ptr<Controller> controller, Completion completion);

private:
    struct Waiting
    {
        std::shared_ptr<Controller> controller;
        Completion completion;
        QDeadlineTimer deadline;
    };

    void schedule();
    void look();

    std::chrono::milliseconds m_limit;
    std::deque<Waiting> m_waiting;
    int m_turns = 0; // looks at the first controller in line so far
    bool m_scheduled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // expires with this object
    QObject m_context;
};

} // namespace corvel::browser
