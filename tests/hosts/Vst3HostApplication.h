#pragma once

#include <pluginterfaces/vst/ivsthostapplication.h>

// The smallest host context a VST3 plug-in accepts in initialize(): it has a
// name and creates no objects for the plug-in (no messages, no attribute
// lists), so the component and the controller must reach each other through
// the connection points directly. Lives on the test's stack.
class Vst3HostApplication : public Steinberg::Vst::IHostApplication
{
public:
    virtual ~Vst3HostApplication() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** object) override;
};
