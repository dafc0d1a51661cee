/*
 * Holds the fixed data behind the response library: which speakers each layout has, in channel
 * order, and which measurement each speaker label draws on. A channel's label is the link between
 * the two tables, since findRecipe looks it up among the recipes, while its short name serves only
 * to build file names and identifiers. The recipe then yields the measurement's name and elevation
 * from its ring and measured azimuth. Both tables are constant, so the references handed out stay
 * valid while the program runs. A label added to a layout needs a recipe as well, or its lookup
 * throws.
 */
#include "LibraryTables.h"

#include <cstdio>
#include <stdexcept>

namespace velnor
{

// The table is built on the first call and every later call returns the same object. Each id
// equals the entry's position, from 0 to 41. The order of the channels matters, because a
// channel's position becomes the number in its file name and identifier: moving "C" in front of
// "R30" in layout 0's style of list would renumber both. Short names do not identify a speaker
// across layouts: "BL" stands for BL135 in layout 2 but for BL150 in layout 6, so recipes are
// found by label alone.
const std::vector<LayoutEntry>& getLayouts()
{
    // The token is the layout's display name with every character other than an ASCII letter or
    // digit written as "_" (a degree sign, two bytes in UTF-8, as "__") and a leading "_" before
    // a digit. Layouts 22 and 23 show "?" in their display names but keep the degree sign here.
    static const std::vector<LayoutEntry> layouts
    {
        { 0, "Stereo", { { "L30", "L" }, { "R30", "R" } } },
        { 1, "LCR", { { "L30", "L" }, { "C", "C" }, { "R30", "R" } } },
        { 2, "Quadraphonic", { { "L45", "L" }, { "R45", "R" }, { "BL135", "BL" }, { "BR135", "BR" } } },
        { 3, "Quadraphonic_SW", { { "L45", "L" }, { "R45", "R" }, { "BL135", "BL" }, { "BR135", "BR" }, { "LFE", "LFE" } } },
        { 4, "_5_0ch", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "Ls110", "Ls" }, { "Rs110", "Rs" } } },
        { 5, "_5_1ch", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "LFE", "LFE" }, { "Ls110", "Ls" }, { "Rs110", "Rs" } } },
        { 6, "Hexagonal", { { "L30", "FL" }, { "R30", "FR" }, { "SL90", "SL" }, { "SR90", "SR" }, { "BL150", "BL" }, { "BR150", "BR" } } },
        { 7, "Hexagonal_SW", { { "L30", "FL" }, { "R30", "FR" }, { "SL90", "SL" }, { "SR90", "SR" }, { "BL150", "BL" }, { "BR150", "BR" }, { "LFE", "LFE" } } },
        { 8, "_7_0ch", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "Lss110", "Lss" }, { "Rss110", "Rss" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" } } },
        { 9, "_7_1ch", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "LFE", "LFE" }, { "Lss110", "Lss" }, { "Rss110", "Rss" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" } } },
        { 10, "Octagonal", { { "L45", "L" }, { "R45", "R" }, { "C", "C" }, { "BL135", "BL" }, { "BR135", "BR" }, { "BC180", "BC" }, { "SL90", "SL" }, { "SR90", "SR" } } },
        { 11, "Octagonal_SW", { { "L45", "L" }, { "R45", "R" }, { "C", "C" }, { "BL135", "BL" }, { "BR135", "BR" }, { "BC180", "BC" }, { "SL90", "SL" }, { "SR90", "SR" }, { "LFE", "LFE" } } },
        { 12, "Cube", { { "BtFL", "BtFL" }, { "BtFR", "BtFR" }, { "BtBL", "BtBL" }, { "BtBR", "BtBR" }, { "TpFL", "TpFL" }, { "TpFR", "TpFR" }, { "TpBL", "TpBL" }, { "TpBR", "TpBR" } } },
        { 13, "Cube_SW", { { "BtFL", "BtFL" }, { "BtFR", "BtFR" }, { "BtBL", "BtBL" }, { "BtBR", "BtBR" }, { "TpFL", "TpFL" }, { "TpFR", "TpFR" }, { "TpBL", "TpBL" }, { "TpBR", "TpBR" }, { "LFE", "LFE" } } },
        { 14, "_9_0ch", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "Lss110", "Lss" }, { "Rss110", "Rss" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "Lw55", "Lw" }, { "Rw55", "Rw" } } },
        { 15, "_9_1ch", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "LFE", "LFE" }, { "Lss110", "Lss" }, { "Rss110", "Rss" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "Lw55", "Lw" }, { "Rw55", "Rw" } } },
        { 16, "_5_0_4ch__Tp_30___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "Ls110", "Ls" }, { "Rs110", "Rs" }, { "HL30", "HL" }, { "HR30", "HR" }, { "HLs110", "HLs" }, { "HRs110", "HRs" } } },
        { 17, "_5_1_4ch__Tp_30___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "LFE", "LFE" }, { "Ls110", "Ls" }, { "Rs110", "Rs" }, { "HL30", "HL" }, { "HR30", "HR" }, { "HLs110", "HLs" }, { "HRs110", "HRs" } } },
        { 18, "_5_0_4ch__Tp_45___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "Ls110", "Ls" }, { "Rs110", "Rs" }, { "Ltf45", "Ltf" }, { "Rtf45", "Rtf" }, { "Ltr135", "Ltr" }, { "Rtr135", "Rtr" } } },
        { 19, "_5_1_4ch__Tp_45___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "LFE", "LFE" }, { "Ls110", "Ls" }, { "Rs110", "Rs" }, { "Ltf45", "Ltf" }, { "Rtf45", "Rtf" }, { "Ltr135", "Ltr" }, { "Rtr135", "Rtr" } } },
        { 20, "_5_0_4_1ch__Tp_30___90___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "Ls110", "Ls" }, { "Rs110", "Rs" }, { "HL30", "HL" }, { "HR30", "HR" }, { "HLs110", "HLs" }, { "HRs110", "HRs" }, { "T0", "T" } } },
        { 21, "_5_1_4_1ch__Tp_30___90___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "LFE", "LFE" }, { "Ls110", "Ls" }, { "Rs110", "Rs" }, { "HL30", "HL" }, { "HR30", "HR" }, { "HLs110", "HLs" }, { "HRs110", "HRs" }, { "T0", "T" } } },
        { 22, "_5_0_5_1ch__Tp_30___90___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "Ls110", "Ls" }, { "Rs110", "Rs" }, { "HL30", "HL" }, { "HR30", "HR" }, { "HLs110", "HLs" }, { "HRs110", "HRs" }, { "T0", "T" }, { "HC0", "HC" } } },
        { 23, "_5_1_5_1ch__Tp_30___90___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "LFE", "LFE" }, { "Ls110", "Ls" }, { "Rs110", "Rs" }, { "HL30", "HL" }, { "HR30", "HR" }, { "HLs110", "HLs" }, { "HRs110", "HRs" }, { "T0", "T" }, { "HC0", "HC" } } },
        { 24, "_7_0_2ch__Tp_45___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "Lss110", "Lss" }, { "Rss110", "Rss" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "Ltm90", "Ltm" }, { "Rtm90", "Rtm" } } },
        { 25, "_7_1_2ch__Tp_45___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "LFE", "LFE" }, { "Lss110", "Lss" }, { "Rss110", "Rss" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "Ltm90", "Ltm" }, { "Rtm90", "Rtm" } } },
        { 26, "_7_0_4ch__Tp_30___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "Ls110", "Ls" }, { "Rs110", "Rs" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "HL30", "HL" }, { "HR30", "HR" }, { "HLs110", "HLs" }, { "HRs110", "HRs" } } },
        { 27, "_7_1_4ch__Tp_30___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "LFE", "LFE" }, { "Ls110", "Ls" }, { "Rs110", "Rs" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "HL30", "HL" }, { "HR30", "HR" }, { "HLs110", "HLs" }, { "HRs110", "HRs" } } },
        { 28, "_7_0_4ch__Tp_45___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "Lss110", "Lss" }, { "Rss110", "Rss" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "Ltf45", "Ltf" }, { "Rtf45", "Rtf" }, { "Ltr135", "Ltr" }, { "Rtr135", "Rtr" } } },
        { 29, "_7_1_4ch__Tp_45___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "LFE", "LFE" }, { "Lss110", "Lss" }, { "Rss110", "Rss" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "Ltf45", "Ltf" }, { "Rtf45", "Rtf" }, { "Ltr135", "Ltr" }, { "Rtr135", "Rtr" } } },
        { 30, "_7_0_5_1ch__Tp_30___90___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "Ls110", "Ls" }, { "Rs110", "Rs" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "HL30", "HL" }, { "HR30", "HR" }, { "HLs110", "HLs" }, { "HRs110", "HRs" }, { "T0", "T" }, { "HC0", "HC" } } },
        { 31, "_7_1_5_1ch__Tp_30___90___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "LFE", "LFE" }, { "Ls110", "Ls" }, { "Rs110", "Rs" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "HL30", "HL" }, { "HR30", "HR" }, { "HLs110", "HLs" }, { "HRs110", "HRs" }, { "T0", "T" }, { "HC0", "HC" } } },
        { 32, "_7_0_6ch__Tp_45___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "Lss110", "Lss" }, { "Rss110", "Rss" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "Ltf45", "Ltf" }, { "Rtf45", "Rtf" }, { "Ltm90", "Ltm" }, { "Rtm90", "Rtm" }, { "Ltr135", "Ltr" }, { "Rtr135", "Rtr" } } },
        { 33, "_7_1_6ch__Tp_45___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "LFE", "LFE" }, { "Lss110", "Lss" }, { "Rss110", "Rss" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "Ltf45", "Ltf" }, { "Rtf45", "Rtf" }, { "Ltm90", "Ltm" }, { "Rtm90", "Rtm" }, { "Ltr135", "Ltr" }, { "Rtr135", "Rtr" } } },
        { 34, "_9_0_4ch__Tp_45___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "Lss110", "Lss" }, { "Rss110", "Rss" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "Lw55", "Lw" }, { "Rw55", "Rw" }, { "Ltf45", "Ltf" }, { "Rtf45", "Rtf" }, { "Ltr135", "Ltr" }, { "Rtr135", "Rtr" } } },
        { 35, "_9_1_4ch__Tp_45___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "LFE", "LFE" }, { "Lss110", "Lss" }, { "Rss110", "Rss" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "Lw55", "Lw" }, { "Rw55", "Rw" }, { "Ltf45", "Ltf" }, { "Rtf45", "Rtf" }, { "Ltr135", "Ltr" }, { "Rtr135", "Rtr" } } },
        { 36, "_9_0_6ch__Tp_45___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "Lss110", "Lss" }, { "Rss110", "Rss" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "Lw55", "Lw" }, { "Rw55", "Rw" }, { "Ltf45", "Ltf" }, { "Rtf45", "Rtf" }, { "Ltm90", "Ltm" }, { "Rtm90", "Rtm" }, { "Ltr135", "Ltr" }, { "Rtr135", "Rtr" } } },
        { 37, "_9_1_6ch__Tp_45___", { { "L30", "L" }, { "R30", "R" }, { "C", "C" }, { "LFE", "LFE" }, { "Lss110", "Lss" }, { "Rss110", "Rss" }, { "Lrs150", "Lrs" }, { "Rrs150", "Rrs" }, { "Lw55", "Lw" }, { "Rw55", "Rw" }, { "Ltf45", "Ltf" }, { "Rtf45", "Rtf" }, { "Ltm90", "Ltm" }, { "Rtm90", "Rtm" }, { "Ltr135", "Ltr" }, { "Rtr135", "Rtr" } } },
        { 38, "_22_0ch", { { "FL45", "FL" }, { "FR45", "FR" }, { "FC", "FC" }, { "BL135", "BL" }, { "BR135", "BR" }, { "FLc22p5", "FLc" }, { "FRc22p5", "FRc" }, { "BC180", "BC" }, { "SiL90", "SiL" }, { "SiR90", "SiR" }, { "TpFL45", "TpFL" }, { "TpFR45", "TpFR" }, { "TpFC", "TpFC" }, { "TpC", "TpC" }, { "TpBL135", "TpBL" }, { "TpBR135", "TpBR" }, { "TpSiL90", "TpSiL" }, { "TpSiR90", "TpSiR" }, { "TpBC180", "TpBC" }, { "BtFC0", "BtFC" }, { "BtFL45", "BtFL" }, { "BtFR45", "BtFR" } } },
        { 39, "_22_2ch", { { "FL45", "FL" }, { "FR45", "FR" }, { "FC", "FC" }, { "LFEL40", "LFE1" }, { "BL135", "BL" }, { "BR135", "BR" }, { "FLc22p5", "FLc" }, { "FRc22p5", "FRc" }, { "BC180", "BC" }, { "LFER40", "LFE2" }, { "SiL90", "SiL" }, { "SiR90", "SiR" }, { "TpFL45", "TpFL" }, { "TpFR45", "TpFR" }, { "TpFC", "TpFC" }, { "TpC", "TpC" }, { "TpBL135", "TpBL" }, { "TpBR135", "TpBR" }, { "TpSiL90", "TpSiL" }, { "TpSiR90", "TpSiR" }, { "TpBC180", "TpBC" }, { "BtFC0", "BtFC" }, { "BtFL45", "BtFL" }, { "BtFR45", "BtFR" } } },
        { 40, "LFE", { { "LFE", "LFE" } } },
        { 41, "LFE2ch", { { "LFEL40", "LFE1" }, { "LFER40", "LFE2" } } },
    };

    // The vector has static storage, so callers can keep references to its entries without copying
    // them.
    return layouts;
}

namespace
{
    // Which measurement each speaker label uses. A speaker between measured directions takes the
    // room response of its nearest measured neighbour and gets its direct sound spliced at its own
    // azimuth; the low-frequency speakers take a low measured speaker and are low-passed.
    const std::vector<SpeakerRecipe> recipes
    {
        { "C",       Ring::middle,    0,    0.0, false }, { "FC",      Ring::middle,    0,    0.0, false },
        { "L30",     Ring::middle,   30,   30.0, false }, { "R30",     Ring::middle,  -30,  -30.0, false },
        { "L45",     Ring::middle,   45,   45.0, false }, { "R45",     Ring::middle,  -45,  -45.0, false },
        { "FL45",    Ring::middle,   45,   45.0, false }, { "FR45",    Ring::middle,  -45,  -45.0, false },
        { "SL90",    Ring::middle,   90,   90.0, false }, { "SR90",    Ring::middle,  -90,  -90.0, false },
        { "SiL90",   Ring::middle,   90,   90.0, false }, { "SiR90",   Ring::middle,  -90,  -90.0, false },
        { "Ls110",   Ring::middle,  110,  110.0, false }, { "Rs110",   Ring::middle, -110, -110.0, false },
        { "Lss110",  Ring::middle,  110,  110.0, false }, { "Rss110",  Ring::middle, -110, -110.0, false },
        { "BL135",   Ring::middle,  135,  135.0, false }, { "BR135",   Ring::middle, -135, -135.0, false },
        { "BC180",   Ring::middle,  180,  180.0, false },
        { "FLc22p5", Ring::middle,   30,   22.5, false }, { "FRc22p5", Ring::middle,  -30,  -22.5, false },
        { "Lw55",    Ring::middle,   60,   55.0, false }, { "Rw55",    Ring::middle,  -60,  -55.0, false },
        { "Lrs150",  Ring::middle,  135,  150.0, false }, { "Rrs150",  Ring::middle, -135, -150.0, false },
        { "BL150",   Ring::middle,  135,  150.0, false }, { "BR150",   Ring::middle, -135, -150.0, false },
        { "HC0",     Ring::upper,     0,    0.0, false }, { "TpFC",    Ring::upper,     0,    0.0, false },
        { "HL30",    Ring::upper,    30,   30.0, false }, { "HR30",    Ring::upper,   -30,  -30.0, false },
        { "Ltf45",   Ring::upper,    45,   45.0, false }, { "Rtf45",   Ring::upper,   -45,  -45.0, false },
        { "TpFL",    Ring::upper,    45,   45.0, false }, { "TpFR",    Ring::upper,   -45,  -45.0, false },
        { "TpFL45",  Ring::upper,    45,   45.0, false }, { "TpFR45",  Ring::upper,   -45,  -45.0, false },
        { "Ltm90",   Ring::upper,    90,   90.0, false }, { "Rtm90",   Ring::upper,   -90,  -90.0, false },
        { "TpSiL90", Ring::upper,    90,   90.0, false }, { "TpSiR90", Ring::upper,   -90,  -90.0, false },
        { "HLs110",  Ring::upper,   110,  110.0, false }, { "HRs110",  Ring::upper,  -110, -110.0, false },
        { "Ltr135",  Ring::upper,   135,  135.0, false }, { "Rtr135",  Ring::upper,  -135, -135.0, false },
        { "TpBL",    Ring::upper,   135,  135.0, false }, { "TpBR",    Ring::upper,  -135, -135.0, false },
        { "TpBL135", Ring::upper,   135,  135.0, false }, { "TpBR135", Ring::upper,  -135, -135.0, false },
        { "TpBC180", Ring::upper,   180,  180.0, false },
        { "T0",      Ring::top,       0,    0.0, false }, { "TpC",     Ring::top,       0,    0.0, false },
        { "BtFC0",   Ring::bottom,    0,    0.0, false },
        { "BtFL",    Ring::bottom,   45,   45.0, false }, { "BtFR",    Ring::bottom,  -45,  -45.0, false },
        { "BtFL45",  Ring::bottom,   45,   45.0, false }, { "BtFR45",  Ring::bottom,  -45,  -45.0, false },
        { "BtBL",    Ring::bottom,  135,  135.0, false }, { "BtBR",    Ring::bottom, -135, -135.0, false },
        { "LFE",     Ring::bottom,    0,    0.0, true  },
        { "LFEL40",  Ring::bottom,   45,   45.0, true  }, { "LFER40",  Ring::bottom,  -45,  -45.0, true  },
    };
}

// Gives the speaker's height angle in degrees, derived from the ring and, for the bottom ring
// only, from the measured azimuth. The speaker's own azimuth plays no part, so a spliced speaker
// gets the elevation of the measurement it borrows: Lw55 is taken from the middle ring at 60
// degrees and stays at 0.
double SpeakerRecipe::elevation() const noexcept
{
    // There is no default case, which lets a compiler warn when a ring is added to the enum
    // without an elevation here.
    switch (ring)
    {
        // One value serves the whole ring, from HC0 in front to TpBC180 behind.
        case Ring::upper:   return 40.0;
        // Straight overhead the azimuth has no effect on the direction, which is why T0 and TpC
        // can simply carry 0.
        case Ring::top:     return 90.0;
        // The bottom ring is the one ring with two heights, told apart by the integer measured
        // azimuth, so the comparison with zero is exact. BtFC0 and LFE have 0 and give -26, while
        // BtFL with 45 and LFER40 with -45 give -22.
        case Ring::bottom:  return measuredAzimuth == 0 ? -26.0 : -22.0;
        // Ear height leaves the switch and takes the zero below.
        case Ring::middle:  break;
    }

    // Also the result for a ring value that has no case above, so a new ring would silently count
    // as ear height.
    return 0.0;
}

// Builds the name from a ring letter, a sign and three digits of the measured azimuth. Speakers
// that share a measurement get the same name: L30 and FLc22p5 both give "M+030", although the
// second sits at 22.5 degrees and is spliced. The low-frequency flag does not show in the name
// either, so LFEL40 gives "B+045", just as BtFL does.
std::string SpeakerRecipe::measurementName() const
{
    // Indexed by the numeric value of Ring, so the letters must stay in the order in which the
    // enum declares its rings: middle, upper, bottom, top. Reordering the enum or inserting a ring
    // without changing this array would select another ring's letter.
    const char ringLetters[] = { 'M', 'U', 'B', 'T' };
    // A name takes five characters and the terminator, since the azimuths in the table have at
    // most three digits.
    char name[16];
    // The sign is written as its own character and the number as a magnitude, so that the zero
    // padding always fills three digits. With "%03d" alone, -45 would come out as "-45", whereas
    // here it gives '-' and "045", as in "M-045". Zero counts as positive, so T0 becomes "T+000"
    // and BC180 becomes "M+180".
    std::snprintf (name, sizeof (name), "%c%c%03d", ringLetters[(int) ring], measuredAzimuth < 0 ? '-' : '+',
                   measuredAzimuth < 0 ? -measuredAzimuth : measuredAzimuth);
    // The conversion to std::string copies the characters out of the local buffer before it goes
    // away.
    return name;
}

// Searches the table from the top and returns a reference to the entry itself, which stays valid
// because the table is never changed. The table is filled during static initialisation, so look
// recipes up from main onwards and not from another global's constructor. Labels must match
// exactly, including case and the angle: "TpFL" and "TpFL45" are separate entries, even though
// their other fields are equal.
const SpeakerRecipe& findRecipe (const std::string& label)
{
    // The comparison is by content, because one side is a std::string. The labels in the table are
    // unique, so the order of the entries does not affect the result; with a duplicate, the first
    // would win.
    for (const auto& recipe : recipes)
        if (label == recipe.label)
            return recipe;

    // An unknown label means the two tables disagree or the caller misspelt it. Throwing with the
    // label in the message stops the run instead of substituting some other speaker's response.
    throw std::out_of_range ("no measurement for speaker " + label);
}

// Turns a zero-based channel index into a one-based, two-digit number followed by the short name.
// In layout 0, index 1 with "R" gives "02_R.wav". The number keeps the names within a layout's
// folder apart and makes them sort in channel order.
std::string makeFileName (size_t channelIndex, const ChannelEntry& channel)
{
    // Large enough for any int, with its sign and the terminator.
    char number[16];
    // Two digits suffice for the largest layout, _22_2ch, whose 24 channels run from "01" to "24".
    // A layout with 100 or more channels would get three digits and no longer sort in order.
    std::snprintf (number, sizeof (number), "%02d", (int) channelIndex + 1);
    // The first operand has to be a std::string, since two character arrays cannot be joined with
    // "+".
    return std::string (number) + "_" + channel.shortName + ".wav";
}

// Derives the identifier from the file name, so the two always agree on number and short name.
// Layout 0 with index 0 gives "Stereo_01_L_wav", and layout 4 with index 2 gives
// "_5_0ch_03_C_wav". The token in front separates layouts that use the same speaker under the same
// number.
std::string makeResourceIdentifier (const LayoutEntry& layout, size_t channelIndex)
{
    // The index is not checked, so it must be below the layout's channel count.
    auto fileName = makeFileName (channelIndex, layout.channels[channelIndex]);
    // Swaps the dot of the extension for an underscore, as a dot cannot appear in a C++
    // identifier. It lies four characters from the end, so "01_L.wav" with 8 characters changes at
    // position 4 to "01_L_wav". This relies on makeFileName ending in a three-letter extension.
    fileName.replace (fileName.size() - 4, 1, "_");
    // Tokens start with a letter or an underscore, so the identifier never begins with the channel
    // number's digit.
    return std::string (layout.token) + "_" + fileName;
}

} // namespace velnor
