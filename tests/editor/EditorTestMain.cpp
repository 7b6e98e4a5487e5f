// GoogleTest main for the editor tests: JUCE's GUI side is initialised once for the whole
// binary. Everything renders offscreen into juce::Image; no window is ever opened, but JUCE
// still talks to an X server, a private one (see PrivateXServer).
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

#include "PrivateXServer.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    // Test discovery at build time only lists the names.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    const PrivateXServer xServer;
    if (xServer.displayName().empty())
    {
        std::fprintf(stderr, "could not start Xvfb for the editor tests\n");
        return 1;
    }
    setenv("DISPLAY", xServer.displayName().c_str(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
