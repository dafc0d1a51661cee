#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace velnor::render
{

/** Something about the request or the files that stops the render; its text is shown to the user
    as it is, so it names the file or option concerned and, where it helps, what would work. */
struct RenderError : std::runtime_error
{
    explicit RenderError (const juce::String& message) : std::runtime_error (message.toStdString()) {}
};

/** A command line that cannot be understood; the user is pointed at --help. */
struct UsageError : RenderError
{
    using RenderError::RenderError;
};

} // namespace velnor::render
