#include "MainChainManager.h"

#include <cmath>
#include <new>

namespace velnor
{

MainChainManager::MainChainManager (std::function<SpeakerLayoutID()> selected, ChainFactory chainFactory)
    : selectedLayout (std::move (selected)),
      factory (std::move (chainFactory))
{
    startTimer (pollIntervalMs);
}

MainChainManager::~MainChainManager()
{
    stopTimer();
}

//==============================================================================
std::unique_ptr<AudioChain> MainChainManager::build (SpeakerLayoutID layout)
{
    const auto describe = [this, layout] (const juce::String& reason)
    {
        const auto rate = setup.sampleRate == std::round (setup.sampleRate) ? juce::String ((juce::int64) setup.sampleRate)
                                                                            : juce::String (setup.sampleRate, 3);
        return "The renderer for \"" + findLayout (layout).name + "\" at " + rate + " Hz could not be built: " + reason;
    };

    try
    {
        auto chain = factory (layout, setup);
        buildError.clear();
        failedLayout = SpeakerLayoutID::invalid;
        return chain;
    }
    catch (const std::bad_alloc&)
    {
        buildError = describe ("there is not enough memory.");
    }
    catch (const std::exception& error)
    {
        buildError = describe (error.what());
    }

    failedLayout = layout;
    failedRevision = revision;
    return nullptr;
}

void MainChainManager::prepare (const Setup& newSetup)
{
    const std::lock_guard<std::mutex> lock (buildLock);

    const auto setupChanged = newSetup != setup;
    setup = newSetup;
    isPrepared = true;

    const auto layout = selectedLayout();

    if (auto chain = build (layout))
    {
        switcher.install (std::move (chain), setup.sampleRate);
        noteChainOf (layout);
        return;
    }

    // The chain there is stays only where it was built for blocks like the ones to come.
    if (setupChanged)
    {
        switcher.install (nullptr, setup.sampleRate);
        chainLayout = SpeakerLayoutID::invalid;
    }
    else
    {
        switcher.requestSettle();
    }
}

void MainChainManager::release()
{
    const std::lock_guard<std::mutex> lock (buildLock);
    switcher.install (nullptr, setup.sampleRate > 0.0 ? setup.sampleRate : 44100.0);
    chainLayout = SpeakerLayoutID::invalid;
    isPrepared = false;
}

void MainChainManager::reset() noexcept
{
    // No lock: a host may stop processing from its audio thread while a build holds it.
    switcher.requestReset();
}

//==============================================================================
void MainChainManager::noteSelection()
{
    const auto selected = selectedLayout();

    if (selected == lastSeenSelection)
        return;

    lastSeenSelection = selected;

    if (onLayoutSelected != nullptr)
        onLayoutSelected (selected);
}

void MainChainManager::update()
{
    noteSelection();

    {
        // A prepare is building a chain: the next tick looks again.
        const std::unique_lock<std::mutex> lock (buildLock, std::try_to_lock);

        if (lock.owns_lock())
        {
            switcher.freeRetired();

            if (isPrepared)
                stepTowards (selectedLayout());
        }
    }

    watchPace();
}

void MainChainManager::stepTowards (SpeakerLayoutID selected)
{
    // A selection that moved away from a layout that could not be built may try it again later.
    if (failedLayout != SpeakerLayoutID::invalid && (selected != failedLayout || failedRevision != revision))
    {
        failedLayout = SpeakerLayoutID::invalid;
        buildError.clear();
    }

    const auto state = switcher.getState();

    // Back on the chain that plays, or on one that cannot be built: what plays goes on.
    if (isCurrentChainOf (selected) || selected == failedLayout)
    {
        if (state != ChainSwitcher::State::running && ! switcher.hasPublishedChain())
            switcher.resume();

        return;
    }

    switch (state)
    {
        case ChainSwitcher::State::running:
            switcher.requestFadeOut();
            break;

        case ChainSwitcher::State::fadingOut:
            break;

        case ChainSwitcher::State::silent:
            if (auto chain = build (selected))
            {
                switcher.publish (std::move (chain), false);
                noteChainOf (selected);
            }
            else
            {
                switcher.resume();
            }
            break;
    }
}

void MainChainManager::adoptSelectedLayout()
{
    noteSelection();

    const std::lock_guard<std::mutex> lock (buildLock);
    switcher.freeRetired();

    if (! isPrepared)
        return;

    const auto selected = selectedLayout();

    // The same chain goes on, and with it the tail of what it played.
    if (! isCurrentChainOf (selected))
    {
        if (auto chain = build (selected))
        {
            switcher.publish (std::move (chain), true);
            noteChainOf (selected);
            return;
        }
    }

    switcher.requestSettle();
}

void MainChainManager::noteChainOf (SpeakerLayoutID layout) noexcept
{
    chainLayout = layout;
    chainRevision = revision;
}

bool MainChainManager::isCurrentChainOf (SpeakerLayoutID layout) const noexcept
{
    return layout == chainLayout && chainRevision == revision;
}

void MainChainManager::rebuild()
{
    invalidate();
    update();
}

void MainChainManager::invalidate()
{
    const std::lock_guard<std::mutex> lock (buildLock);
    ++revision;
}

//==============================================================================
bool MainChainManager::isSettled() const noexcept
{
    return switcher.getState() == ChainSwitcher::State::running && ! switcher.hasPublishedChain();
}

void MainChainManager::watchPace()
{
    const auto interval = isSettled() ? pollIntervalMs : switchWatchIntervalMs;

    if (getTimerInterval() != interval)
        startTimer (interval);
}

juce::String MainChainManager::getBuildError() const
{
    // While a prepare builds, the editor keeps showing what it showed.
    const std::unique_lock<std::mutex> lock (buildLock, std::try_to_lock);

    if (lock.owns_lock())
        reportedError = buildError;

    return reportedError;
}

} // namespace velnor
