#pragma once

#include "ui/editor/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// One clickable text row of a dropdown menu, with an optional icon and notification dot.
class DropdownMenuItem : public juce::Component
{
public:
    enum ColourIds
    {
        badgeColourId = colourids::DropdownMenuItem::badgeColourId,
    };

    DropdownMenuItem (const juce::String& text, std::unique_ptr<juce::Drawable> icon, std::function<void()> onClick);
    ~DropdownMenuItem() override;

    std::function<void()> onClick;

    void setBadgeVisible (bool shouldBeVisible);
    bool isBadgeVisible() const { return badgeVisible; }
    const juce::Label& getLabel() const { return label; }

    // The dot's place in the row (meaningful while the dot is shown).
    juce::Rectangle<int> getBadgeBounds() const;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    bool badgeVisible = false;
    std::unique_ptr<juce::Drawable> icon;
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropdownMenuItem)
};
