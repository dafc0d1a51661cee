#include "HostedRenderer.h"

#include "Interruption.h"
#include "PluginHost.h"
#include "RenderError.h"
#include "StateBlock.h"
#include "parameters/ParameterRanges.h"
#include "core/Vst3ChannelOrder.h"
#include "dsp/BinauralRenderer.h"
#include "parameters/ParameterIDs.h"

#include <cmath>

namespace velnor::render
{

namespace
{
    // Every response is 32768 frames at 192 kHz; the plug-in resamples them to the host's rate.
    constexpr double responseFrames = 32768.0;
    constexpr double responseSampleRate = 192000.0;

    // The plug-in polls its layout every 100 ms, fades the old chain out over 50 ms, builds the
    // new one (its convolutions load on background threads), fades it in over 50 ms, and fades
    // each speaker over 100 ms. Waiting this long covers all of it with room to spare; the
    // probes then confirm that the output no longer changes.
    constexpr double minimumSettleSeconds = 1.0;          // of audio
    constexpr double minimumSettleMilliseconds = 600.0;   // of wall time, for the plug-in's timers
    constexpr double parameterTimeoutMilliseconds = 10000.0;
    constexpr double settleTimeoutMilliseconds = 60000.0;
    constexpr float probeTolerance = 1.0e-6f;  // relative to the probe's peak


    double now() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

juce::int64 responseTailFrames (double sampleRate, double tailSeconds) noexcept
{
    return (juce::int64) std::ceil (juce::jmax (responseFrames / responseSampleRate, tailSeconds) * sampleRate - 1.0e-9);
}

HostedRenderer::HostedRenderer (const juce::File& bundle, double rate, int block, int channels)
    : sampleRate (rate), blockSize (block), numChannels (channels)
{
    try
    {
        auto loaded = host::loadVst3 (bundle, sampleRate, blockSize);
        description = loaded.description;
        instance = std::move (loaded.instance);
    }
    catch (const std::exception& e)
    {
        throw RenderError (juce::String (e.what()));
    }

    // Named sets only: the framework's VST 3 layer refuses unnamed sets of more than 8 channels.
    const auto inputSet = host::namedChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (inputSet);
    buses.outputBuses.add (juce::AudioChannelSet::stereo());

    if (! instance->setBusesLayout (buses))
        throw RenderError ("the plug-in refused an input of " + juce::String (numChannels) + " channels");

    instance->setNonRealtime (true);
    instance->prepareToPlay (sampleRate, blockSize);
    hostBuffer.setSize (juce::jmax (numChannels, 2), blockSize);

    // The host's buffer is in the framework's order of the set, and the VST 3 layers reorder it
    // on the way in; the plug-in renders each channel as the speaker at that channel's VST 3
    // position. The file's channels are the layout's speakers in order, so speaker k goes to
    // the buffer channel whose VST 3 position is k.
    const auto positions = vst3PositionsOfChannels (inputSet);
    hostChannelOfSpeaker.assign ((size_t) numChannels, 0);

    for (int channel = 0; channel < (int) positions.size(); ++channel)
        if (juce::isPositiveAndBelow (positions[(size_t) channel], numChannels))
            hostChannelOfSpeaker[(size_t) positions[(size_t) channel]] = channel;
}

HostedRenderer::~HostedRenderer()
{
    if (instance != nullptr)
        instance->releaseResources();
}

juce::String HostedRenderer::pluginDescription() const
{
    return description.name + " " + description.version + " (" + description.fileOrIdentifier + ")";
}

void HostedRenderer::configure (const PluginSettings& settings)
{
    checkRendererCanBeBuilt (settings);
    const auto started = now();

    const auto state = StateBlock::wrapForHostedInstance (StateBlock::create (settings));
    instance->setStateInformation (state.getData(), (int) state.getSize());

    waitForParameters (settings);

    juce::int64 rendered = 0;
    const auto minimumFrames = (juce::int64) (minimumSettleSeconds * sampleRate);

    while (rendered < minimumFrames || now() - started < minimumSettleMilliseconds)
    {
        renderSilence (pumpIntervalFrames(), 2);
        rendered += pumpIntervalFrames();
    }

    settle (settings);
    checkSpeakerActivity (settings);

    // How many blocks the waiting took depends on the machine's timing. Prepared afresh, the
    // plug-in starts the file in the same state on every run, settings and all, so that two
    // renders of one file are the same to the last bit.
    instance->releaseResources();
    instance->prepareToPlay (sampleRate, blockSize);
}

void HostedRenderer::checkRendererCanBeBuilt (const PluginSettings& settings) const
{
    const auto& layout = settings.layout;

    // The plug-in keeps playing what it had when a layout's renderer cannot be built, and says
    // so only in its editor; this builds the same renderer the way the plug-in would, so that a
    // render fails with the reason instead of coming out silent.
    try
    {
        BinauralRenderer renderer (layout.id, sampleRate, blockSize, nullptr,
                                   settings.personalSet != nullptr ? settings.personalSet->directSoundsAt (sampleRate) : nullptr);
    }
    catch (const std::bad_alloc&)
    {
        throw RenderError ("the renderer for \"" + layout.name + "\" cannot be built: there is not enough memory");
    }
    catch (const std::exception& e)
    {
        throw RenderError ("the renderer for \"" + layout.name + "\" cannot be built: " + juce::String (e.what()));
    }
}

void HostedRenderer::waitForParameters (const PluginSettings& settings)
{
    // The plug-in restores a state on its message thread, later; its parameters tell when.
    auto& layout = parameterNamed (ParameterIDs::channelConfig);
    auto& gain = parameterNamed (ParameterIDs::masterGain);
    auto& tarnOn = parameterNamed (ParameterIDs::tarnOn);
    auto& headTracking = parameterNamed (ParameterIDs::headTracking);
    auto& room = parameterNamed (ParameterIDs::room);

    const auto layoutSteps = (float) (juce::jmax (2, layout.getNumSteps()) - 1);
    const auto expectedGain = (settings.gainDb - ParameterRanges::minimumGainDb)
                              / (ParameterRanges::maximumGainDb - ParameterRanges::minimumGainDb);
    const auto expectedRoom = (settings.roomPercent - ParameterRanges::minimumRoomPercent)
                              / (ParameterRanges::maximumRoomPercent - ParameterRanges::minimumRoomPercent);

    const auto applied = [&]
    {
        return juce::roundToInt (layout.getValue() * layoutSteps) == toIndex (settings.layout.id)
               && std::abs (gain.getValue() - expectedGain) < 1.0e-4f
               && (tarnOn.getValue() >= 0.5f) == settings.rendererOn
               && (headTracking.getValue() >= 0.5f) == settings.head.has_value()
               && std::abs (room.getValue() - expectedRoom) < 1.0e-4f;
    };

    const auto started = now();

    while (! applied())
    {
        if (now() - started > parameterTimeoutMilliseconds)
            throw RenderError ("the plug-in did not take the settings: its layout is \""
                               + layout.getCurrentValueAsText() + "\", not \"" + settings.layout.name + "\"");

        renderSilence (pumpIntervalFrames(), 5);
    }
}

void HostedRenderer::settle (const PluginSettings& settings)
{
    // Silence is the right answer only when nothing can sound.
    const auto anyActive = [&] (size_t count)
    {
        const auto& flags = settings.activeSpeakers;
        return std::any_of (flags.begin(), flags.begin() + (std::ptrdiff_t) juce::jmin (count, flags.size()),
                            [] (bool active) { return active; });
    };

    const auto silenceExpected = settings.gainDb <= ParameterRanges::minimumGainDb
                                 || ! anyActive (settings.rendererOn ? settings.activeSpeakers.size() : 2);

    std::vector<float> previous;
    const auto started = now();
    const auto tailFrames = responseTailFrames (sampleRate, settings.tailSeconds());

    while (now() - started < settleTimeoutMilliseconds)
    {
        throwIfInterrupted();
        auto current = renderProbe (tailFrames);
        auto peak = 0.0f, difference = 0.0f;

        for (size_t i = 0; i < current.size(); ++i)
        {
            peak = juce::jmax (peak, std::abs (current[i]));

            if (! previous.empty())
                difference = juce::jmax (difference, std::abs (current[i] - previous[i]));
        }

        const auto stable = ! previous.empty() && difference <= probeTolerance * peak;

        if (stable && (peak > 0.0f || silenceExpected))
        {
            // The probe ends in a full tail of silence already; one more leaves nothing of it
            // in the convolutions whatever their partitioning.
            renderSilence (tailFrames + blockSize, 0);
            return;
        }

        previous = std::move (current);
    }

    throw RenderError ("the plug-in's output did not settle within " + juce::String (settleTimeoutMilliseconds / 1000.0, 0)
                       + " s");
}

std::vector<float> HostedRenderer::renderProbe (juce::int64 tailFrames)
{
    // An impulse on every speaker, then enough silence for the whole responses to come out.
    const auto numBlocks = (int) ((tailFrames + 2 * blockSize - 1) / blockSize);
    std::vector<float> ears ((size_t) (2 * numBlocks * blockSize));

    for (int block = 0; block < numBlocks; ++block)
    {
        hostBuffer.clear();

        if (block == 0)
            for (auto channel : hostChannelOfSpeaker)
                hostBuffer.setSample (channel, 0, 1.0f);

        processHostBlock (blockSize);

        for (int ear = 0; ear < 2; ++ear)
            std::copy_n (hostBuffer.getReadPointer (ear), blockSize,
                         ears.begin() + (std::ptrdiff_t) ((2 * block + ear) * blockSize));
    }

    host::pumpMessages (10);
    return ears;
}

void HostedRenderer::checkSpeakerActivity (const PluginSettings& settings)
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);

    if (StateBlock::readSpeakerActivity (state, settings.layout) != settings.activeSpeakers)
        throw RenderError ("the plug-in did not take the speaker settings");
}

juce::int64 HostedRenderer::pumpIntervalFrames() const noexcept
{
    // Like a DAW's audio thread, which never waits for the message thread: the loop runs about
    // every 10 ms of audio, whatever the block size.
    const auto blocks = juce::jmax ((juce::int64) 1, (juce::int64) (0.01 * sampleRate) / blockSize);
    return blocks * blockSize;
}

void HostedRenderer::renderSilence (juce::int64 numFrames, int pumpMilliseconds)
{
    for (juce::int64 done = 0; done < numFrames; done += blockSize)
    {
        hostBuffer.clear();
        processHostBlock (blockSize);
    }

    if (pumpMilliseconds > 0)
        host::pumpMessages (pumpMilliseconds);
}

void HostedRenderer::process (const juce::AudioBuffer<float>& speakers, int numSamples, juce::AudioBuffer<float>& ears)
{
    jassert (numSamples <= blockSize);
    hostBuffer.clear();

    for (int speaker = 0; speaker < numChannels; ++speaker)
        hostBuffer.copyFrom (hostChannelOfSpeaker[(size_t) speaker], 0, speakers, speaker, 0, numSamples);

    processHostBlock (numSamples);

    for (int ear = 0; ear < 2; ++ear)
        ears.copyFrom (ear, 0, hostBuffer, ear, 0, numSamples);
}

void HostedRenderer::processHostBlock (int numSamples)
{
    juce::AudioBuffer<float> block (hostBuffer.getArrayOfWritePointers(), hostBuffer.getNumChannels(), numSamples);
    instance->processBlock (block, midi);
    midi.clear();
}

void HostedRenderer::setHeadOrientation (const HeadAngles& angles)
{
    const auto setDegrees = [this] (const char* name, double degrees, double limit)
    { parameterNamed (name).setValue ((float) ((juce::jlimit (-limit, limit, degrees) + limit) / (2.0 * limit))); };

    setDegrees (ParameterIDs::headYaw, angles.yaw, ParameterRanges::yawDegrees);
    setDegrees (ParameterIDs::headPitch, angles.pitch, ParameterRanges::pitchDegrees);
    setDegrees (ParameterIDs::headRoll, angles.roll, ParameterRanges::rollDegrees);
}

juce::AudioProcessorParameter& HostedRenderer::parameterNamed (const juce::String& name) const
{
    for (auto* parameter : instance->getParameters())
        if (parameter->getName (64) == name)
            return *parameter;

    throw RenderError ("the plug-in has no parameter \"" + name + "\"; is " + description.fileOrIdentifier
                       + " a Tarnwell bundle?");
}

} // namespace velnor::render
