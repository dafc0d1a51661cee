#include "session/ConfigProperties.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <thread>

namespace velnor
{

namespace
{
    juce::MemoryBlock stateOf (test::ProcessorHarness& harness)
    {
        juce::MemoryBlock state;
        harness.processor.getStateInformation (state);
        return state;
    }
} // namespace

TEST (AmbisonicInputSession, TheNormalisationIsStoredWithTheSessionAndOlderSessionsOpenAsSn3d)
{
    for (const auto normalisation : { AmbisonicNormalisation::n3d, AmbisonicNormalisation::fuma, AmbisonicNormalisation::sn3d })
    {
        test::ProcessorHarness saved (juce::AudioChannelSet::ambisonic (1));
        saved.processor.getAmbisonicInput().setNormalisation (normalisation);
        EXPECT_EQ (saved.processor.getAmbisonicInput().getNormalisationValue().load(), (int) normalisation);

        const auto state = stateOf (saved);
        test::ProcessorHarness restored (juce::AudioChannelSet::ambisonic (1));
        restored.processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (restored.processor.getAmbisonicInput().getNormalisation(), normalisation);
        EXPECT_EQ (restored.processor.getAmbisonicInput().getNormalisationValue().load(), (int) normalisation);
    }

    // A session from before Ambisonics has no such property; one with nonsense in it neither.
    for (const auto& stored : { juce::var(), juce::var ("garbage"), juce::var (7) })
    {
        test::ProcessorHarness older;
        auto& config = older.processor.getConfigState();

        if (stored.isVoid())
            config.removeProperty (ConfigProperties::ambisonicNormalisation, nullptr);
        else
            config.setProperty (ConfigProperties::ambisonicNormalisation, stored, nullptr);

        const auto state = stateOf (older);
        test::ProcessorHarness restored;
        restored.processor.getAmbisonicInput().setNormalisation (AmbisonicNormalisation::n3d);
        restored.processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (restored.processor.getAmbisonicInput().getNormalisation(), AmbisonicNormalisation::sn3d) << stored.toString();
    }
}

TEST (AmbisonicInputSession, AStateSetOnAnotherThreadIsHeardBeforeTheMessageThreadAppliesIt)
{
    test::ProcessorHarness saved;
    saved.processor.getAmbisonicInput().setNormalisation (AmbisonicNormalisation::n3d);
    const auto state = stateOf (saved);

    test::ProcessorHarness restored;
    std::thread host ([&] { restored.processor.setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();

    EXPECT_EQ (restored.processor.getAmbisonicInput().getNormalisationValue().load(), (int) AmbisonicNormalisation::n3d);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return restored.processor.getConfigState().hasProperty (ConfigProperties::ambisonicNormalisation); }, 2000));
    EXPECT_EQ (restored.processor.getAmbisonicInput().getNormalisation(), AmbisonicNormalisation::n3d);
}

} // namespace velnor
