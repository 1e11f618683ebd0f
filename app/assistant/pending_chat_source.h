#pragma once

// The cited-source record of the workspace document, declared here with its fields until the
// workspace records are available to this library; then this header goes and the workspace's
// own declaration takes its place.

#include <QString>

#include <optional>

namespace corvel {

// One cited source of an answer.
struct ChatSource
{
    QString title;
    QString url; // always https on one of the reference hosts
    QString extract;
    // The knowledge-base item of an encyclopedia article; used while an answer is composed
    // and never stored.
    std::optional<QString> wikibaseItem;

    friend bool operator==(const ChatSource &, const ChatSource &) = default;
};

} // namespace corvel
