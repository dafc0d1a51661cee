#include "DirectSoundTracker.h"

#include "DirectSoundWindow.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

namespace velnor
{

namespace
{
    bool isSame (const Rotation& a, const Rotation& b) noexcept
    {
        return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z;
    }
} // namespace

struct DirectSoundTracker::Speaker
{
    bool follows = false;               // false for speakers whose direct sound stays (LFE)
    Direction direction;
    double onset = 0.0;                 // of the leading ear in the response
    double restingLeadOnset = 0.0;      // the set's leading onset at the speaker's own direction
    std::vector<float> window;
    std::vector<float> correctionSpectrum;  // the transform's bins, a real plane then an imaginary one
    std::array<std::vector<float>, 2> measured; // the response's own direct sound, windowed
};

DirectSoundTracker::DirectSoundTracker (const SpeakerLayoutDefinition& layout, const std::vector<BinauralResponse>& responses,
                                        std::shared_ptr<const HeadTrackingSet> headTrackingSet, const HeadTrackingInput* trackingInput,
                                        Replacement whenReplaced)
    : set (std::move (headTrackingSet)),
      input (trackingInput),
      replacement (whenReplaced),
      numSpeakers ((int) layout.speakers.size())
{
    if (set == nullptr || responses.size() != layout.speakers.size())
        throw std::runtime_error ("head tracking needs its data and a response for every speaker");

    sampleRate = set->getSampleRate();
    int longestCorrection = 1;

    for (const auto& definition : layout.speakers)
    {
        auto& speaker = *speakers.emplace_back (std::make_unique<Speaker>());
        const auto* data = set->findSpeaker (definition.label);

        if (data == nullptr || definition.isLfe != 0)
            continue;

        speaker.follows = true;
        speaker.direction = Direction::fromAngles (data->azimuth, data->elevation);
        speaker.onset = data->onset;
        correctionTaps = std::max (correctionTaps, DirectSoundWindow::lengthFor (data->onset, sampleRate));
        longestCorrection = std::max (longestCorrection, (int) data->correction.size());
    }

    transformSize = juce::nextPowerOfTwo (correctionTaps + set->getResponseLength() + longestCorrection);
    fft = std::make_unique<RealFft> (transformSize);
    timeScratch = AlignedFloats ((size_t) transformSize);
    spectrumScratch = AlignedFloats ((size_t) transformSize + 2);
    rampScratch = AlignedFloats ((size_t) transformSize + 2);
    blendedResponses = AlignedFloats ((size_t) numSpeakers * 2 * (size_t) set->getResponseLength());
    blendedOnsets.assign ((size_t) numSpeakers * 2, 0.0);
    shares.assign ((size_t) numSpeakers, 0.0f);

    for (size_t index = 0; index < speakers.size(); ++index)
    {
        auto& speaker = *speakers[index];

        if (! speaker.follows)
            continue;

        const auto& correction = set->findSpeaker (layout.speakers[index].label)->correction;
        std::fill (timeScratch.data(), timeScratch.data() + transformSize, 0.0f);
        std::copy (correction.begin(), correction.end(), timeScratch.data());
        fft->forward (timeScratch.data(), spectrumScratch.data());

        // In two planes, real and imaginary, for the vector loops of every update.
        const auto numBins = (size_t) transformSize / 2 + 1;
        speaker.correctionSpectrum.resize (2 * numBins);
        for (size_t bin = 0; bin < numBins; ++bin)
        {
            speaker.correctionSpectrum[bin] = spectrumScratch.data()[2 * bin];
            speaker.correctionSpectrum[numBins + bin] = spectrumScratch.data()[2 * bin + 1];
        }

        speaker.window = DirectSoundWindow::shape (speaker.onset, sampleRate, correctionTaps);

        const auto weights = set->weightsFor (speaker.direction.azimuth(), speaker.direction.elevation());
        double onsets[2] = {};

        for (const auto& [point, weight] : weights)
            for (int ear = 0; ear < 2; ++ear)
                onsets[ear] += weight * set->onsetOf (point, ear);

        speaker.restingLeadOnset = std::min (onsets[0], onsets[1]);

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto& taps = ear == 0 ? responses[index].left : responses[index].right;
            auto& measured = speaker.measured[(size_t) ear];
            measured.assign ((size_t) correctionTaps, 0.0f);

            for (size_t n = 0; n < measured.size() && n < taps.size(); ++n)
                measured[n] = speaker.window[n] * taps[n];
        }
    }
}

DirectSoundTracker::~DirectSoundTracker() = default;

void DirectSoundTracker::prepare (int taps, int headSize)
{
    jassert (taps >= correctionTaps);
    engineTaps = taps;
    headSeconds = headSize / sampleRate;
    corrections.assign ((size_t) numSpeakers * 2 * (size_t) engineTaps, 0.0f);

    // Every change fades in over a head block; with long blocks, whose fades last as long,
    // renewals are spaced by two more, so that the cost stays in proportion.
    const auto interval = std::max (updateIntervalSeconds, 3.0 * headSeconds);
    blocksPerRenewal = std::max (1, (int) std::ceil (interval / headSeconds - 1.0e-9));
}

void DirectSoundTracker::blendResponses (const HeadTrackingSet::Weights& weights, int ear, float* blended,
                                         double& onset) const noexcept
{
    // The anechoic response of a direction, blended from the grid with its onsets aligned.
    const auto length = set->getResponseLength();
    std::fill (blended, blended + length, 0.0f);
    onset = 0.0;

    for (const auto& [point, weight] : weights)
    {
        if (weight == 0.0f)
            continue;

        const auto* response = set->responseOf (point, ear);
        onset += weight * set->onsetOf (point, ear);

        for (int i = 0; i < length; ++i)
            blended[i] += weight * response[i];
    }
}

void DirectSoundTracker::modelDirectSound (const Speaker& speaker, const float* blended, double onset,
                                           float* destination) noexcept
{
    // The blended response put where its onset belongs, relative to the speaker's own onset,
    // and matched.
    const auto length = set->getResponseLength();
    auto* time = timeScratch.data();
    std::copy (blended, blended + length, time);
    std::fill (time + length, time + transformSize, 0.0f);

    const auto delay = std::max (0.0, speaker.onset + (onset - speaker.restingLeadOnset) - set->getLead());

    fft->forward (time, spectrumScratch.data());
    matchAndDelay (spectrumScratch.data(), speaker.correctionSpectrum.data(), delay);
    fft->inverse (spectrumScratch.data(), time);

    const auto scale = 1.0f / (float) transformSize;

    for (int n = 0; n < correctionTaps; ++n)
        destination[n] = speaker.window[(size_t) n] * time[n] * scale;
}

void DirectSoundTracker::matchAndDelay (float* spectrum, const float* correction, double delay) noexcept
{
    // Multiplies every bin by the speaker's match and by e^(-j w delay). The phase ramp is
    // made eight bins at a time, each bin from the one eight below, so that both loops run on
    // vectors; over the few dozen steps of a transform, single precision drifts by parts per
    // million.
    constexpr int lanes = 8;
    const auto numBins = transformSize / 2 + 1;
    auto* rampReal = rampScratch.data();
    auto* rampImaginary = rampReal + numBins;
    const auto phasePerBin = -juce::MathConstants<double>::twoPi * delay / transformSize;
    const std::complex<double> perBin (std::cos (phasePerBin), std::sin (phasePerBin));
    std::complex<double> rotation (1.0, 0.0);

    for (int bin = 0; bin < lanes; ++bin)
    {
        rampReal[bin] = (float) rotation.real();
        rampImaginary[bin] = (float) rotation.imag();
        rotation *= perBin;
    }

    const auto stepReal = (float) rotation.real(), stepImaginary = (float) rotation.imag();

    for (int bin = lanes; bin < numBins; ++bin)
    {
        rampReal[bin] = rampReal[bin - lanes] * stepReal - rampImaginary[bin - lanes] * stepImaginary;
        rampImaginary[bin] = rampReal[bin - lanes] * stepImaginary + rampImaginary[bin - lanes] * stepReal;
    }

    const auto* correctionReal = correction;
    const auto* correctionImaginary = correction + numBins;

    for (int bin = 0; bin < numBins; ++bin)
    {
        const auto matchReal = correctionReal[bin] * rampReal[bin] - correctionImaginary[bin] * rampImaginary[bin];
        const auto matchImaginary = correctionReal[bin] * rampImaginary[bin] + correctionImaginary[bin] * rampReal[bin];
        const auto real = spectrum[2 * bin], imaginary = spectrum[2 * bin + 1];
        spectrum[2 * bin] = real * matchReal - imaginary * matchImaginary;
        spectrum[2 * bin + 1] = real * matchImaginary + imaginary * matchReal;
    }
}

void DirectSoundTracker::computeCorrections (const Rotation& head, float* destination) noexcept
{
    computeSpeakers (head, 0, numSpeakers, destination);
}

void DirectSoundTracker::computeSpeakers (const Rotation& head, int first, int end, float* destination) noexcept
{
    const auto length = (size_t) set->getResponseLength();

    // First every speaker's blend from the grid: scattered reads of the set that the processor
    // can overlap while nothing else waits on them.
    for (int index = first; index < end; ++index)
    {
        const auto& speaker = *speakers[(size_t) index];
        const auto seen = head.seenFromHead (speaker.direction);

        // How far the speaker has moved for this head, as a share of the fade-in.
        const auto cosine = juce::jlimit (-1.0, 1.0, seen.x * speaker.direction.x + seen.y * speaker.direction.y
                                                         + seen.z * speaker.direction.z);
        const auto moved = juce::jmin (1.0, juce::radiansToDegrees (std::acos (cosine)) / fadeInDegrees);
        auto& share = shares[(size_t) index];
        share = ! speaker.follows                        ? 0.0f
              : replacement == Replacement::always        ? 1.0f
                                                          : (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * moved));

        if (share == 0.0f)
            continue;

        const auto weights = set->weightsFor (seen.azimuth(), seen.elevation());

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto slot = (size_t) index * 2 + (size_t) ear;
            blendResponses (weights, ear, blendedResponses.data() + slot * length, blendedOnsets[slot]);
        }
    }

    for (int index = first; index < end; ++index)
    {
        const auto& speaker = *speakers[(size_t) index];
        const auto share = shares[(size_t) index];

        for (int ear = 0; ear < 2; ++ear)
        {
            // Taps past the first correctionTaps stay zero from the start.
            auto* taps = destination + ((size_t) (index - first) * 2 + (size_t) ear) * (size_t) engineTaps;

            if (share == 0.0f)
            {
                std::fill (taps, taps + correctionTaps, 0.0f);
                continue;
            }

            const auto slot = (size_t) index * 2 + (size_t) ear;
            modelDirectSound (speaker, blendedResponses.data() + slot * length, blendedOnsets[slot], taps);

            const auto& measured = speaker.measured[(size_t) ear];

            for (int n = 0; n < correctionTaps; ++n)
                taps[n] = share * (taps[n] - measured[(size_t) n]);
        }
    }
}

DirectSoundCorrections DirectSoundTracker::renew (int first, int end) noexcept
{
    auto* destination = corrections.data() + (size_t) first * 2 * (size_t) engineTaps;
    computeSpeakers (renewing, first, end, destination);
    renewedSpeakers = end;

    if (end == numSpeakers)
    {
        isRenewing = false;
        applied = renewing;
        hasRenewed = true;
    }

    return { destination, first, end - first };
}

DirectSoundCorrections DirectSoundTracker::correctionsFrom (int64_t time) noexcept
{
    if (corrections.empty())
        return {};

    const auto target = input != nullptr && input->isEnabled() ? input->getOrientation() : Rotation {};

    // Until the first renewal the engine holds its responses as they are: what a head at rest
    // hears, unless a listener's set replaces every direct sound.
    const auto engineHoldsApplied = hasRenewed || replacement != Replacement::always;

    // A new stream, or one that was settled, starts where it is asked to be, every speaker at once.
    if (! isSettled)
    {
        rendered = target;
        isSettled = true;
        isRenewing = false;

        if (engineHoldsApplied && isSame (rendered, applied))
            return {};

        renewing = rendered;
        lastRenewal = time;
        return renew (0, numSpeakers);
    }

    rendered = rendered.towards (target, 1.0 - std::exp (-headSeconds / glideSeconds));

    if (rendered.degreesTo (target) < 0.01)
        rendered = target;

    if (! isRenewing)
    {
        if (engineHoldsApplied && isSame (rendered, applied))
            return {};

        const auto dueForRenewal = ! hasRenewed || (double) (time - lastRenewal) >= headSeconds * sampleRate * blocksPerRenewal - 0.5;

        // A small step is left for later while the head moves; where it came to rest, the
        // corrections are made for exactly that orientation.
        const auto cameToRest = isSame (rendered, target);

        if (! dueForRenewal || (hasRenewed && ! cameToRest && rendered.degreesTo (applied) < smallestChangeDegrees))
            return {};

        renewing = rendered;
        lastRenewal = time;
        renewalBlock = 0;
        renewedSpeakers = 0;
        isRenewing = true;
    }

    // An even share of the speakers in each block of the renewal.
    ++renewalBlock;
    const auto dueBy = std::min (numSpeakers, (numSpeakers * renewalBlock + blocksPerRenewal - 1) / blocksPerRenewal);
    return renew (renewedSpeakers, std::max (dueBy, renewedSpeakers));
}

} // namespace velnor
