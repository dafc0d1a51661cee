#include "core/PluginProcessor.h"
#include "ui/SharedLookAndFeel.h"

#include <gtest/gtest.h>

namespace velnor
{

TEST (SharedLookAndFeel, OneLookAndFeelWhileAnyEditorLives)
{
    AudioPluginAudioProcessor processor;
    EXPECT_EQ (dynamic_cast<TarnLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "a processor without an editor draws nothing";

    std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
    auto* installed = dynamic_cast<TarnLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE (installed, nullptr);

    AudioPluginAudioProcessor other;
    std::unique_ptr<juce::AudioProcessorEditor> second (other.createEditor());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);
    EXPECT_EQ (SharedLookAndFeel::getInstance().get(), SharedLookAndFeel::getInstance().get());

    // The default typeface resolves to the embedded Roboto Medium.
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), "Roboto");

    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);

    second.reset();
    EXPECT_EQ (dynamic_cast<TarnLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

} // namespace velnor
