#include "GracefulUpdatableMainProcessor.h"

#include "parameters/ParameterIDs.h"

namespace velnor
{

namespace
{
    juce::AudioParameterChoice* findChannelConfig (juce::AudioProcessor& owner)
    {
        const auto& parameters = owner.getParameters();

        if (! juce::isPositiveAndBelow (ParameterIDs::channelConfigIndex, parameters.size()))
            return nullptr;

        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters[ParameterIDs::channelConfigIndex]);
        return choice != nullptr && choice->getParameterID() == ParameterIDs::channelConfig ? choice : nullptr;
    }

    juce::String currentChoiceText (const juce::AudioParameterChoice& choice)
    {
        const auto index = choice.getIndex();
        return juce::isPositiveAndBelow (index, choice.choices.size()) ? choice.choices[index] : juce::String();
    }
} // namespace

GracefulUpdatableMainProcessor::GracefulUpdatableMainProcessor (juce::AudioProcessor& ownerProcessor,
                                                                SpeakerActivityManager& activity,
                                                                std::unique_ptr<IMainProcessorFactory> chainFactory)
    : owner (ownerProcessor),
      speakerActivity (activity),
      factory (std::move (chainFactory)),
      channelConfigParameter (findChannelConfig (owner))
{
    startTimer (pollIntervalMs);
}

GracefulUpdatableMainProcessor::~GracefulUpdatableMainProcessor()
{
    stopTimer();
}

void GracefulUpdatableMainProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const std::lock_guard<std::mutex> lock (chainLock);
    IGracefulUpdatableMainProcessor::prepareToPlay (sampleRate, maximumBlockSize);
}

void GracefulUpdatableMainProcessor::releaseResources()
{
    const std::lock_guard<std::mutex> lock (chainLock);
    IGracefulUpdatableMainProcessor::releaseResources();
}

void GracefulUpdatableMainProcessor::setChainLayout (const BusesLayout& layout)
{
    const std::lock_guard<std::mutex> lock (chainLock);
    setBusesLayout (layout);
}

void GracefulUpdatableMainProcessor::prepareInner (double sampleRate, int maximumBlockSize)
{
    if (mainProcessor == nullptr)
        return;

    // The framework's processor graph builds its rendering asynchronously on the message thread
    // when it is prepared on any other thread, and that build races with whatever the preparing
    // thread does next. Hosts that prepare on their own thread therefore get a new chain, built
    // and prepared on the message thread, with silence until it is ready.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        rebuildFromScratch();
        return;
    }

    isMainProcessorReady = (getBusesLayout() == mainProcessor->getBusesLayout());
    mainProcessor->prepareToPlay (sampleRate, maximumBlockSize);
}

void GracefulUpdatableMainProcessor::processInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (mainProcessor != nullptr && isMainProcessorReady.load())
        mainProcessor->processBlock (buffer, midi);
}

void GracefulUpdatableMainProcessor::releaseInner()
{
    // Off the message thread the chain keeps its resources: releasing its graph there would
    // start the same asynchronous rebuild. The next prepare replaces the chain anyway.
    if (mainProcessor != nullptr && juce::MessageManager::existsAndIsCurrentThread())
        mainProcessor->releaseResources();
}

void GracefulUpdatableMainProcessor::performUpdate()
{
    const std::lock_guard<std::mutex> lock (chainLock);

    try
    {
        auto chain = factory->create (owner, speakerActivity, owner.getBusesLayout(), currentLayoutId);
        chain->setBusesLayout (getBusesLayout());
        chain->prepareToPlay (getSampleRate(), getBlockSize());

        mainProcessor = std::move (chain);
        isMainProcessorReady = true;
    }
    catch (const std::exception&)
    {
        // Only a layout outside the catalogue can fail here; keep the chain we have rather than
        // let the exception reach the host's message loop.
    }

    finishUpdate();
}

void GracefulUpdatableMainProcessor::timerCallback()
{
    if (channelConfigParameter == nullptr)
        return;

    const auto layoutId = findLayoutByName (currentChoiceText (*channelConfigParameter)).id;

    if (layoutId != currentLayoutId)
    {
        currentLayoutId = layoutId;
        requestUpdate();
    }
}

} // namespace velnor
