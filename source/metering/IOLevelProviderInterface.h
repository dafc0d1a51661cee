#pragma once

#include <juce_core/juce_core.h>

namespace velnor
{

/** The latest linear peak levels (1.0 = full scale): one per speaker in, two out. */
class IOLevelProviderInterface
{
public:
    virtual ~IOLevelProviderInterface() = default;

    virtual void getInputLevels (juce::Array<float>& levels) = 0;
    virtual void getOutputLevels (juce::Array<float>& levels) = 0;
    virtual void getInputMeterLevels (juce::Array<float>& levels) = 0;
    virtual void getOutputMeterLevels (juce::Array<float>& levels) = 0;
};

} // namespace velnor
