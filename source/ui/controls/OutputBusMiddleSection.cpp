/*
 * Builds the output section's two rotary knobs and two meters and lays them out in a row: the mix
 * meter at the left edge, the output meter at the right, and each knob beside its meter. The mix
 * meter runs in plain mode, while the output meter runs in decibel mode and polls the processor
 * itself.
 */
#include "ui/controls/OutputBusMiddleSection.h"

OutputBusMiddleSection::OutputBusMiddleSection (AudioPluginAudioProcessor& processor)
    : mixMeter (processor, false), outputMeter (processor, true)
{
    addAndMakeVisible (mixMeter);
    addAndMakeVisible (outputMeter);

    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    fxMixSlider.setMouseClickGrabsKeyboardFocus (false);
    outputSlider.setMouseClickGrabsKeyboardFocus (false);
    fxMixSlider.setPaintingIsUnclipped (true);

    // Both knobs start at 0.5 without notifying, drag vertically and show no text box.
    for (auto* knob : { &fxMixSlider, &outputSlider })
    {
        knob->setValue (0.5, juce::dontSendNotification);
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    }
    fxMixSlider.setRange (0.0, 1.0, 0.01);
    addAndMakeVisible (fxMixSlider);
    addAndMakeVisible (outputSlider);

    for (auto* meter : { &mixMeter, &outputMeter })
    {
        meter->setColour (OutputLevelMeter::backgroundColourId, juce::Colour (0x1FFFFFFF));
        meter->setColour (OutputLevelMeter::barColourId, juce::Colour (0xCCFFFFFF));
    }

    fxMixSlider.onValueChange = [this]
    {
        mixMeter.setValue ((float) fxMixSlider.getValue() * 0.01f);
        mixMeter.repaint();
    };
}

void OutputBusMiddleSection::setColours (juce::Colour meterColour, juce::Colour, juce::Colour knobColour, juce::Colour foregroundColour)
{
    // Set on the shared look and feel: every rotary slider it draws takes these colours.
    auto& shared = getLookAndFeel();
    shared.setColour (juce::Slider::rotarySliderOutlineColourId, foregroundColour);
    shared.setColour (juce::Slider::rotarySliderFillColourId, knobColour);
    // Each knob is told of the look-and-feel change so it repaints in the new colours.
    fxMixSlider.sendLookAndFeelChange();
    outputSlider.sendLookAndFeelChange();

    for (auto* meter : { &mixMeter, &outputMeter })
    {
        // Meter backgrounds take the knob colour at alpha 0x1F, and the bars take the meter colour
        // at 0xCC.
        meter->setColour (OutputLevelMeter::backgroundColourId, knobColour.withAlpha ((juce::uint8) 0x1F));
        meter->setColour (OutputLevelMeter::barColourId, meterColour.withAlpha ((juce::uint8) 0xCC));
        meter->repaint();
    }
}

void OutputBusMiddleSection::resized()
{
    const auto iw = juce::jmax (getWidth() - 20, 0);
    const auto ih = juce::jmax (getHeight() - 20, 0);

    // For a 200 × 120 section: iw 180, ih 100, knob 52, top 25, rest 75, meterY 46. The mix meter
    // sits at x 10 and the output meter at x 176. The output knob is at x 124 and FX Mix at x 24,
    // each 52 wide and 75 high from y 32.
    const auto knob = (int) ((float) iw * 0.294f);
    const auto top = juce::jmin (ih, (int) ((float) ih * 0.25f));
    const auto rest = ih - top;

    const auto m1 = juce::jmin (iw, 14);
    const auto meterY = 10 + top + (rest - knob) / 2;
    // A meter stays 14 wide; in a narrower space it shifts left by half the shortfall.
    mixMeter.setBounds (10 - (14 - m1) / 2, meterY, 14, knob);

    auto left = iw - m1;
    const auto m2 = juce::jmin (left, 14);
    left -= m2;
    outputMeter.setBounds (10 + iw - m2 - (14 - m2) / 2, meterY, 14, knob);

    const auto c = juce::jmin (left, knob);
    outputSlider.setBounds (10 + m1 + left - c, top + 7, c, rest);
    left -= c;

    fxMixSlider.setBounds (10 + m1, top + 7, juce::jmin (left, knob), rest);
}
