#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where things sit on the 1652 × 1078 skin, in skin pixels.

    The editor places its views on the same rectangles, so the wells, tracks and boxes drawn
    here end up exactly behind the meters, fader, read-out and lists that the editor paints.
*/
namespace velnor::artwork::skin
{
constexpr int width = 1652;
constexpr int height = 1078;

// The views that sit on the skin.
inline const juce::Rectangle<float> speakerView{400.0f, 84.0f, 798.0f, 960.0f};
inline const juce::Rectangle<float> inputMeter{174.0f, 274.0f, 56.0f, 574.0f};
inline const juce::Rectangle<float> outputMeter{1450.0f, 274.0f, 56.0f, 574.0f};
inline const juce::Rectangle<float> gainSlider{1312.0f, 250.0f, 124.0f, 634.0f};
inline const juce::Rectangle<float> gainReadout{1340.0f, 892.0f, 180.0f, 40.0f};
inline const juce::Rectangle<float> layoutList{106.0f, 892.0f, 196.0f, 44.0f};
inline const juce::Rectangle<float> controlView{420.0f, 900.0f, 754.0f, 124.0f};

// The panels of the skin itself.
inline const juce::Rectangle<float> inPanel{76.0f, 84.0f, 250.0f, 958.0f};
inline const juce::Rectangle<float> outPanel{1288.0f, 84.0f, 288.0f, 958.0f};
inline const juce::Rectangle<float> stage{400.0f, 84.0f, 798.0f, 958.0f};
inline const juce::Rectangle<float> controlBox = controlView;

/** The listener, where the speaker view puts the diagram's origin: half the view's width
    across, and 38 diagram units (2 skin pixels each) above the view's middle. */
inline const juce::Point<float> listener{speakerView.getCentreX(), speakerView.getCentreY() - 76.0f};

/** Radii of the upper, lower and ear-level rings of the speaker diagram: 57.5, 115 and
    172.5 diagram units. */
constexpr float ringRadii[] = {115.0f, 230.0f, 345.0f};

// The fader knob, drawn as wide as the slider, travels between these centre positions.
constexpr float thumbHeight = 148.0f;
inline const float faderTop = gainSlider.getY() + thumbHeight * 0.5f;
inline const float faderBottom = gainSlider.getBottom() - thumbHeight * 0.5f;

constexpr float gainMinimumDb = -48.0f;
constexpr float gainMaximumDb = 12.0f;

/** Height on the skin of a gain on the fader's scale. */
inline float faderY (float gainDb)
{
    const auto proportion = (gainMaximumDb - gainDb) / (gainMaximumDb - gainMinimumDb);
    return faderTop + proportion * (faderBottom - faderTop);
}

/** Height on the skin of a level on the meters' scale.

    A meter keeps an 8-pixel band for its clip lamps whatever the window size, which is
    8 skin pixels at full size and 16 at half size; the scale splits the difference.
*/
inline float meterY (float levelDb)
{
    constexpr float floorDb = -72.0f;
    const auto top = inputMeter.getY() + 12.0f;
    const auto bottom = inputMeter.getBottom();
    return top + (levelDb / floorDb) * (bottom - top);
}
} // namespace velnor::artwork::skin
