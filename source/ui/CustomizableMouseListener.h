#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velnor
{

/** A mouse listener whose reactions are plugged in as callables, so a component can give a
    child (a label) behaviour without subclassing it. Unset callbacks are skipped. */
class CustomizableMouseListener final : public juce::MouseListener
{
public:
    using EventCallback = std::function<void (const juce::MouseEvent&)>;
    using WheelCallback = std::function<void (const juce::MouseEvent&, const juce::MouseWheelDetails&)>;

    EventCallback onMouseDown;
    EventCallback onMouseDrag;
    EventCallback onMouseUp;
    EventCallback onMouseDoubleClick;
    WheelCallback onMouseWheelMove;

    void mouseDown (const juce::MouseEvent& event) override { call (onMouseDown, event); }
    void mouseDrag (const juce::MouseEvent& event) override { call (onMouseDrag, event); }
    void mouseUp (const juce::MouseEvent& event) override { call (onMouseUp, event); }
    void mouseDoubleClick (const juce::MouseEvent& event) override { call (onMouseDoubleClick, event); }

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override
    {
        if (onMouseWheelMove)
            onMouseWheelMove (event, wheel);
    }

private:
    static void call (const EventCallback& callback, const juce::MouseEvent& event)
    {
        if (callback)
            callback (event);
    }
};

} // namespace velnor
