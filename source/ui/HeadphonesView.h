#pragma once

#include "HeadTrackingView.h"
#include "session/HeadphoneEqSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace velnor
{

/** The round button beside the head button over the speaker diagram that opens the headphones
    panel: a pair of headphones, lit while a correction plays. */
class HeadphonesButton final : public juce::Button, private juce::Timer
{
public:
    explicit HeadphonesButton (std::function<bool()> isCorrecting);
    ~HeadphonesButton() override;

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    bool isShowingCorrection() const noexcept { return shownCorrecting; }

    /** Reads the state now; the timer does it too. */
    void refresh();

private:
    void timerCallback() override { refresh(); }

    const std::function<bool()> isCorrecting;
    bool shownCorrecting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadphonesButton)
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
class HeadphonesView final : public juce::Component, private juce::Timer
{
public:
    HeadphonesView (juce::AudioProcessorValueTreeState& parameters, HeadphoneEqSession& session);
    ~HeadphonesView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Reads the session now; a timer does it while the panel shows. */
    void refresh();

    /** Chooses a file as Choose… does once the user has picked it. */
    void choose (const juce::File& file);

    const juce::String& getNameText() const noexcept { return nameText; }
    const juce::String& getDetailText() const noexcept { return detailText; }
    bool isShowingWarning() const noexcept { return detailIsWarning; }

    juce::Button& getSwitch() noexcept { return eqSwitch; }
    juce::Button& getChooseButton() noexcept { return chooseButton; }
    juce::Button& getNoneButton() noexcept { return noneButton; }
    HeadphoneResponsePlot& getPlot() noexcept { return plot; }

    static constexpr int designWidth = HeadTrackingView::designWidth;
    static constexpr int designHeight = HeadTrackingView::designHeight;

private:
    void timerCallback() override { refresh(); }
    void visibilityChanged() override;
    void openChooser();

    HeadphoneEqSession& session;

    SwitchButton eqSwitch;
    std::unique_ptr<juce::ButtonParameterAttachment> switchAttachment;
    juce::TextButton chooseButton { juce::String (juce::CharPointer_UTF8 ("Choose\xe2\x80\xa6")) };
    juce::TextButton noneButton { "None" };
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::ImageButton closeButton { "Close" };
    HeadphoneResponsePlot plot;
    juce::String nameText, detailText;
    bool detailIsWarning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadphonesView)
};

} // namespace velnor
