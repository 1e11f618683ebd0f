#pragma once

namespace corvel {

// How the local model phrases a reply. The member names are stored in the workspace
// document, so they must never change; labels and parsing live with the other stored enums.
// Free of Qt, so that the model engine can include it.
enum class ReplyStyle
{
    neutral,
    friendly,
    concise,
    informal
};

} // namespace corvel
