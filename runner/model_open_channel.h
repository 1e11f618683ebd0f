#pragma once

// The runner's end of the model-open channel: the application asks "next" for the oldest
// handed-over model file (null when none waits), and hears "available" whenever one arrives.

#include "platform/engine/binary_messenger.h"
#include "platform/engine/method_channel.h"
#include "runner/model_open_queue.h"

#include <memory>

namespace corvel::runner {

inline constexpr char kModelOpenChannel[] = "com.dastrim.corvel/model-open";

class ModelOpenChannel
{
public:
    ModelOpenChannel(engine::BinaryMessenger &messenger, ModelOpenQueue &queue);
    // Removes the handler: no call reaches the queue after this.
    ~ModelOpenChannel();

    // Tells the application that a path waits; its answer is not awaited.
    void notifyAvailable();

private:
    engine::MethodChannel m_channel;
};

} // namespace corvel::runner
