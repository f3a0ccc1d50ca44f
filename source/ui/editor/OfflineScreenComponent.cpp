/*
 * Builds the offline screen: an icon from the resources when one exists, a centred white title, a
 * grey message and a "Reload" button, all drawn with the shared dialog look-and-feel. A click on
 * the button goes through sendRetryRequested, which posts one asynchronous call that reaches each
 * registered listener. resized splits the area inside the margins at its vertical middle: the
 * title and icon fill the upper half from the middle upward, and the message and button fill the
 * lower half from the middle downward.
 */
#include "ui/editor/OfflineScreenComponent.h"

#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/DialogLookAndFeel.h"
#include "ui/editor/ScreenLayout.h"
#include "ui/editor/Resources.h"

namespace
{
constexpr int margin = 30;
constexpr int titleHeight = 26;
constexpr int iconGap = 30;
constexpr int messageGap = 15;
constexpr int messageHeight = 14;
constexpr int buttonGap = 30;
constexpr int buttonHeight = 48;
} // namespace

OfflineScreenComponent::OfflineScreenComponent()
    : icon (resources::offlineIcon())
{
    if (icon != nullptr)
        addAndMakeVisible (*icon);

    title.setText ("Oops! Looks like you're offline", juce::dontSendNotification);
    title.setFont (CustomLookAndFeel::getBoldFont (26.0f));
    title.setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF));
    title.setJustificationType (juce::Justification::centred);

    message.setText ("Please check your internet connection and try again.", juce::dontSendNotification);
    message.setFont (CustomLookAndFeel::getRegularFont (14.0f));
    message.setColour (juce::Label::textColourId, juce::Colour (0xFF8E97A1));
    message.setJustificationType (juce::Justification::centred);

    button.setButtonText ("Reload");
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF31C6C6));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF0C1C2B));
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.addListener (this);

    addAndMakeVisible (title);
    addAndMakeVisible (message);
    addAndMakeVisible (button);

    setLookAndFeel (DialogLookAndFeel::getInstance());
}

OfflineScreenComponent::~OfflineScreenComponent()
{
    button.removeListener (this);
    listeners.clear();
    // Cleared so the component no longer refers to the shared dialog look-and-feel after it goes.
    setLookAndFeel (nullptr);
}

void OfflineScreenComponent::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void OfflineScreenComponent::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void OfflineScreenComponent::sendRetryRequested()
{
    // Past the click, once per click; nothing runs once the screen is gone.
    juce::MessageManager::callAsync ([weakThis = juce::WeakReference<OfflineScreenComponent> (this)]
    {
        // Going backwards reaches the newest listener first. Both checks matter because a
        // listener's retryRequested may delete the screen or remove listeners while the loop runs.
        auto* self = weakThis.get();
        if (self == nullptr)
            return;

        for (int i = self->listeners.size(); --i >= 0;)
        {
            if (weakThis == nullptr)
                return;
            if (i < self->listeners.size())
                self->listeners.getUnchecked (i)->retryRequested();
        }
    });
}

void OfflineScreenComponent::buttonClicked (juce::Button* clicked)
{
    if (clicked == &button)
        sendRetryRequested();
}

void OfflineScreenComponent::resized()
{
    // With a height of 400, h is 340 and half is 170. The title (t = 26) sits at y = 30 + 170 - 26
    // = 174, so its bottom lies on the middle line.
    const int w = juce::jmax (0, getWidth() - 2 * margin);
    const int h = juce::jmax (0, getHeight() - 2 * margin);
    const int half = h / 2;

    const int t = juce::jmin (titleHeight, half);
    title.setBounds (margin, margin + half - t, w, t);

    if (icon != nullptr)
    {
        const auto size = icon->getDrawableBounds();
        const int iconWidth = juce::roundToInt (size.getWidth());
        const int iconHeight = juce::roundToInt (size.getHeight());
        // Room above the title less iconGap: 170 - 26 - 30 = 114. The icon is centred in a box of
        // at most that height, whose bottom ends iconGap above the title. A taller icon overflows
        // the box evenly above and below.
        const int space = half - t < iconGap ? 0 : half - t - iconGap;
        const int box = juce::jmin (space, iconHeight);
        const int boxTop = margin + space - box;
        screenlayout::placeDrawable (*icon, { margin + (w - iconWidth) / 2, boxTop + (box - iconHeight) / 2, iconWidth, iconHeight });
    }

    // The gap and height are clamped to what is left of the lower half, so a short screen shrinks
    // them instead of spilling past the margin.
    const int gap = juce::jmin (messageGap, h - half);
    const int m = juce::jmin (messageHeight, h - half - gap);
    message.setBounds (margin, margin + half + gap, w, m);

    const int buttonWidth = screenlayout::textButtonWidth (button, w, buttonHeight);
    // Continuing the example: rest = 170 - 15 - 14 = 141, gapAbove = 30, shortfall = 0, so the
    // button's top is at 259. When rest is 50, shortfall is 48 - 20 = 28 and the button moves up
    // by 14 to stay centred on the space it lacks.
    const int rest = h - half - gap - m;
    const int gapAbove = juce::jmin (buttonGap, rest);
    const int shortfall = juce::jmax (0, buttonHeight - (rest - gapAbove));
    button.setBounds (margin + (w - buttonWidth) / 2, margin + half + gap + m + gapAbove - shortfall / 2, buttonWidth, buttonHeight);
}
