#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The settings dialog's full-window progress page: a spinner, a title and a progress bar.
class SettingsProgressComponent : public juce::Component
{
public:
    explicit SettingsProgressComponent (const juce::String& title);

    // Sets the bar to current / total (0 for a total of 0 or less), clamped to 0..1. Message
    // thread; a call arriving after this component was deleted does nothing.
    std::function<void (int current, int total)> getProgressCallback();

    double getProgress() const noexcept { return progress; }

    void resized() override;

private:
    double spinnerValue = -1.0;
    double progress = 0.0;

public:
    juce::ProgressBar spinner { spinnerValue };
    juce::ProgressBar progressBar { progress };
    juce::Label titleLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsProgressComponent)
};
