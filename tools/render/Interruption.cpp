#include "Interruption.h"

#include "RenderError.h"

#include <atomic>
#include <csignal>

namespace velnor::render
{

namespace
{
    std::atomic<int> receivedSignal { 0 };

    extern "C" void onSignal (int number)
    {
        receivedSignal.store (number);
    }
} // namespace

void installInterruptHandler()
{
    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);
}

void throwIfInterrupted()
{
    if (receivedSignal.load() != 0)
        throw RenderError ("interrupted; nothing was written");
}

int interruptExitStatus()
{
    const auto number = receivedSignal.load();
    return number != 0 ? 128 + number : 0;
}

} // namespace velnor::render
