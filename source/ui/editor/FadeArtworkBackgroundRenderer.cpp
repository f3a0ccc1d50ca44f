/*
 * Paints a background behind an owner: a flat colour or a vertical two-colour gradient, two image
 * layers, and an artwork image that can fade in under a timer. attachTo adds the renderer as the
 * owner's backmost child, and updateBounds copies the owner's bounds into it. Fade progress is
 * read from now(), which tests can redirect to their own clock. The component is buffered to an
 * image, so it is only redrawn when it is repainted.
 */
#include "ui/editor/FadeArtworkBackgroundRenderer.h"

FadeArtworkBackgroundRenderer::FadeArtworkBackgroundRenderer()
{
    // Two transparent stops exist from the start, so the setColour calls on index 0 and index 1
    // always have a stop to change.
    gradient.isRadial = false;
    gradient.addColour (0.0, juce::Colour (0x00000000));
    gradient.addColour (1.0, juce::Colour (0x00000000));
    setBufferedToImage (true);
}

FadeArtworkBackgroundRenderer::~FadeArtworkBackgroundRenderer()
{
    stopTimer();
}

void FadeArtworkBackgroundRenderer::attachTo (juce::Component& owner)
{
    attached = &owner;
    setVisible (true);
    // Index 0 puts the renderer behind the owner's other children.
    owner.addChildComponent (this, 0);
    repaint();
}

void FadeArtworkBackgroundRenderer::updateBounds()
{
    if (attached == nullptr)
        return;

    setBounds (attached->getBounds());
    // The renderer's bounds change only here, so this must be called again whenever the owner
    // moves or resizes.
    paintArea = attached->getBounds().translated (0, coveredTop);
    repaint();
}

void FadeArtworkBackgroundRenderer::setColour (juce::Colour colour)
{
    gradient.setColour (0, colour);
    // Switches to a flat fill and leaves stop 1 as it was.
    useGradient = false;
    repaint();
}

void FadeArtworkBackgroundRenderer::setColours (juce::Colour top, juce::Colour bottom)
{
    gradient.setColour (0, top);
    // Equal colours give a flat fill, and stop 1 keeps its old value.
    if (top == bottom)
    {
        useGradient = false;
    }
    else
    {
        gradient.setColour (1, bottom);
        useGradient = true;
    }
    repaint();
}

void FadeArtworkBackgroundRenderer::setImage (int layer, const juce::Image& image)
{
    // Any layer number other than 0 writes the second layer.
    auto& target = layer == 0 ? layer0 : layer1;
    const bool wasEmpty = ! target.isValid();
    target = image;
    // A repaint is skipped only when the slot was empty and stays empty.
    if (! (wasEmpty && ! image.isValid()))
        repaint();
}

void FadeArtworkBackgroundRenderer::setArtwork (const juce::Image& image, bool fade)
{
    // An invalid image clears the artwork and cancels any fade in progress.
    if (! image.isValid())
    {
        stopTimer();
        fadeStart = fadeEnd = 0;
        fadeProgress = 0.0f;
        fading = false;
        artwork = {};
        repaint();
        return;
    }

    if (artwork != image)
        artwork = image;

    if (fade)
    {
        // A new fade restarts from zero, even if one is already running.
        fadeStart = now();
        fadeEnd = fadeStart + fadeDurationMs;
        fadeProgress = 0.0f;
        fading = true;
        startTimer (fadeIntervalMs);
    }
    else
    {
        stopTimer();
        fadeStart = fadeEnd = 0;
        fadeProgress = 0.0f;
        fading = false;
    }
    repaint();
}

void FadeArtworkBackgroundRenderer::setClockForTesting (Clock newClock)
{
    clock = std::move (newClock);
}

juce::int64 FadeArtworkBackgroundRenderer::now() const
{
    if (clock)
        return clock();
    return juce::Time::currentTimeMillis();
}

void FadeArtworkBackgroundRenderer::timerCallback()
{
    if (! fading)
    {
        stopTimer();
        return;
    }

    const auto t = now();
    // Progress is the elapsed share of the fade: with a 400 ms fade, 100 ms in gives 0.25.
    fadeProgress = (float) ((double) (t - fadeStart) / (double) (fadeEnd - fadeStart));
    // Once the fade ends, progress is pinned to 1 and fading stops, so paint draws the artwork at
    // full opacity.
    if (t >= fadeEnd)
    {
        stopTimer();
        fadeProgress = 1.0f;
        fading = false;
    }
    repaint();
}

void FadeArtworkBackgroundRenderer::paint (juce::Graphics& g)
{
    // The paint rectangle is the owner's place in its parent, below the covered strip; the
    // renderer has the owner's bounds.
    const auto area = paintArea.toFloat();
    if (area.isEmpty())
        return;

    // The fill reaches up under the covered strip too: the strip's owner may hide without
    // laying the view out again.
    const auto filled = area.withTop (area.getY() - (float) coveredTop);
    if (useGradient)
    {
        // The points are set on a copy, so the member keeps only its colours; the gradient always
        // runs from the top to the bottom of the area.
        auto fill = gradient;
        fill.point1 = { area.getX(), area.getY() };
        fill.point2 = { area.getX(), area.getBottom() };
        g.setGradientFill (fill);
        g.fillRect (filled);
    }
    else
    {
        g.setColour (gradient.getColour (0));
        g.fillRect (filled);
    }

    // Both layers, then the artwork, are drawn centred in the area with their aspect ratios kept;
    // later images cover earlier ones.
    for (auto* layer : { &layer0, &layer1 })
        if (layer->isValid())
            g.drawImage (*layer, area, juce::RectanglePlacement::centred);

    if (artwork.isValid())
    {
        if (fading)
        {
            juce::Graphics::ScopedSaveState saved (g);
            // The opacity is clamped because a clock that runs backwards or jumps could push
            // progress outside 0..1; the saved state restores full opacity afterwards.
            g.setOpacity (juce::jlimit (0.0f, 1.0f, fadeProgress));
            g.drawImage (artwork, area, juce::RectanglePlacement::centred);
        }
        else
        {
            g.drawImage (artwork, area, juce::RectanglePlacement::centred);
        }
    }
}
