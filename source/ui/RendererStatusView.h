#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velnor
{

/** A notice over the speaker diagram while the renderer for the selected layout cannot be built
    (the previous layout keeps playing meanwhile); hidden otherwise. It asks for the reason a few
    times a second on the message thread. */
class RendererStatusView final : public juce::Component, private juce::Timer
{
public:
    /** readError: why the renderer could not be built, empty when it could. Message thread. */
    explicit RendererStatusView (std::function<juce::String()> readError);
    ~RendererStatusView() override;

    void paint (juce::Graphics& g) override;

    /** Reads the reason now; the timer does it four times a second. */
    void refresh();

    const juce::String& getMessage() const noexcept { return message; }

private:
    void timerCallback() override { refresh(); }

    const std::function<juce::String()> readError;
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RendererStatusView)
};

} // namespace velnor
