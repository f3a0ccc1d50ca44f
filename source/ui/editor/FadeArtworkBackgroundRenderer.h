#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

// The main view's background: a flat colour or a vertical gradient, two picture layers and the
// set's artwork on top, which can fade in over the rest when it changes. Nothing fades out.
class FadeArtworkBackgroundRenderer : public juce::Component,
                                      private juce::Timer
{
public:
    static constexpr int fadeDurationMs = 300;
    static constexpr int fadeIntervalMs = 33;

    FadeArtworkBackgroundRenderer();
    ~FadeArtworkBackgroundRenderer() override;

    // Becomes the owner's rearmost child and follows its bounds from then on.
    void attachTo (juce::Component& owner);
    // Takes the owner's position in its parent and its size.
    void updateBounds();
    // The height of a strip across the owner's top that pushes the rest of its view down (the
    // content-update banner): the picture moves down with that view, keeping its size, so each
    // part of the view keeps what lies behind it. Takes effect at the next updateBounds.
    void setCoveredTop (int pixels) noexcept { coveredTop = juce::jmax (0, pixels); }
    juce::Rectangle<int> getPaintArea() const noexcept { return paintArea; }

    void setColour (juce::Colour colour);
    void setColours (juce::Colour top, juce::Colour bottom);
    // layer 0 or 1; a null image empties the layer.
    void setImage (int layer, const juce::Image& image);
    // A null image removes the artwork and stops any fade.
    void setArtwork (const juce::Image& image, bool fade);

    bool isFading() const noexcept { return fading; }
    float getFadeProgress() const noexcept { return fadeProgress; }
    bool isFadeTimerRunning() const noexcept { return isTimerRunning(); }
    bool hasGradient() const noexcept { return useGradient; }
    juce::Colour getTopColour() const { return gradient.getColour (0); }
    juce::Colour getBottomColour() const { return gradient.getColour (1); }
    const juce::Image& getImage (int layer) const { return layer == 0 ? layer0 : layer1; }
    const juce::Image& getArtwork() const noexcept { return artwork; }

    // Milliseconds since 1970; tests swap the clock (nullptr puts the system clock back) and
    // drive the fade with advanceFadeForTesting.
    using Clock = std::function<juce::int64()>;
    void setClockForTesting (Clock clock);
    void advanceFadeForTesting() { timerCallback(); }

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;
    juce::int64 now() const;

    juce::Component::SafePointer<juce::Component> attached;
    juce::Rectangle<int> paintArea;
    int coveredTop = 0;
    juce::Image layer0, layer1;
    juce::Image artwork;
    juce::ColourGradient gradient;
    bool useGradient = false;
    juce::int64 fadeStart = 0, fadeEnd = 0;
    float fadeProgress = 0.0f;
    bool fading = false;
    Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FadeArtworkBackgroundRenderer)
};
