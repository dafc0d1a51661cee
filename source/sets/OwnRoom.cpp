#include "OwnRoom.h"

#include "PersonalHeadSet.h"
#include "Sha256.h"
#include "dsp/BinauralRenderer.h"
#include "dsp/ImpulseResponseResampler.h"
#include "layouts/SpeakerCatalogue.h"

#include <stdexcept>

namespace velnor
{

namespace
{
    juce::String degreesText (double value)
    {
        return juce::String (juce::roundToInt (value)) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
    }
} // namespace

std::shared_ptr<const OwnRoom> OwnRoom::fromPrepared (PreparedRoom preparedRoom, const juce::String& givenName)
{
    // Every speaker a layout may name must be there: what is not a whole room is refused here,
    // not when a chain is built. An Ambisonic scene is decoded onto speakers of the room.
    for (const auto& speaker : getSpeakerCatalogue())
        if (speaker.id != SpeakerID::invalid && ! speaker.isAmbisonicChannel() && preparedRoom.findSpeaker (speaker.label.toStdString()) == nullptr)
            throw std::runtime_error ("the prepared room has no response for " + speaker.label.toStdString());

    std::shared_ptr<OwnRoom> room (new OwnRoom());
    room->name = givenName.isNotEmpty() ? givenName : juce::String::fromUTF8 (preparedRoom.sourceName.c_str());
    room->digest = juce::String (preparedRoom.sourceDigest);
    room->prepared = std::move (preparedRoom);
    return room;
}

const PreparedRoom::Speaker& OwnRoom::speakerFor (const juce::String& label) const
{
    if (const auto* speaker = prepared.findSpeaker (label.toStdString()))
        return *speaker;

    throw std::runtime_error ("the room " + name.toStdString () + " has no response for " + label.toStdString());
}

LayoutResponses OwnRoom::responsesFor (const SpeakerLayoutDefinition& layout, double sampleRate) const
{
    if (! (sampleRate >= 1.0))
        throw std::runtime_error ("The renderer cannot run at a sample rate of " + std::to_string (sampleRate) + " Hz.");

    const ImpulseResponseResampler resampler (PreparedRoom::sampleRate, sampleRate);
    LayoutResponses responses;

    for (const auto& definition : layout.speakers)
    {
        const auto& speaker = speakerFor (definition.label);
        const auto& source = prepared.responses[speaker.response];
        juce::AudioBuffer<float> pair (2, (int) source.left.size());

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto& taps = ear == 0 ? source.left : source.right;
            const auto& head = speaker.head[(size_t) ear];
            std::copy (taps.begin(), taps.end(), pair.getWritePointer (ear));
            std::copy (head.begin(), head.end(), pair.getWritePointer (ear));
        }

        const auto resampled = resampler.resample (pair);
        auto& response = responses.pairs.emplace_back();
        response.left.assign (resampled.getReadPointer (0), resampled.getReadPointer (0) + resampled.getNumSamples());
        response.right.assign (resampled.getReadPointer (1), resampled.getReadPointer (1) + resampled.getNumSamples());
        responses.onsets.push_back (speaker.onset * sampleRate / PreparedRoom::sampleRate);
    }

    return responses;
}

std::vector<HeadTrackingSet::Speaker> OwnRoom::trackedSpeakersFor (const SpeakerLayoutDefinition& layout, double sampleRate) const
{
    const ImpulseResponseResampler resampler (PreparedRoom::sampleRate, sampleRate);
    std::vector<HeadTrackingSet::Speaker> speakers;

    for (const auto& definition : layout.speakers)
    {
        const auto& speaker = speakerFor (definition.label);

        if (definition.isLfe != 0 || speaker.correction.empty())
            continue;

        // One filter serves both ears.
        juce::AudioBuffer<float> correction (1, (int) speaker.correction.size());
        std::copy (speaker.correction.begin(), speaker.correction.end(), correction.getWritePointer (0));

        const auto resampled = resampler.resample (correction);
        auto& tracked = speakers.emplace_back();
        tracked.label = definition.label;
        tracked.azimuth = speaker.azimuth;
        tracked.elevation = speaker.elevation;
        tracked.onset = speaker.onset * sampleRate / PreparedRoom::sampleRate;
        tracked.correction.assign (resampled.getReadPointer (0), resampled.getReadPointer (0) + resampled.getNumSamples());
    }

    return speakers;
}

double OwnRoom::getLongestResponseSeconds() const noexcept
{
    size_t longest = 0;

    for (const auto& response : prepared.responses)
        longest = std::max (longest, response.left.size());

    return (double) longest / PreparedRoom::sampleRate;
}

juce::String OwnRoom::describe() const
{
    const auto count = (int) prepared.numMeasured;
    return name + ": " + juce::String (count) + (count == 1 ? " response (" : " responses (") + juce::String (prepared.sourceKind)
           + ", " + juce::String (juce::roundToInt (prepared.fileSampleRate)) + " Hz), up to "
           + juce::String (getLongestResponseSeconds(), 2) + " s";
}

juce::String OwnRoom::describeSpeakers (const SpeakerLayoutDefinition& layout) const
{
    juce::StringArray measured, completed;

    for (const auto& definition : layout.speakers)
    {
        const auto* speaker = prepared.findSpeaker (definition.label.toStdString());

        if (speaker == nullptr)
            continue;

        const auto& source = juce::String::fromUTF8 (prepared.responses[speaker->response].name.c_str());

        if (! speaker->completed)
            measured.add (definition.label);
        else
            completed.add (definition.label + " (from " + source.upToLastOccurrenceOf (" (low-passed", false, false) + ", "
                           + degreesText (speaker->movedDegrees) + ")");
    }

    auto text = "Measured: " + (measured.isEmpty() ? juce::String ("none") : measured.joinIntoString (" "));

    if (! completed.isEmpty())
        text << "; completed: " << completed.joinIntoString (", ");

    return text;
}

juce::String OwnRoom::describeReverberation() const
{
    juce::StringArray bands;

    for (size_t band = 0; band < PreparedRoom::bandCentres.size(); ++band)
    {
        const auto centre = PreparedRoom::bandCentres[band];
        const auto seconds = prepared.reverberationSeconds[band];
        const auto label = centre >= 1000.0 ? juce::String (juce::roundToInt (centre / 1000.0)) + " kHz" : juce::String (juce::roundToInt (centre)) + " Hz";
        bands.add (label + " " + (seconds > 0.0 ? juce::String (seconds, 2) + " s" : juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93"))));
    }

    return "T30: " + bands.joinIntoString (", ");
}

juce::StringArray OwnRoom::getNotes() const
{
    juce::StringArray notes;

    for (const auto& note : prepared.notes)
        notes.add (juce::String::fromUTF8 (note.c_str()));

    return notes;
}

juce::String OwnRoom::digestOf (const juce::MemoryBlock& contents)
{
    return juce::String (Sha256::of (contents.getData(), contents.getSize()));
}

} // namespace velnor
