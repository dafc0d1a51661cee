#pragma once

#include "AmbisonicSceneRotator.h"
#include "VirtualSpeakers.h"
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
    const std::atomic<int>* ambisonicNormalisation = nullptr; // an Ambisonic input's AmbisonicNormalisation; none: SN3D
};

/** The processing for one speaker layout, on blocks of the plug-in's working channels (one per
    input channel, at least two): the channels the layout does not use are silenced, each
    speaker channel is scaled by "Master Gain" and its own on/off fade, and the renderer turns
    the speakers into the two ears, which leave in channels 0 and 1; every other channel comes
    out silent. A different layout means a different chain.

    An Ambisonic layout's channels are the scene: scaled by "Master Gain" alone, rotated against
    the head, and rendered through the scene's responses, which fold the decoding onto the
    virtual speakers of ambisonicDecodingLayout into one pair per channel (head tracking has
    already turned the scene, so the speakers' direct sounds stay put). With a listener's own
    set, whose direct sounds are the speakers' own, the scene is decoded into the speakers'
    feeds and those are rendered as the layout's. */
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
    // An Ambisonic layout's scene, rotated into `rotated`; with a listener's own set, decoded
    // into the virtual speakers' feeds as well.
    std::unique_ptr<AmbisonicSceneRotator> scene;
    std::unique_ptr<VirtualSpeakerFeeds> speakerFeeds;
    juce::AudioBuffer<float> rotated, feeds;
    BinauralRenderer renderer;
    ChannelGains gains;
    bool settlePending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainChain)
};

} // namespace velnor
