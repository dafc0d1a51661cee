#pragma once

#include "AmbisonicScene.h"
#include "AudioChain.h"
#include "BinauralRenderer.h"
#include "ChannelGains.h"

namespace velnor
{

class SpeakerActivityManager;

/** What a chain reads of the plug-in's settings, on the audio thread: the parameters' current
    values and the speakers' on/off state. */
struct ChainControls
{
    const std::atomic<float>* masterGainDb = nullptr; // "Master Gain", in dB
    const std::atomic<float>* tarnOn = nullptr;       // "Tarn On": 0 or 1
    SpeakerActivityManager* speakerActivity = nullptr;
    const HeadTrackingInput* headTracking = nullptr;  // none: the direct sounds stay put
    std::shared_ptr<const HeadTrackingSet> listenersSet {}; // at the chain's rate; none: the built-in head
    const std::atomic<float>* roomPercent = nullptr;        // "Room", 0 to 100; none: the whole room
    const std::atomic<int>* ambisonicNormalisation = nullptr; // an Ambisonic input's AmbisonicNormalisation; none: SN3D
    std::shared_ptr<const MeasuredRoom> ownRoom {};         // the listener's own room; none: the library's
};

/** The processing for one speaker layout, on blocks of the plug-in's working channels (one per
    input channel, at least two): the channels the layout does not use are silenced, each
    speaker channel is scaled by "Master Gain" and its own on/off fade, and the renderer turns
    the speakers into the two ears, which leave in channels 0 and 1; every other channel comes
    out silent. A different layout means a different chain. An Ambisonic layout's channels are
    its scene, scaled by "Master Gain" alone and rendered through an AmbisonicScene. */
class MainChain final : public AudioChain
{
public:
    /** Builds and prepares everything: numChannels channels per block of up to
        maximumBlockSize samples at sampleRate. Starts with the gain, the renderer's switch and
        every speaker as set. Throws what building the renderer throws. */
    MainChain (SpeakerLayoutID layoutId, const ChainControls& controls,
               double sampleRate, int maximumBlockSize, int numChannels);
    ~MainChain() override;

    void process (juce::AudioBuffer<float>& buffer) noexcept override;
    void settle() noexcept override { settlePending = true; }
    void reset() noexcept override;

    const SpeakerLayoutDefinition& getLayout() const noexcept { return layout; }
    const BinauralRenderer& getRenderer() const noexcept { return renderer; }

private:
    void readControls() noexcept;

    const SpeakerLayoutDefinition layout;
    const ChainControls controls;
    const int maximumBlockSize, numChannels;
    std::unique_ptr<AmbisonicScene> scene; // an Ambisonic layout's
    BinauralRenderer renderer;
    ChannelGains gains;
    bool settlePending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainChain)
};

} // namespace velnor
