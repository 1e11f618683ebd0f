#pragma once

namespace corvel {

// How the local model phrases a reply. The member names are stored in the workspace
// document, so they must never change; labels and parsing live with the other stored enums.
enum class ReplyStyle { neutral, friendly, concise, informal };

} // namespace corvel
