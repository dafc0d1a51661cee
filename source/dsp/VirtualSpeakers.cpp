#include "VirtualSpeakers.h"

#include "DirectSoundFit.h"

#include <cmath>

namespace velnor
{

VirtualSpeakers VirtualSpeakers::of (const SpeakerLayoutDefinition& layout, int order)
{
    VirtualSpeakers speakers;
    speakers.numLayoutChannels = (int) layout.speakers.size();

    for (size_t index = 0; index < layout.speakers.size(); ++index)
    {
        const auto& speaker = layout.speakers[index];

        if (speaker.isLfe == 0)
        {
            speakers.directions.push_back (Direction::fromAngles (speaker.azimuth, speaker.elevation));
            speakers.channels.push_back ((int) index);
        }
    }

    speakers.decoder = AmbisonicDecoderDesign::forOrder (speakers.directions, order);
    speakers.lowDecoder = AmbisonicDecoderDesign::energyPreservingBasic (speakers.directions, order);
    return speakers;
}

double crossoverHz (int order) noexcept
{
    return 700.0 * order;
}

namespace
{
    /** A zero-phase low-pass: a Blackman-windowed sinc of 2 ms either side. */
    std::vector<double> lowPassTaps (double cutoff, double sampleRate, int& half)
    {
        half = juce::jmax (8, (int) std::lround (0.002 * sampleRate));
        std::vector<double> taps ((size_t) (2 * half + 1));
        double sum = 0.0;

        for (int k = -half; k <= half; ++k)
        {
            const auto x = 2.0 * cutoff / sampleRate;
            const auto sinc = k == 0 ? x : std::sin (juce::MathConstants<double>::pi * x * k) / (juce::MathConstants<double>::pi * k);
            const auto t = (double) (k + half) / (2 * half);
            const auto window = 0.42 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * t)
                                + 0.08 * std::cos (2.0 * juce::MathConstants<double>::twoPi * t);
            taps[(size_t) (k + half)] = sinc * window;
            sum += taps[(size_t) (k + half)];
        }

        for (auto& tap : taps)
            tap /= sum;

        return taps;
    }

    std::vector<double> lowPassed (const std::vector<float>& response, size_t length, const std::vector<double>& taps, int half)
    {
        std::vector<double> result (length, 0.0);

        for (int i = 0; i < (int) response.size(); ++i)
        {
            if (response[(size_t) i] == 0.0f)
                continue;

            for (int k = -half; k <= half; ++k)
                if (i + k >= 0 && i + k < (int) length)
                    result[(size_t) (i + k)] += taps[(size_t) (k + half)] * response[(size_t) i];
        }

        return result;
    }
} // namespace

LayoutResponses ambisonicSceneResponses (const VirtualSpeakers& speakers, const LayoutResponses& speakerResponses,
                                         bool stereoPairFirst, double sampleRate)
{
    int half = 0;
    const auto taps = lowPassTaps (crossoverHz (speakers.decoder.order), sampleRate, half);
    const auto& decoder = speakers.decoder;
    const auto numChannels = SphericalHarmonics::numChannels (decoder.order);
    LayoutResponses result;
    auto& scene = result.pairs;
    auto& sceneDirect = result.directSounds;
    scene.resize ((size_t) numChannels);
    sceneDirect.resize ((size_t) numChannels);
    size_t length = 0;

    std::vector<BinauralResponse> own;

    for (const auto channel : speakers.channels)
    {
        own.push_back (speakerResponses.pairs.at ((size_t) channel));
        length = std::max (length, own.back().left.size());
    }

    // The rooms are decoded, by the basic design below the crossover and the max-rE design
    // above it; the direct sounds by the basic design below 1.5 kHz, where the time
    // differences live, and above it fitted as they are (DirectSoundFit), which keeps their
    // level differences:
    //   scene꜀ = Σₛ Dˡᵒʷₛ꜀ LP roomₛ + Σₛ Dₛ꜀ (roomₛ − LP roomₛ) + Σₛ Dˡᵒʷₛ꜀ LP′ directₛ + (fit꜀ − LP′ fit꜀)
    const auto fit = DirectSoundFit::of (speakers.directions, own, decoder.order, sampleRate, crossoverHz (decoder.order));

    // Each response's low band, once.
    const auto lowBands = [&] (const std::vector<BinauralResponse>& responses)
    {
        std::vector<std::pair<std::vector<double>, std::vector<double>>> bands;

        for (const auto& response : responses)
            bands.emplace_back (lowPassed (response.left, length, taps, half), lowPassed (response.right, length, taps, half));

        return bands;
    };

    const auto lowRooms = lowBands (fit.room);
    int directHalf = 0;
    const auto directTaps = lowPassTaps (directSoundCrossoverHz, sampleRate, directHalf);
    const auto lowDirectBands = [&] (const std::vector<BinauralResponse>& responses)
    {
        std::vector<std::pair<std::vector<double>, std::vector<double>>> bands;
        for (const auto& response : responses)
            bands.emplace_back (lowPassed (response.left, length, directTaps, directHalf), lowPassed (response.right, length, directTaps, directHalf));
        return bands;
    };
    const auto lowDirects = lowDirectBands (fit.direct), lowFits = lowDirectBands (fit.fitted);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // Summed in double: two dozen responses whose weights partly cancel. The direct
        // sounds' terms are kept apart as well.
        std::vector<double> left (length, 0.0), right (length, 0.0), directLeft (length, 0.0), directRight (length, 0.0);

        const auto add = [&] (const BinauralResponse& whole, const std::pair<std::vector<double>, std::vector<double>>& low,
                              double gain, double lowGain, bool isDirect)
        {
            for (size_t i = 0; i < length; ++i)
            {
                const auto wholeLeft = i < whole.left.size() ? (double) whole.left[i] : 0.0;
                const auto wholeRight = i < whole.right.size() ? (double) whole.right[i] : 0.0;
                const auto termLeft = gain * (wholeLeft - low.first[i]) + lowGain * low.first[i];
                const auto termRight = gain * (wholeRight - low.second[i]) + lowGain * low.second[i];
                left[i] += termLeft;
                right[i] += termRight;

                if (isDirect)
                {
                    directLeft[i] += termLeft;
                    directRight[i] += termRight;
                }
            }
        };

        for (size_t speaker = 0; speaker < fit.room.size(); ++speaker)
        {
            const auto lowGain = speakers.lowDecoder.gain ((int) speaker, channel);
            add (fit.room[speaker], lowRooms[speaker], decoder.gain ((int) speaker, channel), lowGain, false);
            add (fit.direct[speaker], lowDirects[speaker], 0.0, lowGain, true);
        }

        add (fit.fitted[(size_t) channel], lowFits[(size_t) channel], 1.0, 0.0, true);

        scene[(size_t) channel].left.assign (left.begin(), left.end());
        scene[(size_t) channel].right.assign (right.begin(), right.end());

        // The direct sounds' terms end where the last of them does: the engine renders them
        // apart over as few first partitions as that takes.
        size_t end = length;
        while (end > 1 && directLeft[end - 1] == 0.0 && directRight[end - 1] == 0.0)
            --end;

        sceneDirect[(size_t) channel].left.assign (directLeft.begin(), directLeft.begin() + (long) end);
        sceneDirect[(size_t) channel].right.assign (directRight.begin(), directRight.begin() + (long) end);
    }

    // The cardioids' pair carries W = left + right and Y = left − right.
    if (stereoPairFirst)
    {
        const auto unpair = [] (std::vector<float>& w, std::vector<float>& y)
        {
            const auto size = std::max (w.size(), y.size());
            w.resize (size, 0.0f);
            y.resize (size, 0.0f);

            for (size_t i = 0; i < size; ++i)
            {
                const auto sum = w[i] + y[i], difference = w[i] - y[i];
                w[i] = sum;
                y[i] = difference;
            }
        };

        for (auto* responses : { &scene, &sceneDirect })
        {
            unpair ((*responses)[0].left, (*responses)[1].left);
            unpair ((*responses)[0].right, (*responses)[1].right);
        }
    }

    return result;
}

VirtualSpeakerFeeds::VirtualSpeakerFeeds (const VirtualSpeakers& speakers)
    : numChannels (SphericalHarmonics::numChannels (speakers.decoder.order)),
      feedOfSpeaker (speakers.channels)
{
    gains.resize ((size_t) (speakers.decoder.numSpeakers * numChannels));

    for (int speaker = 0; speaker < speakers.decoder.numSpeakers; ++speaker)
        for (int channel = 0; channel < numChannels; ++channel)
            gains[(size_t) (speaker * numChannels + channel)] = (float) speakers.decoder.gain (speaker, channel);
}

void VirtualSpeakerFeeds::process (const juce::AudioBuffer<float>& scene, juce::AudioBuffer<float>& feeds, int numSamples) const noexcept
{
    jassert (scene.getNumChannels() >= numChannels);

    for (int feed = 0; feed < feeds.getNumChannels(); ++feed)
        juce::FloatVectorOperations::clear (feeds.getWritePointer (feed), numSamples);

    for (size_t speaker = 0; speaker < feedOfSpeaker.size(); ++speaker)
    {
        auto* out = feeds.getWritePointer (feedOfSpeaker[speaker]);
        const auto* row = gains.data() + speaker * (size_t) numChannels;

        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::addWithMultiply (out, scene.getReadPointer (channel), row[channel], numSamples);
    }
}

} // namespace velnor
