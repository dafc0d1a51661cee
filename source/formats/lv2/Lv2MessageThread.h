#pragma once

namespace velnor::lv2
{

/** Returns once the framework's message thread has handled everything posted to it so far, or
    after a few seconds if it does not get round to it; at once on that thread. The plug-in
    adopts a state restored on another thread there. Not for the audio thread. */
void waitForMessageThread();

} // namespace velnor::lv2
