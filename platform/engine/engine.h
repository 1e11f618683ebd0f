#pragma once

// The engine services the whole process shares: the messenger that joins the application to
// its native plug-ins, and the texture registrar whose frames the views show. Made on first
// use (a QCoreApplication must exist) and torn down when the application object is destroyed,
// so the raster thread never outlives it.

#include "platform/engine/in_process_messenger.h"
#include "platform/engine/texture_registrar.h"

namespace corvel::engine {

class Engine
{
public:
    static Engine &instance();

    InProcessMessenger &messenger() { return m_messenger; }
    TextureRegistrar &textures() { return m_textures; }

private:
    Engine() = default;

    InProcessMessenger m_messenger;
    TextureRegistrar m_textures;
};

} // namespace corvel::engine
