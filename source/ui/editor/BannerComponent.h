#pragma once

#include "ui/editor/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

// A coloured strip across the top of the editor: one centred line of text sections, some of
// them clickable, and a close cross. Showing or hiding it asks the parent to lay out again.
class BannerComponent : public juce::Component,
                        private juce::Button::Listener
{
public:
    enum ColourIds
    {
        backgroundColourId = colourids::BannerComponent::backgroundColourId,
        textColourId = colourids::BannerComponent::textColourId,
        closeButtonColourId = colourids::BannerComponent::closeButtonColourId,
    };

    class Section : public juce::Label
    {
    public:
        void mouseUp (const juce::MouseEvent& event) override;

        std::function<void()> onClick;
        // The text's own size in its font: the layout starts from it every time, so a layout
        // made while the banner had no room cannot shrink the section for good.
        juce::Rectangle<int> naturalSize;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Section)
    };

    BannerComponent();
    ~BannerComponent() override;

    // onClick may be empty (plain text). A click runs it after the click has been handled,
    // and not at all when the section is gone by then.
    virtual void addSection (const juce::String& text, const juce::Font& font, std::function<void()> onClick);
    virtual void clearSections();
    virtual void show();
    virtual void hide();
    // Hides without asking the parent to lay out again.
    virtual void dismiss();

    int getNumSections() const noexcept { return sections.size(); }
    Section* getSection (int index) const noexcept { return sections[index]; }
    juce::Button& getCloseButton() noexcept { return closeButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void buttonClicked (juce::Button* button) override;

    juce::OwnedArray<Section> sections;
    juce::DrawableButton closeButton { "Close", juce::DrawableButton::ImageStretched };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BannerComponent)
};
