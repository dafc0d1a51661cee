#pragma once

#include "PreparedSet.h"
#include "dsp/HeadTrackingSet.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace velnor
{

/** A listener's own head-related set, prepared by the set reader (PreparedSet: sampled on the
    built-in grid, matched to the built-in set's diffuse field, in the embedded data's layout)
    and ready to stand in for the built-in anechoic set in every speaker's direct sound, at any
    processing rate. A loaded set never changes; everything here is done off the audio thread. */
class PersonalHeadSet
{
public:
    /** The set a prepared set holds; name is what messages and getName call it. Throws
        std::runtime_error when the prepared data is not a whole set. */
    static std::shared_ptr<const PersonalHeadSet> fromPrepared (PreparedSet prepared, const juce::String& name);

    /** The set brought to a processing rate. Throws std::runtime_error when it cannot be. */
    std::shared_ptr<const HeadTrackingSet> atRate (double sampleRate) const;

    /** What a renderer's direct sounds are made of at a processing rate: the set, or none where
        it is the built-in set itself, whose measured direct sounds then stay as they are.
        Throws std::runtime_error when it cannot be brought to the rate. */
    std::shared_ptr<const HeadTrackingSet> directSoundsAt (double sampleRate) const
    {
        return isBuiltIn() ? nullptr : atRate (sampleRate);
    }

    const juce::String& getName() const noexcept { return name; }

    /** The SHA-256 of the SOFA file's bytes, in hexadecimal: what a session finds the set by. */
    const juce::String& getDigest() const noexcept { return digest; }

    int getNumDirections() const noexcept { return (int) prepared.numDirections; }
    double getFileSampleRate() const noexcept { return prepared.fileSampleRate; }
    int getFileTaps() const noexcept { return (int) prepared.fileTaps; }

    /** The largest angle between any direction and the set's nearest measured one. */
    double getLargestGapDegrees() const noexcept { return prepared.largestGapDegrees; }

    /** Whether directions lie so far from any measured one that they are borrowed from a
        neighbour more than sparseGapDegrees away. */
    bool isSparse() const noexcept { return prepared.largestGapDegrees > sparseGapDegrees; }

    /** Whether the set is the built-in set itself (read, sampled and matched to within a
        hundred-thousandth of its peak): the renderer then keeps the measured direct sounds,
        which the built-in set was matched to, as they are. */
    bool isBuiltIn() const noexcept { return prepared.sameAsBuiltIn; }

    /** One line for the editor and the renderer: name, directions, rate, taps, sparseness. */
    juce::String describe() const;

    /** The digest of a file's bytes, as getDigest gives it. */
    static juce::String digestOf (const juce::MemoryBlock& contents);

    /** The digest of the built-in set a prepared set must have been matched to. */
    static const std::string& builtInDigest();

    static constexpr double sparseGapDegrees = 15.0;

private:
    PersonalHeadSet() = default;

    juce::String name, digest;
    PreparedSet prepared;
};

} // namespace velnor
