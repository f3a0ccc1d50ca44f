/*
 * Builds and lays out the progress page. The constructor strips the text from both bars, clears
 * the spinner's background and sets the title. getProgressCallback hands out a closure that only
 * stores a fraction in the field the bar is bound to. resized centres one fixed-height block of
 * spinner, title and bar inside a column inset 100 pixels from each side.
 */
#include "ui/editor/SettingsProgressComponent.h"

#include "ui/editor/CustomLookAndFeel.h"

namespace
{
constexpr int spinnerSize = 95;
constexpr int spinnerGap = 32;
constexpr int titleHeight = 21; // the regular font at 18, plus 3
constexpr int titleGap = 24;
constexpr int barHeight = 6;
// 95 + 32 + 21 + 24 + 6 = 178 pixels, the whole stack that resized centres vertically.
constexpr int blockHeight = spinnerSize + spinnerGap + titleHeight + titleGap + barHeight;
constexpr int columnInset = 100;
} // namespace

SettingsProgressComponent::SettingsProgressComponent (const juce::String& title)
{
    spinner.setTextToDisplay ({});
    spinner.setPercentageDisplay (false);
    spinner.setColour (juce::ProgressBar::backgroundColourId, juce::Colours::transparentBlack);
    progressBar.setTextToDisplay ({});
    progressBar.setPercentageDisplay (false);

    titleLabel.setFont (CustomLookAndFeel::getRegularFont (14.0f));
    titleLabel.setMinimumHorizontalScale (1.0f);
    titleLabel.setText (title, juce::dontSendNotification);

    addAndMakeVisible (spinner);
    addAndMakeVisible (progressBar);
    addAndMakeVisible (titleLabel);
}

std::function<void (int, int)> SettingsProgressComponent::getProgressCallback()
{
    // Progress posted before a cancel still arrives once the dialog may be gone.
    return [self = juce::Component::SafePointer<SettingsProgressComponent> (this)] (int current, int total)
    {
        if (self == nullptr)
            return;
        // For example, 3 of 4 gives 0.75 and 5 of 4 clamps to 1.0, while a total of 0 gives 0
        // rather than dividing by zero.
        self->progress = total > 0 ? juce::jlimit (0.0, 1.0, (double) current / (double) total) : 0.0;
    };
}

void SettingsProgressComponent::resized()
{
    // On a 514-high page the block starts at (514 - 178) / 2 = 168; a page shorter than 178 gives
    // a negative top.
    const auto top = (std::max (getHeight(), 0) - blockHeight) / 2;
    const auto columnWidth = std::max (getWidth() - 2 * columnInset, 0);

    spinner.setBounds (columnInset + (columnWidth - spinnerSize) / 2, top, spinnerSize, spinnerSize);
    titleLabel.setBounds (columnInset, top + spinnerSize + spinnerGap, columnWidth, titleHeight);
    progressBar.setBounds (columnInset, top + blockHeight - barHeight, columnWidth, barHeight);
}
