/*
 * Turns the two C calls into C++ ones: registering the browser schemes, then building the plug-in
 * with its channel and engine and passing it to the registrar.
 */
#include "plugin/veltane_plugin_c_api.h"

#include "platform/browser/qt_web_engine.h"
#include "plugin/veltane_plugin.h"

void VeltanePluginCApiPreInitialize()
{
    corvel::browser::registerBrowserSchemes();
}

void VeltanePluginCApiRegisterWithRegistrar(void *handle)
{
    // A null handle registers nothing and reports nothing back.
    if (!handle)
        return;
    auto &registrar = *static_cast<corvel::engine::PluginRegistrar *>(handle);
    auto channel = std::make_unique<corvel::engine::MethodChannel>(
        registrar.messenger(), std::string(corvel::plugin::channelName));
    registrar.addPlugin(std::make_unique<corvel::plugin::VeltanePlugin>(
        registrar, std::move(channel), std::make_unique<corvel::browser::QtWebEngine>()));
}
