/*
 * Checks that a PluginRegistrar destroys its plug-ins in reverse order of adding, while its
 * messenger still works. Each Recorder calls the messenger from its destructor and then logs its
 * name, so both the order and the access are exercised when the inner block ends.
 */
#include "platform/engine/in_process_messenger.h"
#include "platform/engine/plugin_registrar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace corvel::engine;

TEST(PluginRegistrar, PlugInsGoNewestFirstWhileTheirServicesStillExist)
{
    // Declared outside the inner block because the destructors write to it and the test reads it
    // afterwards.
    std::vector<std::string> order;
    struct Recorder : Plugin
    {
        Recorder(std::vector<std::string> &log, std::string name, PluginRegistrar &registrar)
            : m_log(log), m_name(std::move(name)), m_registrar(registrar)
        {}
        ~Recorder() override
        {
            // Still usable while plug-ins are released.
            m_registrar.messenger().setMessageHandler(m_name, nullptr);
            m_log.push_back(m_name);
        }
        std::vector<std::string> &m_log;
        std::string m_name;
        PluginRegistrar &m_registrar;
    };
    {
        InProcessMessenger messenger;
        TextureRegistrar textures;
        // Declared last, so it is destroyed first, while the messenger and the textures it refers
        // to still exist.
        PluginRegistrar registrar(messenger.platform(), textures);
        registrar.addPlugin(std::make_unique<Recorder>(order, "dialogs", registrar));
        registrar.addPlugin(std::make_unique<Recorder>(order, "web view", registrar));
        EXPECT_EQ(registrar.pluginCount(), 2u);
        EXPECT_EQ(registrar.view(), nullptr);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"web view", "dialogs"}));
}
