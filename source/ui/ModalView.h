#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velnor
{

/** A full-window overlay that dims everything beneath it and presents one component, centred on
    a light rounded panel with a soft shadow. It hides itself as soon as its content is hidden,
    so the content decides when it is done (the about panel's close button). */
class ModalView final : public juce::Component, private juce::ComponentListener
{
public:
    ModalView();
    ~ModalView() override;

    /** Presents this component (not owned), or none. The previous content is detached. */
    void setContent (juce::Component* newContent);
    juce::Component* getContent() const noexcept { return content; }

    /** When closable, Escape and a click on the dimmed area hide the overlay as well. */
    void setClosable (bool shouldBeClosable) noexcept { closable = shouldBeClosable; }
    bool isClosable() const noexcept { return closable; }

    /** Shows the overlay above every sibling. Set the content first. */
    void show();

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& event) override;

    struct Colours
    {
        static constexpr juce::uint32 backdrop = 0x66000000;
        static constexpr juce::uint32 shadow = 0x66000000;
        static constexpr juce::uint32 panel = 0xffe5eaf0;
    };

private:
    void componentVisibilityChanged (juce::Component& component) override;

    juce::Component* content = nullptr;
    bool closable = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalView)
};

} // namespace velnor
