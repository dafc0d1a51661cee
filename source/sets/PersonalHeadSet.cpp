#include "PersonalHeadSet.h"

#include "Sha256.h"

#include <EmbeddedDataIndex.inc>

#include <stdexcept>

namespace velnor
{

std::shared_ptr<const PersonalHeadSet> PersonalHeadSet::fromPrepared (PreparedSet prepared, const juce::String& givenName)
{
    // Read once at the grid's own rate: what is not a whole set is refused here, not in a chain.
    HeadTrackingSet::fromData (prepared.data.data(), prepared.data.size(), HeadTrackingSet::dataSampleRate);

    std::shared_ptr<PersonalHeadSet> set (new PersonalHeadSet());
    set->name = givenName.isNotEmpty() ? givenName : juce::String::fromUTF8 (prepared.sourceName.c_str());
    set->digest = juce::String (prepared.sourceDigest);
    set->prepared = std::move (prepared);
    return set;
}

std::shared_ptr<const HeadTrackingSet> PersonalHeadSet::atRate (double sampleRate) const
{
    return std::make_shared<const HeadTrackingSet> (HeadTrackingSet::fromData (prepared.data.data(), prepared.data.size(), sampleRate));
}

juce::String PersonalHeadSet::describe() const
{
    const auto numDirections = getNumDirections();
    auto text = name + ": " + juce::String (numDirections) + (numDirections == 1 ? " direction, " : " directions, ")
                + juce::String (getFileTaps()) + " taps at " + juce::String (juce::roundToInt (getFileSampleRate())) + " Hz";

    if (isBuiltIn())
        text << " (the built-in set)";

    if (isSparse())
        text << "; sparse, gaps up to " << juce::roundToInt (getLargestGapDegrees()) << juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));

    return text;
}

juce::String PersonalHeadSet::digestOf (const juce::MemoryBlock& contents)
{
    return juce::String (Sha256::of (contents.getData(), contents.getSize()));
}

const std::string& PersonalHeadSet::builtInDigest()
{
    // The embedded data never changes while the program runs; a magic static makes it once.
    static const auto digest = Sha256::of (tarnwell_head_tracking, (size_t) tarnwell_head_tracking_size);
    return digest;
}

} // namespace velnor
