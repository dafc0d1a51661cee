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

SpeakerLayoutID GracefulUpdatableMainProcessor::selectedLayout() const
{
    return channelConfigParameter != nullptr ? findLayoutByName (currentChoiceText (*channelConfigParameter)).id
                                             : SpeakerLayoutID::invalid;
}

bool GracefulUpdatableMainProcessor::renders (const Chain& candidate, SpeakerLayoutID layout) const
{
    return candidate.processor != nullptr && candidate.layout == layout
           && candidate.processor->getBusesLayout() == getBusesLayout();
}

GracefulUpdatableMainProcessor::Chain GracefulUpdatableMainProcessor::buildChain (SpeakerLayoutID layout)
{
    // Built with the wrapper's own buses, which the lock guards, rather than the owner's: a host
    // may be negotiating those on its own thread while the message thread builds a chain.
    Chain result { factory->create (owner, speakerActivity, getBusesLayout(), layout), layout };
    result.processor->setBusesLayout (getBusesLayout());
    result.processor->prepareToPlay (getSampleRate(), getBlockSize());
    return result;
}

void GracefulUpdatableMainProcessor::prepareInner (double sampleRate, int maximumBlockSize)
{
    // The audio thread is stopped: a hand-over it never got to is completed here.
    if (getUpdateState() == handingOver)
        takeOverInner();

    replacement = {};

    // The chain for the selected layout is ready when this returns, whichever thread the host
    // prepares on, so the first block renders it.
    const auto layout = selectedLayout();

    try
    {
        if (renders (chain, layout))
            chain.processor->prepareToPlay (sampleRate, maximumBlockSize);
        else
            chain = buildChain (layout);
    }
    catch (const std::exception&)
    {
        // Only a layout outside the catalogue can fail here; the chain we have stays.
    }

    isMainProcessorReady = chain.processor != nullptr && chain.processor->getBusesLayout() == getBusesLayout();
    currentLayoutId = layout;
    isPrepared = true;
    finishUpdateAtOnce();
}

void GracefulUpdatableMainProcessor::processInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (chain.processor != nullptr && isMainProcessorReady.load())
        chain.processor->processBlock (buffer, midi);
}

void GracefulUpdatableMainProcessor::releaseInner()
{
    isPrepared = false;

    if (chain.processor != nullptr)
        chain.processor->releaseResources();
}

void GracefulUpdatableMainProcessor::performUpdate()
{
    const std::lock_guard<std::mutex> lock (chainLock);

    // A host may have prepared on its own thread while this waited for the lock: that prepare
    // built the chain for the selected layout and ended the update, and the audio thread may
    // already be rendering the chain, which must then stay where it is.
    if (getUpdateState() != waitingForUpdate)
        return;

    if (isPrepared)
    {
        try
        {
            chain = buildChain (currentLayoutId);
            isMainProcessorReady = true;
        }
        catch (const std::exception&)
        {
            // Only a layout outside the catalogue can fail here; keep the chain we have rather
            // than let the exception reach the host's message loop.
        }
    }

    finishUpdate();
}

void GracefulUpdatableMainProcessor::adoptSelectedLayout()
{
    const std::lock_guard<std::mutex> lock (chainLock);
    const auto layout = selectedLayout();

    if (! isPrepared)
    {
        currentLayoutId = layout;
        return;
    }

    // The same layout keeps its chain, and with it the tail of what it played.
    if (renders (chain, layout) && getUpdateState() == running)
    {
        currentLayoutId = layout;
        chain.processor->settleOnNextBlock();
        return;
    }

    Chain next;

    try
    {
        next = buildChain (layout);
    }
    catch (const std::exception&)
    {
        return;
    }

    currentLayoutId = layout;
    withdrawHandOver();
    replacement = std::move (next);

    // While the audio thread waits for an update it leaves the chains alone: install it here.
    if (! requestHandOver())
    {
        std::swap (chain, replacement);
        replacement = {};
        isMainProcessorReady = true;
        finishUpdateAtOnce();
    }
}

void GracefulUpdatableMainProcessor::takeOverInner() noexcept
{
    std::swap (chain, replacement);
    isMainProcessorReady = true;
}

void GracefulUpdatableMainProcessor::handOverComplete()
{
    // A prepare holding the lock frees it itself.
    const std::unique_lock<std::mutex> lock (chainLock, std::try_to_lock);

    if (lock.owns_lock())
        replacement = {};
}

void GracefulUpdatableMainProcessor::timerCallback()
{
    // A prepare or an update is building a chain: the next tick looks again.
    const std::unique_lock<std::mutex> lock (chainLock, std::try_to_lock);

    if (! lock.owns_lock() || ! isPrepared)
        return;

    const auto layoutId = selectedLayout();

    if (layoutId != currentLayoutId && requestUpdate())
        currentLayoutId = layoutId;
}

} // namespace velnor
