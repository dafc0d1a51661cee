#include "PersonalSetSession.h"

#include "ConfigProperties.h"
#include "SharedApplicationState.h"

namespace velnor
{

PersonalSetSession::PersonalSetSession (juce::ValueTree config, std::shared_ptr<const PersonalSetLibrary> setLibrary,
                                        SharedApplicationState* shared)
    : PreparedChoiceSession (std::move (config), libraryOf (setLibrary), sharingOf (shared != nullptr ? &shared->getSets() : nullptr),
               { ConfigProperties::personalSetName, ConfigProperties::personalSetDigest, ConfigProperties::personalSetPath,
                 "head-related set", "the built-in set plays", juce::CharPointer_UTF8 ("Reading the set\xe2\x80\xa6") }),
      library (std::move (setLibrary))
{
}

} // namespace velnor
