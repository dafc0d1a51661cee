#pragma once

#include "PreparedChoiceSession.h"
#include "sets/OwnRoomLibrary.h"

namespace velnor
{

class SharedApplicationState;

/** Which room the session plays (PreparedChoiceSession): the listener's own measured room, a
    SOFA file or a folder of WAV files prepared by the set reader and kept in the data folder,
    or the built-in one. Sessions from before own rooms have none and play the built-in room. */
class OwnRoomSession final : public PreparedChoiceSession<OwnRoom>
{
public:
    /** shared: where instances of the process share the rooms they read; none, and each keeps
        its own. */
    OwnRoomSession (juce::ValueTree configState, std::shared_ptr<const OwnRoomLibrary> library,
                    SharedApplicationState* shared = nullptr);

    /** The room to play; nullptr for the built-in one. Any thread. */
    std::shared_ptr<const OwnRoom> getRoom() const { return getCurrent(); }

    const OwnRoomLibrary& getLibrary() const noexcept { return *library; }

private:
    const std::shared_ptr<const OwnRoomLibrary> library;
};

} // namespace velnor
