#pragma once

#include "ProcessorBase.h"
#include "layouts/SpeakerLayoutCatalogue.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

namespace velnor
{

using ConvolutionList = std::vector<std::unique_ptr<juce::dsp::Convolution>>;

/** Two convolutions per speaker of the layout (left ear, right ear), each holding its loaded
    response when this returns. Throws std::runtime_error for an id outside the catalogue. */
ConvolutionList createConvolutionsForLayout (SpeakerLayoutID layoutId, double sampleRate, int blockSize);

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

    /** Switches the renderer off (true) or on; read once per block on the audio thread. */
    void setBypassed (bool shouldBeBypassed) noexcept { bypassed = shouldBeBypassed; }

private:
    const SpeakerLayoutID layoutId;
    ConvolutionList convolutions;
    juce::dsp::DryWetMixer<float> dryWetMixer;
    std::atomic<bool> bypassed { false };
    double wetMixProportion = 1.0;
    double preparedSampleRate = 0.0;
    juce::AudioBuffer<float> monoBuffer;
    juce::AudioBuffer<float> stereoBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralProcessor)
};

} // namespace velnor
