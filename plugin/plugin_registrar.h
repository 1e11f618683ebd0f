#pragma once

// What a native plug-in is given when the runner registers it: the messenger its channels
// talk over, the texture registrar its views draw into, and the window hosting the engine's
// view. The registrar owns the plug-ins registered with it and destroys them, newest first,
// when it is destroyed at engine shutdown.

#include "platform/engine/binary_messenger.h"
#include "platform/engine/texture_registrar.h"

#include <memory>
#include <vector>

class QWidget;

namespace corvel::plugin {

class Plugin
{
public:
    virtual ~Plugin() = default;
};

class PluginRegistrar
{
public:
    PluginRegistrar(engine::BinaryMessenger &messenger, engine::TextureRegistrar *textures,
                    QWidget *view = nullptr)
        : m_messenger(messenger), m_textures(textures), m_view(view)
    {}
    ~PluginRegistrar()
    {
        while (!m_plugins.empty())
            m_plugins.pop_back();
    }
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    engine::BinaryMessenger &messenger() { return m_messenger; }
    engine::TextureRegistrar *textureRegistrar() { return m_textures; }
    QWidget *view() { return m_view; }

    void addPlugin(std::unique_ptr<Plugin> plugin) { m_plugins.push_back(std::move(plugin)); }

private:
    engine::BinaryMessenger &m_messenger;
    engine::TextureRegistrar *m_textures;
    QWidget *m_view;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

} // namespace corvel::plugin
