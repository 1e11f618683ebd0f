#include "platform/browser/controller_hand_over.h"

#include <QTimer>

namespace corvel::browser {

namespace {

// The surface usually comes within a turn or two, so the first looks are on every turn; a
// view that takes longer is looked at every few milliseconds, not in a busy loop.
constexpr int quickTurns = 16;
constexpr int slowInterval = 5;

} // namespace

ControllerHandOver::ControllerHandOver(std::chrono::milliseconds limit) : m_limit(limit) {}

ControllerHandOver::~ControllerHandOver()
{
    m_alive.reset();
    for (Waiting &waiting : m_waiting) {
        if (waiting.controller)
            waiting.controller->close();
    }
}

void ControllerHandOver::add(std::shared_ptr<Controller> controller, Completion completion)
{
    m_waiting.push_back(
        {std::move(controller), std::move(completion), QDeadlineTimer(m_limit.count())});
    schedule();
}

void ControllerHandOver::schedule()
{
    if (m_scheduled || m_waiting.empty())
        return;
    m_scheduled = true;
    QTimer::singleShot(m_turns < quickTurns ? 0 : slowInterval, &m_context, [this] {
        m_scheduled = false;
        look();
    });
}

void ControllerHandOver::look()
{
    const std::weak_ptr<bool> alive = m_alive;
    while (!m_waiting.empty()) {
        Waiting &first = m_waiting.front();
        const bool ready = first.controller && first.controller->canRender();
        if (!ready && !first.deadline.hasExpired()) {
            ++m_turns;
            break;
        }
        Waiting done = std::move(first);
        m_waiting.pop_front();
        m_turns = 0;
        if (!ready && done.controller) {
            done.controller->close();
            done.controller.reset();
        }
        if (done.completion)
            done.completion(ready, ready ? std::move(done.controller) : nullptr);
        if (alive.expired())
            return; // the completion let go of the environment, and of this
    }
    schedule();
}

} // namespace corvel::browser
