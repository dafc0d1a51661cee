#pragma once

#include "HeadTrackingSet.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace velnor
{

/** A listener's own head-related set, read from a SOFA file (SimpleFreeFieldHRIR) and made
    ready to stand in for the built-in anechoic set in every speaker's direct sound:

    - sampled on the built-in set's grid of directions at its rate, each ear aligned as the
      built-in set's are (directions a sparse set lacks come from its nearest measured ones);
    - matched in its diffuse-field average power response (over all directions, both ears) to
      the built-in set, in third-octave bands and within 15 dB, by a minimum-phase filter, so
      that the direct sound keeps the room's timbre;
    - with the built-in set's speakers and their matches, in the embedded data's layout, so that
      it is brought to any processing rate as the built-in set is.

    Everything here is done off the audio thread; a loaded set never changes. */
class PersonalHeadSet
{
public:
    /** Reads and prepares a set; name, when given, is what messages and getName call it
        instead of the file's name, and a file whose digest is not requiredDigest, when given,
        is refused before it is parsed. The file is parsed in a process of its own, which a
        damaged file may crash or stall without harm. Throws std::runtime_error with a message
        for the user that names the file and what is wrong with it; nothing is kept of a file
        that fails. */
    static std::shared_ptr<const PersonalHeadSet> load (const juce::File& file, const juce::String& name = {},
                                                        const juce::String& requiredDigest = {});

    /** The set brought to a processing rate. Throws std::runtime_error when it cannot be. */
    std::shared_ptr<const HeadTrackingSet> atRate (double sampleRate) const;

    const juce::String& getName() const noexcept { return name; }

    /** The SHA-256 of the file's bytes, in hexadecimal: what a session finds the set by. */
    const juce::String& getDigest() const noexcept { return digest; }

    int getNumDirections() const noexcept { return numDirections; }
    double getFileSampleRate() const noexcept { return fileSampleRate; }
    int getFileTaps() const noexcept { return fileTaps; }

    /** The largest angle between any direction and the set's nearest measured one. */
    double getLargestGapDegrees() const noexcept { return largestGapDegrees; }

    /** Whether directions lie so far from any measured one that they are borrowed from a
        neighbour more than sparseGapDegrees away. */
    bool isSparse() const noexcept { return largestGapDegrees > sparseGapDegrees; }

    /** Whether the set is the built-in set itself (read, sampled and matched to within a
        hundred-thousandth of its peak): the renderer then keeps the measured direct sounds,
        which the built-in set was matched to, as they are. */
    bool isBuiltIn() const noexcept { return sameAsBuiltIn; }

    /** One line for the editor and the renderer: name, directions, rate, taps, sparseness. */
    juce::String describe() const;

    /** The digest of a file's bytes, as getDigest gives it. */
    static juce::String digestOf (const juce::MemoryBlock& contents);

    static constexpr double sparseGapDegrees = 15.0;
    static constexpr double largestCorrectionDb = 15.0;

private:
    PersonalHeadSet() = default;

    juce::String name, digest;
    int numDirections = 0, fileTaps = 0;
    double fileSampleRate = 0.0, largestGapDegrees = 0.0;
    bool sameAsBuiltIn = false;
    std::vector<unsigned char> data;   // the embedded data's layout at 48 kHz
};

} // namespace velnor
