#pragma once

#include "Typography.h"

namespace velnor::artwork
{
enum class SpeakerState
{
    active,
    inactive
};

/** The speaker badges: a dark rounded badge carrying the speaker's short name.

    An active and an inactive badge of one name share every shape and differ only in
    colour, so that the pixels the speaker diagram hit-tests (alpha above 128) are the
    same whichever state is shown.
*/
class SpeakerIconArtwork
{
public:
    static constexpr int width = 142;
    static constexpr int height = 100;

    explicit SpeakerIconArtwork (const Typography& typography);

    /** The icon names, which are also the texts on the badges. */
    static const juce::StringArray& names();

    juce::Image draw (const juce::String& name, SpeakerState state) const;

private:
    struct Inks
    {
        juce::Colour bodyTop, bodyBottom, outline, text;
        bool glows;
    };

    static Inks inksFor (SpeakerState state);
    static juce::Rectangle<float> badgeArea();

    juce::Path label (const juce::String& name) const;
    void drawBody (juce::Graphics& g, const Inks& inks) const;
    void drawLabel (juce::Graphics& g, const juce::String& name, const Inks& inks) const;

    const Typography& typography;
};
} // namespace velnor::artwork
