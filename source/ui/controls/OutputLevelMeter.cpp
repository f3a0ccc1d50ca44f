/*
 * Paints a level as two 2-pixel bar columns rising from the bottom of a 3-pixel inset. A decibel
 * meter updates itself from the processor on its timer, while a plain meter changes only through
 * setValue.
 */
#include "ui/controls/OutputLevelMeter.h"

#include "processor/AudioPluginAudioProcessor.h"

OutputLevelMeter::OutputLevelMeter (AudioPluginAudioProcessor& p, bool dbMode)
    : processor (p), decibelMode (dbMode)
{
    setColour (backgroundColourId, juce::Colour (0x00000000));
    setColour (barColourId, juce::Colour (0xFF555555));

    if (decibelMode)
        startTimer (33);
}

OutputLevelMeter::~OutputLevelMeter()
{
    stopTimer();
}

void OutputLevelMeter::setValue (float newValue)
{
    value = newValue;
    repaint();
}

float OutputLevelMeter::getFillFraction() const noexcept
{
    // −96 dB maps to 0, −48 dB to 0.5 and 0 dB to 1; plain values pass through unchanged.
    return decibelMode ? (value + 96.0f) / 96.0f : value;
}

void OutputLevelMeter::timerCallback()
{
    // A relaxed atomic written once per block: reading it costs the audio thread nothing.
    const auto level = processor.getOutputLevel();
    // The meter repaints only when the level has moved.
    if (level != value)
    {
        value = level;
        repaint();
    }
}

void OutputLevelMeter::paint (juce::Graphics& g)
{
    const auto iw = juce::jmax (getWidth() - 6, 0);
    const auto ih = juce::jmax (getHeight() - 6, 0);
    const auto f = getFillFraction();
    const auto fh = juce::jmax (f * (float) ih, 0.0f);
    // With ih 46 and fraction 0.5, the bar is 23 high from y 26.
    const auto y = 3.0f + (float) ih - f * (float) ih;

    const auto background = findColour (backgroundColourId);
    const auto bar = findColour (barColourId);

    const auto w1 = juce::jmin (iw, 2);
    const auto gap = juce::jmin (iw - w1, 3);
    // The second column starts 3 pixels after the first, at x 8. A meter 8 wide has room for the
    // first column only, and empty columns are skipped.
    const auto x2 = 3 + w1 + gap;
    const auto w2 = juce::jmin (iw - w1 - gap, 2);

    for (const auto& [x, w] : { std::pair<int, int> { 3, w1 }, std::pair<int, int> { x2, w2 } })
    {
        if (w <= 0)
            continue;
        g.setColour (background);
        g.fillRect (juce::Rectangle<float> ((float) x, 3.0f, (float) w, (float) ih));
        g.setColour (bar);
        g.fillRect (juce::Rectangle<float> ((float) x, y, (float) w, fh));
    }
}
