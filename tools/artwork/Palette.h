#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velnor::artwork::palette
{
// Colours that the editor paints with as well; repeating them here makes the drawn and
// the painted parts of the window one piece.
inline const juce::Colour meterTop{0xff31d5e1};
inline const juce::Colour meterBottom{0xff24a3bf};
inline const juce::Colour controlText{0xff9ba6af};
inline const juce::Colour ink{0xff222230};

// The dark stage in the middle of the window, and the recesses cut into it and into the
// side panels.
inline const juce::Colour stageTop{0xff252833};
inline const juce::Colour stageBottom{0xff1a1c23};
inline const juce::Colour controlBox{0xff15171d};
inline const juce::Colour wellFill{0xff121419};
inline const juce::Colour switchTrack{0xff0d0f13};

// Speaker badges.
inline const juce::Colour badgeTop{0xff262a33};
inline const juce::Colour badgeBottom{0xff1a1d24};
inline const juce::Colour activeTint{0xff173039};
inline const juce::Colour inactiveInk{0xff7c858f};

// Skin switch and fader knob.
inline const juce::Colour sunLit{0xfff3bd5c};
inline const juce::Colour moonLit{0xff8fe6ee};
inline const juce::Colour symbolUnlit{0xff59616c};
inline const juce::Colour knobTop{0xff3b404b};
inline const juce::Colour knobBottom{0xff2a2e36};

inline const juce::Colour shadow{0xff000000};
} // namespace velnor::artwork::palette
