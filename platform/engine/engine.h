#pragma once

// The engine services the whole process shares: the messenger that joins the application to
// its native plug-ins, the texture registrar whose frames the views show, and the registrar
// that owns the plug-ins. Made on first use (a QCoreApplication must exist) and torn down when
// the application object is destroyed, so the raster thread never outlives it. Plug-ins go
// first, while the textures and the messenger they use still exist.

#include "platform/engine/in_process_messenger.h"
#include "platform/engine/plugin_registrar.h"
#include "platform/engine/texture_registrar.h"

namespace corvel::engine {

class Engine
{
public:
    static Engine &instance();

    InProcessMessenger &messenger() { return m_messenger; }
    TextureRegistrar &textures() { return m_textures; }
    PluginRegistrar &plugins() { return m_plugins; }

private:
    Engine() = default;

    InProcessMessenger m_messenger;
    TextureRegistrar m_textures;
    PluginRegistrar m_plugins{m_messenger.platform(), m_textures};
};

} // namespace corvel::engine
