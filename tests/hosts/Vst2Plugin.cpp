/*
 * Loads a VST 2 shared library with dlopen, finds VSTPluginMain and keeps the effect record it
 * returns. All later calls go through that record's dispatcher. When a step fails, error says
 * which one and effect stays null. close sends effClose at most once and then nulls effect, so the
 * destructor's own close does nothing after an explicit one.
 */
#include "Vst2Plugin.h"

#include <dlfcn.h>

Vst2Plugin::Vst2Plugin (const std::string& sharedLibraryPath, Vst2HostCallback callback)
{
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here rather than partway
    // through a test.
    handle = dlopen (sharedLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        const char* reason = dlerror();
        error = "dlopen failed: " + std::string (reason != nullptr ? reason : "unknown");
        return;
    }

    pluginMain = reinterpret_cast<Vst2PluginMain> (dlsym (handle, "VSTPluginMain"));

    if (pluginMain == nullptr)
    {
        error = "no VSTPluginMain export";
        return;
    }

    effect = pluginMain (callback);
}

Vst2Plugin::~Vst2Plugin()
{
    close();

    if (handle != nullptr)
        dlclose (handle);
}

std::intptr_t Vst2Plugin::dispatch (std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt)
{
    // There is no null check here, so callers may dispatch only while effect is set.
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

std::vector<std::uint8_t> Vst2Plugin::chunk (std::int32_t programOnly)
{
    void* data = nullptr;
    const auto size = dispatch (Vst2Opcode::getChunk, programOnly, 0, &data);

    if (data == nullptr || size <= 0)
        return {};

    // The buffer belongs to the plug-in, so its bytes are copied into the returned vector.
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    return { bytes, bytes + size };
}

void Vst2Plugin::close()
{
    if (effect != nullptr)
    {
        // effClose deletes the plug-in; the record is gone afterwards.
        effect->dispatcher (effect, Vst2Opcode::close, 0, 0, nullptr, 0.0f);
        effect = nullptr;
    }
}
