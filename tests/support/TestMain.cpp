#include "TestUtilities.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

// JUCE needs its message manager for timers, value trees, components and async calls.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // What the plug-in keeps in the user's data folder (copies of head-related sets) goes to a
    // folder of the test run's own, never into the home folder of whoever runs the tests.
    const auto dataHome = velnor::test::makeScratchFolder ("tarnwell-test-data");
    setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    dataHome.deleteRecursively();
    return result;
}
