#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <mutex>

namespace velnor
{

/** The editor configuration's stored form, kept up to date by the thread that changes the
    configuration (the message thread), so that a host saving on any other thread reads a
    finished text instead of a tree that is being changed. Never used on the audio thread. */
class ConfigurationSnapshot final : private juce::ValueTree::Listener
{
public:
    explicit ConfigurationSnapshot (juce::ValueTree configState);
    ~ConfigurationSnapshot() override;

    /** Any thread: the configuration as configurationText() stored it after its last change. */
    juce::String getText() const;

private:
    void take();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { take(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { take(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { take(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { take(); }
    void valueTreeRedirected (juce::ValueTree&) override { take(); }

    juce::ValueTree configState;
    mutable std::mutex lock;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfigurationSnapshot)
};

} // namespace velnor
