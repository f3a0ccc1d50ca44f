/*
 * Builds the plug-in editor. It installs one process-wide look and feel as JUCE's default and for
 * the tooltip window, creates the main view, and limits resizing to the min/max sizes at the max
 * size's ratio. On teardown it closes the view's own modal components before deleting the view,
 * then detaches the tooltip window from the look and feel.
 */
#include "ui/editor/AudioPluginAudioProcessorEditor.h"

#include "processor/AudioPluginAudioProcessor.h"
#include "ui/editor/CustomLookAndFeel.h"

namespace
{
juce::CriticalSection globalLookAndFeelLock;

class GlobalLookAndFeel : public CustomLookAndFeel,
                          public juce::DeletedAtShutdown
{
public:
    ~GlobalLookAndFeel() override
    {
        // Clears the static pointer when DeletedAtShutdown deletes the instance, so a later
        // getInstance builds a new one instead of returning a deleted object.
        if (instance == this)
            instance = nullptr;
    }

    static GlobalLookAndFeel* getInstance()
    {
        // The unlocked test skips the lock once an instance exists. Inside the lock, the creating
        // flag makes a re-entrant call during construction return null instead of building a
        // second instance.
        if (instance == nullptr)
        {
            const juce::ScopedLock lock (globalLookAndFeelLock);
            if (instance == nullptr && ! creating)
            {
                creating = true;
                instance = new GlobalLookAndFeel();
                creating = false;
            }
        }
        return instance;
    }

private:
    static inline GlobalLookAndFeel* instance = nullptr;
    static inline bool creating = false;
};
} // namespace

juce::LookAndFeel* GlobalLookAndFeelAccess::getInstance() { return GlobalLookAndFeel::getInstance(); }

AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    auto* globalLook = GlobalLookAndFeel::getInstance();
    juce::LookAndFeel::setDefaultLookAndFeel (globalLook);
    tooltipWindow.setLookAndFeel (globalLook);

    mainView = std::make_unique<MainContentComponent> (p);
    addAndMakeVisible (*mainView);

    if (auto* sizeLimits = getConstrainer())
    {
        sizeLimits->setMaximumSize (maxWidth, maxHeight);
        sizeLimits->setMinimumSize (minWidth, minHeight);
        // The ratio comes from the maximum size: 1080 / 880 ≈ 1.227. The minimum (864×704) and
        // start (945×770) sizes keep the same ratio.
        sizeLimits->setFixedAspectRatio ((double) ((float) maxWidth / (float) maxHeight));
    }
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    setSize (startWidth, startHeight);
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    // Nothing modal of ours may outlive the main view it refers to. Only ours: instances share
    // the process, so another editor's popup or dialog may be modal too.
    if (mainView != nullptr)
        mainView->closeOwnModalComponents();

    // The view is destroyed here, after its modal components are closed and before the tooltip
    // window drops the look and feel.
    mainView.reset();
    tooltipWindow.setLookAndFeel (nullptr);
}

void AudioPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

bool AudioPluginAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    return mainView != nullptr && mainView->keyPressed (key);
}

void AudioPluginAudioProcessorEditor::resized()
{
    if (mainView != nullptr)
        mainView->setBounds (0, 0, getWidth(), getHeight());
}
