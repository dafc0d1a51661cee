#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace velnor
{

/** The round button in a corner of the speaker diagram that opens the head-tracking panel: a
    head seen from above, lit while tracking is on, with a dot while a tracker's messages arrive.
    It asks for both a few times a second on the message thread. */
class HeadTrackingButton final : public juce::Button, private juce::Timer
{
public:
    HeadTrackingButton (std::function<bool()> isTracking, std::function<bool()> isReceiving);
    ~HeadTrackingButton() override;

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    /** The round button's face, outlined when off and filled when lit, readable on either skin;
        returns the colour its symbol is drawn in. */
    static juce::Colour paintRoundButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool isLit, bool isHighlighted, bool isDown);

    bool isShowingTracking() const noexcept { return shownTracking; }
    bool isShowingReceiving() const noexcept { return shownReceiving; }

    /** Reads both now; the timer does it too. */
    void refresh();

    struct Colours
    {
        static constexpr juce::uint32 accent = 0xff2fd0e0;
        static constexpr juce::uint32 receiving = 0xff7ee07a;
    };

private:
    void timerCallback() override { refresh(); }

    const std::function<bool()> isTracking, isReceiving;
    bool shownTracking = false, shownReceiving = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadTrackingButton)
};

/** The listener's head drawn over the centre of the speaker diagram while head tracking is on,
    turned as the renderer turns it, with a cone showing where the listener faces. Transparent
    and deaf to the mouse; hidden while tracking is off. */
class HeadOrientationView final : public juce::Component, private juce::Timer
{
public:
    /** yawWhenTracking: the rendered yaw in degrees (left positive), or nothing while head
        tracking is off. listenerOffset: how far above the view's centre the listener sits, as
        a fraction of its height. */
    HeadOrientationView (std::function<std::optional<double>()> yawWhenTracking, float listenerOffset);
    ~HeadOrientationView() override;

    void paint (juce::Graphics& g) override;

    /** Reads the yaw now; the timer does it thirty times a second. */
    void refresh();

    std::optional<double> getShownYaw() const noexcept { return shownYaw; }

private:
    void timerCallback() override { refresh(); }

    const std::function<std::optional<double>()> yawWhenTracking;
    const float listenerOffset;
    std::optional<double> shownYaw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadOrientationView)
};

} // namespace velnor
