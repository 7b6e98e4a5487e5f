#pragma once

#include "Vst2Effect.h"

#include <cstdint>
#include <string>
#include <vector>

// A VST 2.4 plug-in loaded the way a Linux host loads it: dlopen the shared
// object, call VSTPluginMain with the host's callback and keep the effect
// record it returns. The destructor closes the effect (effClose) unless the
// test did, then unloads the library.
class Vst2Plugin
{
public:
    Vst2Plugin (const std::string& sharedLibraryPath, Vst2HostCallback callback);
    ~Vst2Plugin();

    Vst2Plugin (const Vst2Plugin&) = delete;
    Vst2Plugin& operator= (const Vst2Plugin&) = delete;

    std::intptr_t dispatch (std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                            void* ptr = nullptr, float opt = 0.0f);
    void close();

    // The state a host saves with its project (effGetChunk): the bank chunk, or the program
    // chunk when programOnly is 1. Empty when the plug-in hands over none.
    std::vector<std::uint8_t> chunk (std::int32_t programOnly = 0);

    void* handle = nullptr;
    Vst2PluginMain pluginMain = nullptr;
    Vst2Effect* effect = nullptr; // null when VSTPluginMain refused
    std::string error;            // why loading stopped before VSTPluginMain, empty when it did not
};
