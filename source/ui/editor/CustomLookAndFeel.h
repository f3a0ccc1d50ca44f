#pragma once

#include "ui/editor/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The program's look and feel; installed once per process as JUCE's default. It fills the colour
// table (JUCE's ids and the program's, see ColourIds.h), makes the embedded Inter Regular the
// default sans-serif typeface and draws JUCE's widgets in the program's style.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    enum ColourIds
    {
        callOutBoxBackgroundColourId = colourids::CustomLookAndFeel::callOutBoxBackgroundColourId,
    };

    CustomLookAndFeel();
    ~CustomLookAndFeel() override = default;

    // Every text of the program is drawn with these; each returns a new font of the height
    // (which juce::Font keeps within 0.1 to 10000).
    static juce::Font getRegularFont (float height);
    static juce::Font getMediumFont (float height);
    static juce::Font getBoldFont (float height);
    static juce::Font getRegularUnderlinedFont (float height);
    static juce::Font getMediumBoldUnderlinedFont (float height);

    //==============================================================================
    void drawSpinningWaitAnimation (juce::Graphics&, const juce::Colour& colour, int x, int y, int w, int h) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;

    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void preparePopupMenuWindow (juce::Component& window) override;
    int getPopupMenuBorderSize() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // JUCE 7 has no method for the gap between content and outline; our background ignores the
    // outline, so with border 0 and arrow size 0 the content fills the box.
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override;
    float getCallOutBoxCornerSize (const juce::CallOutBox&) override;

protected:
    // The text-button background in the given corner size, with or without its outline; the
    // dialog look and feel draws the same shape without outline.
    static void drawButtonShape (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                 bool highlighted, bool down, float cornerSize, bool withOutline);

private:
    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
