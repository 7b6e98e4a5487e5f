#pragma once

#include "Vst3RunLoop.h"

#include <pluginterfaces/gui/iplugview.h>

// The host's side of an open VST3 editor (IPlugFrame): it takes the view's size requests as
// they are, and on Linux hands out the host's run loop, which the plug-in asks the frame for.
// Lives on the test's stack.
class Vst3PlugFrame : public Steinberg::IPlugFrame
{
public:
    explicit Vst3PlugFrame (Vst3RunLoop& loop) : runLoop (loop) {}
    virtual ~Vst3PlugFrame() = default;

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Vst3RunLoop& runLoop;
};
