#pragma once

// The entry points the runner looks up in the shared library.

#if defined(__GNUC__)
#define VELTANE_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define VELTANE_PLUGIN_EXPORT
#endif

extern "C" {

// Must be called before the application object exists: registers the URL scheme that
// serves in-memory pages (the browser engine accepts new schemes only then).
VELTANE_PLUGIN_EXPORT void VeltanePluginCApiPreInitialize();

// registrar is a corvel::engine::PluginRegistrar; it owns the plug-in from then on.
VELTANE_PLUGIN_EXPORT void VeltanePluginCApiRegisterWithRegistrar(void *registrar);
}
