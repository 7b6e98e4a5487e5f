#pragma once

// Delivering the message thread's messages (timer callbacks, async updates) in a test, as a host's
// event loop would.

#include <juce_events/juce_events.h>

// JUCE's Linux message queue, the function behind MessageManager::runDispatchLoopUntil. That
// method exists only with JUCE_MODAL_LOOPS_PERMITTED, which the plug-in leaves off, and the
// tests link the plug-in's own JUCE build.
namespace juce::detail
{
    bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace editor_test
{
    // What runDispatchLoopUntil does: deliver the messages that arrive in the given time.
    inline void dispatchMessagesFor(int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::detail::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
    }
}
