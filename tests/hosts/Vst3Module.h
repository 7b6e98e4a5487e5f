#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#include <string>

// A VST3 module loaded the way a Linux host loads it: dlopen the shared
// library inside the bundle, call its ModuleEntry with the library handle,
// then GetPluginFactory. The destructor releases the factory, calls
// ModuleExit and unloads the library. (Windows hosts call InitDll/ExitDll
// without arguments instead of ModuleEntry/ModuleExit; macOS hosts call
// bundleEntry/bundleExit with the bundle reference.)
class Vst3Module
{
public:
    explicit Vst3Module (const std::string& sharedLibraryPath);
    ~Vst3Module();

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
    std::string error; // why loading stopped, empty when it did not

    // The address of an exported symbol, or null.
    void* symbol (const char* name) const;
};
