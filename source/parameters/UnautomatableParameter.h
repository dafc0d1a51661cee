#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor
{

/** A parameter the host may show and store but not automate. */
template <typename ParameterType>
class UnautomatableParameter : public ParameterType
{
public:
    using ParameterType::ParameterType;

    bool isAutomatable() const override { return false; }
};

} // namespace velnor
