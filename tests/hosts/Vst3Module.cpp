/*
 * Loads a VST3 shared library, calls ModuleEntry and fetches the factory, stopping at the first
 * failure with `error` set. The destructor undoes only the steps that succeeded, in reverse order.
 */
#include "Vst3Module.h"

#include <dlfcn.h>

using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (PLUGIN_API*) ();

Vst3Module::Vst3Module (const std::string& sharedLibraryPath)
{
    // RTLD_NOW resolves every symbol at load, so unresolved ones fail here; RTLD_LOCAL keeps the
    // library's symbols out of the global namespace.
    handle = dlopen (sharedLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        const char* reason = dlerror();
        error = "dlopen failed: " + std::string (reason != nullptr ? reason : "unknown");
        return;
    }

    auto entry = reinterpret_cast<ModuleEntryFunction> (symbol ("ModuleEntry"));

    if (entry == nullptr)
    {
        error = "no ModuleEntry export";
        return;
    }

    // Recorded so ModuleExit is called only after a ModuleEntry that returned true.
    entered = entry (handle);

    if (! entered)
    {
        error = "ModuleEntry returned false";
        return;
    }

    auto getFactory = reinterpret_cast<GetFactoryFunction> (symbol ("GetPluginFactory"));

    if (getFactory == nullptr)
    {
        error = "no GetPluginFactory export";
        return;
    }

    factory = getFactory();

    if (factory == nullptr)
        error = "GetPluginFactory returned null";
}

Vst3Module::~Vst3Module()
{
    // The factory is released before ModuleExit and dlclose, because release runs code inside the
    // library.
    if (factory != nullptr)
        factory->release();

    if (entered)
        if (auto exit = reinterpret_cast<ModuleExitFunction> (symbol ("ModuleExit")))
            exit();

    if (handle != nullptr)
        dlclose (handle);
}

void* Vst3Module::symbol (const char* name) const
{
    // A null handle gives null without calling dlsym.
    return handle != nullptr ? dlsym (handle, name) : nullptr;
}
