/*
 * Checks the lifetime of the application-wide look and feel: the first processor installs it, a
 * second one shares it, it survives until the last processor goes, and a later processor installs
 * it again.
 */
#include "core/PluginProcessor.h"
#include "ui/TarnLookAndFeel.h"

#include <gtest/gtest.h>

namespace velnor
{

TEST (SharedApplicationState, OneLookAndFeelWhileAnyInstanceLives)
{
    auto first = std::make_unique<AudioPluginAudioProcessor>();
    auto* installed = dynamic_cast<TarnLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (installed, nullptr);

    auto second = std::make_unique<AudioPluginAudioProcessor>();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);
    EXPECT_EQ (SharedApplicationState::getInstance().get(), SharedApplicationState::getInstance().get());

    // The default typeface resolves to the embedded Roboto Medium.
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), "Roboto");

    // The installer goes first, to show that the remaining instance keeps the look and feel alive
    // although it did not create it.
    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);

    second.reset();
    EXPECT_EQ (dynamic_cast<TarnLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    AudioPluginAudioProcessor third;
    EXPECT_NE (dynamic_cast<TarnLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

} // namespace velnor
