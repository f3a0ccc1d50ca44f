/*
 * Lays out the play view against a 1080-pixel reference width. The effects strip runs along the
 * top, the keyboard is pinned to the bottom, and the artist line sits gapAboveKeyboard above the
 * keyboard. Presses on the screen's own area go to onMouseDown.
 */
#include "ui/editor/PlayScreenComponent.h"

#include "processor/AudioPluginAudioProcessor.h"

namespace
{
constexpr float referenceWidth = 1080.0f;
constexpr float sideMargin = 33.0f;
constexpr float fxHeightShare = 0.1725f;
constexpr float fxExtraHeight = 16.0f;
constexpr int fxOverhang = 8;
constexpr float keyboardHeight = 194.0f;
constexpr float keyboardExtra = 33.0f;
constexpr float gapAboveKeyboard = 79.0f;
constexpr float artistHeight = 104.0f;
constexpr float artistWidth = 320.0f;
} // namespace

PlayScreenComponent::PlayScreenComponent (AudioPluginAudioProcessor& processor)
    : keyboard (processor.getKeyboardState(), processor),
      fxSection (processor)
{
    addAndMakeVisible (fxSection);
    addAndMakeVisible (artistLine);
    addAndMakeVisible (emptySpace);
    addAndMakeVisible (keyboard);
    keyboard.setWantsKeyboardFocus (true);
    keyboard.setAlwaysOnTop (true);
}

PlayScreenComponent::~PlayScreenComponent() = default;

void PlayScreenComponent::mouseDown (const juce::MouseEvent&)
{
    if (onMouseDown)
        onMouseDown();
}

void PlayScreenComponent::resized()
{
    const int width = getWidth();
    // A width of 540 gives s = 0.5, m = 16 and content = 508.
    const float s = (float) width / referenceWidth;
    keyboard.setScale (s);

    const int m = (int) (sideMargin * s);
    const int content = juce::jmax (0, width - 2 * m);
    const int h = juce::jmax (0, getHeight());

    // At a height of 600, f = (int)(103.5 + 16) = 119. The strip reaches fxOverhang past the side
    // margin on each side.
    const int f = juce::jmin (h, (int) ((float) h * fxHeightShare + fxExtraHeight));
    fxSection.setBounds (m - fxOverhang, 0, juce::jmax (0, width - 2 * m + 2 * fxOverhang), f);

    const int k = juce::jmin (h - f, (int) (keyboardHeight * s + keyboardExtra * s));
    keyboard.setBounds (m, h - k, content, k);

    // In the example, k = 113 and rest = 368. With above = 368 - 39 = 329 and a = 52, the artist
    // line spans 396–448, which ends 39 above the keyboard's top at 487.
    const int rest = h - f - k;
    const int above = juce::jmax (0, rest - (int) (gapAboveKeyboard * s));
    const int a = juce::jmin (above, (int) (artistHeight * s));
    artistLine.setBounds (m, f + above - a, juce::jmin (content, (int) (artistWidth * s)), a);
}
