#include "VirtualSpeakers.h"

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
    return speakers;
}

std::vector<BinauralResponse> ambisonicSceneResponses (const VirtualSpeakers& speakers,
                                                       const std::vector<BinauralResponse>& speakerResponses,
                                                       bool stereoPairFirst)
{
    const auto& decoder = speakers.decoder;
    const auto numChannels = SphericalHarmonics::numChannels (decoder.order);
    std::vector<BinauralResponse> scene ((size_t) numChannels);
    size_t length = 0;

    for (const auto channel : speakers.channels)
        length = std::max (length, speakerResponses.at ((size_t) channel).left.size());

    for (int channel = 0; channel < numChannels; ++channel)
    {
        // Summed in double: two dozen responses whose weights partly cancel.
        std::vector<double> left (length, 0.0), right (length, 0.0);

        for (int speaker = 0; speaker < decoder.numSpeakers; ++speaker)
        {
            const auto& response = speakerResponses.at ((size_t) speakers.channels[(size_t) speaker]);
            const auto gain = decoder.gain (speaker, channel);

            for (size_t i = 0; i < response.left.size(); ++i)
            {
                left[i] += gain * response.left[i];
                right[i] += gain * response.right[i];
            }
        }

        scene[(size_t) channel].left.assign (left.begin(), left.end());
        scene[(size_t) channel].right.assign (right.begin(), right.end());
    }

    // The cardioids' pair carries W = left + right and Y = left − right.
    if (stereoPairFirst)
    {
        const auto unpair = [] (std::vector<float>& w, std::vector<float>& y)
        {
            for (size_t i = 0; i < w.size(); ++i)
            {
                const auto sum = w[i] + y[i], difference = w[i] - y[i];
                w[i] = sum;
                y[i] = difference;
            }
        };

        unpair (scene[0].left, scene[1].left);
        unpair (scene[0].right, scene[1].right);
    }

    return scene;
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
