#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// Shown in place of the library page while the online service cannot be reached. "Reload"
// tells the listeners; the owner reloads the page, whose result decides whether we are online.
class OfflineScreenComponent : public juce::Component,
                               private juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void retryRequested() = 0;
    };

    OfflineScreenComponent();
    ~OfflineScreenComponent() override;

    // Ignores null and a listener already present.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Posts one call that tells every listener, newest first.
    void sendRetryRequested();

    void resized() override;

    juce::Drawable* getIcon() const noexcept { return icon.get(); }
    juce::Label& getTitle() noexcept { return title; }
    juce::Label& getMessage() noexcept { return message; }
    juce::TextButton& getReloadButton() noexcept { return button; }

private:
    void buttonClicked (juce::Button* clicked) override;

    std::unique_ptr<juce::Drawable> icon;
    juce::Label title;
    juce::Label message;
    juce::TextButton button;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OfflineScreenComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineScreenComponent)
};
