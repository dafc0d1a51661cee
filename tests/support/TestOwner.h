#pragma once

#include "dsp/ProcessorBase.h"
#include "parameters/ApvtsManager.h"
#include "parameters/ParameterIDs.h"
#include "parameters/SpeakerActivityManager.h"

namespace velnor::test
{

/** A stand-in for the plug-in processor: the three parameters and the speaker activity, which
    is all the processing chain needs of its owner. */
class TestOwner : public ProcessorBase
{
public:
    TestOwner() : apvtsManager (*this) {}

    void setParameterValue (const char* id, float realValue)
    {
        apvtsManager.setValue (id, realValue);
    }

    void setLayout (SpeakerLayoutID id)
    {
        apvtsManager.setChoiceIndex (ParameterIDs::channelConfig, toIndex (id));
    }

    ApvtsManager apvtsManager;
    SpeakerActivityManager speakerActivity;
};

} // namespace velnor::test
