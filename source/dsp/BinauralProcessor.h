#pragma once

#include "BinauralConvolutionEngine.h"
#include "ProcessorBase.h"
#include "layouts/SpeakerLayoutCatalogue.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

namespace velnor
{

/** Every speaker's pair of responses of a layout, in its channel order, decoded and brought to
    the processing rate. Throws std::runtime_error for an id outside the catalogue or a response
    that does not decode. */
std::vector<BinauralResponse> loadResponsesForLayout (SpeakerLayoutID layoutId, double sampleRate);

/** The convolution engine for a layout's responses at the processing rate, its partitions
    planned for calls of up to maximumBlockSize samples; throws as above. */
std::unique_ptr<BinauralConvolutionEngine> createConvolutionEngineForLayout (SpeakerLayoutID layoutId, double sampleRate,
                                                                            int maximumBlockSize);

/** The engine's first partition for a host that calls with up to maximumBlockSize samples. */
int headSizeForBlocksOf (int maximumBlockSize);

/** Renders every speaker channel through its binaural pair and sums the ears into channels 0
    and 1; when bypassed it crossfades to the first two input channels, unprocessed. */
class BinauralProcessor final : public ProcessorBase
{
public:
    explicit BinauralProcessor (SpeakerLayoutID layoutId);
    ~BinauralProcessor() override;

    const juce::String getName() const override { return "BinauralProcessor"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using ProcessorBase::processBlock;
    void reset() override;

    /** How long the responses ring on after the input stops: their full recorded length. */
    double getTailLengthSeconds() const override { return responseSeconds; }

    /** Switches the renderer off (true) or on; read once per block on the audio thread. */
    void setBypassed (bool shouldBeBypassed) noexcept { bypassed = shouldBeBypassed; }

    /** Puts the dry/wet mix where the switch says at once, without the 50 ms crossfade. Called
        by the chain's thread (the audio thread once processing runs); allocates nothing. */
    void settle() noexcept;

    /** Every embedded response: 32768 frames at 192 kHz, 170.7 ms whatever the processing rate. */
    static constexpr int responseFrames = 32768;
    static constexpr double responseSeconds = responseFrames / 192000.0;

private:
    const SpeakerLayoutID layoutId;
    std::unique_ptr<BinauralConvolutionEngine> engine;
    juce::dsp::DryWetMixer<float> dryWetMixer;
    std::atomic<bool> bypassed { false };
    double wetMixProportion = 1.0;
    double preparedSampleRate = 0.0;
    juce::AudioBuffer<float> stereoBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralProcessor)
};

} // namespace velnor
