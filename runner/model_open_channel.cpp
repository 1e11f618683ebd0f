/*
 * Serves the application's "next" calls from the queue, one path per call, and signals "available"
 * in the other direction.
 */
#include "runner/model_open_channel.h"

namespace corvel::runner {

ModelOpenChannel::ModelOpenChannel(engine::BinaryMessenger &messenger, ModelOpenQueue &queue)
    : m_channel(messenger, kModelOpenChannel)
{
    // The handler keeps a reference to the queue, so the queue must live at least until the
    // destructor puts an empty handler in its place.
    m_channel.setMethodCallHandler(
        [&queue](const engine::MethodCall &call, engine::MethodResult result) {
            if (call.method != "next") {
                result.notImplemented();
                return;
            }
            if (const std::optional<QString> path = queue.next())
                result.success(engine::EncodableValue(path->toStdString()));
            else
                result.success();
        });
}

ModelOpenChannel::~ModelOpenChannel()
{
    m_channel.setMethodCallHandler({});
}

void ModelOpenChannel::notifyAvailable()
{
    m_channel.invokeMethod("available", engine::EncodableValue());
}

} // namespace corvel::runner
