/*
 * Holds paths in arrival order; offer() does all the checking, so next() just takes the front.
 */
#include "runner/model_open_queue.h"

namespace corvel::runner {

bool ModelOpenQueue::offer(const QByteArray &path)
{
    if (path.isEmpty() || path.size() > kMaxPathBytes || size() >= kLimit)
        return false;
    if (path.contains('\0'))
        return false;
    m_paths.push_back(QString::fromUtf8(path));
    return true;
}

std::optional<QString> ModelOpenQueue::next()
{
    if (m_paths.empty())
        return std::nullopt;
    // Moved out first, because pop_front() destroys the element.
    QString path = std::move(m_paths.front());
    m_paths.pop_front();
    return path;
}

} // namespace corvel::runner
