#pragma once

namespace velnor::render
{

/** Turns Ctrl-C and SIGTERM into an orderly stop: the long loops call throwIfInterrupted(), whose
    RenderError unwinds through the output file's destructor, which removes the unfinished file.
    Killed without that chance, a render would leave its hidden temporary file behind. */
void installInterruptHandler();

/** Throws RenderError once an interrupt has arrived. */
void throwIfInterrupted();

/** The exit status for a render stopped by a signal (128 + its number), or 0. */
int interruptExitStatus();

} // namespace velnor::render
