#pragma once

#include "dsp/ParametricFilters.h"

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <vector>

namespace velnor
{

/** What a correction file says that cannot be used; the message names the line or the reason,
    for the user to read. */
struct HeadphoneFileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** An equaliser's text, as the community's headphone corrections are written:

        # comments, and blank lines
        Preamp: -6.2 dB
        Filter 1: ON PK Fc 105 Hz Gain -2.3 dB Q 0.70
        Filter: OFF HSC Fc 8000 Hz Gain 3 dB Q 0.7
        GraphicEQ: 20 -3.2; 21 -3.1; 10000 2.5

    Keywords and units are read in any case; the number after "Filter" may be left out, and
    filters that are OFF are skipped unread. PK and PEQ (peaking), LSC and HSC (shelves) need
    Fc, Gain and Q (or "BW Oct"); LS and HS (shelves) need Fc and Gain and take a Q of 1/√2 unless
    one is given; LP and HP (second order) need Fc, Q optional (1/√2); NO (notch) and AP
    (all-pass) need Fc and Q. Several Preamp lines add up. */
struct EqualizerText
{
    struct GraphicPoint
    {
        double frequency = 0.0, gainDb = 0.0;
    };

    struct Filter
    {
        ParametricFilter filter;
        int line = 0;
    };

    double preampDb = 0.0;
    std::vector<Filter> filters;
    int numSkipped = 0;
    std::vector<GraphicPoint> graphic;  // empty without a GraphicEQ line
    int graphicLine = 0;

    /** Throws HeadphoneFileError, "line N: …", at the first line that cannot be read, and for
        a text with nothing to read. */
    static EqualizerText parse (const juce::String& text);

    /** Throws HeadphoneFileError for the first filter at or above half this rate. */
    void checkRate (double sampleRate) const;

    static constexpr double largestGainDb = 30.0;
};

} // namespace velnor
