#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// JUCE needs its message manager for timers, value trees, components and async calls.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
