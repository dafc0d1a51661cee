#pragma once

#include "PreparedChoiceSession.h"
#include "sets/PersonalSetLibrary.h"

namespace velnor
{

class SharedApplicationState;

/** Which head-related set the session renders with (PreparedChoiceSession): the listener's own
    SOFA set, prepared by the set reader and kept in the data folder, or the built-in one. */
class PersonalSetSession final : public PreparedChoiceSession<PersonalHeadSet>
{
public:
    /** shared: where instances of the process share the sets they read; none, and each keeps
        its own. */
    PersonalSetSession (juce::ValueTree configState, std::shared_ptr<const PersonalSetLibrary> library,
                        SharedApplicationState* shared = nullptr);

    /** The set to render with; nullptr for the built-in one. Any thread. */
    std::shared_ptr<const PersonalHeadSet> getSet() const { return getCurrent(); }

    const PersonalSetLibrary& getLibrary() const noexcept { return *library; }

private:
    const std::shared_ptr<const PersonalSetLibrary> library;
};

} // namespace velnor
