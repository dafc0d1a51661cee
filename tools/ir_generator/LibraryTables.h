#pragma once

#include <string>
#include <vector>

namespace velnor
{

/** One channel of a layout: the speaker's label and the short name its recording goes by. */
struct ChannelEntry
{
    const char* label;
    const char* shortName;
};

/** One layout of the library, in channel order. The token names the layout's folder and
    starts the identifiers of its responses. */
struct LayoutEntry
{
    int id;
    const char* token;
    std::vector<ChannelEntry> channels;
};

/** The rings of the measured loudspeakers. */
enum class Ring
{
    middle,     // ear height
    upper,      // +40 degrees
    bottom,     // -22 degrees (-26 straight ahead)
    top         // overhead
};

/** Where a speaker's response comes from. */
struct SpeakerRecipe
{
    const char* label;
    Ring ring;
    int measuredAzimuth;            // degrees, positive to the left
    double azimuth;                 // where the speaker is; differs when the direct sound is spliced
    bool lowFrequency;

    bool isSpliced() const noexcept         { return azimuth != (double) measuredAzimuth; }
    double elevation() const noexcept;

    /** The measurement's name, e.g. "M+030", "B-135". */
    std::string measurementName() const;
};

/** The 42 layouts, in id order. */
const std::vector<LayoutEntry>& getLayouts();

/** The recipe for a speaker label. Throws std::out_of_range for an unknown label. */
const SpeakerRecipe& findRecipe (const std::string& label);

/** "<token>_<NN>_<short>_wav", the name the module knows the response under. */
std::string makeResourceIdentifier (const LayoutEntry& layout, size_t channelIndex);

/** "<NN>_<short>.wav" */
std::string makeFileName (size_t channelIndex, const ChannelEntry& channel);

} // namespace velnor
