#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A round modifier key showing its modifier's icon; the icon turns dark while held.
// Takes no mouse input: the keyboard does all hit testing.
class KeyboardBlackNote : public juce::Component
{
public:
    explicit KeyboardBlackNote (int note);

    void setColours (juce::Colour keyColour, juce::Colour pressedColour);
    void setState (bool down, bool over, bool neighbourHeld);
    void setScale (float s) { scale = s; }

    int getNote() const noexcept { return note; }
    bool isHeld() const noexcept { return isDown; }
    bool isHovered() const noexcept { return isOver; }
    float getScale() const noexcept { return scale; }
    int getIconInset() const noexcept { return iconInset; }
    juce::Rectangle<float> getShape() const noexcept { return shape; }
    // The area the icons are fitted into (empty when the key is too small).
    juce::Rectangle<float> getIconArea() const noexcept;
    juce::Drawable* getIcon() const noexcept { return icon.get(); }
    juce::Drawable* getPressedIcon() const noexcept { return pressedIcon.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The modifier's icon from the embedded resources, in white; null for other notes.
    static std::unique_ptr<juce::Drawable> createIcon (int note);

    static constexpr juce::uint32 idleIconColour = 0xFFFFFFFF;
    static constexpr juce::uint32 heldIconColour = 0xFF40444A;

private:
    int note;
    bool isDown = false;
    bool isOver = false;
    int iconInset = 0;
    juce::Colour keyColour { 0 };
    juce::Colour pressedColour { 0 };
    std::unique_ptr<juce::Drawable> icon;
    std::unique_ptr<juce::Drawable> pressedIcon;
    juce::Rectangle<float> shape;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardBlackNote)
};
