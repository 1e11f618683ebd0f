#pragma once

// Model files handed over by later starts, waiting for the application to fetch them.

#include <QByteArray>
#include <QString>

#include <deque>
#include <optional>

namespace corvel::runner {

class ModelOpenQueue
{
public:
    static constexpr int kLimit = 4;
    static constexpr qsizetype kMaxPathBytes = 32768;

    // Accepts a path of 1..32,768 bytes without a zero byte while fewer than four wait.
    bool offer(const QByteArray &path);
    // The oldest waiting path, removed; none when nothing waits.
    std::optional<QString> next();
    qsizetype size() const { return qsizetype(m_paths.size()); }

private:
    std::deque<QString> m_paths;
};

} // namespace corvel::runner
