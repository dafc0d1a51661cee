#pragma once

#include "ChoicePanel.h"
#include "HeadTrackingView.h"
#include "PanelButton.h"
#include "session/HeadphoneEqSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace velnor
{

/** The round button beside the head button over the speaker diagram that opens the headphones
    panel: a pair of headphones, lit while a correction plays. */
class HeadphonesButton final : public PanelButton
{
public:
    explicit HeadphonesButton (std::function<bool()> isCorrecting);

    bool isShowingCorrection() const noexcept { return isShowingLit(); }
};

/** The magnitude of a correction for each ear, 20 Hz to 20 kHz on a logarithmic scale, with a
    0 dB line; flat at 0 dB without one. */
class HeadphoneResponsePlot final : public juce::Component
{
public:
    HeadphoneResponsePlot();

    /** Computes the curves of a correction (none: flat). Message thread. */
    void show (std::shared_ptr<const HeadphoneCorrection> correction);

    void paint (juce::Graphics& g) override;

    /** The range shown: ±this many dB, in steps of 6 dB, wide enough for both curves. */
    double getRangeDb() const noexcept { return rangeDb; }

    const std::array<std::vector<double>, 2>& getCurvesDb() const noexcept { return curvesDb; }

    static constexpr double lowestFrequency = 20.0, highestFrequency = 20000.0;

    struct Colours
    {
        static constexpr juce::uint32 left = 0xff1f9fb4;
        static constexpr juce::uint32 right = 0xffd0643c;
        static constexpr juce::uint32 grid = 0xffc9d1da;
        static constexpr juce::uint32 zeroLine = 0xff8a939d;
    };

private:
    std::vector<double> frequencies;
    std::array<std::vector<double>, 2> curvesDb;
    double rangeDb = 12.0;
    juce::String shownDigest;
    bool hasCorrection = false;
};

/** The headphones panel, presented by the window's overlay as the head-tracking panel is: the
    "Headphone EQ" switch, None and Choose…, the correction's file name and what it holds (or
    what went wrong, in the warning colour), and a plot of its magnitude for each ear. */
class HeadphonesView final : public ChoicePanel
{
public:
    HeadphonesView (juce::AudioProcessorValueTreeState& parameters, HeadphoneEqSession& session);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void refresh() override;

    /** Chooses a file as Choose… does once the user has picked it. */
    void choose (const juce::File& file);

    juce::Button& getSwitch() noexcept { return eqSwitch; }
    juce::Button& getNoneButton() noexcept { return backButton; }
    HeadphoneResponsePlot& getPlot() noexcept { return plot; }

    static constexpr int designWidth = HeadTrackingView::designWidth;
    static constexpr int designHeight = HeadTrackingView::designHeight;

private:
    HeadphoneEqSession& session;

    SwitchButton eqSwitch;
    std::unique_ptr<juce::ButtonParameterAttachment> switchAttachment;
    HeadphoneResponsePlot plot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadphonesView)
};

} // namespace velnor
