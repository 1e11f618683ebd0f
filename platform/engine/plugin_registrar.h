#pragma once

// What a native plug-in gets when it is registered: the messenger end that native code uses,
// the texture registrar, and the window of the engine's view. The registrar owns the plug-ins
// and releases them, newest first, when the engine shuts down.

#include "platform/engine/binary_messenger.h"
#include "platform/engine/texture_registrar.h"

#include <QPointer>
#include <QWindow>

#include <memory>
#include <vector>

namespace corvel::engine {

class Plugin
{
public:
    virtual ~Plugin() = default;
};

class PluginRegistrar
{
public:
    PluginRegistrar(BinaryMessenger &messenger, TextureRegistrar &textures)
        : m_messenger(messenger), m_textures(textures)
    {}
    ~PluginRegistrar()
    {
        while (!m_plugins.empty())
            m_plugins.pop_back();
    }
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    BinaryMessenger &messenger() { return m_messenger; }
    TextureRegistrar &textures() { return m_textures; }

    // The window that shows the application; null until the host window exists.
    QWindow *view() const { return m_view; }
    void setView(QWindow *view) { m_view = view; }

    void addPlugin(std::unique_ptr<Plugin> plugin) { m_plugins.push_back(std::move(plugin)); }
    std::size_t pluginCount() const { return m_plugins.size(); }

private:
    BinaryMessenger &m_messenger;
    TextureRegistrar &m_textures;
    QPointer<QWindow> m_view;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

} // namespace corvel::engine
