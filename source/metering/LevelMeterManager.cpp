#include "LevelMeterManager.h"

namespace velnor
{

LevelMeterManager::LevelMeterManager()
{
    inputAnalyzer.setTimeout (timeoutMs);
    outputAnalyzer.setTimeout (timeoutMs);
    outputAnalyzer.setNumChannels (2);
}

LevelMeterManager::~LevelMeterManager() = default;

void LevelMeterManager::followLayout (int numSpeakers)
{
    inputAnalyzer.setNumChannels (numSpeakers);
    outputAnalyzer.setNumChannels (2);
}

} // namespace velnor
