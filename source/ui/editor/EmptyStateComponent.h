#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

// The message over the play view while no set is loaded; its link leads to the library page.
class EmptyStateComponent : public juce::Component
{
public:
    EmptyStateComponent();
    ~EmptyStateComponent() override;

    std::function<void()> onClick;

    void mouseUp (const juce::MouseEvent& event) override;
    void resized() override;

    juce::Label& getTitle() noexcept { return title; }
    juce::Label& getLink() noexcept { return link; }

private:
    juce::Label title;
    juce::Label link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmptyStateComponent)
};

// A click-through filler: takes no clicks itself, draws nothing.
class EmptySpaceComponent : public juce::Component
{
public:
    EmptySpaceComponent();
    void paint (juce::Graphics&) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmptySpaceComponent)
};
