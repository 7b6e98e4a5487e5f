#pragma once

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <utility>
#include <vector>

// The event loop a Linux VST3 host lends a plug-in's editor (Linux::IRunLoop, which the plug-in
// asks its IPlugFrame for): the plug-in registers file descriptors (its X connection, its message
// queue) and timers, and the host calls them back from its own thread, which thereby becomes the
// plug-in's message thread. Here that is whoever calls pump(). Lives on the test's stack.
class Vst3RunLoop : public Steinberg::Linux::IRunLoop
{
public:
    virtual ~Vst3RunLoop() = default;

    // Calls the handlers of readable descriptors and the timers that fall due, for the given time.
    void pump (int milliseconds);

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // True while the plug-in has anything registered.
    bool inUse() const { return ! eventHandlers.empty() || ! timers.empty(); }

private:
    using Clock = std::chrono::steady_clock;

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    std::vector<std::pair<Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor>> eventHandlers;
    std::vector<Timer> timers;
};
