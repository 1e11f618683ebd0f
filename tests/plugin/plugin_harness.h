#pragma once

// Drives the plug-in from the application end of an in-process messenger, with the scripted
// browser engine underneath. Every channel event is recorded in arrival order.

#include "platform/browser/fake_browser_engine.h"
#include "platform/engine/in_process_messenger.h"
#include "platform/engine/standard_method_codec.h"
#include "platform/engine/texture_registrar.h"
#include "plugin/veltane_plugin.h"
#include "tests/support/event_wait.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

namespace corvel::plugin::testing {

// The channel the application talks to the plug-in on.
inline const std::string kChannel = "com.norvantis.veltane";

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;

struct Event
{
    std::string name;
    EncodableMap map;

    std::string text(const char *key) const
    {
        const EncodableValue *value = map.find(key);
        const std::string *text = value ? value->getIf<std::string>() : nullptr;
        return text ? *text : std::string("<none>");
    }
};

inline void settle()
{
    // Every fake completion is a zero-delay timer; a few rounds drain chains of them.
    for (int round = 0; round < 50; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Waits for work done on another thread (the texture registrar's raster thread).
inline bool waitUntilFor(const std::function<bool()> &condition)
{
    return corvel::testing::waitUntil(condition);
}

class PluginHarness
{
public:
    // With no engine given, the scripted one is used and reachable through fake.
    explicit PluginHarness(VeltanePlugin::Options options = {},
                           std::unique_ptr<browser::Engine> engine = {})
    {
        if (options.userDataFolder.isEmpty())
            options.userDataFolder = m_folder.path() + QStringLiteral("/profile");
        if (!engine) {
            auto scripted = std::make_unique<browser::FakeEngine>();
            fake = scripted.get();
            engine = std::move(scripted);
        }
        auto channel = std::make_unique<engine::MethodChannel>(m_messenger.platform(), kChannel);
        m_plugin = std::make_unique<VeltanePlugin>(m_registrar, std::move(channel),
                                                   std::move(engine), std::move(options));
        m_messenger.application().setMessageHandler(
            kChannel, [this](const engine::Bytes &message, engine::BinaryResponder respond) {
                const engine::MethodCall call =
                    engine::StandardMethodCodec::decodeMethodCall(message);
                const EncodableMap *map = call.arguments.getIf<EncodableMap>();
                events.push_back({call.method, map ? *map : EncodableMap()});
                EncodableValue answer;
                if (call.method == "onNavigationRequest")
                    answer = decide(events.back().map);
                respond(engine::StandardMethodCodec::encodeSuccessEnvelope(answer));
            });
    }

    ~PluginHarness() { m_plugin.reset(); }

    // Sends a call and waits for its answer; nothing when no answer came.
    std::optional<MethodResponse> call(const std::string &method, const EncodableValue &args,
                                       bool wait = true)
    {
        auto response = std::make_shared<std::optional<MethodResponse>>();
        send(method, args, response);
        if (wait)
            waitFor([&] { return response->has_value(); });
        return *response;
    }

    void send(const std::string &method, const EncodableValue &args,
              std::shared_ptr<std::optional<MethodResponse>> response)
    {
        m_messenger.application().send(
            kChannel, engine::StandardMethodCodec::encodeMethodCall({method, args}),
            [response](std::optional<engine::Bytes> reply) {
                if (reply && !reply->empty())
                    *response = engine::StandardMethodCodec::decodeEnvelope(*reply);
                else
                    *response = MethodResponse{};
            });
    }

    std::optional<MethodResponse> viewCall(std::int64_t id, const std::string &method,
                                           EncodableMap args = {})
    {
        EncodableMap full{{"controllerId", EncodableValue(std::int32_t(id))}};
        for (const auto &[key, value] : args)
            full.append(key, value);
        return call(method, full);
    }

    std::int64_t create(std::int64_t id, EncodableMap args = {})
    {
        const auto response = viewCall(id, "create", std::move(args));
        return response && response->value.isInteger() ? response->value.integerValue() : -99;
    }

    std::vector<std::string> eventNames() const
    {
        std::vector<std::string> names;
        for (const Event &event : events)
            names.push_back(event.name);
        return names;
    }

    const Event *lastEvent(const std::string &name) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->name == name)
                return &*it;
        }
        return nullptr;
    }

    engine::TextureRegistrar &textures() { return m_textures; }
    void destroyPlugin() { m_plugin.reset(); }

    // Waits for the condition: a few event-loop rounds for the scripted engine; tests on the
    // real engine replace it with a wait until a deadline.
    std::function<bool(const std::function<bool()> &)> waitFor =
        [](const std::function<bool()> &condition) {
            settle();
            return condition();
        };

    browser::FakeEngine *fake = nullptr;
    std::vector<Event> events;
    std::function<EncodableValue(const EncodableMap &)> decide = [](const EncodableMap &) {
        return EncodableValue(true);
    };

private:
    QTemporaryDir m_folder;
    engine::InProcessMessenger m_messenger;
    engine::TextureRegistrar m_textures;
    engine::PluginRegistrar m_registrar{m_messenger.platform(), m_textures};
    std::unique_ptr<VeltanePlugin> m_plugin;
};

} // namespace corvel::plugin::testing
