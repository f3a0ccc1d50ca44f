#pragma once

#include "ui/editor/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <deque>
#include <functional>

// Shows one existing component centred over the whole main view on a dimmed backdrop and gives
// it back afterwards. While it presents nothing it lets every click through and draws nothing.
class FullScreenPresenter : public juce::Component,
                            private juce::Button::Listener,
                            private juce::FocusChangeListener
{
public:
    enum ColourIds
    {
        backdropColourId = colourids::FullScreenPresenter::backdropColourId,
        closeButtonColourId = colourids::FullScreenPresenter::closeButtonColourId,
    };

    static constexpr int dismissDelayMs = 250;

    FullScreenPresenter();
    ~FullScreenPresenter() override;

    // width, height: negative (or larger than the presenter) means the full extent. A
    // presentation in progress ends first, with its own dismiss action.
    void present (juce::Component* component, bool closeable, int width, int height,
                  std::function<void()> onDismiss = {});
    // Gives the component back and runs the dismiss action 250 ms later, unless this presenter
    // is gone by then. Does nothing while nothing is presented.
    void dismiss();

    // Dismiss actions waiting for their delay; the presenter's destruction drops them.
    int getNumPendingActions() const noexcept { return (int) pendingActions.actions.size(); }

    // Whether the presented component is visible once given back (by default as it was when
    // presented). Nothing while nothing is presented.
    void setVisibilityOnReturn (bool visible);

    // Where the presented component goes once given back (by default where it was when
    // presented): its owner's layout may change meanwhile. Nothing while nothing is presented.
    void setBoundsOnReturn (juce::Rectangle<int> bounds);

    juce::Component* getPresentedComponent() const noexcept { return presenting ? presented : nullptr; }
    bool isPresenting() const noexcept { return presenting; }
    bool isCloseable() const noexcept { return closeable; }
    juce::Button& getCloseButton() noexcept { return closeButton; }

    void mouseUp (const juce::MouseEvent& event) override;
    void parentHierarchyChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    // Runs each dismiss action its delay after its dismissal, in order. Owned by the presenter so
    // that nothing of a dismissal outlives it; overlapping dismissals each keep their action.
    struct PendingActions : private juce::Timer
    {
        struct Pending
        {
            double dueMs;
            std::function<void()> action;
        };

        explicit PendingActions (FullScreenPresenter& ownerToUse) : owner (ownerToUse) {}
        ~PendingActions() override { clear(); }

        void add (std::function<void()> action);
        void clear();
        void timerCallback() override;
        void scheduleNext();

        FullScreenPresenter& owner;
        std::deque<Pending> actions;
    };

    void buttonClicked (juce::Button* button) override;
    // A closeable presentation keeps the keyboard within its window, also when the window
    // itself gets the focus only later.
    void globalFocusChanged (juce::Component* focused) override;
    void takeKeyboardFocus();

    juce::Component* presented = nullptr;
    juce::Component::SafePointer<juce::Component> previousParent;
    juce::Rectangle<int> previousBounds;
    bool previousVisibility = false;
    bool presenting = false;
    bool closeable = false;
    int requestedWidth = -1;
    int requestedHeight = -1;
    std::function<void()> onDismiss;
    juce::DrawableButton closeButton { "Close", juce::DrawableButton::ImageStretched };
    PendingActions pendingActions { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (FullScreenPresenter)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullScreenPresenter)
};
