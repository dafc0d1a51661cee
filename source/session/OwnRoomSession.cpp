#include "OwnRoomSession.h"

#include "ConfigProperties.h"
#include "SharedApplicationState.h"

namespace velnor
{

OwnRoomSession::OwnRoomSession (juce::ValueTree config, std::shared_ptr<const OwnRoomLibrary> roomLibrary, SharedApplicationState* shared)
    : PreparedChoiceSession (std::move (config), libraryOf (roomLibrary), sharingOf (shared != nullptr ? &shared->getRooms() : nullptr),
               { ConfigProperties::ownRoomName, ConfigProperties::ownRoomDigest, ConfigProperties::ownRoomPath,
                 "room", "the built-in room plays", juce::CharPointer_UTF8 ("Reading the room\xe2\x80\xa6") }),
      library (std::move (roomLibrary))
{
}

} // namespace velnor
