/*
 * Keeps the plug-in's file descriptors and timers in two vectors. pump() repeats until its
 * deadline: it fires the timers that are due, then polls the registered descriptors for at most
 * the time left to the next timer or the deadline. It then calls the handlers whose descriptors
 * are ready. All callbacks run on the thread calling pump().
 */
#include "Vst3RunLoop.h"

#include <poll.h>

#include <algorithm>

using namespace Steinberg;

namespace Steinberg::Linux
{
DEF_CLASS_IID (IRunLoop)
}

void Vst3RunLoop::pump (int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

    for (auto now = Clock::now(); now < end; now = Clock::now())
    {
        // Handlers may register or unregister others while called: work on copies.
        const auto timersNow = timers;

        for (const auto& timer : timersNow)
        {
            // Each copied timer is looked up again in the live list. A timer that an earlier
            // handler in this pass unregistered is therefore skipped.
            const auto registered = std::find_if (timers.begin(), timers.end(),
                                                  [&] (const Timer& t) { return t.handler == timer.handler; });

            if (registered != timers.end() && registered->due <= now)
            {
                // The next due time counts from now, not from the old due time, so a late timer
                // fires once rather than catching up. With a 10 ms interval reached 25 ms late, it
                // fires once and is next due 10 ms later.
                registered->due = now + registered->interval;
                timer.handler->onTimer();
            }
        }

        // The wait is the smaller of the time to the deadline and the time to each timer's next
        // due point, truncated to whole milliseconds.
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds> (end - now);
        for (const auto& timer : timers)
            wait = std::min (wait, std::chrono::duration_cast<std::chrono::milliseconds> (timer.due - now));

        const auto handlersNow = eventHandlers;
        std::vector<pollfd> fds;

        for (const auto& entry : handlersNow)
            fds.push_back ({ entry.second, POLLIN, 0 });

        // The timeout is at least 1 ms, so 0.4 ms left still waits 1 ms rather than spinning. A
        // timeout (0) or a failure (-1) just goes round again to check timers and the deadline.
        if (poll (fds.data(), fds.size(), static_cast<int> (std::max<long long> (wait.count(), 1))) <= 0)
            continue;

        for (size_t i = 0; i < fds.size(); ++i)
        {
            // A pair unregistered by an earlier handler in this pass is skipped. Hangup and error
            // count as ready, so the handler also sees a closed descriptor.
            const bool stillRegistered = std::find (eventHandlers.begin(), eventHandlers.end(), handlersNow[i]) != eventHandlers.end();

            if (stillRegistered && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                handlersNow[i].first->onFDIsSet (handlersNow[i].second);
        }
    }
}

tresult PLUGIN_API Vst3RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;

    // There is no duplicate check, so one handler may register several descriptors.
    eventHandlers.emplace_back (handler, fd);
    return kResultOk;
}

tresult PLUGIN_API Vst3RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    const auto size = eventHandlers.size();
    eventHandlers.erase (std::remove_if (eventHandlers.begin(), eventHandlers.end(),
                                         [handler] (const auto& entry) { return entry.first == handler; }),
                         eventHandlers.end());
    // Every pair for this handler is removed. kInvalidArgument means none was registered.
    return eventHandlers.size() < size ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Vst3RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // A zero interval is refused. The first firing comes one interval after registration.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;

    const auto interval = std::chrono::milliseconds (milliseconds);
    timers.push_back ({ handler, interval, Clock::now() + interval });
    return kResultOk;
}

tresult PLUGIN_API Vst3RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    const auto size = timers.size();
    timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& timer) { return timer.handler == handler; }),
                  timers.end());
    // Removes every timer entry for this handler, with the same result rule as for event handlers.
    return timers.size() < size ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Vst3RunLoop::queryInterface (const TUID iid, void** object)
{
    if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *object = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}
